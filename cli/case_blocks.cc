/*
 * Reads a simulation case into a list of blocks, then turns names given by a user into the blocks
 * to map. ListCaseBlocks fills a CaseBlocks, which keeps the blocks in case order beside a hash
 * index of their positions that ignores letter case. ResolveBlocks looks names up through that
 * index, and MappableBlocks replaces hierarchy blocks by the plain blocks under them. Both return
 * pointers into the CaseBlocks, so it must outlive them and take no more blocks meanwhile.
 */
#include "cli/case_blocks.h"

#include <algorithm>
#include <set>

#include "blockmap/text.h"
#include "host/project.h"
#include "host/records.h"
#include "host/services.h"
#include "host/simcase.h"
#include "records/load_guard.h"
#include "records/vocabulary.h"

namespace blockmap_cli {

namespace {

constexpr int kSimulatorType = 4;
constexpr char kOtherFlowsheet[] = "_other_object_";

// Strips spaces and tabs only. Text of nothing else returns early, because substr would throw on a
// start of npos.
std::string Trimmed(const char* text) {
  std::string s(text);
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  const auto last = s.find_last_not_of(" \t");
  return s.substr(first, last - first + 1);
}

std::string Upper(const std::string& s) { return blockmap::ToUpperAscii(s); }

}  // namespace

// Falls back to the block's own name when the lookup fails or gives an empty text.
std::string DisplayNameOf(const std::string& name) {
  char display[blockmap::kTextCap] = "";
  return DisplayMapper::GetNodeData(name.c_str(), display) && display[0] != '\0' ? display : name;
}

CaseBlocks ListCaseBlocks(const Workspace& ws, CaseDetail detail) {
  blockmap::ScopedLoad proc(blockmap::kProcFile, blockmap::LoadMode::kRead);
  CtvSimCase sim_case(0, blockmap::kProcFile, ws.project.c_str(), ws.scenario.c_str(), 0,
                      kSimulatorType);
  if (!sim_case.IsValid()) {
    throw CommandError("cannot open the simulation case of " + ws.project + "/" + ws.scenario +
                       " in workspace '" + ws.dir + "'");
  }
  CStrList names;
  sim_case.GetUnitOps(names);

  CaseBlocks blocks;
  const std::vector<std::string> items = names.Items();
  // Sizes the list and its index once, so the adds below cause no rehash.
  blocks.Reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::string& name = items[i];
    // The blocks' objects are read a group at a time, each group in one
    // read, rather than each block's slots one read at a time.
    if (i % kRecordPrefetchObjects == 0) {
      // The last group is cut at the end of the list: with groups of 100, the third group of 250
      // blocks would cover positions 200 to 249.
      const auto end = items.begin() + static_cast<std::ptrdiff_t>(
                                            std::min(items.size(), i + kRecordPrefetchObjects));
      RecordPrefetch(blockmap::kProcFile,
                     std::vector<std::string>(items.begin() + static_cast<std::ptrdiff_t>(i), end));
    }
    CaseBlock block;
    block.name = name;
    if (detail == CaseDetail::kFull) block.display_name = DisplayNameOf(name);

    // The name alone does not tell a block's kind, so each is first opened as a hierarchy; only if
    // that object is valid are members read and the hierarchy class used again below.
    CtvSimCaseObject hierarchy(name.c_str(), kTvClassHierarchy, &sim_case);
    if (hierarchy.IsValid()) {
      block.hierarchy = true;
      CStrList members;
      hierarchy.GetUnitOps(members, 1);
      block.members = members.Items();
    }
    CtvSimCaseObject object(name.c_str(), block.hierarchy ? kTvClassHierarchy : kTvClassBlock,
                            &sim_case);
    char model[blockmap::kTextCap] = "";
    object.GetValue(blockmap::kItemModelSlot, model);
    block.model = model;
    // Without full detail the block is stored here, with its display name and area left unset.
    if (detail != CaseDetail::kFull) {
      blocks.Add(std::move(block));
      continue;
    }
    char flowsheet[blockmap::kTextCap] = "";
    object.GetParentFlowsheet(flowsheet);
    block.area = Trimmed(flowsheet);
    // The top-level flowsheet (blank, or the host's "other object" marker)
    // has no area of its own: its blocks go to the miscellaneous area.
    if (block.area.empty() || block.area.find(kOtherFlowsheet) != std::string::npos) {
      block.area = kMiscellaneousArea;
    }
    blocks.Add(std::move(block));
  }
  return blocks;
}

const CaseBlock* CaseBlocks::Find(std::string_view name) const {
  const std::vector<const CaseBlock*> all = FindAll(name);
  return all.empty() ? nullptr : all.front();
}

// Walks the probe run from the name's home slot to the first empty one. Names differing only in
// case share a home slot, so the run holds them all. Slots store position + 1, leaving 0 to mean
// empty.
std::vector<const CaseBlock*> CaseBlocks::FindAll(std::string_view name) const {
  std::vector<std::size_t> positions;
  if (!index_.empty()) {
    for (std::size_t i = Home(name); index_[i] != 0; i = (i + 1) & (index_.size() - 1)) {
      const std::size_t p = index_[i] - 1;
      if (blockmap::EqualsNoCase(blocks_[p].name, name)) positions.push_back(p);
    }
  }
  // Puts matches in case order, which makes Find return the earliest one.
  std::sort(positions.begin(), positions.end());
  std::vector<const CaseBlock*> out;
  for (std::size_t p : positions) out.push_back(&blocks_[p]);
  return out;
}

// Folds case just as the name comparison does; otherwise equal names could start at different
// slots and be missed. The mask needs a non-empty index whose size is a power of two.
std::size_t CaseBlocks::Home(std::string_view name) const {
  // FNV-1a over the upper-case bytes.
  std::uint64_t h = 14695981039346656037ull;
  for (const char c : name) {
    h ^= static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    h *= 1099511628211ull;
  }
  return static_cast<std::size_t>(h) & (index_.size() - 1);
}

// Linear probing; it ends only because the index is kept at most half full.
void CaseBlocks::Insert(std::size_t position) {
  std::size_t i = Home(blocks_[position].name);
  while (index_[i] != 0) i = (i + 1) & (index_.size() - 1);
  index_[i] = static_cast<std::uint32_t>(position + 1);
}

// Picks the smallest power of two, from 16 up, with at least two slots per block: 1000 blocks get
// 2048. The index never shrinks, and growing it re-inserts every stored block, since home slots
// depend on the size.
void CaseBlocks::Reindex(std::size_t blocks) {
  std::size_t size = 16;
  while (size < blocks * 2) size *= 2;
  if (size <= index_.size()) return;
  index_.assign(size, 0);
  for (std::size_t p = 0; p < blocks_.size(); ++p) Insert(p);
}

void CaseBlocks::Reserve(std::size_t blocks) {
  blocks_.reserve(blocks);
  Reindex(blocks);
}

void CaseBlocks::Add(CaseBlock block) {
  blocks_.push_back(std::move(block));
  // Asking for twice the current count leaves room to grow: the ninth block in 16 slots asks for
  // 18 blocks, which gives 64 slots.
  if (blocks_.size() * 2 > index_.size()) {
    Reindex(blocks_.size() * 2);  // inserts the new block with the others
  } else {
    Insert(blocks_.size() - 1);
  }
}

std::vector<const CaseBlock*> ResolveBlocks(const CaseBlocks& blocks,
                                            const std::vector<std::string>& names,
                                            const Workspace& ws) {
  std::vector<const CaseBlock*> resolved;
  std::set<std::string> seen;
  for (const std::string& name : names) {
    const std::vector<const CaseBlock*> found = blocks.FindAll(name);
    if (found.empty()) {
      throw CommandError("unknown block '" + name + "' in workspace '" + ws.dir + "'",
                         ErrorKind::kUnknownBlock);
    }
    // An exact spelling wins over other matches, so with both "P1" and "p1" in the case, "P1" is
    // clear while a name like it that fits neither spelling is refused.
    const auto exact = std::find_if(found.begin(), found.end(),
                                    [&](const CaseBlock* b) { return b->name == name; });
    if (found.size() > 1 && exact == found.end()) {
      std::string candidates;
      for (const CaseBlock* b : found) {
        candidates += (candidates.empty() ? "'" : ", '") + b->name + "'";
      }
      throw CommandError("block '" + name + "' matches " + candidates + " in workspace '" + ws.dir +
                         "'; name one in its own letter case",
                         ErrorKind::kUnknownBlock);
    }
    // A single match is accepted in any letter case.
    const CaseBlock* block = exact != found.end() ? *exact : found.front();
    if (seen.insert(Upper(block->name)).second) resolved.push_back(block);
  }
  return resolved;
}

// Walks depth first in selection order, so a hierarchy's members take its place. A block selected
// directly and also reached through a hierarchy appears once, where first met.
std::vector<const CaseBlock*> MappableBlocks(const CaseBlocks& blocks,
                                             const std::vector<const CaseBlock*>& selection) {
  std::vector<const CaseBlock*> out;
  std::set<std::string> seen;      // blocks already taken
  std::set<std::string> expanded;  // hierarchy blocks already opened (cuts cycles)
  auto visit = [&](const CaseBlock* block, auto& self) -> void {
    if (block->hierarchy) {
      // If A holds B and B holds A, the second visit to A returns here and the recursion ends.
      if (!expanded.insert(Upper(block->name)).second) return;
      for (const std::string& member : block->members) {
        // Members that are not in the case list are skipped.
        if (const CaseBlock* m = blocks.Find(member)) self(m, self);
      }
      return;
    }
    if (seen.insert(Upper(block->name)).second) out.push_back(block);
  };
  for (const CaseBlock* block : selection) visit(block, visit);
  return out;
}

}  // namespace blockmap_cli
