// Loads that host operations take inside a load their caller holds.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "host/project.h"
#include "host/record_store.h"
#include "host/records.h"
#include "host/services.h"
#include "host/simcase.h"
#include "host/workspace.h"
#include "testing/fixtures.h"

namespace {

using blockmap_testing::kProject;
using blockmap_testing::kScenario;

using HeldLoadTest = blockmap_testing::ScenarioTest;

// A caller holds a load of a file that is not a record file (a load for
// reading of it succeeds: it reads as empty). An operation inside that load
// loads the same file for update, which fails. The caller's load must stay
// as it was: the operation may not release a load it never took, which
// would end the caller's transaction early and let the caller's later
// writes commit one by one although the transaction has failed.
TEST_F(HeldLoadTest, AFailedLoadInsideAnOperationLeavesTheCallersLoadHeld) {
  struct Case {
    const char* name;
    std::string file;  // the record-file type the operation loads for update
    std::function<void()> operation;
  };
  CtvSimCase sim_case(0, "proc", kProject, kScenario, 0, 4);
  ASSERT_TRUE(sim_case.IsValid());
  const Case cases[] = {
      {"sizing", "proj",
       [] {
         CStrList none;
         CtvAppTasks::Sizing(nullptr, 0, kProject, kScenario, &none, 0);
       }},
      {"evaluation", "proj",
       [] {
         CStrList none;
         CtvAppTasks::EvaluateEquipments(kProject, kScenario, &none, 0, "");
       }},
      {"exchanger premapping", "vrxproc",
       [&] { pxlhxst_premap(&project(), &sim_case, 0, "C1", "STANDARD COLUMN"); }},
      {"a scenario's areas", scenario_dir_ + "/proj",
       [] {
         std::string error;
         host::CreateScenario(kProject, kScenario, &error);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = host::RecordFilePath(c.file);
    host::CloseAllRecordFiles();
    // A record file that cannot be loaded: one of the older layout that is
    // not a record file, in place of the record file.
    ASSERT_TRUE(host::RemoveRecordFile(c.file));
    std::ofstream(path, std::ios::binary) << "not a record file\n";
    ASSERT_EQ(_tv_ld_31(c.file.c_str()), 1);

    c.operation();
    EXPECT_EQ(host::LoadCount(c.file), 1);

    // The caller's write joins its transaction, which the failure has
    // failed: nothing of it is saved.
    EXPECT_EQ(_tv_ld_13("projmap", "CALLER", "S", "v"), 1);
    EXPECT_EQ(_tv_ld_33(c.file.c_str()), 0);
    EXPECT_EQ(host::LoadCount(c.file), 0);
    host::CloseAllRecordFiles();
    EXPECT_EQ(_tv_ld_27("projmap", "CALLER"), 0);

    std::filesystem::remove(path);
    host::ClearStoreFailure();
  }
}

}  // namespace
