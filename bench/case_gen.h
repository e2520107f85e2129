// A seeded generator of simulation cases for benchmarks: N blocks with a
// realistic mix of simulator models, each with the parameters and streams
// its equipment rule reads, grouped into flowsheet areas, with a few
// hierarchy blocks. The same N and seed give the same case text.
#ifndef BLOCKMAP_BENCH_CASE_GEN_H_
#define BLOCKMAP_BENCH_CASE_GEN_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace blockmap_bench {

// The case file text (JSON) of `blocks` unit-operation blocks.
std::string GenerateCase(std::size_t blocks, std::uint32_t seed);

}  // namespace blockmap_bench

#endif  // BLOCKMAP_BENCH_CASE_GEN_H_
