// What the program does with a request handed to it: search, open a file, or pass a
// web-page request on, then come to the front.
#include "app/CGantrelApp.h"
#include "frame/FrameAccess.h"
#include "search/HomeViewAccess.h"
#include "search/SearchAccess.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using gantrel::CGantrelApp;

namespace {

// The frame, the main view and the search panel, recording every call in one list.
class Recorder : public gantrel::FrameAccess,
                 public gantrel::HomeViewAccess,
                 public gantrel::SearchAccess {
 public:
  // One list for all three interfaces, so a test can compare the order of calls across windows,
  // such as OpenFile before RestoreAndRaise.
  std::vector<std::string> calls;
  // What OpenFile returns. Set to false, it shows that the results still appear and the window is
  // still raised after a failed open.
  bool openReports = true;

  bool OpenFile(const std::string& path) override {
    calls.push_back("OpenFile(" + path + ")");
    return openReports;
  }
  void ShowResults(int mode, int titleId) override {
    calls.push_back("ShowResults(" + std::to_string(mode) + "," + std::to_string(titleId) + ")");
  }
  void HandleWebRequest(const std::string& request) override {
    calls.push_back("HandleWebRequest(" + request + ")");
  }
  void RestoreAndRaise() override { calls.push_back("RestoreAndRaise"); }
  void UpdateSelectedItems() override { calls.push_back("UpdateSelectedItems"); }
  // Returns null and records nothing, so a request that asked for the list would leave no trace in
  // `calls`.
  const gantrel::ColumnListAccess* GetAssetList() const override { return nullptr; }
  void OnSelectAll() override { calls.push_back("OnSelectAll"); }
  void OnInvertSelection() override { calls.push_back("OnInvertSelection"); }
  void EnableSelectionNotify(bool on) override { calls.push_back(on ? "NotifyOn" : "NotifyOff"); }
  void ClearSelection() override { calls.push_back("ClearSelection"); }
  void SearchByKUID(const std::string& text) override { calls.push_back("SearchByKUID(" + text + ")"); }
};

TEST(GantrelRequests, EachKindReachesItsHandler) {
  using V = std::vector<std::string>;
  struct Case {
    std::string args;
    bool openReports;
    V calls;
  };
  // Outer quotes and blanks are stripped for a search or a path, but a web request is passed on
  // with its quotes. A drive, a double backslash or a leading slash marks a path. "view" without a
  // following word is no search and goes on as a web request, as do the very short "x" and "ab".
  const Case cases[] = {
      {"", true, {}},
      {"view big", true, {"SearchByKUID(big)", "RestoreAndRaise"}},
      {"\"view big\"", true, {"SearchByKUID(big)", "RestoreAndRaise"}},
      {"\"view  <KUID:1:2> \"", true, {"SearchByKUID(<KUID:1:2>)", "RestoreAndRaise"}},
      {"\"C:\\a.cdp2\"", true,
       {"OpenFile(C:\\a.cdp2)", "ShowResults(0,317)", "RestoreAndRaise"}},
      {"\\\\srv\\a", true,
       {"OpenFile(\\\\srv\\a)", "ShowResults(0,317)", "RestoreAndRaise"}},
      {"\"/home/u/a.cdp2\"", true,
       {"OpenFile(/home/u/a.cdp2)", "ShowResults(0,317)", "RestoreAndRaise"}},
      {"/home/u/a.zala", false,
       {"OpenFile(/home/u/a.zala)", "ShowResults(0,317)", "RestoreAndRaise"}},
      {"x", true, {"HandleWebRequest(x)", "RestoreAndRaise"}},
      {"ab", true, {"HandleWebRequest(ab)", "RestoreAndRaise"}},
      {"\"ferroxclassic://get\"", true,
       {"HandleWebRequest(\"ferroxclassic://get\")", "RestoreAndRaise"}},
      {"view", true, {"HandleWebRequest(view)", "RestoreAndRaise"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    // Declared before the app, so it is destroyed after it and the pointers handed over below stay
    // valid for the app's whole life.
    Recorder r;
    r.openReports = c.openReports;
    CGantrelApp app;
    app.SetFrame(&r);
    app.SetHomeView(&r);
    app.SetSearch(&r);
    app.ProcessCommandLineRequest(c.args);
    // Comparing the whole list also catches extra, repeated or misplaced calls.
    EXPECT_EQ(r.calls, c.calls);
  }
}

// A window that is not there is skipped; the others still get their calls.
TEST(GantrelRequests, MissingWindowsAreSkipped) {
  using V = std::vector<std::string>;
  struct Case {
    const char* args;
    bool frame, homeView, search;
    V calls;
  };
  // Without the frame a path or web request does nothing at all, even with both other windows
  // there, while a search still reaches the search panel. Without the search panel, "view a" only
  // raises the window. The home view's absence does not stop a file from being opened and its
  // results shown.
  const Case cases[] = {
      {"view a", false, false, false, {}},
      {"\"/a\"", false, false, false, {}},
      {"x", false, false, false, {}},
      {"view a", true, true, false, {"RestoreAndRaise"}},
      {"view a", false, true, true, {"SearchByKUID(a)"}},
      {"\"/a\"", false, true, true, {}},
      {"\"/a\"", true, false, true, {"OpenFile(/a)", "ShowResults(0,317)", "RestoreAndRaise"}},
      {"x", false, true, true, {}},
  };
  for (const Case& c : cases) {
    // Several cases share the same arguments, so the trace adds the windows present to tell them
    // apart.
    SCOPED_TRACE(std::string(c.args) + (c.frame ? " frame" : "") + (c.homeView ? " view" : "") +
                 (c.search ? " search" : ""));
    Recorder r;
    CGantrelApp app;
    // An absent window's setter is not called at all, so the app is tested in the state it has
    // after construction.
    if (c.frame) app.SetFrame(&r);
    if (c.homeView) app.SetHomeView(&r);
    if (c.search) app.SetSearch(&r);
    app.ProcessCommandLineRequest(c.args);
    EXPECT_EQ(r.calls, c.calls);
  }
}

}  // namespace
