// The slot values a record file's connection read or wrote in its group's
// open transaction, so that a slot read again (a block's data read by each
// step of a mapping run, a component read back just after it was written)
// costs no statement. While the transaction is open only this process
// writes the file, and every write of this process goes through the
// connection, which updates the cache. It carries into the connection's
// next transaction with the object rows (while nothing else wrote the
// database since the commit) and is dropped with them otherwise: at a
// rollback, an undone write, or another writer's commit.
//
// Bounded: the most recently used kMaxObjects objects (room for objects
// read ahead, host::RecordPrefetch, and those read meanwhile), each with at
// most kMaxSlots slots. An object of up to kMaxSlots slots is read whole on
// its second slot read (one statement for all its slots); a larger one (an
// index of a whole case) keeps only the values read, up to kMaxSlots.
//
// Slots are kept as their rows are stored (kind, text, number, units), the
// texts of an object side by side in one buffer, so that keeping an object
// read whole costs one allocation or two, not several per slot.
//
// Internal to libblockmap_host (record_rows.cc uses it).
#ifndef BLOCKMAP_HOST_SLOT_CACHE_H_
#define BLOCKMAP_HOST_SLOT_CACHE_H_

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace host::rf {

// A slot's row as stored: kind, text (a list's items joined), number (a
// list's item count) and units.
struct SlotRow {
  int kind = 0;
  std::string_view text;
  double number = 0;
  std::string_view units;
};

class SlotCache {
 public:
  static constexpr std::size_t kMaxObjects = 256;
  static constexpr std::size_t kMaxSlots = 64;

  enum class Known { kUnknown, kAbsent, kFound };
  // What the cache knows of one slot (`key`: its lower-case name); for a
  // slot found, its row, valid until the next change to the cache.
  Known Find(sqlite3_int64 object, std::string_view key, SlotRow* row);
  // The object's slots whose lower-case names begin with `prefix_key`, as
  // (name as stored, row), in the order of their lower-case names (the
  // store's order of names); false when the cache does not hold every slot
  // of the object.
  bool WithPrefix(sqlite3_int64 object, std::string_view prefix_key,
                  std::vector<std::pair<std::string_view, SlotRow>>* slots);
  // Whether the object's slots are to be read whole now: one of its slots
  // was read already (this is another), and it is not known to be larger
  // than kMaxSlots.
  bool ShouldReadWhole(sqlite3_int64 object) const;
  // Whether the object, by its lower-case name, may be read whole (read
  // ahead): not known to be larger than kMaxSlots.
  bool ShouldReadWhole(const std::string& name_key) const;
  // Whether reading the object ahead would add to what is kept: not all
  // its slots are kept, and it is not known to be larger than kMaxSlots.
  bool ShouldPrefetch(sqlite3_int64 object) const;

  // Reading an object whole: BeginWhole, then AddRow for each of its slots
  // while it returns true, then EndWhole. AddRow returns false past
  // kMaxSlots slots: the object is then marked large (with its lower-case
  // name when given) and keeps none of them.
  void BeginWhole(sqlite3_int64 object);
  bool AddRow(std::string_view name, const SlotRow& row);
  void EndWhole(const std::string& name_key = std::string());

  // An object created in the transaction (or emptied): it has no slots.
  void Created(sqlite3_int64 object);
  // One slot's row as read; null: absent.
  void Read(sqlite3_int64 object, std::string_view key, const SlotRow* row);
  // The slot `name` (lower-case `key`) was written, or deleted (null).
  void Wrote(sqlite3_int64 object, std::string_view key, std::string_view name,
             const SlotRow* row);
  // Every slot of the object was deleted.
  void Emptied(sqlite3_int64 object) { Created(object); }
  // Forgets the object (deleted: its id may be given again).
  void Forget(sqlite3_int64 object);
  // Forgets every value (the transaction ended, or a part of it was
  // undone).
  void Clear();

 private:
  // A slot: places in the entry's buffer of its lower-case name, its name
  // as stored (empty when only its value was read), its text and units.
  struct Slot {
    std::uint32_t key, key_len, name, name_len, text, text_len, units, units_len;
    double number;
    int kind;
    bool present;  // false: known to be absent
  };
  struct Entry {
    // Every slot of the object is in `slots`: one not there is absent.
    bool whole = false;
    std::string texts;
    std::vector<Slot> slots;
    std::list<sqlite3_int64>::iterator use;
  };
  // The object's entry, made most recently used; null when not cached.
  Entry* Touch(sqlite3_int64 object);
  // The object's entry, new and empty when not cached (evicting the least
  // recently used).
  Entry& Add(sqlite3_int64 object);
  static Slot* FindSlot(Entry& e, std::string_view key);
  static SlotRow RowOf(const Entry& e, const Slot& s);
  // Appends a slot (or sets `into`'s texts anew) in the entry's buffer.
  static void Store(Entry& e, Slot& into, std::string_view key, std::string_view name,
                    const SlotRow* row);

  std::unordered_map<sqlite3_int64, Entry> entries_;
  std::list<sqlite3_int64> uses_;  // most recent first
  // Objects found to hold more than kMaxSlots slots, by id and by name.
  std::unordered_set<sqlite3_int64> large_;
  std::unordered_set<std::string> large_names_;
  // The object being read whole, and whether it still fits.
  Entry* filling_ = nullptr;
  sqlite3_int64 filling_id_ = 0;
  bool filling_fits_ = false;
};

}  // namespace host::rf

#endif  // BLOCKMAP_HOST_SLOT_CACHE_H_
