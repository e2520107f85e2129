// Internal helpers of the target rules: reading a simulator block's data
// (texts, numbers converted to a rule's units, connected streams) from the
// current simulation case, and copying text lists into caller buffers.
#ifndef BLOCKMAP_TARGETS_BLOCK_DATA_H_
#define BLOCKMAP_TARGETS_BLOCK_DATA_H_

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "host/simcase.h"
#include "records/vocabulary.h"

namespace blockmap {

// The project and scenario open in the host.
struct ProjectScenario {
  char project[kProjectNameCap] = "";
  char scenario[kProjectNameCap] = "";
};
ProjectScenario CurrentProjectScenario();

// A text parameter of `object`; empty when the handle is not valid or the
// slot has no value.
std::string ReadText(const CtvValueObject& object, const char* slot);

// A numeric parameter of `object`, converted from the units it was stored
// with to `to_units` (no conversion when `to_units` is null). 0 when the
// handle is not valid or the slot holds no number.
double ReadNumber(const CtvValueObject& object, const char* slot, const char* to_units);

// The stream connected to the block's first port named `port` (compared
// without regard to case). `has_port` tells whether the block has that port;
// the result is null when it has none, nothing is connected to it, or the
// stream does not open as a valid stream object.
std::unique_ptr<CtvSimCaseObject> OpenConnectedStream(const CtvSimCaseObject& block,
                                                      CtvSimCase& sim_case, const char* port,
                                                      bool* has_port);

}  // namespace blockmap

#endif  // BLOCKMAP_TARGETS_BLOCK_DATA_H_
