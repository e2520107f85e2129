// blockmap dump FILE.rmq [--json]: every object of a record file with its
// slots in order, as aligned text or as record-file JSON. Reads only.
#include <algorithm>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "blockmap/text.h"
#include "cli/record_commands.h"
#include "host/record_store.h"
#include "host/records_json.h"

namespace blockmap_cli {

namespace {

using Json = nlohmann::ordered_json;

// Caps the width that names are aligned to, so one very long slot name doesn't push the values of
// every other slot far to the right.
constexpr std::size_t kMaxNameColumn = 32;

struct DumpOptions {
  std::string file;
  bool json = false;
};

// A text in double quotes with JSON escapes, so that blanks at either end
// and empty texts show.
std::string Quoted(const std::string& text) {
  // Indent -1 keeps the text on one line, false leaves non-ASCII characters unescaped, and the
  // replace handler puts a replacement character for invalid UTF-8, where the default handler
  // would throw.
  return Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string Number(const Json& value) { return value.dump(); }

// The kind and the value lines of one slot.
void DescribeSlot(const Json& value, std::string* kind, std::vector<std::string>* lines) {
  if (value.is_string()) {
    *kind = "text";
    const std::vector<std::string> parts = blockmap::SplitList(value.get<std::string>());
    // PrintText writes the slot's name together with its first value line, so a slot without lines
    // would vanish from the output. Empty texts and empty lists therefore push a placeholder.
    if (parts.empty()) lines->push_back(Quoted(""));
    for (const std::string& part : parts) lines->push_back(Quoted(part));
  } else if (value.is_number()) {
    *kind = "number";
    lines->push_back(Number(value));
  } else if (value.is_object()) {
    *kind = "number";
    // A number with units arrives as an object. Both keys must be present, because operator[] on a
    // const JSON value does not insert a missing one.
    lines->push_back(Number(value["value"]) + " " + value["units"].get<std::string>());
  } else {
    *kind = "list";
    if (value.empty()) lines->push_back("(no items)");
    for (const Json& item : value) lines->push_back(Quoted(item.get<std::string>()));
  }
}

void PrintText(const std::string& path, const Json& doc) {
  const Json& objects = doc["objects"];
  std::cout << path << ": " << objects.size() << (objects.size() == 1 ? " object" : " objects")
            << '\n';
  for (const Json& object : objects) {
    std::cout << '\n' << Quoted(object["name"].get<std::string>());
    const std::string attribute = object["attribute"].get<std::string>();
    if (!attribute.empty()) std::cout << "  attribute " << Quoted(attribute);
    std::cout << '\n';
    const Json& slots = object["slots"];
    if (slots.empty()) std::cout << "  (no slots)\n";
    std::size_t width = 0;
    for (const auto& [name, value] : slots.items()) width = std::max(width, name.size());
    // Longest name or 32, whichever is less: names of 4 and 40 bytes give 32.
    width = std::min(width, kMaxNameColumn);
    for (const auto& [name, value] : slots.items()) {
      std::string kind;
      std::vector<std::string> lines;
      DescribeSlot(value, &kind, &lines);
      std::string head = "  " + name;
      head.resize(std::max(head.size(), width + 2), ' ');
      head += "  " + kind;
      // A name longer than the column pushes its kind and value right; it is
      // never cut.
      const std::size_t value_column = width + 2 + 2 + 6;
      // The column is width, 2 for the indent, 2 for the gap and 6 for "number", the longest kind.
      // With width 32 that is 42, so values start after 44 characters. The max keeps resize from
      // cutting a longer head.
      head.resize(std::max(head.size(), value_column), ' ');
      const std::string indent(value_column, ' ');
      for (std::size_t i = 0; i < lines.size(); ++i) {
        std::cout << (i == 0 ? head : indent) << "  " << lines[i] << '\n';
      }
    }
  }
}

void RunDump(const DumpOptions& options) {
  const std::string type = RecordTypeOfFile(options.file);
  std::string json;
  std::string error;
  if (!host::DumpRecordsJson(type, &json, &error)) throw std::runtime_error(error);
  if (options.json) {
    std::cout << json;
    return;
  }
  // The text form is printed from the same JSON that --json writes. Parsing into the ordered type
  // keeps the slots in document order; plain nlohmann::json would sort them by name.
  PrintText(host::RecordFilePath(type), Json::parse(json));
}

}  // namespace

void AddDumpCommand(CLI::App& app) {
  // Shared with the callback, which runs after this function has returned; the parser fills the
  // same object.
  auto options = std::make_shared<DumpOptions>();
  CLI::App* cmd =
      app.add_subcommand("dump", "Print every object of a record file with its slots, in order");
  cmd->add_option("FILE", options->file, "Record file (FILE.rmq)")->required();
  cmd->add_flag("--json", options->json,
                "Print record-file JSON, as load takes it (dump --json | load - OUT.rmq)");
  cmd->footer("The file is only read, never changed.");
  cmd->callback([options] { RunRecordCommand([&] { RunDump(*options); }); });
}

}  // namespace blockmap_cli
