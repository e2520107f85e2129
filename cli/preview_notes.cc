/*
 * Turns each block proposal of a run into short comment lines and later hands them to the
 * preview's blocks. Proposed has NoteLines build the lines, puts each text in a shared pool and
 * files the pointers under the block's upper-case name. Attach finds the blocks by that name and
 * points them at the filed lists, so it belongs after the run has reported. The blocks receive
 * pointers into the notebook, not copies.
 */
#include "cli/preview_notes.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "blockmap/text.h"

namespace blockmap_cli {

namespace {

// The values line shows this many values; a column's long lists are cut.
constexpr std::size_t kValuesShown = 6;

// One line: no newline may split a comment.
std::string OneLine(std::string text) {
  std::replace(text.begin(), text.end(), '\n', ' ');
  std::replace(text.begin(), text.end(), '\r', ' ');
  return text;
}

// The object is named only when it is not the block itself, ignoring case. Slot "DESIGN DIAMETER",
// stored "5.5" and units "FT" give "DESIGN DIAMETER = 5.5 FT"; a converted value follows after
// another "=".
std::string ValueText(const blockmap::ValueRead& v, const std::string& block) {
  std::string out;
  if (!v.object.empty() && !blockmap::EqualsNoCase(v.object, block)) out += v.object + " ";
  out += v.slot + " = " + v.stored;
  if (!v.units.empty()) out += " " + v.units;
  if (!v.converted.empty()) {
    out += " = " + v.converted;
    if (!v.compared_units.empty()) out += " " + v.compared_units;
  }
  return out;
}

}  // namespace

std::string AlternativeText(const blockmap::ProposalAlternative& a,
                            const std::string& description) {
  std::string out =
      a.kind == blockmap::ProposalAlternative::Kind::kConfiguration ? "configuration " : "";
  out += a.name;
  if (!a.role.empty()) out += " (" + a.role + ")";
  if (!description.empty()) out += ": " + description;
  if (!a.equipment.empty()) {
    std::string list;
    for (const std::string& item : a.equipment) list += (list.empty() ? "" : ", ") + item;
    out += ": " + list;
  }
  if (!a.why.empty()) out += "  [" + a.why + "]";
  return out;
}

std::vector<std::string> NoteLines(const blockmap::BlockProposal& p,
                                   const blockmap::EquipmentCatalogue& catalogue) {
  std::vector<std::string> lines;
  const std::vector<blockmap::ValueRead> values = p.ValuesRead();
  if (!values.empty()) {
    std::string data = "data: ";
    for (std::size_t i = 0; i < values.size() && i < kValuesShown; ++i) {
      if (i > 0) data += "; ";
      data += ValueText(values[i], p.block.name);
    }
    // With eight values, six are shown and the line ends in "; and 2 more".
    if (values.size() > kValuesShown) {
      data += "; and " + std::to_string(values.size() - kValuesShown) + " more";
    }
    lines.push_back(OneLine(std::move(data)));
  }
  if (!p.reason.empty()) {
    // A status other than proposed is put before the reason, so the line shows that the block was
    // not simply proposed.
    lines.push_back(
        OneLine("why: " + (p.status == blockmap::ProposalStatus::kProposed
                               ? p.reason
                               : std::string(blockmap::StatusName(p.status)) + ", " + p.reason)));
  }
  for (const blockmap::ProposalAlternative& a : p.alternatives) {
    // A configuration's name is not an equipment code, so it is not looked up and gets no
    // description; an unknown code gets none either.
    const blockmap::EquipmentCode* code =
        a.kind == blockmap::ProposalAlternative::Kind::kConfiguration ? nullptr
                                                                      : catalogue.Find(a.name);
    lines.push_back(OneLine("also: " + AlternativeText(a, code ? code->description : "")));
  }
  return lines;
}

const std::string* PreviewNotebook::Keep(std::string line) {
  // Inserting a line already present returns the existing element. The set never moves its
  // elements when it grows, so pointers handed out earlier stay valid.
  return &*lines_.insert(std::move(line)).first;
}

void PreviewNotebook::Proposed(const blockmap::BlockProposal& proposal) {
  PreviewNotes notes;
  for (std::string& line : NoteLines(proposal, blockmap::Equipment())) {
    notes.push_back(Keep(std::move(line)));
  }
  // A second proposal for the same block replaces the first one's notes.
  notes_[blockmap::ToUpperAscii(proposal.block.name)] = std::move(notes);
}

void PreviewNotebook::Attach(std::vector<PreviewBlock>& blocks) const {
  for (PreviewBlock& b : blocks) {
    const auto found = notes_.find(blockmap::ToUpperAscii(b.name));
    // A block without a proposal is set to null, which also clears a pointer from before.
    b.notes = found == notes_.end() ? nullptr : &found->second;
  }
}

}  // namespace blockmap_cli
