// Scoped loads of record files, following the module's load discipline:
// a function loads a record file only when its caller has not, and releases
// only what it loaded.
#ifndef BLOCKMAP_RECORDS_LOAD_GUARD_H_
#define BLOCKMAP_RECORDS_LOAD_GUARD_H_

#include <string>

#include "host/records.h"

namespace blockmap {

// How a guard loads: for reading (_tv_ld_31, which creates no missing
// file) or for update (_tv_ld_32).
enum class LoadMode { kRead, kUpdate };
// How a guard releases its load: _tv_ld_33, or _tv_ld_34 for a caller that
// creates objects or rewrites slot sets.
enum class LoadRelease { kPlain, kRewritten };

// Loads `type` unconditionally and releases it at the end of the scope,
// when the load succeeded: with _tv_ld_33, or with _tv_ld_34 when so
// constructed or once MarkRewritten was called.
class ScopedLoad {
 public:
  using Mode = LoadMode;
  using Release = LoadRelease;
  ScopedLoad(const char* type, Mode mode, Release release = Release::kPlain)
      : ScopedLoad(type, release) {
    Load(mode);
  }
  ~ScopedLoad() { ReleaseNow(); }
  ScopedLoad(const ScopedLoad&) = delete;
  ScopedLoad& operator=(const ScopedLoad&) = delete;

  void MarkRewritten() { release_ = Release::kRewritten; }
  // Releases the load now (the last release commits): the release's
  // result, or false when nothing was loaded.
  bool ReleaseNow() {
    if (!loaded_) return false;
    loaded_ = false;
    return (release_ == Release::kRewritten ? _tv_ld_34(type_.c_str())
                                            : _tv_ld_33(type_.c_str())) != 0;
  }

 protected:
  // Loads nothing yet; see Load.
  ScopedLoad(const char* type, Release release) : type_(type), release_(release) {}
  void Load(Mode mode) {
    loaded_ = (mode == Mode::kRead ? _tv_ld_31(type_.c_str()) : _tv_ld_32(type_.c_str())) != 0;
  }

 private:
  std::string type_;
  Release release_;
  bool loaded_ = false;
};

// Loads `type` only when it is not loaded yet (_tv_ld_57), for update by
// default; a file the caller holds stays as it is.
class LoadIfNeeded : public ScopedLoad {
 public:
  explicit LoadIfNeeded(const char* type, Release release = Release::kPlain,
                        Mode mode = Mode::kUpdate)
      : ScopedLoad(type, release) {
    if (_tv_ld_57(type) == 0) Load(mode);
  }
};

// Holds `type` loaded for the span of a scope when the caller has not, so
// that the writes inside it share one transaction and one commit: a load
// for reading (a write inside it creates a missing file), released with
// _tv_ld_34.
class HoldIfNeeded : public LoadIfNeeded {
 public:
  explicit HoldIfNeeded(const char* type) : LoadIfNeeded(type, Release::kRewritten, Mode::kRead) {}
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
