#include "testing/fixtures.h"

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "host/layer.h"

namespace blockmap_testing {

void ScenarioTest::SetUp() {
  host::ResetForTests();
  char pattern[] = "/tmp/blockmap-test-XXXXXX";
  const char* dir = ::mkdtemp(pattern);
  ASSERT_NE(dir, nullptr) << "cannot make a temporary workspace";
  workspace_ = dir;
  cache_dir_ = workspace_ + "/cache";
  host::SetWorkspace(workspace_);
  // No per-user settings unless a test writes this file.
  host::SetSettingsFile(workspace_ + "/settings.json");
  host::SetInstallDir("SystemCacheDir", cache_dir_);
  host::SetMessageSink([this](const std::string& text) { messages_.push_back(text); });

  std::string error;
  ASSERT_TRUE(host::CreateScenario(kProject, kScenario, &error)) << error;
  host::SetCurrentProjectScenario(kProject, kScenario);
  scenario_dir_ = host::ScenarioDirectory(kProject, kScenario);
  ASSERT_TRUE(host::InstallHostData(host::DefaultDataDirectory(), &error)) << error;
  project_ = std::make_unique<CtvProject>(0, kProject, kScenario);
  ASSERT_TRUE(project_->IsValid());
}

void ScenarioTest::TearDown() {
  project_.reset();
  host::ResetForTests();
  if (!workspace_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(workspace_, ec);
  }
}

void ScenarioTest::ImportCase(const std::string& json) {
  std::string error;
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
