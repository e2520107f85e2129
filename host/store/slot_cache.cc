// The per-transaction cache of slot values (slot_cache.h).
#include "slot_cache.h"

#include <algorithm>
#include <utility>

namespace host::rf {

namespace {

// Objects remembered as large; past it the set starts over (a large object
// is then read whole once more, which costs time but is never wrong).
constexpr std::size_t kMaxLarge = 4096;

std::string Lower(const std::string& text) {
  std::string lower = text;
  for (char& ch : lower) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  return lower;
}

}  // namespace

SlotCache::Entry* SlotCache::Touch(sqlite3_int64 object) {
  auto it = entries_.find(object);
  if (it == entries_.end()) return nullptr;
  uses_.splice(uses_.begin(), uses_, it->second.use);
  return &it->second;
}

SlotCache::Entry& SlotCache::Add(sqlite3_int64 object) {
  if (Entry* e = Touch(object)) return *e;
  if (entries_.size() >= kMaxObjects) {
    entries_.erase(uses_.back());
    uses_.pop_back();
  }
  uses_.push_front(object);
  Entry& e = entries_[object];
  e.use = uses_.begin();
  return e;
}

const std::optional<SlotValue>* SlotCache::Find(sqlite3_int64 object, const std::string& key) {
  Entry* e = Touch(object);
  if (e == nullptr) return nullptr;
  auto it = e->slots.find(key);
  if (it != e->slots.end()) return &it->second.value;
  if (!e->whole) return nullptr;
  // Known absent: remembered as such, within the bound.
  if (e->slots.size() >= kMaxSlots) {
    static const std::optional<SlotValue> kAbsent;
    return &kAbsent;
  }
  return &e->slots.emplace(key, Known{}).first->second.value;
}

std::optional<std::vector<Slot>> SlotCache::WithPrefix(sqlite3_int64 object,
                                                       const std::string& prefix_key) {
  Entry* e = Touch(object);
  if (e == nullptr || !e->whole) return std::nullopt;
  std::vector<std::pair<const std::string*, const Known*>> found;
  for (const auto& [key, known] : e->slots) {
    if (known.value && key.compare(0, prefix_key.size(), prefix_key) == 0) {
      found.emplace_back(&key, &known);
    }
  }
  std::sort(found.begin(), found.end(),
            [](const auto& a, const auto& b) { return *a.first < *b.first; });
  std::vector<Slot> slots;
  slots.reserve(found.size());
  for (const auto& [key, known] : found) slots.push_back(Slot{known->name, *known->value});
  return slots;
}

bool SlotCache::ShouldReadWhole(sqlite3_int64 object) const {
  const auto it = entries_.find(object);
  return it != entries_.end() && !it->second.whole && !it->second.slots.empty() &&
         large_.count(object) == 0;
}

bool SlotCache::ShouldReadWhole(const std::string& name_key) const {
  return large_names_.count(name_key) == 0;
}

void SlotCache::Fill(sqlite3_int64 object, std::vector<Slot> slots, bool whole,
                     const std::string& name_key) {
  if (!whole) {
    if (large_.size() >= kMaxLarge) large_.clear();
    large_.insert(object);
    if (!name_key.empty()) {
      if (large_names_.size() >= kMaxLarge) large_names_.clear();
      large_names_.insert(name_key);
    }
    return;
  }
  Entry& e = Add(object);
  e.whole = true;
  e.slots.clear();
  for (Slot& slot : slots) {
    std::string key = Lower(slot.name);
    e.slots.emplace(std::move(key), Known{std::move(slot.name), std::move(slot.value)});
  }
}

void SlotCache::Created(sqlite3_int64 object) {
  large_.erase(object);
  Entry& e = Add(object);
  e.whole = true;
  e.slots.clear();
}

void SlotCache::Read(sqlite3_int64 object, const std::string& key,
                     std::optional<SlotValue> value) {
  Entry& e = Add(object);
  if (e.slots.size() >= kMaxSlots) {
    // A large object's values read one by one: start over, never grow.
    e.slots.clear();
    e.whole = false;
  }
  e.slots[key].value = std::move(value);
}

void SlotCache::Wrote(sqlite3_int64 object, const std::string& key, const std::string& name,
                      std::optional<SlotValue> value) {
  Entry* e = Touch(object);
  if (e == nullptr) return;
  auto it = e->slots.find(key);
  if (it != e->slots.end()) {
    // A slot keeps the name it was first written with; a deleted one
    // written again takes the new one.
    if (!it->second.value || it->second.name.empty()) it->second.name = name;
    it->second.value = std::move(value);
  } else if (e->slots.size() < kMaxSlots) {
    e->slots.emplace(key, Known{name, std::move(value)});
  } else {
    // No room to follow it: the object is read from the file again.
    Forget(object);
  }
}

void SlotCache::Emptied(sqlite3_int64 object) { Created(object); }

void SlotCache::Forget(sqlite3_int64 object) {
  auto it = entries_.find(object);
  if (it != entries_.end()) {
    uses_.erase(it->second.use);
    entries_.erase(it);
  }
  large_.erase(object);
}

void SlotCache::Clear() {
  entries_.clear();
  uses_.clear();
  // The large objects stay known: that only spares reading them whole
  // again, and is never wrong (an object that shrank is read slot by slot).
}

}  // namespace host::rf
