// A benchmark's scratch scenario: a workspace in a folder with the host data
// installed and a generated case imported, host messages and status silenced.
#ifndef BLOCKMAP_BENCH_SCENARIO_H_
#define BLOCKMAP_BENCH_SCENARIO_H_

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

#include "bench/case_gen.h"
#include "host/case_import.h"
#include "host/host_data.h"
#include "host/messages.h"
#include "host/services.h"
#include "host/settings.h"
#include "host/workspace.h"

namespace blockmap_bench {

// The scratch scenario's project and scenario names.
inline constexpr char kProject[] = "BENCH";
inline constexpr char kScenario[] = "BASE";

// The wall time `body` takes, in seconds.
inline double Seconds(const std::function<void()>& body) {
  const auto start = std::chrono::steady_clock::now();
  body();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Makes scenario `project`/`scenario` in `dir` (current from then on) with a
// generated case of `size` blocks. Throws std::runtime_error.
inline void ImportGeneratedScenario(const std::filesystem::path& dir, std::size_t size,
                                    std::uint32_t seed, const char* project,
                                    const char* scenario) {
  std::filesystem::create_directories(dir / "cache");
  host::SetWorkspace(dir.string());
  host::SetSettingsFile((dir / "settings.json").string());
  host::SetInstallDir("SystemCacheDir", (dir / "cache").string());
  host::SetMessageSink([](const std::string&) {});
  host::SetStatusSink([](int, int, const std::string&) {});
  std::string error;
  if (!host::CreateScenario(project, scenario, &error)) throw std::runtime_error(error);
  host::SetCurrentProjectScenario(project, scenario);
  if (!host::InstallHostData(host::DefaultDataDirectory(), &error)) {
    throw std::runtime_error("host data: " + error);
  }
  if (!host::ImportCaseText(GenerateCase(size, seed), "case.json", &error)) {
    throw std::runtime_error(error);
  }
}

}  // namespace blockmap_bench

#endif  // BLOCKMAP_BENCH_SCENARIO_H_
