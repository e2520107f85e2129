/*
 * Gives every test its own scenario on disk without installing the host data each time. A template
 * workspace is built on first use and kept until the process ends; SetUp copies it, points the
 * host layer at the copy and opens the project, and TearDown undoes this. The host layer's
 * settings are shared by the whole process, so they are reset around each test.
 */
#include "testing/fixtures.h"

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "host/case_import.h"
#include "host/host_data.h"
#include "host/messages.h"
#include "host/project.h"
#include "host/records_json.h"
#include "host/settings.h"
#include "host/workspace.h"

namespace blockmap_testing {
namespace {

namespace fs = std::filesystem;

// mkdtemp overwrites the X characters in place, so the pattern must be a writable string. Returns
// the empty text on failure.
std::string MakeTempDir(const char* prefix) {
  std::string pattern = std::string("/tmp/") + prefix + "-XXXXXX";
  const char* dir = ::mkdtemp(pattern.data());
  return dir == nullptr ? std::string() : std::string(dir);
}

// A workspace with the fixture scenario and the host's data installed,
// built once per process: each test copies its files, which is much
// cheaper than installing the data anew.
class WorkspaceTemplate {
 public:
  static const WorkspaceTemplate& Get() {
    static const WorkspaceTemplate instance;
    return instance;
  }
  ~WorkspaceTemplate() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }
  const std::string& dir() const { return dir_; }
  const std::string& error() const { return error_; }

 private:
  // Failures are kept in error_ instead of thrown, and SetUp turns them into a test failure.
  WorkspaceTemplate() {
    dir_ = MakeTempDir("blockmap-fixture");
    if (dir_.empty()) {
      error_ = "cannot make a temporary directory";
      return;
    }
    host::ResetForTests();
    host::SetWorkspace(dir_);
    // The cache lies inside the template directory, so one recursive copy carries it along.
    host::SetInstallDir("SystemCacheDir", dir_ + "/cache");
    if (host::CreateScenario(kProject, kScenario, &error_)) {
      host::SetCurrentProjectScenario(kProject, kScenario);
      host::InstallHostData(host::DefaultDataDirectory(), &error_);
    }
    host::ResetForTests();  // closes the record files, so they are whole on disk
  }
  std::string dir_;
  std::string error_;
};

}  // namespace

void ScenarioTest::SetUp() {
  host::ResetForTests();
  // Must come before the host settings below: the first call builds the template, which sets its
  // own workspace and then resets the host layer.
  const WorkspaceTemplate& workspace_template = WorkspaceTemplate::Get();
  ASSERT_TRUE(workspace_template.error().empty()) << workspace_template.error();
  workspace_ = MakeTempDir("blockmap-test");
  ASSERT_FALSE(workspace_.empty()) << "cannot make a temporary workspace";
  std::error_code ec;
  fs::copy(workspace_template.dir(), workspace_, fs::copy_options::recursive, ec);
  ASSERT_FALSE(ec) << "cannot copy the fixture workspace: " << ec.message();
  cache_dir_ = workspace_ + "/cache";
  host::SetWorkspace(workspace_);
  // No per-user settings unless a test writes this file.
  host::SetSettingsFile(workspace_ + "/settings.json");
  host::SetInstallDir("SystemCacheDir", cache_dir_);
  // The sink holds a pointer to this fixture, so it must not be called once the fixture is gone.
  host::SetMessageSink([this](const std::string& text) { messages_.push_back(text); });
  host::SetCurrentProjectScenario(kProject, kScenario);
  scenario_dir_ = host::ScenarioDirectory(kProject, kScenario);
  project_ = std::make_unique<CtvProject>(0, kProject, kScenario);
  ASSERT_TRUE(project_->IsValid());
}

void ScenarioTest::TearDown() {
  // The project handle is released while the host layer it was opened on is still set up.
  project_.reset();
  host::ResetForTests();
  // Empty when SetUp stopped before making the directory; GoogleTest runs TearDown even then.
  if (!workspace_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(workspace_, ec);
  }
}

void ScenarioTest::ImportCase(const std::string& json) {
  std::string error;
  // ADD_FAILURE does not stop the test, so statements after a failed import still run.
  if (!host::ImportCaseText(json, "case.json", &error)) ADD_FAILURE() << error;
}

void ScenarioTest::LoadRecords(const std::string& type, const std::string& json) {
  std::string error;
  if (!host::LoadRecordsJson(type, json, "records.json", /*replace=*/true, &error)) {
    ADD_FAILURE() << error;
  }
}

std::string ScenarioTest::CatalogueType() const { return cache_dir_ + "\\MAP_CFG"; }

}  // namespace blockmap_testing
