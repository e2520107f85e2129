// What the project model's application tasks (project.cc) use of sizing
// (sizing.cc) and evaluation (costing.cc): the review's choice, the slot
// writes and the pricing of one size.
#ifndef BLOCKMAP_HOST_ESTIMATE_INTERNAL_H_
#define BLOCKMAP_HOST_ESTIMATE_INTERNAL_H_

#include <string>

#include "host/costing.h"
#include "host/sizing.h"

namespace host::internal {

// Whether the review left the component out of sizing; ForgetLeftOut ends
// the review's choice once a sizing has used it.
bool TakeLeftOut(const std::string& component);
void ForgetLeftOut();
// Forgets the review's choice and the process overrides of the cost-index
// year and the range handling (ResetForTests).
void ResetEstimateState();

// Replaces the component's size slots (or cost slots) with `size` (`cost`);
// false when a write failed or the component is missing.
bool WriteSize(const std::string& component, const ComponentSize& size);
bool WriteCost(const std::string& component, const ComponentCost& cost);

// The cost of a component of equipment `code` (its catalogue fields
// `entry`) with `size`, updated to the cost-index `year`.
ComponentCost PriceSize(const CostData& data, const CodeCosting& entry, const std::string& code,
                        const ComponentSize& size, int year, AboveRange mode);

}  // namespace host::internal

#endif  // BLOCKMAP_HOST_ESTIMATE_INTERNAL_H_
