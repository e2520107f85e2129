// The compressor and turbine rule for "GASPRES" blocks: a block that
// delivers power (negative driver power) while its gas expands (highest
// exit pressure below the lowest inlet pressure) is a turboexpander.
// Internal to the module; not exported.
#ifndef BLOCKMAP_TARGETS_TURBINE_H_
#define BLOCKMAP_TARGETS_TURBINE_H_

class CtvSimCase;

namespace blockmap {

// Selects "DTURTURBOEXP" for a turbine block of the current simulation case.
// Returns 1 with the one target entry in `targets` (2048 characters) and
// the empty text in `configuration` (256 characters); else 0 with both
// outputs untouched.
int MapGetTurbineTarget2(const char* block, const char* model, char* configuration, char* targets);

// 1 when the block's highest exit-stream pressure is below its lowest
// inlet-stream pressure (both in PSI), else 0; also 0 when the case, the
// block or one of its streams does not open. `model` is not used.
int MapIsExpansion2(const char* block, const char* model, CtvSimCase* sim_case);

}  // namespace blockmap

#endif  // BLOCKMAP_TARGETS_TURBINE_H_
