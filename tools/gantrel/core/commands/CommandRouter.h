#pragma once
// The way of a command through the program: the main asset view first, then the frame, then
// the application object. The same chain answers the menus' and bars' updates, and a key runs
// its command only when the command's target says it may run now (its update, unless a rule
// answers the menus from answers still being read: a key acts on its first press). While a batch runs on the
// user-interface thread no command is taken. Every command runs with a collector of the assets it
// changes; once it returns, the router hands what was collected to the frame's one refresh of
// the main list and every panel, so that no command refreshes, or forgets to refresh, on its own.
// A command is in flight (CommandInFlight) from its start until that refresh: a close asked for
// meanwhile cancels it and comes after.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ChangedAssets.h"
#include "CommandAccess.h"

namespace gantrel {

// One link of the chain.
class CommandTarget {
 public:
  virtual ~CommandTarget() = default;
  // Whether this target handles the command.
  virtual bool Handles(int id) const = 0;
  // Sets the command's state on `ui` (a command without a rule stays enabled).
  virtual void OnUpdate(int id, CommandUI& ui) = 0;
  // Runs the command; each asset it changes goes into `changed` when the command takes it.
  virtual void OnCommand(int id, ChangedAssets& changed) = 0;
  // Whether a key may run the command now. An update may leave a command disabled while what
  // its rule needs is still being read elsewhere; a target with such a rule reads it here, there
  // and then, so that the key acts on its first press. The default is the command's update.
  virtual bool MayRunNow(int id);
};

// A target made of handlers by id (the application object's and the main view's maps); their
// commands change no asset.
class CommandMap : public CommandTarget {
 public:
  using Handler = std::function<void()>;
  using Updater = std::function<void(CommandUI&)>;
  void Add(int id, Handler handler, Updater updater = nullptr);
  bool Handles(int id) const override { return entries_.count(id) != 0; }
  void OnUpdate(int id, CommandUI& ui) override;
  void OnCommand(int id, ChangedAssets& changed) override;

 private:
  struct Entry {
    Handler handler;
    Updater updater;
  };
  std::map<int, Entry> entries_;
};

// A command's state as an update leaves it.
struct CommandState : CommandUI {
  bool enabled = true;
  int check = 0;
  bool radio = false;
  std::string text;
  void Enable(bool on) override { enabled = on; }
  void SetCheck(int state) override { check = state; }
  void SetRadio(bool on) override { radio = on; }
  void SetText(const std::string& t) override { text = t; }
};

// Where the keyboard focus is when a key arrives: the frame's keys act only in the main area,
// never while a panel's list or text box or another dialog has the focus.
enum class KeyFocus { MainArea, PanelColumn, OtherDialog };

class CommandRouter : public CommandStates, public CommandTexts {
 public:
  // Targets are asked in the order given (view, frame, application); null ones are skipped.
  void SetChain(std::vector<CommandTarget*> chain) { chain_ = std::move(chain); }

  // The first target that handles the command; null for none.
  CommandTarget* HandlerOf(int id) const;
  // Where the assets a command changed go once it returns: the frame's refresh of the main list
  // and every panel, in one pass. Without one nothing is refreshed.
  using Refresh = std::function<void(const std::vector<KUID>& kuids)>;
  void SetRefresh(Refresh refresh) { refresh_ = std::move(refresh); }

  // Runs the command with a collector of the assets it changes, then refreshes them (see Run);
  // false when nothing handles it or a batch is running.
  bool Execute(int id);
  // Runs work that changes assets outside the command table (a package file opened, packages or
  // folders dropped on a list) the same way: with a collector, then one refresh of what it
  // collected (none when it collected nothing).
  void Run(const std::function<void(ChangedAssets& changed)>& work);
  // Assets changed after their command ended (a download installed, a tool that ends later):
  // refreshed at once, in one pass.
  void ReportChanged(const std::vector<KUID>& kuids);
  // The command's state; false when nothing handles it (the entry is then disabled).
  bool Update(int id, CommandUI& ui);
  CommandState StateOf(int id);
  // Whether the command may run now (its target's MayRunNow); false when nothing handles it.
  bool MayRunNow(int id);
  // A key: its command runs when the focus allows, something handles it and it may run now.
  // The key is a command in flight from the start: a close asked for while its target reads what
  // the command needs cancels it. Answers the command run, 0 for none.
  int OnKey(int key, bool ctrl, bool shift, bool alt, KeyFocus focus);

  // CommandStates and CommandTexts for the bars.
  bool UpdateCommand(int commandId, CommandUI& ui) override { return Update(commandId, ui); }
  std::string CommandTooltip(int commandId) override;
  std::string CommandPrompt(int commandId) override;

 private:
  std::vector<CommandTarget*> chain_;
  Refresh refresh_;
};

}  // namespace gantrel
