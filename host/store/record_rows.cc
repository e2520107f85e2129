// Object and slot rows: the per-transaction cache of object rows and the
// statements that read and write objects and slots.
#include "record_rows.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "blockmap/text.h"

namespace host::rf {

namespace {

// The connection's row cache when the group is inside a transaction (its
// rows then stay true until it ends), else null: outside one another
// process may write between two statements.
RowCache* RowsOf(Connection& c) {
  FileGroup& g = c.group();
  if (!g.InTransaction()) return nullptr;
  RowCache& cache = c.row_cache();
  if (cache.epoch != g.epoch()) {
    cache.rows.clear();
    cache.slots.Clear();
    cache.has_last = false;
    cache.epoch = g.epoch();
  }
  return &cache;
}

// Names match without regard to ASCII letter case (NOCASE).
std::string RowKey(const std::string& object) {
  std::string key = object;
  for (char& ch : key) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  return key;
}

void RememberLast(RowCache* cache, const std::string& object, const std::optional<ObjectRow>& row) {
  cache->has_last = true;
  cache->last_name = object;
  cache->last_row = row;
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

void ForgetDeletedRow(Connection& c, const std::string& object) {
  if (RowCache* cache = RowsOf(c)) {
    std::optional<ObjectRow>& row = cache->rows[RowKey(object)];
    if (row) cache->slots.Forget(row->id);
    row = std::nullopt;
    cache->has_last = false;
  }
}

std::optional<ObjectRow> FindRow(Connection& c, const std::string& object) {
  RowCache* cache = RowsOf(c);
  std::string key;  // the lower-case name, made once
  if (cache != nullptr) {
    if (cache->has_last && cache->last_name == object) return cache->last_row;
    key = RowKey(object);
    auto it = cache->rows.find(key);
    if (it != cache->rows.end()) {
      RememberLast(cache, object, it->second);
      return it->second;
    }
  }
  Query q(c, kFindObject);
  q.Bind(1, object);
  std::optional<ObjectRow> row;
  if (q.Step()) row = ObjectRow{q.Id(0), q.Text(1), q.Text(2)};
  if (cache != nullptr) {
    cache->rows.emplace(std::move(key), row);
    RememberLast(cache, object, row);
  }
  return row;
}

sqlite3_int64 EnsureObject(Connection& c, const std::string& object, const std::string& attribute) {
  if (auto row = FindRow(c, object)) return row->id;
  Query q(c, kInsertObject);
  q.Bind(1, object).Bind(2, attribute);
  q.Step();
  const sqlite3_int64 id = sqlite3_last_insert_rowid(c.db());
  if (RowCache* cache = RowsOf(c)) {
    cache->rows[RowKey(object)] = ObjectRow{id, object, attribute};
    cache->slots.Created(id);
    RememberLast(cache, object, ObjectRow{id, object, attribute});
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
    const std::string key = RowKey(object);
    if (object.empty() || cache->rows.count(key) != 0 || !cache->slots.ShouldReadWhole(key)) {
      continue;
    }
    wanted.push_back(&object);
  }
  if (wanted.empty()) return;
  struct Found {
    ObjectRow row;
    std::vector<Slot> slots;
    bool whole = true;
  };
  std::unordered_map<sqlite3_int64, Found> found;
  {
    Query q(c, kFindObjectsWithSlots);
    // Unused places repeat the first name.
    for (int i = 0; i < kPrefetchObjects; ++i) {
      const std::size_t at = static_cast<std::size_t>(i) < wanted.size() ? i : 0;
      q.Bind(i + 1, *wanted[at]);
    }
    while (q.Step()) {
      Found& f = found.try_emplace(q.Id(0), Found{ObjectRow{q.Id(0), q.Text(1), q.Text(2)}, {}})
                     .first->second;
      if (q.Null(3) || !f.whole) continue;
      if (f.slots.size() >= SlotCache::kMaxSlots) {
        f.whole = false;
        f.slots.clear();
        continue;
      }
      f.slots.push_back(Slot{q.Text(3), ValueFromRow(q.Int(4), q.Text(5), q.Real(6), q.Text(7))});
    }
  }
  // Names not found are known absent.
  for (const std::string* object : wanted) cache->rows.emplace(RowKey(*object), std::nullopt);
  for (auto& [id, f] : found) {
    const std::string key = RowKey(f.row.name);
    cache->rows[key] = f.row;
    cache->slots.Fill(id, std::move(f.slots), f.whole, key);
  }
}

std::optional<SlotValue> ReadSlotValue(Connection& c, sqlite3_int64 object_id,
                                       const std::string& slot) {
  auto read_one = [&]() -> std::optional<SlotValue> {
    Query q(c, kReadSlot);
    q.BindId(1, object_id).Bind(2, slot);
    if (!q.Step()) return std::nullopt;
    return ValueFromRow(q.Int(0), q.Text(1), q.Real(2), q.Text(3));
  };
  RowCache* cache = RowsOf(c);
  if (cache == nullptr) return read_one();
  const std::string key = RowKey(slot);
  if (const std::optional<SlotValue>* known = cache->slots.Find(object_id, key)) return *known;
  if (cache->slots.ShouldReadWhole(object_id)) {
    // The second slot read of an object of a few: one statement for all its
    // slots (a larger one is read slot by slot from then on). The first is
    // read alone, as most objects are read for one slot (a scan of the
    // components for their class, of the blocks for a flag).
    std::vector<Slot> slots;
    bool whole = true;
    {
      Query q(c, kListSlotsByName);
      q.BindId(1, object_id);
      while (q.Step()) {
        if (slots.size() >= SlotCache::kMaxSlots) {
          whole = false;
          break;
        }
        slots.push_back(Slot{q.Text(0), ValueFromRow(q.Int(1), q.Text(2), q.Real(3), q.Text(4))});
      }
    }
    cache->slots.Fill(object_id, std::move(slots), whole);
    if (whole) {
      const std::optional<SlotValue>* known = cache->slots.Find(object_id, key);
      return known != nullptr ? *known : std::nullopt;
    }
  }
  std::optional<SlotValue> value = read_one();
  cache->slots.Read(object_id, key, value);
  return value;
}

void Upsert(Connection& c, sqlite3_int64 object_id, const std::string& slot,
            const SlotValue& value) {
  const std::string items =
      value.kind == SlotKind::kList ? blockmap::JoinList(value.items) : std::string();
  Query q(c, kUpsertSlot);
  q.BindId(1, object_id).Bind(2, slot).BindId(7, c.TakeNextSeq());
  q.BindId(3, static_cast<int>(value.kind));
  switch (value.kind) {
    case SlotKind::kText:
      q.Bind(4, value.text).Bind(5, 0.0).Bind(6, std::string_view());
      break;
    case SlotKind::kNumber:
      q.Bind(4, std::string_view()).Bind(5, value.number).Bind(6, value.units);
      break;
    case SlotKind::kList:
      q.Bind(4, items).Bind(5, static_cast<double>(value.items.size())).Bind(6, std::string_view());
      break;
  }
  q.Step();
  if (RowCache* cache = RowsOf(c)) cache->slots.Wrote(object_id, RowKey(slot), slot, value);
}

void DeleteSlotRow(Connection& c, sqlite3_int64 object_id, const std::string& slot) {
  {
    Query q(c, kDeleteSlot);
    q.BindId(1, object_id).Bind(2, slot);
    q.Step();
  }
  if (RowCache* cache = RowsOf(c)) cache->slots.Wrote(object_id, RowKey(slot), slot, std::nullopt);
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
    if (auto slots = cache->slots.WithPrefix(object_id, RowKey(prefix))) return std::move(*slots);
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
