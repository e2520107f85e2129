// The record operations: reads and writes of objects and slots, each on the
// connection of its file's directory (record_rows.h).
#include "record_file.h"

#include <sqlite3.h>

#include <unistd.h>

#include <functional>
#include <set>

#include "blockmap/bounded_copy.h"
#include "blockmap/text.h"
#include "host/records.h"
#include "file_group.h"
#include "load_registry.h"
#include "record_check.h"
#include "record_rows.h"
#include "record_store_internal.h"

namespace host::rf {

// Turns each record operation into a body that runs on the connection of its type's file: Read
// runs the lookups and takes a fallback result, Write runs the changes. A body finds the object's
// row with FindRow or EnsureObject and reaches the slots through that row's id. ReadAll chooses
// its connection itself, because it must tell a missing, foreign or unreadable file apart in its
// error text. Deletes and writes that need an existing object ask ObjectExists before entering
// Write, then look the row up again inside it. Bodies that delete objects or change attributes
// must also drop the remembered rows, or later lookups would use stale ids.
static_assert(kRecordPrefetchObjects == static_cast<std::size_t>(kPrefetchObjects));

// ---- Reads -------------------------------------------------------------------

bool ObjectExists(std::string_view type, std::string_view object) {
  return Read(type, false, [&](Connection& c) { return FindRow(c, object) != nullptr; });
}

// Fills only the name and attribute; the slot list of the result is left empty, so an empty list
// here does not mean that the object has no slots.
std::optional<Object> FindObject(std::string_view type, std::string_view object) {
  return Read(type, std::optional<Object>(), [&](Connection& c) -> std::optional<Object> {
    const ObjectRow* row = FindRow(c, object);
    if (row == nullptr) return std::nullopt;
    return Object{row->name, row->attribute, {}};
  });
}

std::optional<SlotValue> ReadSlot(std::string_view type, std::string_view object,
                                  std::string_view slot) {
  return Read(type, std::optional<SlotValue>(), [&](Connection& c) -> std::optional<SlotValue> {
    const ObjectRow* row = FindRow(c, object);
    if (row == nullptr) return std::nullopt;
    return ReadSlotValue(c, row->id, slot);
  });
}

// The cheaper form of ReadSlot: the result refers to texts instead of owning them. They may lie in
// `hold`, which each thread has once, so a caller comparing two slots must copy the first one's
// texts before viewing the second.
std::optional<SlotView> ViewSlot(std::string_view type, std::string_view object,
                                 std::string_view slot) {
  // Texts read by a statement are kept here until the next view.
  thread_local std::string hold;
  SlotRow row;
  const bool found = Read(type, false, [&](Connection& c) {
    const ObjectRow* o = FindRow(c, object);
    return o != nullptr && ReadSlotRow(c, o->id, slot, &row, &hold);
  });
  if (!found) return std::nullopt;
  // A kind this build does not know reads as a text, as ValueFromRow reads it.
  SlotKind kind = SlotKind::kText;
  if (row.kind == static_cast<int>(SlotKind::kNumber)) kind = SlotKind::kNumber;
  if (row.kind == static_cast<int>(SlotKind::kList)) kind = SlotKind::kList;
  return SlotView{kind, row.text, row.number, row.units};
}

// Rebuilds the row form of the view so that the text comes out by the same rules as for a stored
// row. `number_text` gives room for a text that has to be made; keep it alive and unchanged while
// the result is in use.
std::string_view TextForm(const SlotView& slot, std::string* number_text) {
  return RowText(SlotRow{static_cast<int>(slot.kind), slot.text, slot.number, slot.units},
                 number_text);
}

// Returns 0 for an absent slot and 1 for a present one, even when its text is empty. The buffer
// alone cannot tell those two cases apart.
int CopySlotText(const std::optional<SlotView>& slot, char* out, std::size_t out_cap) {
  if (!slot) {
    blockmap::CopyBounded(out, out_cap, "");
    return 0;
  }
  CopyRowTextBounded(SlotRow{static_cast<int>(slot->kind), slot->text, slot->number, slot->units},
                     out, out_cap);
  return 1;
}

// Looks in the object itself, then in the object its attribute names, and so on; the nearest slot
// wins. The walk ends without a value at an empty attribute or at a name that has no object.
std::optional<SlotValue> ReadSlotInherited(std::string_view type, std::string_view object,
                                           std::string_view slot) {
  return Read(type, std::optional<SlotValue>(), [&](Connection& c) -> std::optional<SlotValue> {
    std::set<std::string> visited;
    std::string name(object);
    // Names are compared in upper case, so a cycle ends whatever its spelling. With "a" pointing
    // to "B" and "B" to "A", the set gets "A" and "B"; the third insert fails and the loop stops.
    while (!name.empty() && visited.insert(blockmap::ToUpperAscii(name)).second) {
      const ObjectRow* row = FindRow(c, name);
      if (row == nullptr) return std::nullopt;
      if (auto value = ReadSlotValue(c, row->id, slot)) return value;
      name = row->attribute;
    }
    return std::nullopt;
  });
}

// An absent object gives nullopt, which callers can tell from an existing object whose list is
// empty.
std::optional<std::vector<Slot>> ReadSlots(std::string_view type, std::string_view object,
                                           bool with_values) {
  using Result = std::optional<std::vector<Slot>>;
  return Read(type, Result(), [&](Connection& c) -> Result {
    const ObjectRow* row = FindRow(c, object);
    if (row == nullptr) return std::nullopt;
    return SlotsOf(c, row->id, with_values);
  });
}

std::optional<std::vector<Slot>> ReadSlotsWithPrefix(std::string_view type,
                                                     std::string_view object,
                                                     const std::string& prefix) {
  using Result = std::optional<std::vector<Slot>>;
  return Read(type, Result(), [&](Connection& c) -> Result {
    const ObjectRow* row = FindRow(c, object);
    if (row == nullptr) return std::nullopt;
    return SlotsWithPrefix(c, row->id, prefix);
  });
}

std::vector<std::pair<std::string, std::string>> TextSlotOfEach(const std::string& type,
                                                               const std::string& slot) {
  using Result = std::vector<std::pair<std::string, std::string>>;
  return Read(type, Result(), [&](Connection& c) {
    // The whole object list is gathered before any slot is read, so the listing query is finished
    // by the time the per-object queries run.
    std::vector<std::pair<sqlite3_int64, std::string>> objects;
    {
      Query q(c, kListObjects);
      while (q.Step()) objects.emplace_back(q.Id(0), q.Text(1));
    }
    Result texts;
    for (auto& [id, name] : objects) {
      Query q(c, kReadSlot);
      q.BindId(1, id).Bind(2, slot);
      // Only rows stored as text count. Numbers, lists and kinds unknown to this build are left
      // out, although ViewSlot shows an unknown kind as text.
      if (q.Step() && q.Int(0) == static_cast<int>(SlotKind::kText)) {
        texts.emplace_back(std::move(name), q.Text(1));
      }
    }
    return texts;
  });
}

void PrefetchObjects(const std::string& type, const std::vector<std::string>& objects) {
  Read(type, false, [&](Connection& c) {
    PrefetchRows(c, objects);
    return true;
  });
}

// One step of the listing is enough: a first row proves that there is an object, and the rest is
// never fetched.
bool HasObjects(const std::string& type) {
  return Read(type, false, [](Connection& c) {
    Query q(c, kListObjects);
    return q.Step();
  });
}

// A fingerprint for noticing that a part may have changed. Compare values only within one run of
// the process, since the counters and std::hash promise nothing beyond it. A different value does
// not prove a change to this part: data_version covers the whole database, which other parts of
// the directory share.
std::optional<std::uint64_t> PartState(const std::string& type) {
  using Result = std::optional<std::uint64_t>;
  return Read(type, Result(), [&](Connection& c) -> Result {
    sqlite3_stmt* s = nullptr;
    std::uint64_t version = 0;
    if (sqlite3_prepare_v2(c.db(), "PRAGMA data_version", -1, &s, nullptr) == SQLITE_OK &&
        sqlite3_step(s) == SQLITE_ROW) {
      version = static_cast<std::uint64_t>(sqlite3_column_int64(s, 0));
    }
    sqlite3_finalize(s);
    std::uint64_t h = 0x243f6a8885a308d3ULL;
    for (const std::uint64_t v : {StoresOpened(), PartWrites(c.path()), version,
                                  static_cast<std::uint64_t>(std::hash<std::string>()(c.prefix()))}) {
      // Each step depends on the hash so far, so the same numbers in different places give
      // different results, which a plain XOR of the four would not.
      h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    }
    return h;
  });
}

// On failure returns nullopt and, unless `error` is null, sets it to the path and the reason. An
// empty file is no failure: it gives an empty vector.
std::optional<std::vector<Object>> ReadAll(const std::string& type, std::string* error) {
  const std::string path = PathOf(type);
  auto fail = [&](const std::string& what) {
    if (error != nullptr) *error = path + ": " + what;
    return std::nullopt;
  };
  auto read_all = [](Connection& c) {
    std::vector<Object> objects;
    std::vector<sqlite3_int64> ids;
    {
      Query q(c, kListObjects);
      while (q.Step()) {
        ids.push_back(q.Id(0));
        objects.push_back(Object{q.Text(1), q.Text(2), {}});
      }
    }
    // ids[i] belongs to objects[i], as both were filled from the same row. Slots are read only
    // after the listing query has ended.
    for (std::size_t i = 0; i < ids.size(); ++i) objects[i].slots = SlotsOf(c, ids[i], true);
    return objects;
  };
  try {
    Registry& r = Registry::Get();
    // A file already attached to an open group is read directly, without the inspection, which
    // would open a second connection. If ForRead gives nothing, the inspection below finds the
    // reason.
    if (FileGroup* g = r.FindGroup(path); g != nullptr && g->Find(path) != nullptr) {
      Connection* c = ForRead(path);
      if (c != nullptr) return read_all(*c);
    }
    std::string why;
    switch (InspectRecordFile(path, false, &why)) {
      case FileStatus::kMissing:
        return fail("no such file");
      case FileStatus::kForeign:
        return fail("not a valid record file (" + why + ")");
      case FileStatus::kUnreadable:
        return fail("could not be read (" + why + ")");
      case FileStatus::kEmpty:
        return std::vector<Object>();
      case FileStatus::kRecordFile:
        break;
    }
    if (::access(StorePathOf(DirectoryOf(path)).c_str(), F_OK) != 0) {
      // A file of the older layout in a directory not converted yet: read
      // through a connection of its own that cannot write, so that reading
      // converts and changes nothing.
      FileGroup reader(DirectoryOf(path));
      // `reader` lives only in this block. That suffices because read_all returns objects that own
      // their texts before the connection goes away.
      return read_all(*reader.AttachLegacyReadOnly(path));
    }
    Connection* c = ForRead(path);
    if (c == nullptr) {
      const std::string failure = FirstFailure();
      return fail(failure.empty() ? "could not be read" : failure);
    }
    return read_all(*c);
  } catch (const SqlError& e) {
    return fail(e.what());
  }
}

// ---- Writes ------------------------------------------------------------------

bool CreateObject(std::string_view type, std::string_view object,
                  std::string_view attribute) {
  if (object.empty()) return false;
  return Write(
      type, [&](Connection& c) { EnsureObject(c, object, attribute); },
      [](Connection&) { return true; });
}

namespace {

// Writes the slot's value, as its row is stored (WriteSlot).
bool WriteSlotRow(std::string_view type, std::string_view object, std::string_view slot,
                  const SlotRow& value, bool create_object) {
  if (object.empty() || slot.empty()) return false;
  // A write that needs an existing object creates no file when it is absent.
  if (!create_object && !ObjectExists(type, object)) return false;
  bool found = true;
  const bool ok = Write(
      type,
      [&](Connection& c) {
        sqlite3_int64 id = 0;
        if (create_object) {
          id = EnsureObject(c, object, "");
        } else if (const ObjectRow* row = FindRow(c, object)) {
          id = row->id;
        } else {
          found = false;
          return;
        }
        Upsert(c, id, slot, value);
      },
      [&](Connection& c) { return FindRow(c, object) != nullptr; });
  return ok && found;
}

}  // namespace

// A number is stored with an empty text, a list as its joined items with the item count in the
// number column: three items give 3.0. `items` is a named local because the row only refers to its
// text, which must last until the write is done.
bool WriteSlot(std::string_view type, std::string_view object, std::string_view slot,
               const SlotValue& value, bool create_object) {
  switch (value.kind) {
    case SlotKind::kText:
      return WriteSlotText(type, object, slot, value.text, create_object);
    case SlotKind::kNumber:
      return WriteSlotRow(type, object, slot,
                          SlotRow{static_cast<int>(value.kind), {}, value.number, value.units},
                          create_object);
    case SlotKind::kList:
      break;
  }
  const std::string items = blockmap::JoinList(value.items);
  return WriteSlotRow(
      type, object, slot,
      SlotRow{static_cast<int>(value.kind), items, static_cast<double>(value.items.size()), {}},
      create_object);
}

bool WriteSlotText(std::string_view type, std::string_view object, std::string_view slot,
                   std::string_view text, bool create_object) {
  return WriteSlotRow(type, object, slot,
                      SlotRow{static_cast<int>(SlotKind::kText), text, 0.0, {}}, create_object);
}

// Creates the object when needed and always stores the result as text, so a number or list slot
// changes kind. Appending "b" to "a" gives "a\nb"; an absent or empty slot gets the item alone,
// without a leading newline.
bool AppendToSlot(std::string_view type, std::string_view object, std::string_view slot,
                  std::string_view item) {
  if (object.empty() || slot.empty()) return false;
  return Write(
      type,
      [&](Connection& c) {
        const sqlite3_int64 id = EnsureObject(c, object, "");
        std::string text;
        {
          Query q(c, kReadSlot);
          q.BindId(1, id).Bind(2, slot);
          if (q.Step()) text = ValueFromRow(q.Int(0), q.Text(1), q.Real(2), q.Text(3)).AsText();
        }
        if (!text.empty()) text += '\n';
        text += item;
        Upsert(c, id, slot, SlotValue::Text(std::move(text)));
      },
      [&](Connection& c) { return FindRow(c, object) != nullptr; });
}

// An absent object counts as success and never reaches Write.
bool DeleteSlot(std::string_view type, std::string_view object, std::string_view slot) {
  if (!ObjectExists(type, object)) return true;
  return Write(
      type,
      [&](Connection& c) {
        if (const ObjectRow* row = FindRow(c, object)) DeleteSlotRow(c, row->id, slot);
      },
      [](Connection&) { return true; });
}

bool DeleteObject(std::string_view type, std::string_view object) {
  if (!ObjectExists(type, object)) return true;
  return Write(type, [&](Connection& c) {
    if (const ObjectRow* row = FindRow(c, object)) {
      // The id is copied first, so that no later step depends on `row`. The slots go before the
      // object, and the remembered row is dropped last, once the object is deleted.
      const sqlite3_int64 id = row->id;
      DeleteSlotsOf(c, id);
      Query q(c, kDeleteObject);
      q.BindId(1, id);
      q.Step();
      ForgetDeletedRow(c, object);
    }
  });
}

// The new list replaces the old one whole: slots not named in it are gone, and an empty list
// leaves the object without slots. Entries with an empty name are skipped.
bool ReplaceSlots(std::string_view type, std::string_view object,
                  const std::vector<Slot>& slots) {
  if (object.empty()) return false;
  return Write(type, [&](Connection& c) {
    const sqlite3_int64 id = EnsureObject(c, object, "");
    DeleteSlotsOf(c, id);
    for (const Slot& s : slots) {
      if (!s.name.empty()) Upsert(c, id, s.name, s.value);
    }
  });
}

// With `replace_all`, objects not in the list disappear, so an empty list empties the part;
// otherwise they stay untouched. A listed object is replaced as a whole in both cases.
bool WriteObjects(const std::string& type, const std::vector<Object>& objects, bool replace_all) {
  return Write(type, [&](Connection& c) {
    if (replace_all) {
      c.Run(kDeleteAllSlots);
      c.Run(kDeleteAllObjects);
    }
    // Rows remembered from before the deletes would hand out ids that no longer exist, and FindRow
    // below would take the update branch for them.
    ForgetRows(c);
    for (const Object& o : objects) {
      sqlite3_int64 id = 0;
      // An object listed twice is found here the second time, so its earlier slots are deleted:
      // slot x in the first entry and y in the second leave only y.
      if (const ObjectRow* row = FindRow(c, o.name)) {
        id = row->id;
        DeleteSlotsOf(c, id);
        Query q(c, kSetAttribute);
        q.BindId(1, id).Bind(2, o.attribute);
        q.Step();
        // The remembered row still has the old attribute, which ReadSlotInherited would follow.
        ForgetRows(c);
      } else {
        id = EnsureObject(c, o.name, o.attribute);
      }
      for (const Slot& s : o.slots) Upsert(c, id, s.name, s.value);
    }
  });
}

}  // namespace host::rf
