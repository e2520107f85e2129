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
#include "records/pair_lists.h"
#include "records/reading.h"
#include "records/vocabulary.h"
#include "reload/record_names.h"

namespace blockmap::reload {
namespace {

constexpr char kProjDiskFile[] = "proj.rmq";

// The filter's object for the model names the slots to leave out (one
// per slot value). The filter is read through the read-once cache.
void RemoveFilteredSlots(const char* model, TvList2* names, TvList2* values) {
  const std::string filter = ResizeFilterType();
  char code[kModelCodeCap] = "";
  CopyBounded(code, sizeof code, View(model));
  text_remove_trailing_blanks(code);
  if (filter.empty() || code[0] == '\0') return;
  const auto excluded = ReadOnceObject(filter, code);
  if (!excluded) return;
  for (const SlotText& slot : *excluded) {
    if (!slot.value.empty()) list2_delete_slot(names, values, slot.value.c_str());
  }
}

int LoadResizeLists(const char* model, const char* object, TvList2** names, TvList2** values) {
  if (names == nullptr || values == nullptr || View(object).empty()) return 0;
  if (ffile_exists(kProjDiskFile) == 0) return 0;
  const std::string component(View(object));
  // Loaded for reading unless the caller holds "proj"; the filter is read
  // while "proj" stays loaded, so a caller's transaction is not cut.
  LoadIfNeeded proj(kProjFile, LoadIfNeeded::Release::kPlain, LoadIfNeeded::Mode::kRead);
  if (_tv_af3_32(kProjFile, component.c_str()) == 0) return 0;
  SlotPairLists slots = LoadSlotPairLists(kProjFile, component.c_str());
  if (!slots.found) return 0;
  RemoveFilteredSlots(model, slots.names.get(), slots.values.get());
  *names = slots.names.release();
  *values = slots.values.release();
  return 1;
}

}  // namespace
}  // namespace blockmap::reload

// The component's slots less those the resize filter excludes for `model`,
// as two new pair lists the caller frees. 1; 0 when nothing was loaded.
int LoadLists_for_Resize(const char* model, const char* object, TvList2** names, TvList2** values) {
  return blockmap::Guard(
      0, [&] { return blockmap::reload::LoadResizeLists(model, object, names, values); });
}
