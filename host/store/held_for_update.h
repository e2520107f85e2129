// The host's one guard over a load of a record file: a load for update
// (_tv_ld_32) held for the span of a scope.
#ifndef BLOCKMAP_HOST_HELD_FOR_UPDATE_H_
#define BLOCKMAP_HOST_HELD_FOR_UPDATE_H_

#include <string>
#include <utility>

#include "host/records.h"

namespace host::internal {

// Loads `type` for update and releases it (_tv_ld_34) on every way out,
// exceptions included. Only a load that succeeded is released: releasing
// after a failed load would take away a load the caller holds on the same
// file, and so end the caller's transaction under it.
class HeldForUpdate {
 public:
  explicit HeldForUpdate(std::string type)
      : type_(std::move(type)), ok_(_tv_ld_32(type_.c_str()) != 0) {}
  ~HeldForUpdate() { Release(); }
  HeldForUpdate(const HeldForUpdate&) = delete;
  HeldForUpdate& operator=(const HeldForUpdate&) = delete;

  bool ok() const { return ok_; }
  const std::string& type() const { return type_; }
  // Releases the load now (committing when it is the last); false when the
  // load had failed or the release reports a failure.
  bool Release() {
    if (!ok_) return false;
    ok_ = false;
    return _tv_ld_34(type_.c_str()) != 0;
  }

 private:
  std::string type_;
  bool ok_;
};

}  // namespace host::internal

#endif  // BLOCKMAP_HOST_HELD_FOR_UPDATE_H_
