// Holds a load of a record file for the length of a scope, so that the many
// short loads the module makes inside it share one open file and one
// transaction (the last release commits).
#ifndef BLOCKMAP_CLI_HELD_LOAD_H_
#define BLOCKMAP_CLI_HELD_LOAD_H_

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/records.h"
#include "records/vocabulary.h"

namespace blockmap_cli {

class HeldLoad {
 public:
  enum class Mode { kRead, kUpdate };
  HeldLoad(std::string type, Mode mode) : type_(std::move(type)), mode_(mode) {
    loaded_ = (mode_ == Mode::kRead ? _tv_ld_31(type_.c_str()) : _tv_ld_32(type_.c_str())) != 0;
  }
  ~HeldLoad() {
    if (!loaded_) return;
    if (mode_ == Mode::kRead) {
      _tv_ld_33(type_.c_str());
    } else {
      _tv_ld_34(type_.c_str());
    }
  }
  HeldLoad(const HeldLoad&) = delete;
  HeldLoad& operator=(const HeldLoad&) = delete;

 private:
  std::string type_;
  Mode mode_;
  bool loaded_ = false;
};

// Holds loads of several record files and can renew them: Renew releases
// every load (the last release commits) and takes it again. A long run that
// renews every few hundred blocks keeps each transaction, and so the
// record files' write-ahead logs, small: reads inside one transaction get
// slower as its log grows.
class HeldLoads {
 public:
  using FileMode = std::pair<std::string, HeldLoad::Mode>;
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
    for (const FileMode& file : files_)
      loads_.push_back(std::make_unique<HeldLoad>(file.first, file.second));
  }
  void Release() {
    while (!loads_.empty()) loads_.pop_back();
  }

  std::vector<FileMode> files_;
  std::vector<std::unique_ptr<HeldLoad>> loads_;
};

// The record files a mapping run reads and writes, as the command holds them.
inline std::vector<HeldLoads::FileMode> MappingRunFiles() {
  return {{blockmap::kProcFile, HeldLoad::Mode::kRead},
          {blockmap::kProjFile, HeldLoad::Mode::kUpdate},
          {blockmap::kProjmapFile, HeldLoad::Mode::kUpdate},
          {blockmap::kMapFile, HeldLoad::Mode::kUpdate},
          {blockmap::kPremapFile, HeldLoad::Mode::kUpdate}};
}

// Blocks mapped per transaction.
inline constexpr std::size_t kBlocksPerTransaction = 500;

}  // namespace blockmap_cli

#endif  // BLOCKMAP_CLI_HELD_LOAD_H_
