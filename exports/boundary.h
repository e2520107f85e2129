// The guard of the module's C boundary: every exported function runs its
// body through Guard, so no exception crosses into the host; a failure
// returns the function's failure value.
#ifndef BLOCKMAP_EXPORTS_BOUNDARY_H_
#define BLOCKMAP_EXPORTS_BOUNDARY_H_

#include <utility>

namespace blockmap {

template <typename Result, typename Body>
Result Guard(Result failure, Body&& body) noexcept {
  try {
    return std::forward<Body>(body)();
  } catch (...) {
    return failure;
  }
}

// For functions without a result.
template <typename Body>
void GuardVoid(Body&& body) noexcept {
  try {
    std::forward<Body>(body)();
  } catch (...) {
  }
}

}  // namespace blockmap

#endif  // BLOCKMAP_EXPORTS_BOUNDARY_H_
