#include "CommandRouter.h"

#include "BatchLoop.h"
#include "CommandInFlight.h"
#include "CommandTable.h"

namespace gantrel {

bool CommandTarget::MayRunNow(int id) {
  CommandState state;
  OnUpdate(id, state);
  return state.enabled;
}

void CommandMap::Add(int id, Handler handler, Updater updater) {
  entries_[id] = Entry{std::move(handler), std::move(updater)};
}

void CommandMap::OnUpdate(int id, CommandUI& ui) {
  auto it = entries_.find(id);
  if (it != entries_.end() && it->second.updater) it->second.updater(ui);
}

void CommandMap::OnCommand(int id, ChangedAssets&) {
  auto it = entries_.find(id);
  if (it != entries_.end() && it->second.handler) it->second.handler();
}

CommandTarget* CommandRouter::HandlerOf(int id) const {
  for (CommandTarget* target : chain_)
    if (target && target->Handles(id)) return target;
  return nullptr;
}

bool CommandRouter::Execute(int id) {
  if (BatchRunning()) return false;
  CommandTarget* target = HandlerOf(id);
  if (!target) return false;
  Run([&](ChangedAssets& changed) { target->OnCommand(id, changed); });
  return true;
}

void CommandRouter::Run(const std::function<void(ChangedAssets& changed)>& work) {
  // In flight until what it changed is refreshed: a close asked for meanwhile comes after.
  CommandInFlight::Scope command;
  ChangedAssets changed;
  work(changed);
  ReportChanged(changed.Take());
}

void CommandRouter::ReportChanged(const std::vector<KUID>& kuids) {
  if (!kuids.empty() && refresh_) refresh_(kuids);
}

bool CommandRouter::Update(int id, CommandUI& ui) {
  CommandTarget* target = HandlerOf(id);
  if (!target) {
    ui.Enable(false);
    return false;
  }
  ui.Enable(true);
  target->OnUpdate(id, ui);
  return true;
}

bool CommandRouter::MayRunNow(int id) {
  CommandTarget* target = HandlerOf(id);
  return target && target->MayRunNow(id);
}

CommandState CommandRouter::StateOf(int id) {
  CommandState state;
  Update(id, state);
  return state;
}

int CommandRouter::OnKey(int key, bool ctrl, bool shift, bool alt, KeyFocus focus) {
  if (focus != KeyFocus::MainArea) return 0;
  const int id = CommandForKey(key, ctrl, shift, alt);
  if (id == 0) return 0;
  // In flight from the key on: what the command waits for before it runs (its target's
  // MayRunNow may run the window's events) is the command's, and a close waits for it.
  CommandInFlight::Scope command;
  if (!MayRunNow(id) || CommandInFlight::CancelRequested()) return 0;
  return Execute(id) ? id : 0;
}

std::string CommandRouter::CommandTooltip(int commandId) { return gantrel::CommandTooltip(commandId); }

std::string CommandRouter::CommandPrompt(int commandId) { return gantrel::CommandPrompt(commandId); }

}  // namespace gantrel
