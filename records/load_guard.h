// Scoped loads of record files, following the module's load discipline:
// a function loads a record file only when its caller has not, and releases
// only what it loaded.
#ifndef BLOCKMAP_RECORDS_LOAD_GUARD_H_
#define BLOCKMAP_RECORDS_LOAD_GUARD_H_

#include <string>

#include "host/records.h"

namespace blockmap {

// Loads `type` when it is not loaded yet (_tv_ld_57): for update (_tv_ld_32)
// or for reading (_tv_ld_31), and releases it at the end of the scope with
// _tv_ld_33, or _tv_ld_34 for a caller that creates objects or rewrites slot
// sets; a file the caller holds stays as it is.
class LoadIfNeeded {
 public:
  enum class Release { kPlain, kRewritten };
  enum class Mode { kUpdate, kRead };
  explicit LoadIfNeeded(const char* type, Release release = Release::kPlain,
                        Mode mode = Mode::kUpdate)
      : type_(type), release_(release) {
    if (_tv_ld_57(type_.c_str()) != 0) return;
    loaded_ = (mode == Mode::kUpdate ? _tv_ld_32(type_.c_str()) : _tv_ld_31(type_.c_str())) != 0;
  }
  ~LoadIfNeeded() {
    if (!loaded_) return;
    release_ == Release::kRewritten ? _tv_ld_34(type_.c_str()) : _tv_ld_33(type_.c_str());
  }
  LoadIfNeeded(const LoadIfNeeded&) = delete;
  LoadIfNeeded& operator=(const LoadIfNeeded&) = delete;

 private:
  std::string type_;
  Release release_;
  bool loaded_ = false;
};

// Holds `type` loaded for the span of a scope when the caller has not, so
// that the writes inside it share one transaction and one commit: a load
// for reading (_tv_ld_31, which creates no missing file; a write inside it
// does), released with _tv_ld_34.
class HoldIfNeeded {
 public:
  explicit HoldIfNeeded(const char* type) : type_(type) {
    if (_tv_ld_57(type_.c_str()) == 0) held_ = _tv_ld_31(type_.c_str()) != 0;
  }
  ~HoldIfNeeded() {
    if (held_) _tv_ld_34(type_.c_str());
  }
  HoldIfNeeded(const HoldIfNeeded&) = delete;
  HoldIfNeeded& operator=(const HoldIfNeeded&) = delete;

 private:
  std::string type_;
  bool held_ = false;
};

// Loads `type` unconditionally, for reading (_tv_ld_31) or for update
// (_tv_ld_32), and releases it at the end of the scope with _tv_ld_33, or
// with _tv_ld_34 once MarkRewritten was called.
class ScopedLoad {
 public:
  enum class Mode { kRead, kUpdate };
  ScopedLoad(const char* type, Mode mode) : type_(type) {
    loaded_ = (mode == Mode::kRead ? _tv_ld_31(type_.c_str()) : _tv_ld_32(type_.c_str())) != 0;
  }
  ~ScopedLoad() {
    if (loaded_) rewritten_ ? _tv_ld_34(type_.c_str()) : _tv_ld_33(type_.c_str());
  }
  ScopedLoad(const ScopedLoad&) = delete;
  ScopedLoad& operator=(const ScopedLoad&) = delete;

  void MarkRewritten() { rewritten_ = true; }

 private:
  std::string type_;
  bool loaded_ = false;
  bool rewritten_ = false;
};

// Opens a record file through the _tv_af3 family for the span of a scope:
// _tv_af3_3 (reading) or _tv_af3_2 (update), closed with _tv_af3_5.
class ScopedOpen {
 public:
  enum class Mode { kRead, kUpdate };
  ScopedOpen(const char* type, Mode mode) : type_(type) {
    open_ = (mode == Mode::kRead ? _tv_af3_3(type_.c_str()) : _tv_af3_2(type_.c_str())) != 0;
  }
  ~ScopedOpen() {
    if (open_) _tv_af3_5(type_.c_str());
  }
  ScopedOpen(const ScopedOpen&) = delete;
  ScopedOpen& operator=(const ScopedOpen&) = delete;

 private:
  std::string type_;
  bool open_ = false;
};

}  // namespace blockmap

#endif  // BLOCKMAP_RECORDS_LOAD_GUARD_H_
