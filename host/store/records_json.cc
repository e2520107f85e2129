// Record files to and from their JSON form (docs/record-files.md).
#include "host/records_json.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "blockmap/text.h"
#include "host/record_store.h"
#include "json_dom.h"
#include "json_errors.h"
#include "record_file.h"
#include "records_json_internal.h"

namespace host {

namespace {

using Json = nlohmann::ordered_json;
using rf::Object;
using rf::Slot;
using rf::SlotValue;
using NameSet = std::unordered_set<std::string>;  // upper-cased names seen

// Thrown for a bad value; the message names the object and slot.
struct BadRecord {
  // Holds no source name; the functions that report to the caller put it in front.
  std::string message;
};

// Adds the quotes only; quotes inside the text are not escaped, so the result is for messages, not
// for JSON.
std::string Quote(const std::string& s) { return "\"" + s + "\""; }

std::string ObjectWhere(const std::string& name) { return "object " + Quote(name); }

// ---- Checks shared by the JSON loader and WriteRecordObjects ----------------------

void CheckObjectName(std::size_t index, const std::string& name, NameSet& names) {
  // `index` counts from 1 and is used only here, where there is no name to show. `names` must be
  // shared by all objects of one file, as a repeat is found by a failed insert: after "Wall",
  // "WALL" is refused.
  if (name.empty()) {
    throw BadRecord{"object " + std::to_string(index) + ": \"name\" must be a non-empty text"};
  }
  if (!names.insert(blockmap::ToUpperAscii(name)).second) {
    throw BadRecord{ObjectWhere(name) +
                    ": appears twice (names match without regard to letter case)"};
  }
}

// Returns where the slot is ("object "X", slot "S"").
std::string CheckSlotName(const std::string& where, const std::string& name, NameSet& names) {
  // `names` must be a fresh set for each object, since different objects may use the same slot
  // name. The text returned is passed on to the value checks, so that their messages name the
  // slot.
  if (name.empty()) throw BadRecord{where + ": a slot name cannot be empty"};
  std::string slot_where = where + ", slot " + Quote(name);
  if (!names.insert(blockmap::ToUpperAscii(name)).second) {
    throw BadRecord{slot_where + ": appears twice (names match without regard to letter case)"};
  }
  return slot_where;
}

// Refuses infinities and NaN, which JSON cannot write as numbers; such a value would not survive a
// dump and a load.
void CheckFinite(double number, const std::string& where) {
  if (!std::isfinite(number)) throw BadRecord{where + ": the number is out of range"};
}

// List texts are split at newlines (see _tv_af3_22), so an item "a\nb" would count as two.
void CheckItem(const std::string& item, const std::string& where) {
  if (item.find('\n') != std::string::npos) {
    throw BadRecord{where + ": a list item cannot hold a newline"};
  }
}

// Texts and units pass unchecked; only numbers and list items have a rule to break.
void CheckValue(const SlotValue& v, const std::string& where) {
  if (v.kind == rf::SlotKind::kNumber) CheckFinite(v.number, where);
  if (v.kind == rf::SlotKind::kList) {
    for (const std::string& item : v.items) CheckItem(item, where);
  }
}

// Goes through the whole vector and throws at the first bad entry, before its caller starts to
// write, so a bad object late in the list does not leave the earlier ones written.
void CheckObjects(const std::vector<Object>& objects) {
  NameSet names;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    const Object& o = objects[i];
    CheckObjectName(i + 1, o.name, names);
    const std::string where = ObjectWhere(o.name);
    NameSet slot_names;
    for (const Slot& s : o.slots) CheckValue(s.value, CheckSlotName(where, s.name, slot_names));
  }
}

// ---- JSON to objects ------------------------------------------------------------------

double FiniteNumber(const Json& v, const std::string& where) {
  // Whole numbers in the JSON pass through here too and become doubles.
  const double number = v.get<double>();
  CheckFinite(number, where);
  return number;
}

// Texts are moved out of `v`, not copied, so the JSON value must not be used again afterwards. The
// JSON type picks the slot kind: "5" in quotes stays a text, while 5 becomes a number with empty
// units.
SlotValue ParseSlotValue(Json& v, const std::string& where) {
  if (v.is_string()) return SlotValue::Text(std::move(v.get_ref<std::string&>()));
  if (v.is_number()) return SlotValue::Number(FiniteNumber(v, where), "");
  if (v.is_array()) {
    std::vector<std::string> items;
    items.reserve(v.size());
    for (Json& item : v) {
      if (!item.is_string()) {
        throw BadRecord{where + ": list items must be texts"};
      }
      std::string& text = item.get_ref<std::string&>();
      // Must come before the move below, which takes the text away.
      CheckItem(text, where);
      items.push_back(std::move(text));
    }
    return SlotValue::List(std::move(items));
  }
  if (v.is_object()) {
    // Unknown keys are refused so that a misspelt "unit" is reported and not silently lost.
    for (const auto& [key, member] : v.items()) {
      if (key != "value" && key != "units") {
        throw BadRecord{where + ": unknown key " + Quote(key) + " (expected \"value\", \"units\")"};
      }
    }
    // `contains` is asked first because operator[] on a non-const JSON object adds a missing key.
    if (!v.contains("value") || !v["value"].is_number()) {
      throw BadRecord{where + ": \"value\" must be a number"};
    }
    std::string units;
    if (v.contains("units")) {
      if (!v["units"].is_string()) throw BadRecord{where + ": \"units\" must be a text"};
      units = v["units"].get<std::string>();
    }
    // {"value": 2.5, "units": "mm"} ends here as 2.5 with "mm"; without "units" the result equals
    // that of a bare 2.5.
    return SlotValue::Number(FiniteNumber(v["value"], where), std::move(units));
  }
  throw BadRecord{where +
                  ": a slot value must be a text, a number, {\"value\": n, \"units\": u}"
                  " or a list of texts"};
}

// The top level: one JSON object with the "objects" list (whose items were
// taken out as they were parsed).
void CheckTopLevel(const Json& doc) {
  // `doc` is const, and operator[] on a const object requires the key to be there, so this test
  // must come before the lookup at the end.
  if (!doc.is_object() || !doc.contains("objects")) {
    throw BadRecord{"expected an object with an \"objects\" list"};
  }
  for (const auto& [key, member] : doc.items()) {
    if (key != "objects") throw BadRecord{"unknown key " + Quote(key) + " at the top level"};
  }
  if (!doc["objects"].is_array()) throw BadRecord{"\"objects\" must be a list"};
}

// The item of the "objects" list at `index` (1-based); `names` holds the
// names of the items before it.
Object ParseObject(std::size_t index, Json& o, NameSet& names) {
  // Messages go by position until the name has been checked, then by name (`where`).
  const std::string at = "object " + std::to_string(index);
  if (!o.is_object()) throw BadRecord{at + ": must be a JSON object"};
  for (const auto& [key, member] : o.items()) {
    if (key != "name" && key != "attribute" && key != "slots") {
      throw BadRecord{at + ": unknown key " + Quote(key) +
                      " (expected \"name\", \"attribute\", \"slots\")"};
    }
  }
  // Catches a missing name or one that is not a text; an empty text passes and is refused by
  // CheckObjectName with the same wording.
  if (!o.contains("name") || !o["name"].is_string()) {
    throw BadRecord{at + ": \"name\" must be a non-empty text"};
  }
  Object object;
  object.name = o["name"].get<std::string>();
  CheckObjectName(index, object.name, names);
  const std::string where = ObjectWhere(object.name);
  // Both "attribute" and "slots" are optional; an object with only a name is accepted.
  if (o.contains("attribute")) {
    if (!o["attribute"].is_string()) throw BadRecord{where + ": \"attribute\" must be a text"};
    object.attribute = o["attribute"].get<std::string>();
  }
  if (o.contains("slots")) {
    Json& slots = o["slots"];
    if (!slots.is_object()) throw BadRecord{where + ": \"slots\" must be a JSON object"};
    NameSet slot_names;
    object.slots.reserve(slots.size());
    // Goes through the underlying container to get values that can be changed, as ParseSlotValue
    // moves texts out of them. The ordered JSON type keeps the slots in the order of the source.
    for (auto& [name, value] : slots.get_ref<Json::object_t&>()) {
      const std::string slot_where = CheckSlotName(where, name, slot_names);
      object.slots.push_back(Slot{name, ParseSlotValue(value, slot_where)});
    }
  }
  return object;
}

// Parses the record-file JSON text into objects; false with `message` set
// (without the source) when it is not valid. The items of "objects" are
// converted as they are parsed, so the whole text is never held as JSON.
bool ParseRecordsJson(const std::string& json, std::vector<Object>* objects, std::string* message) {
  using internal::OrderedJsonBuilder;
  // Refuses a key repeated exactly within one JSON object. Slot names that differ only in case,
  // such as "Size" and "SIZE", are different keys to JSON and are caught later by CheckSlotName.
  OrderedJsonBuilder builder(OrderedJsonBuilder::RepeatedKeys::kRefuse);
  std::optional<std::string> item_error;  // the first bad item
  std::size_t count = 0;
  NameSet names;
  builder.StreamItems("objects", [&](Json&& item) {
    // Raised before the item is parsed, so positions in messages start at 1.
    ++count;
    // After a bad item the rest are dropped unparsed, but the callback keeps accepting them so
    // that the parser reaches the end and can still find a syntax error.
    if (item_error) return;
    try {
      objects->push_back(ParseObject(count, item, names));
    } catch (const BadRecord& e) {
      // Kept for later instead of being thrown through the parser.
      item_error = e.message;
    } catch (const Json::exception& e) {
      item_error = internal::JsonParseReason(e.what());
    }
  });
  // A syntax error anywhere counts before a bad value, a bad top level
  // before a bad item.
  if (!builder.Parse(json)) {
    // Tested first, so that a repeated key gets its own message and not one of the parser's.
    if (!builder.repeated_key().empty()) {
      *message = "key " + Quote(builder.repeated_key()) + " appears twice in one JSON object";
    } else if (builder.syntax_error()) {
      *message = internal::JsonPosition(json, builder.error_byte()) + ": " +
                 internal::JsonParseReason(builder.error_what());
    } else {
      *message = internal::JsonParseReason(builder.error_what());  // a number out of range
    }
    return false;
  }
  try {
    CheckTopLevel(builder.root());
  } catch (const BadRecord& e) {
    *message = e.message;
    return false;
  }
  // `objects` may already hold the good items before the bad one; the caller must discard them
  // when this returns false.
  if (item_error) {
    *message = *item_error;
    return false;
  }
  return true;
}

// Whole numbers print without a fraction ("100", not "100.0").
Json NumberJson(double number) {
  // Below this limit, which is under 2^53, a double holds whole numbers exactly, so the cast loses
  // nothing. 100.0 prints as 100; 2.5 and 1e16 stay doubles.
  if (std::isfinite(number) && std::floor(number) == number && std::fabs(number) < 9.0e15) {
    return Json(static_cast<std::int64_t>(number));
  }
  return Json(number);
}

// Mirrors ParseSlotValue: each form written here is read back as the same kind. A number becomes
// an object only when it has units.
Json SlotJson(const SlotValue& v) {
  switch (v.kind) {
    case rf::SlotKind::kNumber:
      if (v.units.empty()) return NumberJson(v.number);
      return Json{{"value", NumberJson(v.number)}, {"units", v.units}};
    case rf::SlotKind::kList:
      // Parentheses matter: braces around a single value would wrap the list in another array.
      return Json(v.items);
    default:
      return Json(v.text);
  }
}

// Why a write into the record file failed, as far as can be told.
std::string WriteFailure(const std::string& type) {
  namespace fs = std::filesystem;
  // Looks for the cause only after the write has failed, from the most basic one on: the folder,
  // then an existing file that cannot be read, then a general message.
  const std::string path = RecordFilePath(type);
  const fs::path folder = fs::path(path).parent_path();
  std::error_code ec;
  // With `ec` a failed look counts as "no folder" and does not throw.
  if (!fs::is_directory(folder, ec)) return "no such folder " + folder.string();
  std::string error;
  if (rf::FileExists(type) && !rf::ReadAll(type, &error)) return error;
  return "could not write the record file " + path;
}

// Writes objects that passed their checks.
bool WriteChecked(const std::string& type, const std::vector<Object>& objects,
                  const std::string& source, bool replace, std::string* error) {
  // Returns false so that each failure can be reported and returned in one statement; `error` may
  // be null.
  auto fail = [&](const std::string& message) {
    if (error != nullptr) *error = message;
    return false;
  };
  // Comes before the first note, so a call without a type leaves the stamps alone.
  if (type.empty()) return fail(source + ": no record file named");
  // Before and after: a reader that kept what it read sees the new file
  // whichever way the write ends.
  internal::NoteRecordFilesRewritten();
  // A destructor, so that the second note is made on every way out. If the rewrite count was 5, it
  // is 6 during the write and 7 after it; a stamp cached in between carries 6 and is outdated at
  // once, even within kStampRecheck.
  struct NoteAfter {
    ~NoteAfter() { internal::NoteRecordFilesRewritten(); }
  } note_after;
  try {
    if (rf::WriteObjects(type, objects, replace)) return true;
    return fail(source + ": " + WriteFailure(type));
  } catch (const std::exception& e) {
    return fail(source + ": " + e.what());
  }
}

}  // namespace

namespace internal {

// For objects that were not parsed from JSON: they get the same name and value checks that
// LoadRecordsJson makes while parsing, and both then meet in WriteChecked.
bool WriteRecordObjects(const std::string& type, const std::vector<rf::Object>& objects,
                        const std::string& source, bool replace, std::string* error) {
  try {
    CheckObjects(objects);
  } catch (const BadRecord& e) {
    if (error != nullptr) *error = source + ": " + e.message;
    return false;
  }
  return WriteChecked(type, objects, source, replace, error);
}

}  // namespace internal

// The text is parsed and checked to its end before the record file is touched, so bad JSON leaves
// the file as it was, also when `replace` is set.
bool LoadRecordsJson(const std::string& type, const std::string& json, const std::string& source,
                     bool replace, std::string* error) {
  std::vector<Object> objects;
  std::string message;
  try {
    if (!ParseRecordsJson(json, &objects, &message)) {
      if (error != nullptr) *error = source + ": " + message;
      return false;
    }
  } catch (const std::exception& e) {
    if (error != nullptr) *error = source + ": " + e.what();
    return false;
  }
  return WriteChecked(type, objects, source, replace, error);
}

bool DumpRecordsJson(const std::string& type, std::string* json, std::string* error) {
  try {
    // ReadAll is given `error` directly, so its failure is returned without adding a message here.
    const auto objects = rf::ReadAll(type, error);
    if (!objects) return false;
    Json list = Json::array();
    for (const Object& o : *objects) {
      // Slot names are unique in a record file: appended without a search.
      Json slots = Json::object();
      auto& members = slots.get_ref<Json::object_t&>();
      members.reserve(o.slots.size());
      for (const Slot& s : o.slots) members.emplace_back(s.name, SlotJson(s.value));
      list.push_back(
          Json{{"name", o.name}, {"attribute", o.attribute}, {"slots", std::move(slots)}});
    }
    // `json` may be null; the records are still read and converted, and the result tells whether
    // that worked. Bytes that are not valid UTF-8 are replaced in the output, where the default
    // handler would throw and lose the whole dump.
    if (json != nullptr)
      *json = Json{{"objects", list}}.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
    return true;
  } catch (const std::exception& e) {
    if (error != nullptr) *error = RecordFilePath(type) + ": " + e.what();
    return false;
  }
}

}  // namespace host
