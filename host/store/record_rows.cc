// Object and slot rows: the per-transaction cache of object rows and the
// statements that read and write objects and slots.
#include "record_rows.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "blockmap/bounded_copy.h"
#include "blockmap/text.h"

namespace host::rf {

namespace {

// The connection's row cache when the group is inside a transaction (its
// rows then stay true until it ends), else null: outside one another
// process may write between two statements.
// At most this many object rows carry into the next transaction. A host
// mapping one block per call reuses a few hundred; a session's batches of
// thousands of blocks would otherwise carry every object of the case from
// batch to batch (36 MB at 100,000 blocks).
constexpr std::size_t kMaxCarriedRows = 4096;

RowCache* RowsOf(Connection& c) {
  FileGroup& g = c.group();
  if (!g.InTransaction()) return nullptr;
  RowCache& cache = c.row_cache();
  if (cache.epoch != g.epoch()) {
    // Object rows and slot values carry into the next transaction while
    // nothing else wrote the database (the slot cache is bounded by itself).
    const bool carry = g.CarriesRows(cache.epoch);
    if (!carry || cache.rows.size() > kMaxCarriedRows) {
      cache.rows.clear();
      cache.has_last = false;
    }
    if (!carry) cache.slots.Clear();
    cache.epoch = g.epoch();
  }
  return &cache;
}

// Names match without regard to ASCII letter case (NOCASE): the cache
// keys are the lower-cased names. Made in a buffer of the thread that is
// reused, so that a lookup allocates nothing; the text stays valid until
// the next RowKey call.
const std::string& RowKey(std::string_view name) {
  thread_local std::string key;
  key.assign(name.data(), name.size());
  for (char& ch : key) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  return key;
}

void RememberLast(RowCache* cache, std::string_view object, const std::optional<ObjectRow>* row) {
  cache->has_last = true;
  cache->last_name.assign(object.data(), object.size());
  cache->last_row = row;
}

const ObjectRow* RowOrNull(const std::optional<ObjectRow>& row) {
  return row ? &*row : nullptr;
}

bool HasPrefixNoCase(const std::string& name, const std::string& prefix) {
  return name.size() >= prefix.size() &&
         blockmap::EqualsNoCase(std::string_view(name).substr(0, prefix.size()), prefix);
}

}  // namespace

void ForgetRows(Connection& c) {
  c.row_cache().rows.clear();
  c.row_cache().slots.Clear();
  c.row_cache().has_last = false;
}

void ForgetDeletedRow(Connection& c, std::string_view object) {
  if (RowCache* cache = RowsOf(c)) {
    std::optional<ObjectRow>& row = cache->rows[RowKey(object)];
    if (row) cache->slots.Forget(row->id);
    row = std::nullopt;
    cache->has_last = false;
  }
}

const ObjectRow* FindRow(Connection& c, std::string_view object) {
  RowCache* cache = RowsOf(c);
  if (cache != nullptr) {
    if (cache->has_last && cache->last_name == object) return RowOrNull(*cache->last_row);
    auto it = cache->rows.find(RowKey(object));
    if (it != cache->rows.end()) {
      RememberLast(cache, object, &it->second);
      return RowOrNull(it->second);
    }
  }
  Query q(c, kFindObject);
  q.Bind(1, object);
  std::optional<ObjectRow> row;
  if (q.Step()) row = ObjectRow{q.Id(0), q.Text(1), q.Text(2)};
  if (cache != nullptr) {
    const auto& entry = *cache->rows.emplace(RowKey(object), std::move(row)).first;
    RememberLast(cache, object, &entry.second);
    return RowOrNull(entry.second);
  }
  // Outside a transaction nothing is kept: the row lives until the next
  // such lookup of the thread.
  thread_local std::optional<ObjectRow> uncached;
  uncached = std::move(row);
  return RowOrNull(uncached);
}

sqlite3_int64 EnsureObject(Connection& c, std::string_view object, std::string_view attribute) {
  if (const ObjectRow* row = FindRow(c, object)) return row->id;
  Query q(c, kInsertObject);
  q.Bind(1, object).Bind(2, attribute);
  q.Step();
  const sqlite3_int64 id = sqlite3_last_insert_rowid(c.db());
  if (RowCache* cache = RowsOf(c)) {
    auto& entry = *cache->rows.try_emplace(RowKey(object)).first;
    entry.second = ObjectRow{id, std::string(object), std::string(attribute)};
    cache->slots.Created(id);
    RememberLast(cache, object, &entry.second);
  }
  return id;
}

SlotValue ValueFromRow(int kind, std::string text, double number, std::string units) {
  switch (kind) {
    case static_cast<int>(SlotKind::kNumber):
      return SlotValue::Number(number, std::move(units));
    case static_cast<int>(SlotKind::kList): {
      // The text holds the items joined with newlines, the number their
      // count, so that an empty list and a list of one empty item differ.
      if (number < 0.5) return SlotValue::List({});
      std::vector<std::string> items = blockmap::SplitList(text);
      if (items.empty()) items.emplace_back();
      return SlotValue::List(std::move(items));
    }
    default:
      return SlotValue::Text(std::move(text));
  }
}

void PrefetchRows(Connection& c, const std::vector<std::string>& objects) {
  RowCache* cache = RowsOf(c);
  if (cache == nullptr) return;
  std::vector<const std::string*> wanted;
  for (const std::string& object : objects) {
    if (wanted.size() >= static_cast<std::size_t>(kPrefetchObjects)) break;
    if (object.empty()) continue;
    const std::string& key = RowKey(object);
    if (!cache->slots.ShouldReadWhole(key)) continue;
    // An object known absent, or whose slots are all kept, needs no read;
    // one whose row is known may have kept none of its slots (rows carry
    // from transaction to transaction further than slots do).
    const auto known = cache->rows.find(key);
    if (known != cache->rows.end() &&
        (!known->second || !cache->slots.ShouldPrefetch(known->second->id))) {
      continue;
    }
    wanted.push_back(&object);
  }
  if (wanted.empty()) return;
  // Names not found are known absent.
  for (const std::string* object : wanted) cache->rows.emplace(RowKey(*object), std::nullopt);
  // One object (a host mapping one block per call) has a statement of its
  // own; for more, unused places repeat the first name.
  const bool one = wanted.size() == 1;
  Query q(c, one ? kFindObjectWithSlots : kFindObjectsWithSlots);
  for (int i = 0; i < (one ? 1 : kPrefetchObjects); ++i) {
    const std::size_t at = static_cast<std::size_t>(i) < wanted.size() ? i : 0;
    q.Bind(i + 1, *wanted[at]);
  }
  // The rows of one object come together, and each object is kept as it
  // comes; one whose rows came apart (another plan) is not kept at all.
  sqlite3_int64 current = 0;
  bool any = false;
  std::string key;
  std::vector<sqlite3_int64> seen, apart;
  while (q.Step()) {
    const sqlite3_int64 id = q.Id(0);
    if (!any || id != current) {
      if (any) cache->slots.EndWhole(key);
      any = true;
      current = id;
      ObjectRow row{id, q.Text(1), q.Text(2)};
      key = RowKey(row.name);
      cache->rows[key] = std::move(row);
      if (std::find(seen.begin(), seen.end(), id) != seen.end()) apart.push_back(id);
      seen.push_back(id);
      cache->slots.BeginWhole(id);
    }
    if (!q.Null(3)) cache->slots.AddRow(q.View(3), SlotRow{q.Int(4), q.View(5), q.Real(6), q.View(7)});
  }
  if (any) cache->slots.EndWhole(key);
  for (const sqlite3_int64 id : apart) cache->slots.Forget(id);
}

bool ReadSlotRow(Connection& c, sqlite3_int64 object_id, std::string_view slot, SlotRow* out,
                 std::string* hold) {
  RowCache* cache = RowsOf(c);
  auto read_one = [&] {
    Query q(c, kReadSlot);
    q.BindId(1, object_id).Bind(2, slot);
    if (!q.Step()) {
      if (cache != nullptr) cache->slots.Read(object_id, RowKey(slot), nullptr);
      return false;
    }
    const SlotRow row{q.Int(0), q.View(1), q.Real(2), q.View(3)};
    if (cache != nullptr) cache->slots.Read(object_id, RowKey(slot), &row);
    // The statement's texts end with it: the row keeps copies.
    hold->assign(row.text.data(), row.text.size());
    hold->append(row.units.data(), row.units.size());
    const std::string_view held(*hold);
    *out = SlotRow{row.kind, held.substr(0, row.text.size()), row.number,
                   held.substr(row.text.size())};
    return true;
  };
  if (cache == nullptr) return read_one();
  // What the kept slots say of `slot`.
  auto kept = [&](const std::string& key) {
    return cache->slots.Find(object_id, key, out);
  };
  SlotCache::Known known = kept(RowKey(slot));
  if (known == SlotCache::Known::kUnknown && cache->slots.ShouldReadWhole(object_id)) {
    // The second slot read of an object of a few: one statement for all its
    // slots (a larger one is read slot by slot from then on). The first is
    // read alone, as most objects are read for one slot (a scan of the
    // components for their class, of the blocks for a flag).
    {
      Query q(c, kListSlotsByName);
      q.BindId(1, object_id);
      cache->slots.BeginWhole(object_id);
      while (q.Step() &&
             cache->slots.AddRow(q.View(0), SlotRow{q.Int(1), q.View(2), q.Real(3), q.View(4)})) {
      }
      cache->slots.EndWhole();
    }
    known = kept(RowKey(slot));  // unknown still: too many slots to keep
  }
  switch (known) {
    case SlotCache::Known::kFound:
      return true;
    case SlotCache::Known::kAbsent:
      return false;
    case SlotCache::Known::kUnknown:
      break;
  }
  return read_one();
}

std::optional<SlotValue> ReadSlotValue(Connection& c, sqlite3_int64 object_id,
                                       std::string_view slot) {
  thread_local std::string hold;
  SlotRow row;
  if (!ReadSlotRow(c, object_id, slot, &row, &hold)) return std::nullopt;
  return ValueFromRow(row.kind, std::string(row.text), row.number, std::string(row.units));
}

std::string_view RowText(const SlotRow& row, std::string* number_text) {
  switch (row.kind) {
    case static_cast<int>(SlotKind::kNumber):
      *number_text = FormatNumber(row.number);
      return *number_text;
    case static_cast<int>(SlotKind::kList):
      // The items joined with newlines, as stored; none when the count
      // says the list is empty.
      return row.number < 0.5 ? std::string_view() : row.text;
    default:
      return row.text;
  }
}

void CopyRowTextBounded(const SlotRow& row, char* out, std::size_t cap) {
  std::string number_text;
  const std::string_view text = RowText(row, &number_text);
  if (text.find('\n') == std::string_view::npos) {
    blockmap::CopyBounded(out, cap, text);
  } else {
    blockmap::CopyListBounded(out, cap, text);
  }
}

void Upsert(Connection& c, sqlite3_int64 object_id, std::string_view slot, const SlotRow& row) {
  Query q(c, kUpsertSlot);
  q.BindId(1, object_id).Bind(2, slot).BindId(7, c.TakeNextSeq());
  q.BindId(3, row.kind).Bind(4, row.text).Bind(5, row.number).Bind(6, row.units);
  q.Step();
  if (RowCache* cache = RowsOf(c)) cache->slots.Wrote(object_id, RowKey(slot), slot, &row);
}

void Upsert(Connection& c, sqlite3_int64 object_id, std::string_view slot,
            const SlotValue& value) {
  switch (value.kind) {
    case SlotKind::kText:
      Upsert(c, object_id, slot, SlotRow{static_cast<int>(value.kind), value.text, 0.0, {}});
      break;
    case SlotKind::kNumber:
      Upsert(c, object_id, slot, SlotRow{static_cast<int>(value.kind), {}, value.number, value.units});
      break;
    case SlotKind::kList: {
      const std::string items = blockmap::JoinList(value.items);
      Upsert(c, object_id, slot,
             SlotRow{static_cast<int>(value.kind), items, static_cast<double>(value.items.size()), {}});
      break;
    }
  }
}

void DeleteSlotRow(Connection& c, sqlite3_int64 object_id, std::string_view slot) {
  RowCache* cache = RowsOf(c);
  if (cache != nullptr) {
    // A slot the cache knows absent has nothing to delete (a mapping run
    // clears the same absent slots call after call).
    SlotRow row;
    if (cache->slots.Find(object_id, RowKey(slot), &row) == SlotCache::Known::kAbsent) return;
  }
  {
    Query q(c, kDeleteSlot);
    q.BindId(1, object_id).Bind(2, slot);
    q.Step();
  }
  if (cache != nullptr) cache->slots.Wrote(object_id, RowKey(slot), slot, nullptr);
}

std::vector<Slot> SlotsOf(Connection& c, sqlite3_int64 object_id, bool with_values) {
  std::vector<Slot> slots;
  Query q(c, kListSlots);
  q.BindId(1, object_id);
  while (q.Step()) {
    Slot s;
    s.name = q.Text(0);
    if (with_values) s.value = ValueFromRow(q.Int(1), q.Text(2), q.Real(3), q.Text(4));
    slots.push_back(std::move(s));
  }
  return slots;
}

std::vector<Slot> SlotsWithPrefix(Connection& c, sqlite3_int64 object_id,
                                  const std::string& prefix) {
  if (RowCache* cache = RowsOf(c)) {
    std::vector<std::pair<std::string_view, SlotRow>> kept;
    if (cache->slots.WithPrefix(object_id, RowKey(prefix), &kept)) {
      std::vector<Slot> slots;
      slots.reserve(kept.size());
      for (const auto& [name, row] : kept) {
        slots.push_back(Slot{std::string(name), ValueFromRow(row.kind, std::string(row.text),
                                                             row.number, std::string(row.units))});
      }
      return slots;
    }
  }
  // Names compare by their lower-cased bytes (NOCASE), so the names that
  // begin with the prefix lie between it and the prefix with its last byte
  // raised by one. A bound that folds higher only widens the range, so each
  // name is checked against the prefix as well.
  std::string end = RowKey(prefix);
  while (!end.empty() && static_cast<unsigned char>(end.back()) == 0xff) end.pop_back();
  if (end.empty()) {
    std::vector<Slot> slots = SlotsOf(c, object_id, true);
    slots.erase(std::remove_if(slots.begin(), slots.end(),
                               [&](const Slot& s) { return !HasPrefixNoCase(s.name, prefix); }),
                slots.end());
    return slots;
  }
  end.back() = static_cast<char>(static_cast<unsigned char>(end.back()) + 1);
  std::vector<Slot> slots;
  Query q(c, kListSlotRange);
  q.BindId(1, object_id).Bind(2, prefix).Bind(3, end);
  while (q.Step()) {
    Slot s;
    s.name = q.Text(0);
    if (!HasPrefixNoCase(s.name, prefix)) continue;
    s.value = ValueFromRow(q.Int(1), q.Text(2), q.Real(3), q.Text(4));
    slots.push_back(std::move(s));
  }
  return slots;
}

void DeleteSlotsOf(Connection& c, sqlite3_int64 object_id) {
  {
    Query q(c, kDeleteSlots);
    q.BindId(1, object_id);
    q.Step();
  }
  if (RowCache* cache = RowsOf(c)) cache->slots.Emptied(object_id);
}
}  // namespace host::rf
