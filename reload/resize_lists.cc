// A component's slots for the host's resizing, less those that the resize
// filter catalogue ("<SystemCacheDir>\m_filter") excludes for its
// equipment model.
#include <string>
#include <string_view>

#include "blockmap/bounded_copy.h"
#include "blockmap/reload.h"
#include "exports/boundary.h"
#include "host/lists.h"
#include "host/records.h"
#include "host/services.h"
#include "records/load_guard.h"
#include "reload/record_names.h"

namespace blockmap::reload {
namespace {

constexpr char kProjFile[] = "proj.rmq";
constexpr char kFilterName[] = "\\m_filter";

// Frees a pair list unless it was handed on.
struct OwnedList {
  TvList2* list = list2_create();
  ~OwnedList() {
    if (list != nullptr) list2_delete(list);
  }
  TvList2* Release() {
    TvList2* out = list;
    list = nullptr;
    return out;
  }
};

void RemoveFilteredSlots(const char* model, TvList2* names, TvList2* values) {
  char dir[kInstallDirCap] = "";
  if (VRXRegGetInstallDir("SystemCacheDir", dir, sizeof dir) == 0 || dir[0] == '\0') return;
  const std::string filter = std::string(dir) + kFilterName;
  // A longer path would be cut into the name of another file.
  if (filter.size() >= kTypeCap) return;
  char code[kModelCodeCap] = "";
  CopyBounded(code, sizeof code, View(model));
  text_remove_trailing_blanks(code);
  ScopedOpen open(filter.c_str(), ScopedOpen::Mode::kRead);
  if (code[0] == '\0' || _tv_af3_32(filter.c_str(), code) == 0) return;
  OwnedList excluded{lo_load_list2(filter.c_str(), code)};
  if (excluded.list == nullptr) return;
  for (int i = 0; i < list2_length(excluded.list); ++i) {
    const char* slot = list2_get_item(excluded.list, i, nullptr);
    if (slot != nullptr && *slot != '\0') list2_delete_slot(names, values, slot);
  }
}

int LoadResizeLists(const char* model, const char* object, TvList2** names, TvList2** values) {
  if (names == nullptr || values == nullptr || View(object).empty()) return 0;
  if (ffile_exists(kProjFile) == 0) return 0;
  const std::string component(View(object));
  // Loaded for reading unless the caller holds "proj"; the filter is read
  // while "proj" stays loaded, so a caller's transaction is not cut.
  LoadIfNeeded proj(kProj, LoadIfNeeded::Release::kPlain, LoadIfNeeded::Mode::kRead);
  if (_tv_af3_32(kProj, component.c_str()) == 0) return 0;
  OwnedList slot_names, slot_values;
  if (lo_load_list2_all(kProj, component.c_str(), &slot_names.list, &slot_values.list) == 0) {
    return 0;
  }
  RemoveFilteredSlots(model, slot_names.list, slot_values.list);
  *names = slot_names.Release();
  *values = slot_values.Release();
  return 1;
}

}  // namespace
}  // namespace blockmap::reload

// The component's slots less those the resize filter excludes for `model`,
// as two new pair lists the caller frees. 1; 0 when nothing was loaded.
int LoadLists_for_Resize(const char* model, const char* object, TvList2** names,
                         TvList2** values) {
  return blockmap::Guard(
      0, [&] { return blockmap::reload::LoadResizeLists(model, object, names, values); });
}
