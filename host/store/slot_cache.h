// The slot values a record file's connection read or wrote in its group's
// open transaction, so that a slot read again (a block's data read by each
// step of a mapping run, a component read back just after it was written)
// costs no statement. While the transaction is open only this process
// writes the file, and every write of this process goes through the
// connection, which updates the cache; the cache is dropped with the row
// cache at every begin, commit, rollback and undone write.
//
// Bounded: the most recently used kMaxObjects objects (room for objects
// read ahead, host::RecordPrefetch, and those read meanwhile), each with at
// most kMaxSlots slots. An object of up to kMaxSlots slots is read whole on
// its second slot read (one statement for all its slots); a larger one (an
// index of a whole case) keeps only the values read, up to kMaxSlots.
//
// Internal to libblockmap_host (record_rows.cc uses it).
#ifndef BLOCKMAP_HOST_SLOT_CACHE_H_
#define BLOCKMAP_HOST_SLOT_CACHE_H_

#include <sqlite3.h>

#include <cstddef>
#include <list>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "record_file.h"

namespace host::rf {

class SlotCache {
 public:
  static constexpr std::size_t kMaxObjects = 256;
  static constexpr std::size_t kMaxSlots = 64;

  // What the cache knows of one slot: nothing (null), or a pointer to its
  // value, nullopt when the slot is known to be absent. `key` is the slot's
  // lower-case name. Valid until the next change to the cache.
  const std::optional<SlotValue>* Find(sqlite3_int64 object, const std::string& key);
  // The object's slots whose lower-case names begin with `prefix_key`, in
  // the order of their lower-case names (the store's order of names);
  // nullopt when the cache does not hold every slot of the object.
  std::optional<std::vector<Slot>> WithPrefix(sqlite3_int64 object, const std::string& prefix_key);
  // Whether the object's slots are to be read whole now: one of its slots
  // was read already (this is another), and it is not known to be larger
  // than kMaxSlots.
  bool ShouldReadWhole(sqlite3_int64 object) const;
  // Whether the object, by its lower-case name, may be read whole (read
  // ahead): not known to be larger than kMaxSlots.
  bool ShouldReadWhole(const std::string& name_key) const;
  // Records every slot of the object; `whole` false when the object has
  // more slots than were given (it is then marked large, with its
  // lower-case name when given, and keeps none of them).
  void Fill(sqlite3_int64 object, std::vector<Slot> slots, bool whole,
            const std::string& name_key = std::string());
  // An object created in the transaction: it has no slots.
  void Created(sqlite3_int64 object);
  // One slot's value as read (nullopt: absent).
  void Read(sqlite3_int64 object, const std::string& key, std::optional<SlotValue> value);
  // The slot `name` (lower-case `key`) was written, or deleted (nullopt).
  void Wrote(sqlite3_int64 object, const std::string& key, const std::string& name,
             std::optional<SlotValue> value);
  // Every slot of the object was deleted.
  void Emptied(sqlite3_int64 object);
  // Forgets the object (deleted: its id may be given again).
  void Forget(sqlite3_int64 object);
  // Forgets every value (the transaction ended, or a part of it was
  // undone).
  void Clear();

 private:
  // A slot: its name as stored (empty when only its value was read) and
  // its value, nullopt when known to be absent.
  struct Known {
    std::string name;
    std::optional<SlotValue> value;
  };
  struct Entry {
    // Every slot of the object is in `slots`: one not there is absent.
    bool whole = false;
    std::unordered_map<std::string, Known> slots;  // by lower-case name
    std::list<sqlite3_int64>::iterator use;
  };
  // The object's entry, made most recently used; null when not cached.
  Entry* Touch(sqlite3_int64 object);
  // A new entry for the object, evicting the least recently used.
  Entry& Add(sqlite3_int64 object);

  std::unordered_map<sqlite3_int64, Entry> entries_;
  std::list<sqlite3_int64> uses_;  // most recent first
  // Objects found to hold more than kMaxSlots slots, by id and by name.
  std::unordered_set<sqlite3_int64> large_;
  std::unordered_set<std::string> large_names_;
};

}  // namespace host::rf

#endif  // BLOCKMAP_HOST_SLOT_CACHE_H_
