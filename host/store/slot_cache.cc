// The per-transaction cache of slot values (slot_cache.h).
#include "slot_cache.h"

#include <algorithm>
#include <cstring>

namespace host::rf {

namespace {

// Objects remembered as large; past it the set starts over (a large object
// is then read whole once more, which costs time but is never wrong).
constexpr std::size_t kMaxLarge = 4096;
// The texts one object may keep: rewrites append, so an object written
// over and over is read from the file again past it.
constexpr std::size_t kMaxTextBytes = 256 * 1024;

std::uint32_t Size32(std::size_t n) { return static_cast<std::uint32_t>(n); }

}  // namespace

SlotCache::Entry* SlotCache::Touch(sqlite3_int64 object) {
  auto it = entries_.find(object);
  if (it == entries_.end()) return nullptr;
  if (it->second.use != uses_.begin()) uses_.splice(uses_.begin(), uses_, it->second.use);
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

SlotCache::Slot* SlotCache::FindSlot(Entry& e, std::string_view key) {
  for (Slot& s : e.slots) {
    if (s.key_len == key.size() && std::memcmp(e.texts.data() + s.key, key.data(), key.size()) == 0)
      return &s;
  }
  return nullptr;
}

SlotRow SlotCache::RowOf(const Entry& e, const Slot& s) {
  return SlotRow{s.kind, std::string_view(e.texts).substr(s.text, s.text_len), s.number,
                 std::string_view(e.texts).substr(s.units, s.units_len)};
}

void SlotCache::Store(Entry& e, Slot& into, std::string_view key, std::string_view name,
                      const SlotRow* row) {
  auto put = [&e](std::string_view text, std::uint32_t* at, std::uint32_t* len) {
    *at = Size32(e.texts.size());
    *len = Size32(text.size());
    e.texts.append(text.data(), text.size());
  };
  if (!key.empty()) put(key, &into.key, &into.key_len);
  if (!name.empty()) put(name, &into.name, &into.name_len);
  into.present = row != nullptr;
  if (row != nullptr) {
    put(row->text, &into.text, &into.text_len);
    put(row->units, &into.units, &into.units_len);
    into.number = row->number;
    into.kind = row->kind;
  }
}

SlotCache::Known SlotCache::Find(sqlite3_int64 object, std::string_view key, SlotRow* row) {
  Entry* e = Touch(object);
  if (e == nullptr) return Known::kUnknown;
  if (const Slot* s = FindSlot(*e, key)) {
    if (!s->present) return Known::kAbsent;
    *row = RowOf(*e, *s);
    return Known::kFound;
  }
  return e->whole ? Known::kAbsent : Known::kUnknown;
}

bool SlotCache::WithPrefix(sqlite3_int64 object, std::string_view prefix_key,
                           std::vector<std::pair<std::string_view, SlotRow>>* slots) {
  Entry* e = Touch(object);
  if (e == nullptr || !e->whole) return false;
  std::vector<const Slot*> found;
  const std::string_view texts(e->texts);
  for (const Slot& s : e->slots) {
    if (s.present && texts.substr(s.key, s.key_len).substr(0, prefix_key.size()) == prefix_key) {
      found.push_back(&s);
    }
  }
  std::sort(found.begin(), found.end(), [&](const Slot* a, const Slot* b) {
    return texts.substr(a->key, a->key_len) < texts.substr(b->key, b->key_len);
  });
  slots->clear();
  for (const Slot* s : found) slots->emplace_back(texts.substr(s->name, s->name_len), RowOf(*e, *s));
  return true;
}

bool SlotCache::ShouldReadWhole(sqlite3_int64 object) const {
  const auto it = entries_.find(object);
  return it != entries_.end() && !it->second.whole && !it->second.slots.empty() &&
         large_.count(object) == 0;
}

bool SlotCache::ShouldPrefetch(sqlite3_int64 object) const {
  if (large_.count(object) != 0) return false;
  const auto it = entries_.find(object);
  return it == entries_.end() || !it->second.whole;
}

bool SlotCache::ShouldReadWhole(const std::string& name_key) const {
  return large_names_.count(name_key) == 0;
}

void SlotCache::BeginWhole(sqlite3_int64 object) {
  Entry& e = Add(object);
  // Whole only once every row is in: a read that fails part way leaves
  // the values read, true as far as they go.
  e.whole = false;
  e.texts.clear();
  e.slots.clear();
  filling_ = &e;
  filling_id_ = object;
  filling_fits_ = true;
}

bool SlotCache::AddRow(std::string_view name, const SlotRow& row) {
  if (filling_ == nullptr || !filling_fits_) return false;
  if (filling_->slots.size() >= kMaxSlots) {
    filling_fits_ = false;
    return false;
  }
  // The lower-case name goes first, then the name as stored.
  Slot s{};
  s.key = Size32(filling_->texts.size());
  s.key_len = Size32(name.size());
  for (char ch : name) {
    filling_->texts.push_back(ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch);
  }
  Store(*filling_, s, std::string_view(), name, &row);
  filling_->slots.push_back(s);
  return true;
}

void SlotCache::EndWhole(const std::string& name_key) {
  if (filling_ == nullptr) return;
  const sqlite3_int64 object = filling_id_;
  const bool fits = filling_fits_;
  if (fits) filling_->whole = true;
  filling_ = nullptr;
  if (fits) return;
  Forget(object);
  if (large_.size() >= kMaxLarge) large_.clear();
  large_.insert(object);
  if (!name_key.empty()) {
    if (large_names_.size() >= kMaxLarge) large_names_.clear();
    large_names_.insert(name_key);
  }
}

void SlotCache::Created(sqlite3_int64 object) {
  large_.erase(object);
  Entry& e = Add(object);
  e.whole = true;
  e.texts.clear();
  e.slots.clear();
}

void SlotCache::Read(sqlite3_int64 object, std::string_view key, const SlotRow* row) {
  Entry& e = Add(object);
  if (e.slots.size() >= kMaxSlots || e.texts.size() > kMaxTextBytes) {
    // A large object's values read one by one: start over, never grow.
    e.slots.clear();
    e.texts.clear();
    e.whole = false;
  }
  Slot s{};
  Store(e, s, key, std::string_view(), row);
  e.slots.push_back(s);
}

void SlotCache::Wrote(sqlite3_int64 object, std::string_view key, std::string_view name,
                      const SlotRow* row) {
  Entry* e = Touch(object);
  if (e == nullptr) return;
  if (e->texts.size() > kMaxTextBytes) {
    // Rewritten too often to follow: read from the file again.
    Forget(object);
    return;
  }
  if (Slot* s = FindSlot(*e, key)) {
    // A slot keeps the name it was first written with; a deleted one
    // written again takes the new one.
    const bool rename = !s->present || s->name_len == 0;
    Store(*e, *s, std::string_view(), rename ? name : std::string_view(), row);
    return;
  }
  if (e->whole && row == nullptr) return;  // absent already
  if (e->slots.size() >= kMaxSlots) {
    // No room to follow it: an object kept whole is read from the file
    // again; of another only the values kept are known, and stay true.
    if (e->whole) Forget(object);
    return;
  }
  Slot s{};
  Store(*e, s, key, name, row);
  e->slots.push_back(s);
}

void SlotCache::Forget(sqlite3_int64 object) {
  auto it = entries_.find(object);
  if (it != entries_.end()) {
    if (filling_ == &it->second) filling_ = nullptr;
    uses_.erase(it->second.use);
    entries_.erase(it);
  }
  large_.erase(object);
}

void SlotCache::Clear() {
  entries_.clear();
  uses_.clear();
  filling_ = nullptr;
  // The large objects stay known: that only spares reading them whole
  // again, and is never wrong (an object that shrank is read slot by slot).
}

}  // namespace host::rf
