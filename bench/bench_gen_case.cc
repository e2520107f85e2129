// bench_gen_case N SEED OUT.json: writes a generated case of N blocks.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "bench/case_gen.h"

// Exits 2 on bad arguments, before the output file is opened, and 1 when writing fails.
int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: bench_gen_case N SEED OUT.json\n";
    return 2;
  }
  char* end = nullptr;
  const unsigned long long n = std::strtoull(argv[1], &end, 10);
  // The end pointer must reach the terminator, so "10x" is refused; an empty argument would pass
  // that test and needs its own.
  if (*argv[1] == '\0' || *end != '\0' || n == 0) {
    std::cerr << "bench_gen_case: bad block count '" << argv[1] << "'\n";
    return 2;
  }
  const unsigned long seed = std::strtoul(argv[2], &end, 10);
  if (*argv[2] == '\0' || *end != '\0') {
    std::cerr << "bench_gen_case: bad seed '" << argv[2] << "'\n";
    return 2;
  }
  std::ofstream out(argv[3], std::ios::binary);
  out << blockmap_bench::GenerateCase(static_cast<std::size_t>(n),
                                      static_cast<std::uint32_t>(seed));
  // Closing flushes the buffer first, so the check below catches late write errors as well as a
  // failed open.
  out.close();
  if (!out) {
    std::cerr << "bench_gen_case: cannot write '" << argv[3] << "'\n";
    return 1;
  }
  return 0;
}
