// Record files to and from their JSON form (docs/record-files.md).
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "blockmap/text.h"
#include "host/layer.h"
#include "json_errors.h"
#include "record_file.h"

namespace host {

namespace {

using Json = nlohmann::ordered_json;
using rf::Object;
using rf::Slot;
using rf::SlotValue;

// Thrown for a bad value; the message names the object and slot.
struct BadRecord {
  // Holds no source name; LoadRecordsJson puts that in front when it catches this.
  std::string message;
};

// Adds the outer quotes only; a quote or newline inside s is not escaped.
std::string Quote(const std::string& s) { return "\"" + s + "\""; }

// Callers check is_number() first, since get<double>() throws a JSON type error for other kinds of
// value.
double FiniteNumber(const Json& v, const std::string& where) {
  const double number = v.get<double>();
  if (!std::isfinite(number)) throw BadRecord{where + ": the number is out of range"};
  return number;
}

// The JSON type alone picks the slot kind: "abc" becomes a text, 2.5 a number with empty units,
// {"value": 2.5, "units": "mm"} a number with units, and ["a", "b"] a list. An empty array gives
// an empty list.
SlotValue ParseSlotValue(const Json& v, const std::string& where) {
  if (v.is_string()) return SlotValue::Text(v.get<std::string>());
  if (v.is_number()) return SlotValue::Number(FiniteNumber(v, where), "");
  if (v.is_array()) {
    std::vector<std::string> items;
    for (const Json& item : v) {
      if (!item.is_string()) {
        throw BadRecord{where + ": list items must be texts"};
      }
      std::string text = item.get<std::string>();
      // This check covers list items only; a plain text slot value passes through with its
      // newlines.
      if (text.find('\n') != std::string::npos) {
        throw BadRecord{where + ": a list item cannot hold a newline"};
      }
      items.push_back(std::move(text));
    }
    return SlotValue::List(std::move(items));
  }
  if (v.is_object()) {
    // Rejecting other keys means a misspelling such as "unit" is reported instead of leaving the
    // units silently empty.
    for (const auto& [key, member] : v.items()) {
      if (key != "value" && key != "units") {
        throw BadRecord{where + ": unknown key " + Quote(key) + " (expected \"value\", \"units\")"};
      }
    }
    // contains() has to come first, because operator[] on a const JSON object must not be given a
    // missing key.
    if (!v.contains("value") || !v["value"].is_number()) {
      throw BadRecord{where + ": \"value\" must be a number"};
    }
    std::string units;
    if (v.contains("units")) {
      if (!v["units"].is_string()) throw BadRecord{where + ": \"units\" must be a text"};
      units = v["units"].get<std::string>();
    }
    return SlotValue::Number(FiniteNumber(v["value"], where), std::move(units));
  }
  // Null, true and false end up here.
  throw BadRecord{where +
                  ": a slot value must be a text, a number, {\"value\": n, \"units\": u}"
                  " or a list of texts"};
}

// Throws at the first bad value, so the caller gets either the complete list or nothing.
std::vector<Object> ParseObjects(const Json& doc) {
  if (!doc.is_object() || !doc.contains("objects")) {
    throw BadRecord{"expected an object with an \"objects\" list"};
  }
  for (const auto& [key, member] : doc.items()) {
    if (key != "objects") throw BadRecord{"unknown key " + Quote(key) + " at the top level"};
  }
  const Json& list = doc["objects"];
  if (!list.is_array()) throw BadRecord{"\"objects\" must be a list"};
  std::vector<Object> objects;
  std::set<std::string> names;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const Json& o = list[i];
    // Messages count objects from 1 and use this position until the name is known to be usable;
    // after that they quote the name.
    const std::string at = "object " + std::to_string(i + 1);
    if (!o.is_object()) throw BadRecord{at + ": must be a JSON object"};
    for (const auto& [key, member] : o.items()) {
      if (key != "name" && key != "attribute" && key != "slots") {
        throw BadRecord{at + ": unknown key " + Quote(key) +
                        " (expected \"name\", \"attribute\", \"slots\")"};
      }
    }
    if (!o.contains("name") || !o["name"].is_string() || o["name"].get<std::string>().empty()) {
      throw BadRecord{at + ": \"name\" must be a non-empty text"};
    }
    Object object;
    object.name = o["name"].get<std::string>();
    const std::string where = "object " + Quote(object.name);
    // The set holds upper-cased names, so "Door" and "DOOR" collide, while object.name keeps the
    // spelling from the JSON.
    if (!names.insert(blockmap::ToUpperAscii(object.name)).second) {
      throw BadRecord{where + ": appears twice (names match without regard to letter case)"};
    }
    if (o.contains("attribute")) {
      if (!o["attribute"].is_string()) throw BadRecord{where + ": \"attribute\" must be a text"};
      object.attribute = o["attribute"].get<std::string>();
    }
    if (o.contains("slots")) {
      const Json& slots = o["slots"];
      if (!slots.is_object()) throw BadRecord{where + ": \"slots\" must be a JSON object"};
      std::set<std::string> slot_names;
      for (const auto& [name, value] : slots.items()) {
        const std::string slot_where = where + ", slot " + Quote(name);
        if (name.empty()) throw BadRecord{where + ": a slot name cannot be empty"};
        // ParseJson has already refused identical keys, so what this catches is names that differ
        // only in case, such as "Width" and "WIDTH".
        if (!slot_names.insert(blockmap::ToUpperAscii(name)).second) {
          throw BadRecord{slot_where +
                          ": appears twice (names match without regard to letter case)"};
        }
        // ordered_json iterates in document order, so the slots keep the order they have in the
        // JSON.
        object.slots.push_back(Slot{name, ParseSlotValue(value, slot_where)});
      }
    }
    objects.push_back(std::move(object));
  }
  return objects;
}

// Parses the JSON text. A key that appears twice in one JSON object is an
// error, as the parser would keep only its last value.
Json ParseJson(const std::string& json) {
  // Used as a stack, so a key may recur in nested or sibling objects. In {"a": {"a": 1}} each "a"
  // goes into its own set, and the inner set is dropped when its object closes.
  std::vector<std::set<std::string>> keys;  // the keys of each open JSON object
  return Json::parse(json, [&](int /*depth*/, Json::parse_event_t event, Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start:
        keys.emplace_back();
        break;
      case Json::parse_event_t::object_end:
        if (!keys.empty()) keys.pop_back();
        break;
      case Json::parse_event_t::key:
        if (!keys.empty() && !keys.back().insert(parsed.get<std::string>()).second) {
          throw BadRecord{"key " + Quote(parsed.get<std::string>()) +
                          " appears twice in one JSON object"};
        }
        break;
      default:
        break;
    }
    // True tells the parser to keep the value; returning false would drop it from the result.
    return true;
  });
}

// Whole numbers print without a fraction ("100", not "100.0").
Json NumberJson(double number) {
  // The limit lies just below 2^53 (about 9.007e15), so the cast fits in int64 and is exact. 100.0
  // becomes 100, while 2.5 and 1e16 stay floating point.
  if (std::isfinite(number) && std::floor(number) == number && std::fabs(number) < 9.0e15) {
    return Json(static_cast<std::int64_t>(number));
  }
  return Json(number);
}

// Reverses ParseSlotValue: a number without units is written bare, and one with units as an
// object, so that loading it again gives the same kind of slot.
Json SlotJson(const SlotValue& v) {
  switch (v.kind) {
    case rf::SlotKind::kNumber:
      if (v.units.empty()) return NumberJson(v.number);
      return Json{{"value", NumberJson(v.number)}, {"units", v.units}};
    case rf::SlotKind::kList:
      return Json(v.items);
    default:
      return Json(v.text);
  }
}

// Why a write into the record file failed, as far as can be told.
std::string WriteFailure(const std::string& type) {
  namespace fs = std::filesystem;
  const std::string path = RecordFilePath(type);
  const fs::path folder = fs::path(path).parent_path();
  // With an error_code these checks report trouble by returning false instead of throwing.
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return "no such folder " + folder.string();
  std::string error;
  // If the file is there but cannot be read, the reader's own message says more than the general
  // one below.
  if (fs::exists(path, ec) && !rf::ReadAll(type, &error)) return error;
  return "could not write the record file " + path;
}

}  // namespace

// Works in two stages: the whole JSON is parsed and checked before WriteObjects is called, so a
// bad value leaves the record file untouched. Failures return false with a message that starts
// with source.
bool LoadRecordsJson(const std::string& type, const std::string& json, const std::string& source,
                     bool replace, std::string* error) {
  auto fail = [&](const std::string& message) {
    if (error != nullptr) *error = message;
    return false;
  };
  std::vector<Object> objects;
  try {
    // The handlers run from most to least derived: parse_error is a Json::exception, which is a
    // std::exception. BadRecord derives from none of them and needs its own handler.
    objects = ParseObjects(ParseJson(json));
  } catch (const Json::parse_error& e) {
    return fail(source + ": " + internal::JsonPosition(json, e.byte) + ": " +
                internal::JsonParseReason(e.what()));
  } catch (const Json::exception& e) {
    return fail(source + ": " + internal::JsonParseReason(e.what()));  // a number out of range
  } catch (const BadRecord& e) {
    return fail(source + ": " + e.message);
  } catch (const std::exception& e) {
    return fail(source + ": " + e.what());
  }
  if (type.empty()) return fail(source + ": no record file named");
  try {
    if (rf::WriteObjects(type, objects, replace)) return true;
    return fail(source + ": " + WriteFailure(type));
  } catch (const std::exception& e) {
    return fail(source + ": " + e.what());
  }
}

bool DumpRecordsJson(const std::string& type, std::string* json, std::string* error) {
  try {
    // ReadAll receives the caller's error pointer directly, so its message is passed on unchanged.
    const auto objects = rf::ReadAll(type, error);
    if (!objects) return false;
    Json list = Json::array();
    for (const Object& o : *objects) {
      // Starting from an explicit object makes a record without slots print {} instead of null.
      Json slots = Json::object();
      for (const Slot& s : o.slots) slots[s.name] = SlotJson(s.value);
      list.push_back(Json{{"name", o.name}, {"attribute", o.attribute}, {"slots", slots}});
    }
    // The replace handler turns invalid UTF-8 into the replacement character, where the default
    // would throw. A null json still reads and converts everything but returns no text.
    if (json != nullptr)
      *json = Json{{"objects", list}}.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
    return true;
  } catch (const std::exception& e) {
    if (error != nullptr) *error = RecordFilePath(type) + ": " + e.what();
    return false;
  }
}

}  // namespace host
