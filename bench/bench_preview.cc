// Benchmark of the mapping preview as a person gets it: a mapping session
// over a generated case, its proposals reported to the preview's notebook
// as `blockmap map` does, whose preview editor renders the preview text
// with every block's notes and codes' descriptions, takes it back
// unchanged through the parser and its checks, and writes the blocks back;
// then the commit. With --brief, as `map --brief`: no notebook, no notes.
//
//   bench_preview [--sizes N,N,...] [--seed S] [--brief]   (default 10,000 and 100,000)
//
// Per case size, in a forked child of its own (so that each has its own
// peak): the whole session run, the preview's steps (reading the preview
// file, rendering, parsing with the checks, writing back), the text's size
// and the peak memory before the preview, after it and at the end of the run.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "bench/case_gen.h"
#include "bench/scenario.h"
#include "bench/growth.h"
#include "blockmap/preview.h"
#include "blockmap/session.h"
#include "cli/dialogs.h"
#include "cli/preview_notes.h"
#include "cli/preview_text.h"
#include "host/case_import.h"
#include "host/host_data.h"
#include "host/messages.h"
#include "host/record_store.h"
#include "host/services.h"
#include "host/settings.h"
#include "host/workspace.h"
#include "proposals/proposal.h"
#include "records/vocabulary.h"

namespace fs = std::filesystem;

namespace {

using blockmap_bench::kProject;
using blockmap_bench::kScenario;
using blockmap_bench::Seconds;

// The CPU time the process has used so far, in seconds.
double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The process's peak resident memory so far, in MB (VmHWM).
double PeakMegabytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
  }
  return 0;
}

void MakeScenario(const fs::path& dir, std::size_t size, std::uint32_t seed) {
  blockmap_bench::ImportGeneratedScenario(dir, size, seed, kProject, kScenario);
  host::CloseAllRecordFiles();
}

struct PreviewTimes {
  double read = 0, render = 0, parse = 0, write = 0;
  std::size_t bytes = 0, blocks = 0;
  double peak_before = 0, peak_after = 0;
  std::string error;
};

int RunSize(std::size_t size, std::uint32_t seed, bool brief) {
  const std::string scratch = blockmap_bench::MakeScratchFolder("bench_preview");
  if (scratch.empty()) return 1;
  MakeScenario(scratch, size, seed);
  PreviewTimes t;
  blockmap_cli::PreviewNotebook notebook;
  blockmap_cli::PreviewView view;
  view.brief = brief;
  std::optional<blockmap::ScopedProposalSink> sink;
  if (!brief) {
    view.notes = &notebook;
    sink.emplace(&notebook);
  }
  host::SetOptionsDialogHandler([](HWND, const char*, void*) { return 1; });
  host::SetPreviewEditorHandler([&t, &view](HWND, std::uint32_t, const char* type, int) {
    t.peak_before = PeakMegabytes();
    std::vector<blockmap_cli::PreviewBlock> blocks;
    t.read = Seconds([&] { blocks = blockmap_cli::ReadPreviewBlocks(type); });
    std::string text;
    t.render = Seconds([&] { text = blockmap_cli::PreviewText(blocks, view); });
    blockmap_cli::PreviewParse parse;
    t.parse = Seconds([&] {
      parse = blockmap_cli::ParsePreview(text, blocks, blockmap::kPreviewReadCap,
                                         blockmap::kPreviewListCap);
    });
    t.error = parse.error;
    t.write = Seconds([&] { blockmap_cli::WritePreviewBlocks(type, parse.blocks); });
    t.bytes = text.size();
    t.blocks = blocks.size();
    t.peak_after = PeakMegabytes();
    return parse.error.empty() ? 1 : 0;
  });
  CtvMap session(nullptr, 0, kProject, kScenario);
  int result = 0;
  const double cpu_before = CpuSeconds();
  const double run = Seconds([&] { result = session.DoMapping(); });
  const double cpu = CpuSeconds() - cpu_before;
  host::CloseAllRecordFiles();
  const double preview = t.read + t.render + t.parse + t.write;
  std::printf(
      "%8zu  run %8.2f s (CPU %.2f s)  preview %6.2f s (%4.1f%%): read %.2f, render %.2f, "
      "parse %.2f, write %.2f  text %6.1f MB  peak MB: before preview %.0f, after %.0f, "
      "end %.0f\n",
      size, run, cpu, preview, run > 0 ? 100.0 * preview / run : 0.0, t.read, t.render, t.parse,
      t.write, static_cast<double>(t.bytes) / 1e6, t.peak_before, t.peak_after, PeakMegabytes());
  std::fflush(stdout);
  std::error_code ec;
  fs::remove_all(scratch, ec);
  if (!t.error.empty()) {
    std::fprintf(stderr, "bench_preview: the preview did not read back: %s\n", t.error.c_str());
    return 1;
  }
  return result == 1 && t.blocks > 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::size_t> sizes = {10000, 100000};
  std::uint32_t seed = 42;
  bool brief = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--seed" && i + 1 < argc) {
      seed = static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 10));
    } else if (arg == "--sizes" && i + 1 < argc) {
      sizes = blockmap_bench::ParseSizes(argv[++i]);
    } else if (arg == "--brief") {
      brief = true;
    } else {
      std::cerr << "usage: bench_preview [--sizes N,N,...] [--seed S] [--brief]\n";
      return 2;
    }
  }
  int status = 0;
  for (const std::size_t size : sizes) {
    const pid_t pid = fork();
    if (pid < 0) return 1;
    if (pid == 0) {
      try {
        _exit(RunSize(size, seed, brief));
      } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_preview: %s\n", e.what());
        _exit(1);
      }
    }
    int child = 0;
    waitpid(pid, &child, 0);
    if (!WIFEXITED(child) || WEXITSTATUS(child) != 0) status = 1;
  }
  return status;
}
