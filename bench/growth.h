// What the benchmarks share: the case sizes given on the command line and
// the check that a run's cost per block does not grow with the case.
#ifndef BLOCKMAP_BENCH_GROWTH_H_
#define BLOCKMAP_BENCH_GROWTH_H_

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "blockmap/text.h"

namespace blockmap_bench {

// Case sizes from "N,N,...".
inline std::vector<std::size_t> ParseSizes(std::string list) {
  std::replace(list.begin(), list.end(), ',', '\n');
  std::vector<std::size_t> sizes;
  for (const std::string& s : blockmap::SplitListSkipEmpty(list)) {
    sizes.push_back(std::strtoull(s.c_str(), nullptr, 10));
  }
  return sizes;
}

// A new scratch folder under /tmp named after the benchmark; empty when it
// could not be made (the reason is printed).
inline std::string MakeScratchFolder(const std::string& bench) {
  std::string path = "/tmp/" + bench + ".XXXXXX";
  if (mkdtemp(path.data()) == nullptr) {
    std::perror((bench + ": mkdtemp").c_str());
    return "";
  }
  return path;
}

// Measured seconds by run name, as (case size, seconds) in size order.
using Timings = std::map<std::string, std::vector<std::pair<std::size_t, double>>>;

// Prints, per run, the time ratio of each size to the one before. The cost
// per block must not grow with the case: ten times the blocks may take at
// most ten times `per_block_limit` as long (twelve times by default). 1
// when some run grows, else 0.
inline int ReportGrowth(const Timings& timings, double per_block_limit = 1.2) {
  int status = 0;
  for (const auto& [run, times] : timings) {
    for (std::size_t i = 0; i + 1 < times.size(); ++i) {
      const auto [n0, t0] = times[i];
      const auto [n1, t1] = times[i + 1];
      if (t0 <= 0) continue;
      const double limit = per_block_limit * static_cast<double>(n1) / static_cast<double>(n0);
      const double ratio = t1 / t0;
      std::printf("%s: time(%zu) / time(%zu) = %.2f (limit %.1f): %s\n", run.c_str(), n1, n0, ratio,
                  limit, ratio <= limit ? "ok" : "GROWS");
      if (ratio > limit) status = 1;
    }
  }
  return status;
}

}  // namespace blockmap_bench

#endif  // BLOCKMAP_BENCH_GROWTH_H_
