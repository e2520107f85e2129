// Test fixtures: a temporary workspace with one project scenario made
// current, the host's data installed, and host messages captured. Cases
// are imported with the same importer users use.
#ifndef BLOCKMAP_TESTING_FIXTURES_H_
#define BLOCKMAP_TESTING_FIXTURES_H_

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/project.h"

namespace blockmap_testing {

// Project and scenario names of the fixture.
inline constexpr char kProject[] = "TESTPROJ";
inline constexpr char kScenario[] = "BASE";

class ScenarioTest : public ::testing::Test {
 protected:
  // Makes a temporary workspace with the scenario kProject/kScenario,
  // makes it current, sets SystemCacheDir to a temporary cache directory,
  // installs the host data from data/ (catalogue, default-mapping table,
  // resize filter) and captures host messages into messages_.
  void SetUp() override;
  // Closes record files, resets the host layer and removes the workspace.
  void TearDown() override;

  // Imports a case (JSON text); fails the test on an error.
  void ImportCase(const std::string& json);
  // Replaces a record file's objects with those of a record-file JSON text
  // (docs/record-files.md). `type` as the record library takes it; use
  // CatalogueType() for the catalogue.
  void LoadRecords(const std::string& type, const std::string& json);
  // The catalogue's record-file type (a path in the system cache directory).
  std::string CatalogueType() const;

  // A valid project handle on the fixture scenario.
  CtvProject& project() { return *project_; }

  std::string workspace_;      // the temporary workspace
  std::string scenario_dir_;   // the scenario's directory (store directory)
  std::string cache_dir_;      // the system cache directory
  std::vector<std::string> messages_;  // texts sent to the host's message function

 private:
  std::unique_ptr<CtvProject> project_;
};

}  // namespace blockmap_testing

#endif  // BLOCKMAP_TESTING_FIXTURES_H_
