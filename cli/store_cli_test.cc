// The command over a store that fails: killed mid-commit, out of space,
// read-only. What it saved is always whole, and a failure is never reported
// as success.
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/test_runner.h"

namespace {

using blockmap_cli_test::CommandTest;
using blockmap_cli_test::RunResult;
namespace fs = std::filesystem;

class StoreCliTest : public CommandTest {
 protected:
  // The "blocks" of `show WS --json`.
  nlohmann::json Blocks(const std::string& ws) {
    const RunResult show = Run({"show", ws, "--json"});
    EXPECT_EQ(show.status, 0) << show.err;
    return show.status == 0 ? nlohmann::json::parse(show.out).at("blocks") : nlohmann::json();
  }

  // The blocks of the gas plant mapped without interruption.
  nlohmann::json Reference() {
    EXPECT_EQ(Run({"init", "ref", "--case", Example("gas_plant.json")}).status, 0);
    EXPECT_EQ(Run({"map", "ref"}).status, 0);
    return Blocks("ref");
  }

  void Init() {
    fs::remove_all(root_ / "ws");
    const RunResult init = Run({"init", "ws", "--case", Example("gas_plant.json")});
    ASSERT_EQ(init.status, 0) << init.err;
  }

  static int MappedBlocks(const nlohmann::json& blocks) {
    int n = 0;
    for (const auto& b : blocks) n += b.at("mapped").get<bool>() ? 1 : 0;
    return n;
  }
};

TEST_F(StoreCliTest, AMapKilledMidCommitSavesAllOfItsBatchOrNone) {
  const nlohmann::json reference = Reference();
  ASSERT_GT(MappedBlocks(reference), 0);
  // The sample is one batch: its files are created in it ("projmap",
  // "vrxproc"), and its commit syncs them one after another.
  for (const char* point :
       {"create-file", "before-commit", "db-sync:1", "db-sync:3", "after-commit"}) {
    SCOPED_TRACE(point);
    Init();
    const RunResult killed = Run({"map", "ws"}, "", [point] { setenv("BLOCKMAP_KILL_AT", point, 1); });
    ASSERT_EQ(killed.status, 128 + SIGKILL) << killed.err;

    const nlohmann::json after = Blocks("ws");
    if (std::string(point) == "after-commit") {
      EXPECT_EQ(after, reference);
    } else {
      EXPECT_EQ(MappedBlocks(after), 0) << after.dump(1);
    }
    const RunResult rerun = Run({"map", "ws"});
    ASSERT_EQ(rerun.status, 0) << rerun.err;
    EXPECT_EQ(Blocks("ws"), reference);
  }
}

TEST_F(StoreCliTest, AStoreThatCannotWriteStopsTheCommandAndSavesNothing) {
  const nlohmann::json reference = Reference();
  // A file-size limit of one page stands in for a full disk (it stops root
  // too): no journal fits, so no commit can land.
  auto full = [] {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
  };
  Init();
  const RunResult map = Run({"map", "ws"}, "", full);
  EXPECT_EQ(map.status, 1);
  EXPECT_EQ(map.err.rfind("blockmap: ", 0), 0u) << map.err;
  EXPECT_NE(map.err.find(".rmq"), std::string::npos) << map.err;
  EXPECT_NE(map.err.find(": "), std::string::npos) << map.err;  // and the reason
  EXPECT_EQ(std::count(map.err.begin(), map.err.end(), '\n'), 1) << map.err;
  EXPECT_EQ(map.out.find("Mapped "), std::string::npos) << map.out;
  EXPECT_NE(map.out.find("Saved the mapping of 0 of"), std::string::npos) << map.out;
  EXPECT_EQ(MappedBlocks(Blocks("ws")), 0);

  const RunResult rerun = Run({"map", "ws"});
  ASSERT_EQ(rerun.status, 0) << rerun.err;
  EXPECT_EQ(Blocks("ws"), reference);

  const RunResult del = Run({"delete", "ws", "--all"}, "", full);
  EXPECT_EQ(del.status, 1);
  EXPECT_EQ(std::count(del.err.begin(), del.err.end(), '\n'), 1) << del.err;
  EXPECT_EQ(del.out.find("Deleted"), std::string::npos) << del.out;
  EXPECT_EQ(Blocks("ws"), reference);
}

TEST_F(StoreCliTest, AReadOnlyWorkspaceIsShownButNotWritten) {
  const nlohmann::json reference = Reference();
  std::vector<fs::path> dirs;
  for (const auto& entry : fs::recursive_directory_iterator(root_ / "ref")) {
    if (entry.is_directory()) dirs.push_back(entry.path());
  }
  dirs.push_back(root_ / "ref");
  for (const fs::path& d : dirs) {
    fs::permissions(d, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
  }
  EXPECT_EQ(Blocks("ref"), reference);  // a reader needs no write access
  if (std::ofstream(root_ / "ref" / "probe").good()) {
    GTEST_SKIP() << "permission bits do not stop this user's writes";
  }
  const RunResult map = Run({"map", "ref"});
  EXPECT_EQ(map.status, 1);
  EXPECT_EQ(std::count(map.err.begin(), map.err.end(), '\n'), 1) << map.err;
  EXPECT_EQ(Blocks("ref"), reference);
  for (const fs::path& d : dirs) fs::permissions(d, fs::perms::owner_all, fs::perm_options::add);
}

}  // namespace
