// blockmap codes [PATTERN] [--workspace DIR] [--json]: the equipment
// catalogue (code, category, description, sizing units), filtered by a
// pattern. With a workspace, the catalogue it has installed and the
// project's own codes; without one, the catalogue of the host's data
// directory, read through the same module code from a scratch copy.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <system_error>
#include <vector>

#include "blockmap/text.h"
#include "cli/commands.h"
#include "cli/operations.h"
#include "host/host_data.h"
#include "host/records_json.h"
#include "host/settings.h"
#include "records/equipment.h"
#include "records/vocabulary.h"

namespace blockmap_cli {

namespace {

namespace fs = std::filesystem;

// The parser fills this in before the callback reads it. An empty pattern lists every code, and an
// empty workspace selects the data directory's catalogue.
struct CodesOptions {
  std::string pattern;
  std::string workspace;
  bool json = false;
};

// '*' any run of characters, '?' one; letter case aside.
bool GlobMatch(const std::string& text, const std::string& pattern) {
  // Characters are compared exactly, so Matches upper-cases both sides first. `star` remembers the
  // last '*' met and `resume` the place in the text where its run ends for now.
  std::size_t t = 0, p = 0, star = std::string::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
      ++t;
      ++p;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (star != std::string::npos) {
      // A mismatch after a '*' lets that star take one more character and tries the rest of the
      // pattern again. With "*TLE" on "DRB KETTLE", the first T at 6 fails on the second one, so
      // the match restarts at 7 and succeeds.
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Anything left over besides trailing stars means the text ended too soon: "DRB?" does not match
  // "DRB".
  return p == pattern.size();
}

// A pattern with '*' or '?' matches a whole code; a plain one is looked
// for in the code, the category and the description.
bool Matches(const blockmap::EquipmentCode& code, const std::string& pattern) {
  if (pattern.empty()) return true;
  const std::string wanted = blockmap::ToUpperAscii(pattern);
  if (wanted.find_first_of("*?") != std::string::npos) {
    return GlobMatch(blockmap::ToUpperAscii(code.code), wanted);
  }
  // Each field is searched by itself, so a text cannot match across the end of the code and the
  // start of the category.
  for (const std::string* field : {&code.code, &code.category, &code.description}) {
    if (blockmap::ToUpperAscii(*field).find(wanted) != std::string::npos) return true;
  }
  return false;
}

// The data directory's catalogue in a scratch cache directory, removed at
// the end.
class ScratchCatalogue {
 public:
  // The host is pointed at the scratch directory before the catalogue is loaded, so that the
  // loaded records belong there and not to a workspace.
  ScratchCatalogue() {
    std::error_code ec;
    // The process id keeps two runs at the same time out of each other's directory.
    root_ = fs::temp_directory_path(ec) / ("blockmap-codes-" + std::to_string(::getpid()));
    fs::create_directories(root_ / "cache", ec);
    if (ec) throw CommandError("cannot make a scratch directory for the catalogue");
    host::SetInstallDir(blockmap::kSystemCacheDirSetting, (root_ / "cache").string());
    host::SetStoreDirectory(root_.string());
    const fs::path source = fs::path(host::DefaultDataDirectory()) / "equipment.json";
    std::ifstream in(source, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string error;
    // Reading through stream buffer iterators does not set the stream's state at the end of the
    // file, so `!in` here tells of a file that could not be opened. In that case `error` is still
    // empty and the message below is made from the path.
    if (!in || !host::LoadRecordsJson(blockmap::EquipmentCatalogueType(), text, source.string(),
                                      /*replace=*/true, &error)) {
      throw CommandError(error.empty() ? source.string() + ": cannot read the equipment catalogue"
                                       : error);
    }
  }
  ~ScratchCatalogue() {
    // The record files are closed before the directory that holds them is removed.
    host::CloseAllRecordFiles();
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  // A copy would remove the directory while the other object still uses it.
  ScratchCatalogue(const ScratchCatalogue&) = delete;
  ScratchCatalogue& operator=(const ScratchCatalogue&) = delete;

 private:
  fs::path root_;
};

}  // namespace

std::vector<blockmap::EquipmentCode> ListCodes(const std::string& pattern,
                                               const std::string& workspace) {
  // Declared outside the branch so that the scratch catalogue lives until the loop below has read
  // it. The codes are returned as copies and outlast it.
  std::unique_ptr<ScratchCatalogue> scratch;
  if (!workspace.empty()) {
    const Workspace ws = OpenWorkspace(workspace);
    CheckWorkspaceFiles(ws, FileUse::kMapping);
  } else {
    scratch = std::make_unique<ScratchCatalogue>();
  }
  std::vector<blockmap::EquipmentCode> shown;
  for (const blockmap::EquipmentCode& code : blockmap::Equipment().codes()) {
    if (Matches(code, pattern)) shown.push_back(code);
  }
  return shown;
}

// No codes give an empty array, not null. A field name that occurs twice in one code keeps its
// last value.
nlohmann::json CodesJson(const std::vector<blockmap::EquipmentCode>& codes) {
  nlohmann::json out = nlohmann::json::array();
  for (const blockmap::EquipmentCode& code : codes) {
    nlohmann::json fields = nlohmann::json::object();
    for (const blockmap::SlotText& field : code.fields) fields[field.name] = field.value;
    out.push_back({{"code", code.code},
                   {"category", code.category},
                   {"description", code.description},
                   {"sizing_units", code.sizing_units},
                   {"project", code.project},
                   {"fields", fields}});
  }
  return out;
}

namespace {

// An empty result is a normal answer with --json, printed as [] with status 0, but a message and
// status 1 in the text form.
void RunCodes(const CodesOptions& options) {
  const std::vector<blockmap::EquipmentCode> shown = ListCodes(options.pattern, options.workspace);
  if (options.json) {
    std::cout << CodesJson(shown).dump(2) << '\n';
    return;
  }
  if (shown.empty()) {
    std::cerr << "blockmap: no equipment code matches '" << options.pattern << "'\n";
    // RunCommand passes this on after closing the record files and prints no second message.
    throw CLI::RuntimeError(1);
  }
  // The category column is at least 8 wide and grows to the longest category shown, so no category
  // is cut.
  std::size_t category_width = 8;
  for (const blockmap::EquipmentCode& code : shown) {
    category_width = std::max(category_width, code.category.size());
  }
  for (const blockmap::EquipmentCode& code : shown) {
    std::string name = code.code, category = code.category;
    // This pads a short code and would also cut one longer than kModelField.
    name.resize(blockmap::kModelField, ' ');
    category.resize(category_width, ' ');
    std::cout << name << "  " << category << "  " << code.description;
    if (!code.sizing_units.empty()) std::cout << "; sized by " << code.sizing_units;
    if (code.project) std::cout << " [project]";
    std::cout << '\n';
  }
}

}  // namespace

void AddCodesCommand(CLI::App& app) {
  // The parser writes into these fields after this function has returned; the callback's copy of
  // the pointer keeps them alive until then.
  auto options = std::make_shared<CodesOptions>();
  CLI::App* cmd = app.add_subcommand(
      "codes", "List the equipment-model codes a mapping may use, with their descriptions");
  cmd->add_option("PATTERN", options->pattern,
                  "Show only codes whose code, category or description holds this text (any "
                  "letter case); with * or ? it is matched against the whole code");
  cmd->add_option("--workspace,-w", options->workspace,
                  "The workspace whose installed catalogue and project codes to list (default: "
                  "the catalogue of the host's data directory)");
  cmd->add_flag("--json", options->json, "Print the codes as JSON, with all their fields");
  cmd->footer(
      "A project adds codes of its own in the record file EQUIPMENT of its scenario, in the "
      "form of data/equipment.json: blockmap load CODES.json DIR/PROJECT/SCENARIO/EQUIPMENT.rmq");
  cmd->callback([options] { RunCommand([&] { RunCodes(*options); }); });
}

}  // namespace blockmap_cli
