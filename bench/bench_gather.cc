// Benchmark of a mapping run's gathering: the last and the current mapping
// of every block of a generated case, after a commit recorded every block
// in the last-mapping objects (so that each block's lookups there matter),
// and once more with the host's selection holding a component per block;
// then the blocks and components listed without the host's indexes.
//
//   bench_gather [--large] [--sizes N,N,...] [--seed S]
//
// Prints the time of each gathering step per case size and fails when the
// cost per block grows (bench/growth.h).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/case_gen.h"
#include "bench/scenario.h"
#include "bench/growth.h"
#include "blockmap/session.h"
#include "blockmap/text.h"
#include "host/case_import.h"
#include "host/host_data.h"
#include "host/messages.h"
#include "host/project.h"
#include "host/record_store.h"
#include "host/records.h"
#include "host/services.h"
#include "host/settings.h"
#include "host/simcase.h"
#include "host/workspace.h"
#include "records/vocabulary.h"
#include "session/session_test_access.h"

namespace fs = std::filesystem;

namespace {

using blockmap_bench::kProject;
using blockmap_bench::kScenario;
using blockmap_bench::Seconds;

// A scenario in `dir` with the host data and a generated case of `size`
// blocks; the blocks of the case.
CStrList MakeScenario(const fs::path& dir, std::size_t size, std::uint32_t seed) {
  blockmap_bench::ImportGeneratedScenario(dir, size, seed, kProject, kScenario);
  CtvSimCase sim_case(0, blockmap::kProcFile, kProject, kScenario, 0, 4);
  CStrList blocks;
  sim_case.GetUnitOps(blocks);
  return blocks;
}

// Records every block in the last-mapping objects as a commit does: its
// display name under its unit-op key and its (empty) mapped names.
void RecordCommittedBlocks(const CStrList& blocks) {
  _tv_ld_32(blockmap::kMapFile);
  _tv_ld_31(blockmap::kProcFile);
  for (const std::string& block : blocks.Items()) {
    char guid[512] = "";
    _tv_ld_10(blockmap::kProcFile, block.c_str(), "__UNITOP_GUID", guid, "");
    _tv_ld_13(blockmap::kMapFile, blockmap::kLastMappedIds, guid[0] ? guid : block.c_str(),
              block.c_str());
    _tv_ld_13(blockmap::kMapFile, blockmap::kLastMappedNames, block.c_str(), "");
  }
  _tv_ld_33(blockmap::kProcFile);
  _tv_ld_33(blockmap::kMapFile);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::size_t> sizes = {1000, 10000};
  std::uint32_t seed = 42;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--large") {
      sizes.push_back(100000);
    } else if (arg == "--seed" && i + 1 < argc) {
      seed = static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 10));
    } else if (arg == "--sizes" && i + 1 < argc) {
      sizes = blockmap_bench::ParseSizes(argv[++i]);
    } else {
      std::cerr << "usage: bench_gather [--large] [--sizes N,N,...] [--seed S]\n";
      return 2;
    }
  }

  std::printf("%8s  %-34s  %9s  %12s\n", "blocks", "step", "time", "rate");
  blockmap_bench::Timings times;
  for (const std::size_t size : sizes) {
    const std::string scratch = blockmap_bench::MakeScratchFolder("bench_gather");
    if (scratch.empty()) return 1;
    const fs::path root = scratch;
    try {
      const CStrList blocks = MakeScenario(root, size, seed);
      RecordCommittedBlocks(blocks);
      host::CloseAllRecordFiles();
      auto report = [&](const std::string& step, double seconds) {
        std::printf("%8zu  %-34s  %7.3f s  %8.0f /s\n", size, step.c_str(), seconds,
                    seconds > 0 ? static_cast<double>(blocks.GetLength()) / seconds : 0.0);
        std::fflush(stdout);
        times[step].emplace_back(size, seconds);
      };
      CtvMap session(nullptr, 0, kProject, kScenario);
      CStrList unit_ops = blocks;
      session.SetUnitOps(unit_ops);
      report("GetLastMapping", Seconds([&] { CtvMapTestAccess::GetLastMapping(session); }));
      report("GetCurrentMapping (simulator data)",
             Seconds([&] { CtvMapTestAccess::GetCurrentMapping(session); }));
      // Every block has a last record, so that the last-mapping basis takes
      // each block's displays from its committed names.
      for (const std::string& block : blocks.Items()) {
        auto record = std::make_unique<CtvMapStruct>();
        record->SetUnitOp(block.c_str());
        record->SetTargets(("DVT CYLINDER  " + block).c_str());
        char guid[512] = "";
        _tv_ld_10(blockmap::kProcFile, block.c_str(), "__UNITOP_GUID", guid, "");
        CtvMapTestAccess::LastMapping(session).try_emplace(guid[0] ? guid : block,
                                                           std::move(record));
      }
      CtvMapTestAccess::CurrentMapping(session).clear();
      CtvMapTestAccess::MapBasis(session) = VRX_MAP_BASIS_LAST_MAPPING;
      report("GetCurrentMapping (last mapping)",
             Seconds([&] { CtvMapTestAccess::GetCurrentMapping(session); }));
      // The host's selection holds a component per block, as after an
      // earlier commit in the same process; each proposal takes its
      // targets out of it.
      ProjectSelection selection;
      for (const std::string& block : blocks.Items()) {
        selection.addToSelectedProjectComponentList(("DVT CYLINDER  " + block).c_str(), "");
      }
      CtvMapTestAccess::CurrentMapping(session).clear();
      CtvMapTestAccess::MapBasis(session) = VRX_MAP_BASIS_SIM_DATA;
      report("GetCurrentMapping (selection held)",
             Seconds([&] { CtvMapTestAccess::GetCurrentMapping(session); }));
      selection.cleanSelectedProjectComponentList();

      // A case and components written straight into the files, without the
      // host's indexes: the blocks and the equipment are found by class.
      _tv_ld_32(blockmap::kProcFile);
      _tv_ld_25(blockmap::kProcFile, "__SIMCASE__");
      _tv_ld_33(blockmap::kProcFile);
      _tv_ld_32(blockmap::kProjFile);
      for (const std::string& block : blocks.Items()) {
        _tv_ld_13(blockmap::kProjFile, ("DVT CYLINDER  " + block).c_str(), "__CLASS_ID__", "1705");
      }
      _tv_ld_33(blockmap::kProjFile);
      CtvSimCase sim_case(0, blockmap::kProcFile, kProject, kScenario, 0, 4);
      CtvProject project(0, kProject, kScenario);
      CStrList found;
      report("GetUnitOps (no case index)", Seconds([&] { sim_case.GetUnitOps(found); }));
      if (found.GetLength() != blocks.GetLength()) throw std::runtime_error("blocks missed");
      found = CStrList();
      report("GetEquipment (no index)", Seconds([&] { project.GetEquipment(found); }));
      if (found.GetLength() != blocks.GetLength()) throw std::runtime_error("components missed");
    } catch (const std::exception& e) {
      std::cerr << "bench_gather: " << e.what() << '\n';
      host::ResetForTests();
      std::error_code ec;
      fs::remove_all(root, ec);
      return 1;
    }
    host::ResetForTests();
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  return blockmap_bench::ReportGrowth(times);
}
