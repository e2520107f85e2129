// The workbench behind `blockmap serve`: one workspace as the page sees it.
// It reads the case and its mapping, gathers the session's proposals as a
// dry run of `blockmap map` does (on a scratch copy: the preview a run would
// show, and each block's proposal object from the run's proposal sink),
// keeps the page's edits and options, and maps them through the command's
// own run (MapWorkspace), the edits going through the preview's parser.
//
// Every call touches the host layer, which is used by one thread at a time:
// the server serialises them. Only Progress() may be called alongside.
#ifndef BLOCKMAP_CLI_WORKBENCH_H_
#define BLOCKMAP_CLI_WORKBENCH_H_

#include <atomic>
#include <cstddef>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/case_blocks.h"
#include "cli/dialogs.h"
#include "cli/mapping_table.h"
#include "cli/preview_text.h"
#include "cli/workspace.h"
#include "proposals/proposal.h"

namespace blockmap_cli {

// A request the workbench refuses: the HTTP status, a short machine code
// ("unknown_block") and the message a person reads.
class ApiError : public std::runtime_error {
 public:
  ApiError(int status, std::string code, const std::string& message)
      : std::runtime_error(message), status_(status), code_(std::move(code)) {}
  int status() const { return status_; }
  const std::string& code() const { return code_; }

 private:
  int status_;
  std::string code_;
};

// The filters and the page of the blocks table.
struct BlockQuery {
  std::string status, model, area, search;
  std::size_t offset = 0;
  std::size_t limit = 100;
};

class Workbench {
 public:
  // Opens the workspace in `dir` and reads it. Throws CommandError.
  explicit Workbench(const std::string& dir);

  // Reads the case, its mapping and the session's proposals again.
  void Read();

  nlohmann::json Summary() const;
  nlohmann::json Blocks(const BlockQuery& query) const;
  // One block: its data with units, the proposal (edited or not), its
  // mapping and the alternatives. Throws ApiError 404 for an unknown block.
  nlohmann::json Block(const std::string& name) const;
  // The decision steps of `blockmap explain`.
  nlohmann::json Explain(const std::string& name);
  // Replaces the page's proposal for a block (`body` as docs/workbench.md
  // gives it) after checking it; {"revert": true} drops the edit.
  nlohmann::json Edit(const std::string& name, const nlohmann::json& body);
  nlohmann::json Options() const;
  nlohmann::json SetOptions(const nlohmann::json& body);
  // The equipment codes the page may pick, filtered by `search`.
  nlohmann::json Codes(const std::string& search) const;
  // The flowsheet drawing: the whole case when it is small, else the areas;
  // one area's blocks, or a block with its neighbours.
  nlohmann::json Flowsheet(const std::string& area, const std::string& block) const;
  // Maps the page's proposals through the session (the writer lock held for
  // the commit only). `body` carries the generation the page read; a
  // workspace changed since is refused (409).
  // `body` may also carry "left_out": components the sizing review leaves
  // out (with sizing and its review on), taken from SizingReview().
  nlohmann::json Map(const nlohmann::json& body);
  // The sizing review of a Map: the components it would size (the
  // project's, with their sizes as the terminal review shows them, then
  // those the page's proposals would add, sized only after mapping).
  nlohmann::json SizingReview() const;
  // The mapping as `blockmap export` writes it ("csv" or "json").
  std::string Export(const std::string& format) const;
  // Whether a Map runs, and how far it is; safe to call at any time.
  nlohmann::json Progress() const;

 private:
  struct PageOptions {
    std::optional<int> basis;  // option value 0 to 4; none: the run's own
    bool size = false, evaluate = false, review = false;
  };

  void Gather();
  std::size_t CurrentFingerprint() const;
  std::size_t IndexOf(const std::string& name) const;
  const PreviewBlock* Effective(std::size_t i) const;
  std::string StatusOf(std::size_t i) const;
  nlohmann::json RowJson(std::size_t i) const;
  OptionFlags Flags() const;
  std::vector<ReviewItem> ReviewItems() const;
  void SetPhase(const std::string& phase);

  std::string dir_;
  Workspace ws_;
  CaseBlocks blocks_;
  std::vector<BlockRow> rows_;                      // parallel to blocks_
  std::vector<std::optional<PreviewBlock>> proposals_;  // the session's preview, parallel
  std::vector<std::optional<blockmap::BlockProposal>> models_;  // the run's proposals, parallel
  std::map<std::size_t, PreviewBlock> edits_;       // the page's edits by block
  std::vector<std::vector<std::size_t>> neighbours_;   // blocks joined by a stream
  PageOptions options_;
  int run_option_ = 3;      // the basis the session started on
  std::size_t fingerprint_ = 0;
  long generation_ = 0;

  std::atomic<bool> running_{false};
  std::atomic<int> percent_{-1};
  mutable std::mutex phase_mutex_;
  std::string phase_;
};

}  // namespace blockmap_cli

#endif  // BLOCKMAP_CLI_WORKBENCH_H_
