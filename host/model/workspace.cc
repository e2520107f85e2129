// The workspace: a directory of projects, each a directory of scenarios,
// each scenario a directory of record files. One scenario is current; its
// directory is the store directory where plain record-file types resolve.
#include "host/workspace.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "host/messages.h"
#include "host/record_store.h"
#include "host/records.h"
#include "host/services.h"
#include "host/store.h"
#include "estimate_internal.h"
#include "host_internal.h"
#include "store/held_for_update.h"

namespace fs = std::filesystem;

namespace host {
namespace {

struct WorkspaceState {
  std::string workspace;
  std::string project;
  std::string scenario;
  // The last scenario directory found to exist: handles of the scenario in
  // use are made for every block, and a stat each costs more than the rest
  // of making one. (A run's store pin fails the run if the scenario's
  // database goes away under it.)
  std::string existing;
};

WorkspaceState& State() {
  static WorkspaceState state;
  return state;
}

// A project or scenario name is one directory level: no separators, no
// "." or "..", so a name never reaches outside the workspace.
bool IsPlainName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find_first_of("/\\") == std::string::npos && name.find('\0') == std::string::npos;
}

}  // namespace

void SetWorkspace(const std::string& dir) {
  State().workspace = dir;
  State().existing.clear();
}

std::string Workspace() { return State().workspace; }

std::string ScenarioDirectory(const std::string& project, const std::string& scenario) {
  const std::string& workspace = State().workspace;
  if (workspace.empty() || !IsPlainName(project) || !IsPlainName(scenario)) return "";
  // As fs::path's "/" joins plain names, without building paths.
  std::string dir = workspace;
  if (dir.back() != '/') dir += '/';
  dir += project;
  dir += '/';
  dir += scenario;
  return dir;
}

bool ScenarioExists(const std::string& project, const std::string& scenario) {
  const std::string dir = ScenarioDirectory(project, scenario);
  if (dir.empty()) return false;
  WorkspaceState& state = State();
  if (dir == state.existing) return true;
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return false;
  state.existing = dir;
  return true;
}

bool CreateScenario(const std::string& project, const std::string& scenario, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error != nullptr) *error = why;
    return false;
  };
  if (State().workspace.empty()) return fail("no workspace is set");
  if (!IsPlainName(project)) return fail("invalid project name '" + project + "'");
  if (!IsPlainName(scenario)) return fail("invalid scenario name '" + scenario + "'");
  const std::string dir = ScenarioDirectory(project, scenario);
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec || !fs::is_directory(dir, ec)) {
    return fail("cannot create scenario directory " + dir + ": " + ec.message());
  }
  // The areas record: every scenario has the miscellaneous area, so blocks
  // outside any named flowsheet have somewhere to go.
  const std::string proj = (fs::path(dir) / internal::kProjType).string();
  if (_tv_ld_27(proj.c_str(), internal::kMiscArea) == 0) {
    internal::HeldForUpdate load(proj);
    if (load.ok()) {
      _tv_ld_20(proj.c_str(), internal::kMiscArea, "");
      _tv_ld_13(proj.c_str(), internal::kMiscArea, internal::kClassSlot, "155");
    }
    const bool ok = load.Release() && _tv_ld_27(proj.c_str(), internal::kMiscArea);
    if (!ok) return fail("cannot write the areas record in " + dir);
  }
  return true;
}

void SetCurrentProjectScenario(const std::string& project, const std::string& scenario) {
  WorkspaceState& state = State();
  const std::string dir = ScenarioDirectory(project, scenario);
  if (state.project == project && state.scenario == scenario &&
      (dir.empty() || StoreDirectory() == dir)) {
    return;
  }
  // Plain types name the files of the scenario in use: switching closes the
  // previous scenario's files so no load survives into the next one.
  CloseAllRecordFiles();
  state.project = project;
  state.scenario = scenario;
  if (!dir.empty()) SetStoreDirectory(dir);
}

std::string CurrentProject() { return State().project; }

std::string CurrentScenario() { return State().scenario; }

void ResetForTests() {
  CloseAllRecordFiles();
  ClearStoreFailure();
  State() = WorkspaceState();
  internal::ResetSettingsState();
  internal::ResetServicesState();
  internal::ResetEstimateState();
  SetMessageSink(nullptr);
  SetStatusSink(nullptr);
  std::error_code ec;
  const fs::path cwd = fs::current_path(ec);
  SetStoreDirectory(ec ? std::string(".") : cwd.string());
}

}  // namespace host
