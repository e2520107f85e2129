// Holding the record files of a run's blocks: the session's loops over the
// blocks hold every file a block touches and renew the hold every few
// thousand blocks, so that a long run never keeps one transaction open, a
// block is never committed in part, and the many short reads of a block
// share an open file. A stop request (session/run_control.h) is honoured
// before the next block: the blocks gone through are committed and no
// other is begun.
#ifndef BLOCKMAP_SESSION_BATCH_H_
#define BLOCKMAP_SESSION_BATCH_H_

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/records.h"
#include "records/load_guard.h"
#include "records/vocabulary.h"
#include "session/run_control.h"

namespace blockmap::session {

// The host's display-name registry.
inline constexpr char kDispmap[] = "dispmap";

// Blocks per transaction. A commit writes each page it changed once to the
// folder's log, so fewer, larger commits write less: 5,000 blocks of a
// generated case change about 20 MB of pages, held in the log (not in
// memory) until the commit.
inline constexpr std::size_t kBlocksPerCommit = 5000;

// The blocks per transaction in force: kBlocksPerCommit, unless a test set
// fewer to see the batches of a large case in a small one (0 restores it).
inline std::size_t& BlocksPerCommitSetting() {
  static std::size_t blocks = kBlocksPerCommit;
  return blocks;
}
inline std::size_t BlocksPerCommit() { return BlocksPerCommitSetting(); }
inline void SetBlocksPerCommitForTests(std::size_t blocks) {
  BlocksPerCommitSetting() = blocks == 0 ? kBlocksPerCommit : blocks;
}

class CommitBatch {
 public:
  CommitBatch() { Take(); }
  ~CommitBatch() { Release(); }
  CommitBatch(const CommitBatch&) = delete;
  CommitBatch& operator=(const CommitBatch&) = delete;

  // Called before each block: commits every BlocksPerCommit() blocks and
  // reports the blocks gone through to the run's progress. False when a
  // stop was requested: the blocks before this one are committed, nothing
  // is held any more, and the caller stops.
  [[nodiscard]] bool NextBlock() {
    RunBlocksDone(blocks_);
    ++blocks_;
    // A stop request is honoured before any block, so that a large batch
    // does not keep the run going: the blocks gone through are committed.
    const bool stop = blocks_ > 1 && InterruptionRequested();
    if (!stop && blocks_ % BlocksPerCommit() != 0) return true;
    // A batch that could not be committed ends the loop: nothing after it
    // may act on what it failed to save.
    if (!Release()) {
      failed_ = true;
      return false;
    }
    committed_ = blocks_ - 1;
    if (stop) {
      MarkRunInterrupted();
      return false;
    }
    Take();
    return true;
  }
  // Commits the blocks gone through; nothing is held afterwards.
  void Finish() {
    if (failed_) return;
    if (Release()) {
      committed_ = blocks_;
    } else {
      failed_ = true;
    }
  }
  // Blocks of the loop that are committed.
  std::size_t committed() const { return committed_; }
  // Whether a commit of the loop failed (the loop then stopped there).
  bool failed() const { return failed_; }

 private:
  void Take() {
    for (const char* type : {kProcFile, kProjFile, kProjmapFile, kMapFile, kPremapFile, kDispmap}) {
      loads_.push_back(std::make_unique<ScopedLoad>(type, ScopedLoad::Mode::kUpdate));
    }
  }
  // False when a release failed: the batch's transaction was not committed.
  bool Release() {
    bool ok = true;
    while (!loads_.empty()) {
      ok = loads_.back()->ReleaseNow() && ok;
      loads_.pop_back();
    }
    return ok;
  }

  std::size_t blocks_ = 0;
  std::size_t committed_ = 0;
  bool failed_ = false;
  std::vector<std::unique_ptr<ScopedLoad>> loads_;
};

// Reads the run's blocks' "proc" objects ahead, a group at a time, for a
// loop that reads each block's data in several places as it goes: block
// `i` of `count`, named by `name(j)` for the j-th block, starts a group
// every kRecordPrefetchObjects blocks, read in one statement and kept
// while the batch's transaction lasts. A block whose name(j) is empty is
// left out: the loop reads little of its data, and reading all of it
// ahead would cost more than the reads it saves.
template <typename Name>
void ReadBlocksAhead(std::size_t i, std::size_t count, Name&& name) {
  if (i % kRecordPrefetchObjects != 0 || i >= count) return;
  std::vector<std::string> group;
  const std::size_t end = std::min(count, i + kRecordPrefetchObjects);
  group.reserve(end - i);
  for (std::size_t j = i; j < end; ++j) {
    std::string block = name(j);
    if (!block.empty()) group.push_back(std::move(block));
  }
  if (!group.empty()) RecordPrefetch(kProcFile, group);
}

}  // namespace blockmap::session

#endif  // BLOCKMAP_SESSION_BATCH_H_
