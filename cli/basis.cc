/*
 * Looks up one fixed table of map bases in both directions: from a user's label to its entry, and
 * from a basis value back to the label. Neither lookup changes the table.
 */
#include "cli/basis.h"

#include <array>

#include "blockmap/targets.h"
#include "blockmap/text.h"
#include "cli/workspace.h"

namespace blockmap_cli {

namespace {

// In the order of the mapping options.
constexpr std::array<BasisLabel, 5> kBases = {{
    {"Last Session", 0, VRX_MAP_BASIS_LAST_SESSION},
    {"Default", 1, VRX_MAP_BASIS_DEFAULT},
    {"Automatic Selection", 2, VRX_MAP_BASIS_SELECTION},
    {"Default and Simulator Data", 3, VRX_MAP_BASIS_SIM_DATA},
    {"Last Mapping", 4, VRX_MAP_BASIS_LAST_MAPPING},
}};

}  // namespace

// The returned reference points into the static table, so it stays valid for the whole run.
const BasisLabel& ParseBasis(const std::string& text) {
  for (const BasisLabel& b : kBases) {
    if (blockmap::EqualsNoCase(text, b.label)) return b;
  }
  std::string known;
  for (const BasisLabel& b : kBases) {
    known += known.empty() ? "" : ", ";
    known += std::string("'") + b.label + "'";
  }
  throw CommandError("unknown basis '" + text + "' (one of " + known + ")", ErrorKind::kUsage);
}

// Matches the basis field, not the option number, so an option value must not be passed here.
const char* BasisLabelOf(int basis) {
  for (const BasisLabel& b : kBases) {
    if (b.basis == basis) return b.label;
  }
  return "";
}

}  // namespace blockmap_cli
