// The preview's view of a run's proposals: for every block, the comment
// lines the preview shows under its heading (what the rules read, why,
// the alternatives with their descriptions), made from the block's
// proposal (proposals/proposal.h) as the run reports it to this sink.
#ifndef BLOCKMAP_CLI_PREVIEW_NOTES_H_
#define BLOCKMAP_CLI_PREVIEW_NOTES_H_

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "cli/preview_text.h"
#include "proposals/proposal.h"
#include "records/equipment.h"

namespace blockmap_cli {

// One alternative as a person reads it: "CODE (role): description [why]",
// "configuration NAME: CODE role, ... [why]".
std::string AlternativeText(const blockmap::ProposalAlternative& alternative,
                            const std::string& description);

// The comment lines of one proposal (without "# "): "data: ...", "why: ...",
// and one "also: ..." per alternative.
std::vector<std::string> NoteLines(const blockmap::BlockProposal& proposal,
                                   const blockmap::EquipmentCatalogue& catalogue);

// Keeps the note lines of every block a run proposes. Lines many blocks
// share (alternatives, reasons) are kept once, so that the notes of a large
// case stay small. Install it with blockmap::ScopedProposalSink around the
// run; it must outlive the preview blocks it is attached to.
class PreviewNotebook : public blockmap::ProposalSink {
 public:
  void Proposed(const blockmap::BlockProposal& proposal) override;
  // Sets each block's notes (blocks the run did not report keep none).
  void Attach(std::vector<PreviewBlock>& blocks) const;

 private:
  const std::string* Keep(std::string line);
  std::unordered_set<std::string> lines_;
  std::unordered_map<std::string, PreviewNotes> notes_;  // by upper-case block name
};

}  // namespace blockmap_cli

#endif  // BLOCKMAP_CLI_PREVIEW_NOTES_H_
