// Holds a load of a record file for the length of a scope, so that the many
// short loads the module makes inside it share one open file and one
// transaction (the last release commits).
#ifndef BLOCKMAP_CLI_HELD_LOAD_H_
#define BLOCKMAP_CLI_HELD_LOAD_H_

#include <string>

#include "host/records.h"

namespace blockmap_cli {

class HeldLoad {
 public:
  enum class Mode { kRead, kUpdate };
  HeldLoad(std::string type, Mode mode) : type_(std::move(type)), mode_(mode) {
    loaded_ = (mode_ == Mode::kRead ? _tv_ld_31(type_.c_str()) : _tv_ld_32(type_.c_str())) != 0;
  }
  ~HeldLoad() {
    if (!loaded_) return;
    if (mode_ == Mode::kRead) {
      _tv_ld_33(type_.c_str());
    } else {
      _tv_ld_34(type_.c_str());
    }
  }
  HeldLoad(const HeldLoad&) = delete;
  HeldLoad& operator=(const HeldLoad&) = delete;

 private:
  std::string type_;
  Mode mode_;
  bool loaded_ = false;
};

}  // namespace blockmap_cli

#endif  // BLOCKMAP_CLI_HELD_LOAD_H_
