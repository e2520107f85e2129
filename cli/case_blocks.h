// The blocks of a workspace's simulation case as the commands use them:
// name, simulator model, the flowsheet area their components go into,
// display name, and for hierarchy blocks their members.
#ifndef BLOCKMAP_CLI_CASE_BLOCKS_H_
#define BLOCKMAP_CLI_CASE_BLOCKS_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cli/workspace.h"

namespace blockmap_cli {

// The area of blocks that belong to no named flowsheet.
inline constexpr char kMiscellaneousArea[] = "Miscellaneous Flowsheet Area";

struct CaseBlock {
  std::string name;
  std::string model;         // simulator model ("ITEM MODEL")
  std::string area;          // area that receives the block's components
  std::string display_name;  // registered display name, else the name
  bool hierarchy = false;    // a sub-flowsheet block: its members are mapped
  std::vector<std::string> members;
};

// The blocks of a case, in the case's order, found by name without regard
// to letter case (as the host matches object names).
class CaseBlocks {
 public:
  const std::vector<CaseBlock>& all() const { return blocks_; }
  // The block named `name`, or null; the first of several.
  const CaseBlock* Find(std::string_view name) const;
  // Every block named `name` in any letter case.
  std::vector<const CaseBlock*> FindAll(std::string_view name) const;
  void Add(CaseBlock block);
  void Reserve(std::size_t blocks);

 private:
  std::size_t Home(std::string_view name) const;
  void Insert(std::size_t position);
  // An index for at least `blocks` blocks, holding every block there is.
  void Reindex(std::size_t blocks);

  std::vector<CaseBlock> blocks_;
  // Open addressing by the name without regard to letter case: each slot
  // holds a position plus one, 0 is none; a power of two in size, at most
  // half full. A case of 100,000 blocks needs 1 MB here.
  std::vector<std::uint32_t> index_;
};

// What ListCaseBlocks reads of each block beyond its name, model and
// members: everything, or what a mapping run needs, which leaves the
// display name empty and the area unread (DisplayNameOf reads the display
// name of a block that needs it).
enum class CaseDetail { kFull, kMapping };

// Every block of the workspace's case. Throws CommandError when the
// scenario's case cannot be opened.
CaseBlocks ListCaseBlocks(const Workspace& ws, CaseDetail detail = CaseDetail::kFull);

// The display name registered for block `name`, else the name.
std::string DisplayNameOf(const std::string& name);

// The named blocks, in the order given, without repeats; a name matches
// without regard to letter case. Every name is checked before any is
// returned: the first unknown one throws CommandError naming it and the
// workspace, one that matches several blocks and none exactly names them.
std::vector<const CaseBlock*> ResolveBlocks(const CaseBlocks& blocks,
                                            const std::vector<std::string>& names,
                                            const Workspace& ws);

// The blocks that carry mappings for `selection`: hierarchy blocks stand for
// their members (recursively); repeats are dropped, order is kept.
std::vector<const CaseBlock*> MappableBlocks(const CaseBlocks& blocks,
                                             const std::vector<const CaseBlock*>& selection);

}  // namespace blockmap_cli

#endif  // BLOCKMAP_CLI_CASE_BLOCKS_H_
