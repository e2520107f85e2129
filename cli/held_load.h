// The command's held loads: record files held across many blocks, so that
// the many short loads the module makes inside them share one open file and
// one transaction (the last release commits).
#ifndef BLOCKMAP_CLI_HELD_LOAD_H_
#define BLOCKMAP_CLI_HELD_LOAD_H_

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "records/load_guard.h"
#include "records/vocabulary.h"

namespace blockmap_cli {

// Holds loads of several record files and can renew them: Renew releases
// every load (the last release commits) and takes it again. A long run that
// renews every few hundred blocks keeps each transaction, and so the
// record files' write-ahead logs, small: reads inside one transaction get
// slower as its log grows.
class HeldLoads {
 public:
  using FileMode = std::pair<std::string, blockmap::LoadMode>;
  explicit HeldLoads(std::vector<FileMode> files) : files_(std::move(files)) { Take(); }
  void Renew() {
    Release();
    Take();
  }
  // Releases the loads in the reverse order of taking them.
  ~HeldLoads() { Release(); }
  HeldLoads(const HeldLoads&) = delete;
  HeldLoads& operator=(const HeldLoads&) = delete;

 private:
  void Take() {
    // A file held for update is released as rewritten (_tv_ld_34).
    for (const auto& [type, mode] : files_) {
      loads_.push_back(std::make_unique<blockmap::ScopedLoad>(
          type.c_str(), mode,
          mode == blockmap::LoadMode::kUpdate ? blockmap::LoadRelease::kRewritten
                                              : blockmap::LoadRelease::kPlain));
    }
  }
  void Release() {
    while (!loads_.empty()) loads_.pop_back();
  }

  std::vector<FileMode> files_;
  std::vector<std::unique_ptr<blockmap::ScopedLoad>> loads_;
};

// The record files a mapping run reads and writes, as the command holds them.
inline std::vector<HeldLoads::FileMode> MappingRunFiles() {
  return {{blockmap::kProcFile, blockmap::LoadMode::kRead},
          {blockmap::kProjFile, blockmap::LoadMode::kUpdate},
          {blockmap::kProjmapFile, blockmap::LoadMode::kUpdate},
          {blockmap::kMapFile, blockmap::LoadMode::kUpdate},
          {blockmap::kPremapFile, blockmap::LoadMode::kUpdate}};
}

// Blocks mapped per transaction.
inline constexpr std::size_t kBlocksPerTransaction = 5000;

}  // namespace blockmap_cli

#endif  // BLOCKMAP_CLI_HELD_LOAD_H_
