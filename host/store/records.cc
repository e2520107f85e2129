// The record library: numbered functions over the record-file layer.
#include "host/records.h"

#include <sys/stat.h>

#include <chrono>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "blockmap/bounded_copy.h"
#include "blockmap/text.h"
#include "host/record_store.h"
#include "host/units.h"
#include "list2_impl.h"
#include "record_file.h"
#include "record_store_internal.h"
#include "slot_pairs.h"

namespace {

using blockmap::View;
using host::rf::CopySlotText;
using host::rf::Safe;
using host::rf::Slot;
using host::rf::SlotValue;
using host::rf::Str;

}  // namespace

// The count itself is not passed on: a type loaded once and one loaded three times both give 1.
int _tv_ld_57(const char* type) {
  return Safe(0, [&] { return host::rf::LoadCount(View(type)) > 0 ? 1 : 0; });
}

// Differs from _tv_ld_32 only in the flag handed to Load.
int _tv_ld_31(const char* type) {
  return Safe(0, [&] { return host::rf::Load(View(type), false) ? 1 : 0; });
}

int _tv_ld_32(const char* type) {
  return Safe(0, [&] { return host::rf::Load(View(type), true) ? 1 : 0; });
}

int _tv_ld_33(const char* type) {
  return Safe(0, [&] { return host::rf::Release(View(type)) ? 1 : 0; });
}

int _tv_ld_34(const char* type) { return _tv_ld_33(type); }

// The result is whatever CopySlotText returns for the slot found; the qualifier only chooses which
// lookup supplies it.
int _tv_ld_10(const char* type, const char* object, const char* slot, char* out,
              const char* qualifier, std::size_t out_cap) {
  return Safe(0, [&] {
    // Letter case does not matter here, so "INHERIT" takes this branch too. Other text falls
    // through to the plain ViewSlot lookup.
    if (blockmap::EqualsNoCase(blockmap::View(qualifier), "inherit")) {
      return CopySlotText(host::rf::ReadSlotInherited(View(type), View(object), View(slot)), out,
                          out_cap);
    }
    return CopySlotText(host::rf::ViewSlot(View(type), View(object), View(slot)), out, out_cap);
  });
}

// Lists the slot names of an object. The result says whether the object's slots could be read, not
// whether the list is complete: it is 1 even when names were left out for lack of room.
int _tv_ld_6(const char* type, const char* object, char* out, int size) {
  return Safe(0, [&] {
    if (out == nullptr || size <= 0) return 0;
    // Cleared before the read, so that a failed lookup does not leave the caller's earlier text in
    // the buffer.
    blockmap::CopyBounded(out, static_cast<std::size_t>(size), "");
    const auto slots = host::rf::ReadSlots(View(type), View(object), false);
    if (!slots) return 0;
    // Names that do not fit whole are left out, so the list never ends in
    // a half name.
    for (const Slot& s : *slots) {
      // Stops at the first name that does not fit and does not try shorter ones after it, so the
      // list is an unbroken run from the first slot on.
      if (!blockmap::AppendItemBounded(out, static_cast<std::size_t>(size), s.name)) break;
    }
    return 1;
  });
}

int _tv_ld_13(const char* type, const char* object, const char* slot, const char* text) {
  return Safe(0, [&] {
    return host::rf::WriteSlotText(View(type), View(object), View(slot), View(text), true)
               ? 1
               : 0;
  });
}

int _tv_ld_14(const char* type, const char* object, const char* slot, const char* item) {
  return Safe(0, [&] {
    return host::rf::AppendToSlot(View(type), View(object), View(slot), View(item)) ? 1 : 0;
  });
}

// The same write as _tv_ld_13 except for the last flag of WriteSlotText, which is false here and
// true there.
int _tv_ld_17(const char* type, const char* object, const char* slot, const char* text) {
  return Safe(0, [&] {
    return host::rf::WriteSlotText(View(type), View(object), View(slot), View(text), false)
               ? 1
               : 0;
  });
}

int _tv_ld_20(const char* type, const char* object, const char* attribute) {
  return Safe(
      0, [&] { return host::rf::CreateObject(View(type), View(object), View(attribute)) ? 1 : 0; });
}

int _tv_ld_24(const char* type, const char* object, const char* slot) {
  return Safe(0, [&] { return host::rf::DeleteSlot(View(type), View(object), View(slot)) ? 1 : 0; });
}

int _tv_ld_25(const char* type, const char* object) {
  return Safe(0, [&] { return host::rf::DeleteObject(View(type), View(object)) ? 1 : 0; });
}

int _tv_ld_27(const char* type, const char* object) {
  return Safe(0, [&] { return host::rf::ObjectExists(View(type), View(object)) ? 1 : 0; });
}

int _tv_af3_11(const char* type) { return _tv_ld_32(type); }
int _tv_af3_2(const char* type) { return _tv_ld_32(type); }
int _tv_af3_3(const char* type) { return _tv_ld_31(type); }
int _tv_af3_4(const char* type) { return _tv_ld_33(type); }
int _tv_af3_5(const char* type) { return _tv_ld_33(type); }

// The number comes back only for a slot of number kind. For other kinds and for a missing slot
// *number keeps its old value, so a caller that reads it must set it beforehand. The text form is
// copied out in either case.
int _tv_af3_9(const char* type, const char* object, const char* slot, char* out, double* number,
              int /*flag*/, std::size_t out_cap) {
  return Safe(0, [&] {
    const auto value = host::rf::ViewSlot(View(type), View(object), View(slot));
    if (value && value->kind == host::rf::SlotKind::kNumber && number != nullptr) {
      *number = value->number;
    }
    return CopySlotText(value, out, out_cap);
  });
}

// The kind and the number are not read: what is written is the text alone, by the same path as
// _tv_ld_13.
int _tv_af3_18(const char* type, const char* object, const char* slot, const char* /*kind*/,
               const char* text, double /*number*/) {
  return _tv_ld_13(type, object, slot, text);
}

int _tv_af3_12(const char* type, const char* object) { return _tv_ld_20(type, object, ""); }
int _tv_af3_16(const char* type, const char* object) { return _tv_ld_25(type, object); }
int _tv_af3_32(const char* type, const char* object) { return _tv_ld_27(type, object); }

// Counts the non-empty items of a newline-separated list. For "a\n\nb" the newline is found at 1
// (count 1), then at 0 (an empty item, not counted), then not at all (count 2). A trailing newline
// adds nothing.
int _tv_af3_22(const char* list) {
  int count = 0;
  std::string_view rest = blockmap::View(list);
  while (!rest.empty()) {
    const std::size_t nl = rest.find('\n');
    if (nl != 0) ++count;
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
  return count;
}

int _tv_af3_24(char* list, char* item, std::size_t item_cap) {
  return list_pop_first(list, item, item_cap);
}

// Returns the full length of the first item, not the length copied, so a caller can compare it
// with item_cap to see that the item was cut. "abc\nd" gives 3; an empty list and a list that
// starts with a newline both give 0.
int _tv_af3_25(const char* list, char* item, std::size_t item_cap) {
  const std::string_view text = blockmap::View(list);
  const std::string_view first = text.substr(0, text.find('\n'));
  blockmap::CopyBounded(item, item_cap, first);
  return static_cast<int>(first.size());
}

// Compares whole items, letter case included: "a" is not found in "ab\nc". An empty item matches
// the gap in "a\n\nb", which _tv_af3_22 does not count, but not the end of "a\n", because nothing
// is left to search there.
int _tv_af3_33(const char* list, const char* item) {
  const std::string_view wanted = blockmap::View(item);
  std::string_view rest = blockmap::View(list);
  while (!rest.empty()) {
    const std::size_t nl = rest.find('\n');
    if (rest.substr(0, nl) == wanted) return 1;
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
  return 0;
}

int lo_load_list2_all(const char* type, const char* object, TvList2** names, TvList2** values) {
  return Safe(0, [&] {
    if (names == nullptr || values == nullptr) return 0;
    // The handles are set even when the object is missing, so callers can
    // always free both.
    for (TvList2** handle : {names, values}) {
      // A list the caller already holds is reused; only a null handle gets a new one.
      if (*handle == nullptr) *handle = list2_create();
    }
    return host::rf::ReadSlotPairs(View(type), View(object), **names, **values) ? 1 : 0;
  });
}

int lo_unload_list2_all(const char* type, const char* object, const TvList2* names,
                        const TvList2* values) {
  return Safe(
      0, [&] { return host::rf::WriteSlotPairs(View(type), View(object), names, values) ? 1 : 0; });
}

// Returns the slot values as texts, in slot order and without their names. The new list passes to
// the caller. Null means the slots could not be read; an object read with no slots gives an empty
// list instead.
TvList2* lo_load_list2(const char* type, const char* object) {
  return Safe(static_cast<TvList2*>(nullptr), [&]() -> TvList2* {
    const auto slots = host::rf::ReadSlots(View(type), View(object), true);
    if (!slots) return nullptr;
    TvList2* list = list2_create();
    for (const Slot& s : *slots) list->items.push_back(s.value.AsText());
    return list;
  });
}

// Reads a number slot and converts it from its stored units to the requested ones. Text and list
// slots give 0, even when their text looks like a number.
int ob_get_and_adjust(const char* type, const char* object, const char* slot, double* value,
                      const char* units) {
  return Safe(0, [&] {
    if (value == nullptr) return 0;
    const auto stored = host::rf::ReadSlot(View(type), View(object), View(slot));
    if (!stored || stored->kind != host::rf::SlotKind::kNumber) return 0;
    double number = stored->number;
    // The conversion works on a local copy, as both input and output, so *value is untouched when
    // it fails.
    if (!units_adjust(stored->units.c_str(), units, &number, &number, nullptr, "", "b")) return 0;
    *value = number;
    return 1;
  });
}

// ---- File stamps --------------------------------------------------------------------

namespace {

// Rewrites of whole record files by this process.
std::uint64_t g_rewrites = 0;

// What a stamp was last computed from: the rewrite count, when the files
// were last looked at, and the stamp.
struct StampEntry {
  // Compared with g_rewrites: any difference makes the entry outdated, whatever its age.
  std::uint64_t rewrites = 0;
  std::chrono::steady_clock::time_point checked;
  // 0 when the file was absent.
  std::uint64_t stamp = 0;
};

// How long a stamp is reused without looking at the file again. A change made by another process
// can go unnoticed for this long; rewrites noted in g_rewrites show at once.
constexpr auto kStampRecheck = std::chrono::milliseconds(20);
// A new path that finds this many entries empties the whole map; the cost is only that stamps are
// computed again.
constexpr std::size_t kMaxStampEntries = 64;

// The old hash is shifted into the sum, so the order in which values are mixed matters.
void Mix(std::uint64_t* hash, std::uint64_t value) {
  *hash ^= value + 0x9e3779b97f4a7c15ULL + (*hash << 6) + (*hash >> 2);
}

// Mixes the state of the record file into `hash`; false when absent.
bool MixFile(std::uint64_t* hash, const std::string& type) {
  // An absent file is mixed in as 0; the return value is what tells it from a file whose state is
  // 0.
  const std::optional<std::uint64_t> state = host::rf::PartState(type);
  Mix(hash, state.value_or(0));
  return state.has_value();
}

}  // namespace

namespace host::internal {

// Outdates the cached stamps of all files at once, not just of the one rewritten, since every
// entry is compared with this one counter.
void NoteRecordFilesRewritten() { ++g_rewrites; }

}  // namespace host::internal

// Reports nothing back; the 0 is there only because Safe needs a value from the callback.
void RecordPrefetch(const char* type, const std::vector<std::string>& objects) {
  Safe(0, [&] {
    if (type != nullptr && type[0] != '\0') host::rf::PrefetchObjects(type, objects);
    return 0;
  });
}

// Gives a number that callers can compare to learn whether a record file may have changed. 0 is
// kept for an empty type or an absent file.
std::uint64_t RecordFileStamp(const char* type) {
  return Safe(std::uint64_t{0}, [&]() -> std::uint64_t {
    if (type == nullptr || type[0] == '\0') return 0;
    static std::unordered_map<std::string, StampEntry> entries;
    // Entries are keyed by path, not type, so a type that names another file after a change of
    // store directory does not get the old file's stamp.
    const std::string& path = host::rf::PathsOf(type).path;
    const auto now = std::chrono::steady_clock::now();
    auto it = entries.find(path);
    // Both conditions must hold. With a stamp computed at 0 ms and no rewrite since, a call at 19
    // ms returns it and a call at 20 ms looks at the file again.
    if (it != entries.end() && it->second.rewrites == g_rewrites &&
        now - it->second.checked < kStampRecheck) {
      return it->second.stamp;
    }
    if (it == entries.end()) {
      if (entries.size() >= kMaxStampEntries) entries.clear();
      it = entries.emplace(path, StampEntry{}).first;
    }
    // Starting from the rewrite count lets the stamp move after a rewrite even if the file's state
    // reads the same as before.
    std::uint64_t hash = g_rewrites;
    const bool exists = MixFile(&hash, type);
    // The low bit is set so that an existing file cannot get 0: a hash of 8 becomes 9. The time
    // stored was taken before the file was looked at, so the reuse period is not stretched by a
    // slow look.
    it->second = StampEntry{g_rewrites, now, exists ? (hash | 1) : 0};
    return it->second.stamp;
  });
}
