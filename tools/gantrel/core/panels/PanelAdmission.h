#pragma once
// Which rows a panel's list admits and what it does about their dependencies: the options each
// panel dialog gives its list when it is made.
namespace gantrel {

struct PanelAdmission {
  bool dependencyLookup = true;      // new rows are marked for a dependency lookup
  bool askAboutDependencies = false; // the user chooses the rows whose dependencies are added
  bool localLookup = false;          // chosen rows look their dependencies up locally
  bool installedOnly = false;        // only installed assets that are not built in
  bool ownAssetsOnly = false;        // only assets of the signed-in user
  bool noFaulty = false;             // faulty assets are refused

  // The uploads list: the user's own installed, sound assets, dependencies asked and local.
  static PanelAdmission Uploads() { return {true, true, true, true, true, true}; }
  // The archiver: installed assets, dependencies asked and local.
  static PanelAdmission Archiver() { return {true, true, true, true, false, false}; }
  // The pick list admits anything and looks nothing up.
  static PanelAdmission PickList() { return {false, false, false, false, false, false}; }
};

}  // namespace gantrel
