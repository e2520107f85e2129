// The map bases by the option labels users know from the mapping options.
#ifndef BLOCKMAP_CLI_BASIS_H_
#define BLOCKMAP_CLI_BASIS_H_

#include <string>

namespace blockmap_cli {

struct BasisLabel {
  const char* label;
  int option;  // its value in the mapping options (0 to 4)
  int basis;   // the VRX_MAP_BASIS value it selects inside a run
};

inline constexpr char kDefaultBasis[] = "Default and Simulator Data";

// The basis whose label is `text` in any letter case. Throws CommandError
// naming the labels when there is none.
const BasisLabel& ParseBasis(const std::string& text);

// The label of the VRX_MAP_BASIS value `basis`, or "" for none of them.
const char* BasisLabelOf(int basis);

}  // namespace blockmap_cli

#endif  // BLOCKMAP_CLI_BASIS_H_
