/*
 * Answers the workbench page's requests as JSON from one workspace held in memory. Read loads the
 * case and its mapping, then Gather makes a dry run of the mapping and keeps what it proposes. A
 * block's position in blocks_.all() is the shared key of rows_, neighbours_, proposals_, models_
 * and edits_, so these must be filled from the same read. Edit lays the page's changes over the
 * proposals without writing to the workspace, and Effective picks which of the two counts. Map
 * commits them, provided the generation and the fingerprint show that nothing changed since the
 * read, and then reads again. Calls that run other commands close the record files first and
 * activate ws_ again afterwards.
 */
#include "cli/workbench.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <unordered_map>

#include "blockmap/preview.h"
#include "blockmap/session.h"
#include "blockmap/shown_text.h"
#include "blockmap/text.h"
#include "cli/basis.h"
#include "cli/draw.h"
#include "cli/operations.h"
#include "cli/output_file.h"
#include "cli/proposal_json.h"
#include "host/messages.h"
#include "host/project.h"
#include "host/record_store.h"
#include "host/reload.h"
#include "host/services.h"
#include "host/sizing.h"
#include "host/store.h"
#include "records/equipment.h"
#include "records/reading.h"
#include "records/vocabulary.h"
#include "session/options.h"

namespace blockmap_cli {

namespace {

using nlohmann::json;

// Width of the equipment code at the start of an entry, padded with blanks; the component's name
// follows it. CodeOf, NameOf and Edit must agree on this width. "ABC", eleven blanks and "P-1"
// make an entry of 17 characters.
constexpr std::size_t kModelField = 14;
// Larger cases are drawn by area and by neighbourhood, never whole.
constexpr std::size_t kWholeDrawing = 150;
// An area with more blocks than this gets a "too_large" answer with a message instead of a
// drawing.
constexpr std::size_t kAreaDrawing = 150;
// Neighbours drawn around a picked block, which itself comes on top: at most 41 blocks in all.
constexpr std::size_t kNeighbourhood = 40;
// More areas than this are listed, not laid out as a graph (the layout of
// hundreds of areas takes dot many seconds and reads as a tangle).
constexpr std::size_t kAreaGraph = 60;
// Upper bound on the rows of one answer, whatever limit the page asks for.
constexpr std::size_t kMaxPage = 500;
// The code search stops at this many hits.
constexpr std::size_t kMaxCodes = 200;
// How long Map waits for another writer of the workspace, in seconds.
constexpr double kMapWait = 2;

// Takes the first 14 characters, or the whole entry when it is shorter, and drops the padding at
// the end. An entry of blanks gives an empty code.
std::string CodeOf(const std::string& entry) {
  std::string code = entry.substr(0, std::min(kModelField, entry.size()));
  while (!code.empty() && code.back() == ' ') code.pop_back();
  return code;
}

// An entry of 14 characters or fewer has no name part and gives "". Blanks within the name part
// are kept, so callers that need them gone trim the result.
std::string NameOf(const std::string& entry) {
  return entry.size() > kModelField ? entry.substr(kModelField) : "";
}

// Only the text is folded here: the needle must already be in upper case, or its lower-case
// letters can never match.
bool ContainsNoCase(const std::string& text, const std::string& upper_needle) {
  return blockmap::ToUpperAscii(text).find(upper_needle) != std::string::npos;
}

// The components' names the mapping holds and the entries the proposal
// names, as sets: the commit treats a block whose two agree as unchanged.
std::set<std::string> UpperSet(const std::vector<std::string>& names) {
  // Being a set, it ignores order, letter case and repeats: "P-1", "p-1" and "P-2" give two
  // members.
  std::set<std::string> out;
  for (const std::string& n : names) out.insert(blockmap::ToUpperAscii(n));
  return out;
}

// Condenses what the page relies on into one number, so that Map can tell whether another command
// changed the workspace. It depends on the order of blocks, rows and components. A field not mixed
// in here, such as a block's display name, can change unnoticed. The value is only compared within
// the running process, as std::hash promises nothing beyond that.
std::size_t Fingerprint(const CaseBlocks& blocks, const std::vector<BlockRow>& rows) {
  std::size_t h = blocks.all().size();
  const auto mix = [&h](const std::string& s) {
    // The shifted copies of the running value make each step depend on those before it, so the
    // same texts in another order give another result in practice.
    h ^= std::hash<std::string>()(s) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
  };
  for (const CaseBlock& b : blocks.all()) {
    mix(b.name);
    mix(b.model);
    mix(b.area);
  }
  for (const BlockRow& r : rows) {
    mix(r.configuration);
    for (const ComponentRow& c : r.components) {
      mix(c.name);
      mix(c.display_name);
    }
  }
  return h;
}

// Compares what a preview can change: the not-to-map flag, the configuration and the entries with
// their display names. Order and letter case count, so the same entries in another order are a
// different proposal. Edit uses it to drop edits that change nothing, Map to check that the run
// proposes what the page showed.
bool SameProposal(const PreviewBlock& a, const PreviewBlock& b) {
  if (a.do_not_map != b.do_not_map || a.configuration != b.configuration ||
      a.entries.size() != b.entries.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.entries.size(); ++i) {
    if (a.entries[i].entry != b.entries[i].entry || a.entries[i].display != b.entries[i].display) {
      return false;
    }
  }
  return true;
}

// Splits each stored entry into code and name, so the page never handles the padding; Edit joins
// the two again.
json EntriesJson(const PreviewBlock& p) {
  json entries = json::array();
  for (const PreviewEntry& e : p.entries) {
    entries.push_back({{"code", CodeOf(e.entry)}, {"name", NameOf(e.entry)}, {"display", e.display}});
  }
  return entries;
}

json ProposalJson(const PreviewBlock& p) {
  return {{"configuration", p.configuration},
          {"config_model", p.config_model},
          {"do_not_map", p.do_not_map},
          {"entries", EntriesJson(p)}};
}

// Treats a missing key and an explicit null alike, as nullptr. The pointer leads into `body` and
// is good only while `body` lives unchanged.
const json* Field(const json& body, const char* key) {
  const auto it = body.find(key);
  return it == body.end() || it->is_null() ? nullptr : &*it;
}

// A missing field gives "", so a caller that must tell missing from blank asks Field first. `cap`
// counts one more than the longest text allowed: a cap of 15 lets 14 characters through. The
// length is checked before the outer blanks are trimmed, so padding counts towards it.
std::string TextField(const json& body, const char* key, std::size_t cap) {
  const json* v = Field(body, key);
  if (v == nullptr) return "";
  if (!v->is_string()) throw ApiError(400, "bad_request", std::string("'") + key + "' must be a text");
  std::string text = v->get<std::string>();
  if (blockmap::HasControlCharacter(text)) {
    throw ApiError(422, "bad_text", std::string("'") + key + "' must not hold control characters");
  }
  if (text.size() >= cap) {
    throw ApiError(422, "bad_text",
                   std::string("'") + key + "' is longer than " + std::to_string(cap - 1) +
                       " characters");
  }
  return TrimBlanks(text);
}

// `otherwise` stands in for a missing or null field. Other types are refused rather than
// converted, so 0 or "false" is an error.
bool FlagField(const json& body, const char* key, bool otherwise) {
  const json* v = Field(body, key);
  if (v == nullptr) return otherwise;
  if (!v->is_boolean()) throw ApiError(400, "bad_request", std::string("'") + key + "' must be true or false");
  return v->get<bool>();
}

// The DOT text of the areas of a large case: one node per area with its
// block count, one edge per pair of areas that streams join.
std::string AreasDot(const std::vector<std::string>& areas, const std::vector<std::size_t>& counts,
                     const std::map<std::pair<std::size_t, std::size_t>, std::size_t>& links) {
  // Makes a DOT string of any area name. Invalid UTF-8 is repaired first, quotes and backslashes
  // are escaped, and control characters become blanks. The zero-width space after a backslash
  // keeps it from joining the next letter into one of DOT's label escapes, such as \N.
  const auto quoted = [](const std::string& raw) {
    std::string out = "\"";
    for (const char c : ValidUtf8(raw)) {
      if (c == '"' || c == '\\') out += '\\';
      out += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
      if (c == '\\') out += "\xE2\x80\x8B";
    }
    return out + '"';
  };
  std::string out = "digraph areas {\n  graph [rankdir=LR, fontname=\"Helvetica\"];\n";
  out += "  node [shape=box, style=\"rounded,filled\", fillcolor=\"#eef3fb\", color=\"#888888\", "
         "fontname=\"Helvetica\", fontsize=11];\n  edge [color=\"#777777\", fontsize=9];\n";
  // Nodes are named by position, a0, a1 and so on, so an area's name appears only inside a quoted
  // label. Flowsheet gives the page the same ids in its node list, and the two must stay in step.
  for (std::size_t a = 0; a < areas.size(); ++a) {
    out += "  a" + std::to_string(a) + " [label=" +
           quoted(areas[a] + "\n" + std::to_string(counts[a]) + " blocks") + "];\n";
  }
  for (const auto& [pair, n] : links) {
    out += "  a" + std::to_string(pair.first) + " -> a" + std::to_string(pair.second) +
           " [label=\"" + std::to_string(n) + "\"];\n";
  }
  return out + "}\n";
}

}  // namespace

// Loads everything at once, so a workspace that cannot be read fails here by exception and no
// half-filled object remains.
Workbench::Workbench(const std::string& dir) : dir_(dir) { Read(); }

// Takes the lock because Progress may read the phase from another thread while a run changes it.
void Workbench::SetPhase(const std::string& phase) {
  const std::lock_guard<std::mutex> hold(phase_mutex_);
  phase_ = phase;
}

// Rebuilds the in-memory picture from disk. The steps depend on each other: the links need ws_ and
// blocks_, and Gather sizes its lists by blocks_. The page's edits are not touched, so a caller
// that wants them gone clears them first, as Map does.
void Workbench::Read() {
  host::CloseAllRecordFiles();
  ws_ = OpenWorkspace(dir_);
  CheckWorkspaceFiles(ws_, FileUse::kMapping);
  WorkspaceMapping m = ReadWorkspaceMapping(dir_);
  blocks_ = std::move(m.blocks);
  rows_ = std::move(m.rows);
  const std::size_t n = blocks_.all().size();
  neighbours_.assign(n, {});
  // Records each link at both of its ends, whatever way the stream flows, and skips a block linked
  // to itself. Flowsheet relies on this symmetry when it counts the links between areas.
  for (const auto& [from, to] : StreamLinks(ws_, blocks_)) {
    if (from == to) continue;
    neighbours_[from].push_back(to);
    neighbours_[to].push_back(from);
  }
  fingerprint_ = Fingerprint(blocks_, rows_);
  Gather();
  // Counted up last, after everything before it has succeeded. Map refuses a request that carries
  // an earlier number.
  ++generation_;
}

// Reads the mapping from disk again and leaves the members as they are, so the result can be held
// against fingerprint_.
std::size_t Workbench::CurrentFingerprint() const {
  const WorkspaceMapping now = ReadWorkspaceMapping(dir_);
  return Fingerprint(now.blocks, now.rows);
}

// Keeps each block's proposal as the run's gathering makes it.
class ProposalsByBlock : public blockmap::ProposalSink {
 public:
  // Keeps a reference, not a copy: the map must outlive the sink. Gather declares it outside the
  // block that holds the sink.
  explicit ProposalsByBlock(std::map<std::string, blockmap::BlockProposal>& out) : out_(out) {}
  void Proposed(const blockmap::BlockProposal& proposal) override {
    // The upper-case key makes names that differ only in case one block; a later proposal for it
    // replaces the earlier.
    out_[blockmap::ToUpperAscii(proposal.block.name)] = proposal;
  }

 private:
  std::map<std::string, blockmap::BlockProposal>& out_;
};

// The session's preview and proposals, gathered as `blockmap map --dry-run`
// gathers them (on a scratch copy, the preview then cancelled).
void Workbench::Gather() {
  // Runs the mapping with handlers that stand in for the user: the options dialog is filled in and
  // accepted, and the preview is copied and then refused. Two results are kept per block:
  // proposals_, what the preview lists, and models_, the reasoning behind it. Either can be
  // missing for a block.
  host::CloseAllRecordFiles();
  MapRequest request;
  request.dir = dir_;
  request.dry_run = true;
  request.yes = true;
  std::vector<PreviewBlock> preview;
  std::map<std::string, blockmap::BlockProposal> proposed;
  // Starts from the last known value, so run_option_ survives a run in which the options dialog
  // never comes.
  int option = run_option_;
  const OptionFlags flags = Flags();
  {
    // The inner block ends the sink's installation as soon as the run is over, before `proposed`
    // is taken apart below.
    ProposalsByBlock sink(proposed);
    const blockmap::ScopedProposalSink installed(&sink);
    MapWorkspace(request, [&] {
      host::SetOptionsDialogHandler([&](HWND, const char*, void* record) {
        // Read before ApplyOptionFlags puts the page's choices into the record; afterwards the
        // run's own basis could no longer be told from the page's.
        option = blockmap::session::GetInt16(
            *static_cast<blockmap::session::OptionsRecord*>(record),
            blockmap::session::kOptionValueAt);
        ApplyOptionFlags(flags, record);
        return 1;
      });
      host::SetPreviewEditorHandler([&](HWND, std::uint32_t, const char* type, int) {
        preview = ReadPreviewBlocks(type);
        return 0;
      });
    });
  }
  // The handlers above refer to local variables of this call and must not stay installed after it.
  // Their replacements return 0, so a dialog that comes outside a run is not accepted.
  host::SetOptionsDialogHandler([](HWND, const char*, void*) { return 0; });
  host::SetPreviewEditorHandler([](HWND, std::uint32_t, const char*, int) { return 0; });
  host::CloseAllRecordFiles();
  ActivateWorkspace(ws_);
  run_option_ = option;
  // Empties every slot first, so a block that the new run no longer proposes does not keep its old
  // proposal.
  proposals_.assign(blocks_.all().size(), std::nullopt);
  models_.assign(blocks_.all().size(), std::nullopt);
  for (PreviewBlock& p : preview) {
    if (const CaseBlock* b = blocks_.Find(p.name)) {
      // Find returns a pointer into the vector of blocks, so its distance from the start is the
      // block's position. A preview block that the case does not hold is dropped.
      proposals_[static_cast<std::size_t>(b - blocks_.all().data())] = std::move(p);
    }
  }
  for (auto& [upper, p] : proposed) {
    if (const CaseBlock* b = blocks_.Find(p.block.name)) {
      models_[static_cast<std::size_t>(b - blocks_.all().data())] = std::move(p);
    }
  }
}

OptionFlags Workbench::Flags() const {
  OptionFlags flags;
  flags.basis = options_.basis;
  flags.size = options_.size;
  flags.evaluate = options_.evaluate;
  flags.review = options_.review;
  return flags;
}

// Turns a name from a request into the position that the other lists share; an unknown name ends
// the request with a 404.
std::size_t Workbench::IndexOf(const std::string& name) const {
  const CaseBlock* b = blocks_.Find(name);
  if (b == nullptr) throw ApiError(404, "unknown_block", "no block '" + name + "' in the case");
  return static_cast<std::size_t>(b - blocks_.all().data());
}

// An edit replaces the session's proposal as a whole, not field by field. The result is nullptr
// when the session did not offer the block. The pointer leads into edits_ or proposals_ and must
// not be kept across Edit, Map or Read.
const PreviewBlock* Workbench::Effective(std::size_t i) const {
  const auto edit = edits_.find(i);
  if (edit != edits_.end()) return &edit->second;
  return proposals_[i] ? &*proposals_[i] : nullptr;
}

// Compares what would be mapped, edits included, with what the mapping holds. The order of the
// tests matters: hierarchies first, then blocks outside the preview, then those marked not to map,
// and only then the entries. With "P-1" proposed, no components give "proposed", "p-1" gives
// "mapped", and "P-1" with "P-2" gives "changed".
std::string Workbench::StatusOf(std::size_t i) const {
  if (blocks_.all()[i].hierarchy) return "hierarchy";
  const PreviewBlock* p = Effective(i);
  const auto& model = models_[i];
  if (p == nullptr) {
    if (model && model->status == blockmap::ProposalStatus::kMarkedNotToMap) return "not to map";
    return "unsupported";
  }
  if (p->do_not_map) return "not to map";
  const BlockRow& row = rows_[i];
  std::vector<std::string> entries, mapped;
  for (const PreviewEntry& e : p->entries) entries.push_back(e.entry);
  for (const ComponentRow& c : row.components) mapped.push_back(c.name);
  // Nothing proposed while components exist means that a commit would alter the block, hence
  // "changed". Otherwise the run's own status says why the list is empty, and "pipework" is left
  // for the cases it does not explain.
  if (entries.empty()) {
    if (!mapped.empty()) return "changed";
    if (model && model->status == blockmap::ProposalStatus::kUnsupportedModel) return "unsupported";
    if (model && model->status == blockmap::ProposalStatus::kNothingProposed) {
      return "nothing proposed";
    }
    return "pipework";
  }
  if (mapped.empty()) return "proposed";
  return UpperSet(entries) == UpperSet(mapped) ? "mapped" : "changed";
}

// "proposed" follows the page's edits, while "mapped" shows what the workspace held at the last
// read, so the two can differ until Map has run.
json Workbench::RowJson(std::size_t i) const {
  const CaseBlock& b = blocks_.all()[i];
  json proposed = json::array();
  if (const PreviewBlock* p = Effective(i)) {
    for (const PreviewEntry& e : p->entries) proposed.push_back(CodeOf(e.entry));
  }
  json mapped = json::array();
  for (const ComponentRow& c : rows_[i].components) mapped.push_back(c.model);
  return {{"name", b.name},     {"display_name", b.display_name}, {"model", b.model},
          {"area", b.area},     {"status", StatusOf(i)},          {"proposed", proposed},
          {"mapped", mapped},   {"edited", edits_.count(i) > 0}};
}

// Works out each block's status anew, so the counts follow an edit at once. The page sends the
// generation given here back to Map.
json Workbench::Summary() const {
  std::map<std::string, std::size_t> statuses;
  for (std::size_t i = 0; i < blocks_.all().size(); ++i) ++statuses[StatusOf(i)];
  return {{"workspace", dir_},
          {"project", ws_.project},
          {"scenario", ws_.scenario},
          {"blocks", blocks_.all().size()},
          {"statuses", statuses},
          {"edits", edits_.size()},
          {"generation", generation_}};
}

// Filters the blocks in case order and returns one page of them. With 320 matches, an offset of
// 100 and a limit of 50, it gives the 101st to the 150th and a total of 320. A limit of 0 means
// 100, and one above 500 is cut to 500.
json Workbench::Blocks(const BlockQuery& q) const {
  const std::string needle = blockmap::ToUpperAscii(q.search);
  const std::size_t limit = std::min(q.limit == 0 ? std::size_t{100} : q.limit, kMaxPage);
  std::map<std::string, std::size_t> models, areas, statuses;
  json rows = json::array();
  std::size_t matched = 0;
  for (std::size_t i = 0; i < blocks_.all().size(); ++i) {
    const CaseBlock& b = blocks_.all()[i];
    const std::string status = StatusOf(i);
    // Counted before the filters, so these lists cover the whole case and the page can still offer
    // the other choices once one is picked.
    ++models[b.model];
    ++areas[b.area];
    ++statuses[status];
    if (!q.status.empty() && status != q.status) continue;
    if (!q.model.empty() && b.model != q.model) continue;
    if (!q.area.empty() && b.area != q.area) continue;
    if (!needle.empty() && !ContainsNoCase(b.name, needle) &&
        !ContainsNoCase(b.display_name, needle)) {
      continue;
    }
    // `matched` still goes up after the page is full, because the total must count matches beyond
    // it. RowJson is built only for rows that are returned.
    if (matched >= q.offset && rows.size() < limit) rows.push_back(RowJson(i));
    ++matched;
  }
  return {{"total", matched},   {"offset", q.offset}, {"limit", limit},    {"rows", rows},
          {"models", models},   {"areas", areas},     {"statuses", statuses}, {"generation", generation_}};
}

// Gives all that the page shows of one block: its row, the case's data, the mapping, and the
// proposal with its reasons. Edit returns it too, so the page sees the effect of a change in the
// same answer.
json Workbench::Block(const std::string& name) const {
  const std::size_t i = IndexOf(name);
  const CaseBlock& b = blocks_.all()[i];
  json out = RowJson(i);
  // The block's data as the case holds it, with units.
  json data = json::array();
  {
    // Reads from the workspace that is active, which is why calls that work on another one
    // activate ws_ again before they return. An object that is not valid leaves the data empty and
    // does not fail the request.
    CtvGenericObject object(0, blockmap::kProcFile, b.name.c_str(), 0);
    CStrList slots;
    if (object.IsValid()) object.GetSlots(slots);
    for (const std::string& slot : slots.Items()) {
      // The host's bookkeeping ("__CLASS_ID__", ports) is not the block's data.
      if (slot.rfind("__", 0) == 0) continue;
      CtvSlot value;
      // A slot without a readable value is left out, not shown as blank.
      if (!object.GetValue(slot.c_str(), value)) continue;
      CtvString text;
      value.GetValue(text);
      data.push_back({{"slot", slot}, {"value", text.str()}, {"units", value.Units()}});
    }
  }
  out["data"] = data;
  out["hierarchy"] = b.hierarchy;
  out["members"] = b.members;
  const PreviewBlock* p = Effective(i);
  out["mappable"] = p != nullptr;
  out["proposal"] = p != nullptr ? ProposalJson(*p) : json();
  // The proposal without the page's edits, so that the page can show what was changed and what a
  // revert brings back.
  out["session_proposal"] = proposals_[i] ? ProposalJson(*proposals_[i]) : json();
  out["mapping"] = BlockJson(rows_[i]);
  // The run's proposal object, in the shape explain --json gives it: why,
  // the values the rules read, the alternatives. Another configuration's
  // equipment comes as lines the page can take over, named as the premap
  // names a configuration's components.
  json alternatives = json::array();
  // These defaults stand when the run made no proposal object for the block, so the page finds the
  // same keys in either case.
  json steps = json::array();
  json read = json::array();
  out["reason"] = "";
  out["proposal_status"] = "";
  if (const auto& model = models_[i]) {
    json viewed = ProposalJson(*model);
    out["reason"] = viewed["reason"];
    out["proposal_status"] = viewed["status"];
    steps = viewed["steps"];
    read = viewed["data"];
    alternatives = viewed["alternatives"];
    for (json& alt : alternatives) {
      if (alt["kind"] != "configuration") continue;
      json lines = json::array();
      // A configuration that the catalogue does not know gives an empty list, and so an
      // alternative without lines.
      std::vector<std::string> items = blockmap::SplitListSkipEmpty(
          blockmap::ConfigurationModels(b.model, alt["name"].get<std::string>()).value_or(""));
      if (!items.empty()) items.erase(items.begin());  // its name
      for (const std::string& item : items) {
        // The name part of a configuration's item is the role of that component and becomes a
        // suffix: for block P-1, role "A" gives "P-1-A", and a blank role gives plain "P-1".
        const std::string role = TrimBlanks(NameOf(item));
        const std::string suffix = role.empty() ? "" : "-" + role;
        lines.push_back({{"code", CodeOf(item)},
                         {"name", b.name + suffix},
                         {"display", b.display_name + suffix}});
      }
      alt["lines"] = lines;
    }
  }
  // Each proposed code's description.
  if (out["proposal"].is_object()) {
    // Added to the effective proposal only; "session_proposal" keeps its entries without
    // descriptions.
    for (json& e : out["proposal"]["entries"]) {
      e["description"] = CatalogueDescription(e["code"].get<std::string>());
    }
  }
  out["steps"] = steps;
  out["values_read"] = read;
  out["alternatives"] = alternatives;
  out["configurations"] = blockmap::SplitListSkipEmpty(
      blockmap::CatalogueEntryOf(b.model).configurations);
  return out;
}

// Explains under the basis the page chose or, if it chose none, the one the run used, so the
// answer fits the proposals shown. The host's files are closed and ws_ activated again on both
// ways out; without that, a failed explanation would leave later calls without their workspace.
json Workbench::Explain(const std::string& name) {
  const std::size_t i = IndexOf(name);
  const std::string label =
      blockmap::session::OptionLabel(options_.basis.value_or(run_option_));
  host::CloseAllRecordFiles();
  json out;
  try {
    out = ExplainJson(dir_, blocks_.all()[i].name, label);
  } catch (...) {
    host::CloseAllRecordFiles();
    ActivateWorkspace(ws_);
    throw;
  }
  host::CloseAllRecordFiles();
  ActivateWorkspace(ws_);
  return out;
}

// Checks the whole request on a copy and stores it only at the end, so a refused edit leaves the
// earlier one in force. "revert" is handled first, and the other fields are then ignored.
json Workbench::Edit(const std::string& name, const json& body) {
  if (!body.is_object()) throw ApiError(400, "bad_request", "the body must be a JSON object");
  const std::size_t i = IndexOf(name);
  if (FlagField(body, "revert", false)) {
    edits_.erase(i);
    return Block(name);
  }
  if (!proposals_[i]) {
    throw ApiError(422, "not_mappable",
                   "block '" + blocks_.all()[i].name + "' is not mapped by a session (" +
                       StatusOf(i) + ")");
  }
  // Starts from the session's proposal and not from an earlier edit. A request must therefore
  // carry each change it wants kept: one with only "configuration" brings the proposed entries
  // back.
  PreviewBlock edited = *proposals_[i];
  edited.do_not_map = FlagField(body, "do_not_map", false);
  // A missing or null configuration keeps the proposed one, while a blank text clears it.
  if (Field(body, "configuration") != nullptr) {
    const std::string configuration = TextField(body, "configuration", blockmap::kPreviewNameCap);
    if (!edited.config_model && !configuration.empty()) {
      throw ApiError(422, "unknown_configuration",
                     "block '" + edited.name + "' (" + edited.model + ") takes no configuration");
    }
    const std::vector<std::string> offered = blockmap::SplitListSkipEmpty(
        blockmap::CatalogueEntryOf(blocks_.all()[i].model).configurations);
    const auto known = std::find_if(offered.begin(), offered.end(), [&](const std::string& c) {
      return blockmap::EqualsNoCase(c, configuration);
    });
    if (!configuration.empty() && known == offered.end()) {
      std::string list;
      for (const std::string& c : offered) list += (list.empty() ? "" : ", ") + ("'" + c + "'");
      throw ApiError(422, "unknown_configuration",
                     "'" + configuration + "' is no configuration of " + edited.model +
                         " (offered: " + list + ")");
    }
    // Takes the catalogue's spelling, not the request's, since the search above ignores case.
    edited.configuration = configuration.empty() ? "" : *known;
  }
  if (const json* entries = Field(body, "entries")) {
    if (!entries->is_array()) throw ApiError(400, "bad_request", "'entries' must be a list");
    edited.entries.clear();
    for (const json& e : *entries) {
      if (!e.is_object()) throw ApiError(400, "bad_request", "each entry must be a JSON object");
      // The code's cap is one above the field width, so a code of exactly 14 characters is still
      // accepted.
      const std::string code = TextField(e, "code", kModelField + 1);
      const std::string part = TextField(e, "name", blockmap::kPreviewNameCap);
      const std::string display = TextField(e, "display", blockmap::kPreviewNameCap);
      if (code.empty()) throw ApiError(422, "unknown_code", "an entry has no equipment code");
      const blockmap::EquipmentCode* known = blockmap::Equipment().Find(code);
      if (known == nullptr) {
        std::string nearest;
        for (const std::string& n : blockmap::Equipment().Nearest(code)) {
          nearest += (nearest.empty() ? "" : ", ") + ("'" + n + "'");
        }
        throw ApiError(422, "unknown_code",
                       "unknown equipment code '" + code + "'" +
                           (nearest.empty() ? "" : " (did you mean " + nearest + "?)"));
      }
      // Uses the catalogue's form of the code. It is padded only when a name follows: "ABC" alone
      // stays three characters, but with "P-1" the name must begin at the 15th.
      std::string entry = known->code;
      if (!part.empty()) {
        entry.resize(kModelField, ' ');
        entry += part;
      }
      edited.entries.push_back({entry, display});
    }
  }
  // A block marked not to map carries no entries, even if the request lists some.
  if (edited.do_not_map) edited.entries.clear();
  // The encoded lists must stay below the preview's limits. Tested here, an oversized block is
  // reported at the edit that caused it and not at the commit.
  if (EncodeModels(edited).size() >= blockmap::kPreviewReadCap ||
      EncodeDisplays(edited).size() >= blockmap::kPreviewListCap) {
    throw ApiError(422, "too_many", "block '" + edited.name +
                                        "' lists more components than a preview can hold");
  }
  // An edit that ends up equal to the session's proposal is removed, so the "edited" mark and the
  // count of edits stand for real differences.
  if (SameProposal(edited, *proposals_[i])) {
    edits_.erase(i);
  } else {
    edits_[i] = std::move(edited);
  }
  return Block(name);
}

// Before the page chooses a basis, the one the run used is shown, and "basis_chosen" tells the two
// cases apart.
json Workbench::Options() const {
  const int option = options_.basis.value_or(run_option_);
  json bases = json::array();
  for (int v = 0; v <= 4; ++v) bases.push_back(blockmap::session::OptionLabel(v));
  return {{"basis", blockmap::session::OptionLabel(option)},
          {"basis_chosen", options_.basis.has_value()},
          {"bases", bases},
          {"size", options_.size},
          {"evaluate", options_.evaluate},
          {"review", options_.review}};
}

json Workbench::SetOptions(const json& body) {
  if (!body.is_object()) throw ApiError(400, "bad_request", "the body must be a JSON object");
  // Works on a copy, so a bad field late in the request leaves the options set before it
  // unchanged.
  PageOptions next = options_;
  if (const json* basis = Field(body, "basis")) {
    if (!basis->is_string()) throw ApiError(400, "bad_request", "'basis' must be a text");
    try {
      next.basis = ParseBasis(basis->get<std::string>()).option;
    } catch (const CommandError& e) {
      throw ApiError(422, "unknown_basis", e.what());
    }
  }
  next.size = FlagField(body, "size", next.size);
  next.evaluate = FlagField(body, "evaluate", next.evaluate);
  next.review = FlagField(body, "review", next.review);
  // Compared before options_ is overwritten. A first choice counts as a change even if it names
  // the basis the run already used, because an unset value differs from any set one.
  const bool repropose = next.basis != options_.basis;
  // Must come before Read, whose Gather takes the flags from options_. Read also raises the
  // generation, so the page needs the new number before it can map.
  options_ = next;
  // Another basis proposes anew; the page's own edits stay.
  if (repropose) Read();
  return Options();
}

// Lists what a sizing run may cover: first the items SizingReviewItems gives, then the components
// that the effective proposals would add, without a size. Blocks marked not to map add nothing.
std::vector<ReviewItem> Workbench::ReviewItems() const {
  std::vector<ReviewItem> items = SizingReviewItems();
  std::set<std::string> listed;
  for (const ReviewItem& item : items) listed.insert(item.component);
  for (std::size_t i = 0; i < blocks_.all().size(); ++i) {
    const PreviewBlock* p = Effective(i);
    if (p == nullptr || p->do_not_map) continue;
    for (const PreviewEntry& e : p->entries) {
      // The insert both tests and records, so a component that is already listed, or proposed
      // twice, appears once.
      if (listed.insert(e.entry).second) items.push_back({e.entry, ""});
    }
  }
  return items;
}

// An item without a size is sent as null, which the page can tell from a text.
json Workbench::SizingReview() const {
  json components = json::array();
  for (const ReviewItem& item : ReviewItems()) {
    components.push_back({{"component", item.component},
                          {"code", CodeOf(item.component)},
                          {"name", NameOf(item.component)},
                          {"size", item.size.empty() ? json(nullptr) : json(item.size)}});
  }
  return {{"size", options_.size}, {"review", options_.review}, {"components", components}};
}

// Looks for the text in code, description and category; an empty search matches everything.
// "total" is the size of the catalogue, not the number of hits.
json Workbench::Codes(const std::string& search) const {
  const std::string needle = blockmap::ToUpperAscii(search);
  const auto& codes = blockmap::Equipment().codes();
  json out = json::array();
  for (const blockmap::EquipmentCode& c : codes) {
    if (!needle.empty() && !ContainsNoCase(c.code, needle) &&
        !ContainsNoCase(c.description, needle) && !ContainsNoCase(c.category, needle)) {
      continue;
    }
    out.push_back({{"code", c.code},
                   {"description", c.description},
                   {"category", c.category},
                   {"project", c.project}});
    if (out.size() >= kMaxCodes) break;
  }
  return {{"codes", out}, {"total", codes.size()}};
}

// Chooses the view: a named block shows its neighbourhood, even if an area is given too; an area
// shows its blocks; with neither, a case of up to 150 blocks is drawn whole and a larger one as a
// graph of its areas.
json Workbench::Flowsheet(const std::string& area, const std::string& block) const {
  const std::vector<CaseBlock>& all = blocks_.all();
  std::vector<std::size_t> chosen;
  std::string view;
  if (!block.empty()) {
    const std::size_t i = IndexOf(block);
    view = "neighbourhood";
    chosen.push_back(i);
    for (const std::size_t n : neighbours_[i]) {
      if (chosen.size() > kNeighbourhood) break;
      // Several links between two blocks can repeat a neighbour, and a repeat would draw the block
      // twice.
      if (std::find(chosen.begin(), chosen.end(), n) == chosen.end()) chosen.push_back(n);
    }
    // Back to case order, with the picked block no longer first, as the other views have it.
    std::sort(chosen.begin(), chosen.end());
  } else if (!area.empty()) {
    view = "area";
    for (std::size_t i = 0; i < all.size(); ++i) {
      if (all[i].area == area) chosen.push_back(i);
    }
    if (chosen.empty()) throw ApiError(404, "unknown_area", "no area '" + area + "' in the case");
    if (chosen.size() > kAreaDrawing) {
      return {{"view", "too_large"}, {"area", area}, {"blocks", chosen.size()},
              {"message", "area '" + area + "' has " + std::to_string(chosen.size()) +
                              " blocks: pick one in the table to see its neighbourhood"}};
    }
  } else if (all.size() <= kWholeDrawing) {
    view = "whole";
    for (std::size_t i = 0; i < all.size(); ++i) chosen.push_back(i);
  } else {
    std::vector<std::string> areas;
    std::map<std::string, std::size_t> index;
    std::vector<std::size_t> counts, area_of(all.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
      // Numbers the areas by first appearance: blocks in areas A, B, A get 0, 1, 0, with counts 2
      // and 1. emplace leaves a known area's number as it was.
      const auto [it, added] = index.emplace(all[i].area, areas.size());
      if (added) {
        areas.push_back(all[i].area);
        counts.push_back(0);
      }
      ++counts[it->second];
      area_of[i] = it->second;
    }
    std::map<std::pair<std::size_t, std::size_t>, std::size_t> links;
    for (std::size_t i = 0; i < all.size(); ++i) {
      for (const std::size_t n : neighbours_[i]) {
        // Each link is stored at both ends, and the comparison holds at just one of them, so it is
        // counted once. Links within an area drop out. The pair runs from the lower number to the
        // higher and says nothing of the direction of flow.
        if (area_of[i] < area_of[n]) ++links[{area_of[i], area_of[n]}];
      }
    }
    json nodes = json::array();
    for (std::size_t a = 0; a < areas.size(); ++a) {
      nodes.push_back({{"id", "a" + std::to_string(a)}, {"area", areas[a]}, {"blocks", counts[a]}});
    }
    if (areas.size() > kAreaGraph) return {{"view", "areas"}, {"svg", nullptr}, {"nodes", nodes}};
    return {{"view", "areas"}, {"svg", RenderDot(AreasDot(areas, counts, links), "svg")},
            {"nodes", nodes}};
  }
  // The blocks are all added before any address is taken: a vector that grows may move its
  // elements, and a row pointed at one too early would be left dangling.
  CaseBlocks sub;
  for (const std::size_t i : chosen) sub.Add(all[i]);
  std::vector<BlockRow> rows;
  for (std::size_t k = 0; k < chosen.size(); ++k) {
    // A copy, because its block pointer must lead into `sub` for this drawing while the member row
    // keeps its own.
    BlockRow row = rows_[chosen[k]];
    row.block = &sub.all()[k];
    rows.push_back(std::move(row));
  }
  json nodes = json::array();
  for (std::size_t k = 0; k < chosen.size(); ++k) {
    nodes.push_back({{"id", all[chosen[k]].name},
                     {"name", all[chosen[k]].name},
                     {"status", StatusOf(chosen[k])}});
  }
  return {{"view", view}, {"svg", RenderDot(FlowsheetDot(ws_, sub, rows), "svg")}, {"nodes", nodes}};
}

// Commits the proposals with the page's edits. The request is checked first, then the mapping runs
// with handlers that answer its dialogs from the page's state, and last the outcome is turned into
// a report or an ApiError. An error before the commit leaves edits_ as it was, so the user can try
// again.
json Workbench::Map(const json& body) {
  if (!body.is_object()) throw ApiError(400, "bad_request", "the body must be a JSON object");
  const json* generation = Field(body, "generation");
  if (generation == nullptr || !generation->is_number_integer()) {
    throw ApiError(400, "bad_request", "'generation' (from the summary) must be given");
  }
  const auto stale = [] {
    return ApiError(409, "stale",
                    "the workspace changed since the page read it (another command committed); "
                    "reload to see it");
  };
  // A cheap first test against the number this object holds. It cannot see what other commands
  // wrote, which is why the fingerprint is compared later.
  if (generation->get<long>() != generation_) throw stale();
  // The sizing review's answer: components the run leaves out of sizing.
  std::vector<std::string> left_out;
  if (const json* chosen = Field(body, "left_out")) {
    if (!chosen->is_array()) {
      throw ApiError(400, "bad_request", "'left_out' must be a list of component names");
    }
    // An empty list is accepted whatever the options are, so the page may send the field each
    // time.
    if (!chosen->empty() && !(options_.size && options_.review)) {
      throw ApiError(422, "no_review",
                     "components are left out of sizing only with \"size after mapping\" and "
                     "\"review sizing selection\" on");
    }
    // Names must match those that SizingReview listed exactly, letter case and padding included.
    std::set<std::string> known;
    for (const ReviewItem& item : ReviewItems()) known.insert(item.component);
    for (const json& c : *chosen) {
      if (!c.is_string()) {
        throw ApiError(400, "bad_request", "'left_out' must be a list of component names");
      }
      const std::string name = c.get<std::string>();
      if (known.count(name) == 0) {
        throw ApiError(422, "unknown_component",
                       "no component '" + blockmap::ShownText(name) + "' to size in this mapping");
      }
      left_out.push_back(name);
    }
  }

  // Marks the run as active and undoes its global settings on every way out, exceptions included.
  // The handlers installed below refer to local variables of this call, so none may stay behind,
  // and the list of components left out must not carry over to the next run.
  struct Running {
    Workbench* w;
    explicit Running(Workbench* wb) : w(wb) {
      // Set before running_, so that a reader who sees the new run does not find the last one's
      // percentage; -1 stands until the run reports one.
      w->percent_ = -1;
      w->running_ = true;
    }
    ~Running() {
      w->running_ = false;
      w->SetPhase("");
      host::SetStatusSink(nullptr);
      host::SetOptionsDialogHandler([](HWND, const char*, void*) { return 0; });
      host::SetPreviewEditorHandler([](HWND, std::uint32_t, const char*, int) { return 0; });
      host::SetSelectionDialogHandler(nullptr);
      host::LeaveOutOfSizing({});
      RouteHostMessages();
    }
  } running(this);
  SetPhase("waiting for the workspace");
  host::CloseAllRecordFiles();
  MapRequest request;
  request.dir = dir_;
  request.yes = true;
  request.wait = kMapWait;
  std::string refused, preview_error;
  std::vector<std::string> messages;
  // A negative percentage or an empty text means that this part has no news, and the last value
  // stays.
  host::SetStatusSink([this](int percent, int, const std::string& text) {
    if (percent >= 0) percent_ = percent;
    if (!text.empty()) SetPhase(text);
  });
  host::SetMessageSink([&messages](const std::string& text) {
    // Keeps the first 20 messages and drops the rest, which bounds the size of the report.
    if (messages.size() < 20) messages.push_back(text);
  });
  host::ClearStoreFailure();
  const OptionFlags flags = Flags();
  MapOutcome outcome;
  try {
    outcome = MapWorkspace(request, [&] {
      // The writers' lock is held from here: the workspace must be as the
      // page read it.
      SetPhase("checking the workspace");
      // Compared only under the lock: checked earlier, another command could still write between
      // the test and the commit.
      if (CurrentFingerprint() != fingerprint_) throw stale();
      ActivateWorkspace(ws_);
      SetPhase("gathering the proposals");
      host::SetOptionsDialogHandler([flags](HWND, const char*, void* record) {
        ApplyOptionFlags(flags, record);
        return 1;
      });
      // The page's sizing review stands for the terminal's prompt: the same
      // selection dialog leaves the same components out of sizing.
      host::SetSelectionDialogHandler([&left_out](HWND, int) {
        host::LeaveOutOfSizing(left_out);
        return 1;
      });
      // The run's own preview must be the one the page showed; the page's
      // edits then go through the preview's parser, as an edited text does.
      host::SetPreviewEditorHandler([&](HWND, std::uint32_t, const char* type, int) {
        const std::vector<PreviewBlock> real = ReadPreviewBlocks(type);
        // `real` stays as the run made it, because the parser needs the original beside the edited
        // text.
        std::vector<PreviewBlock> edited = real;
        for (PreviewBlock& p : edited) {
          const CaseBlock* b = blocks_.Find(p.name);
          // A block the case does not hold gets a position one past the end, which the next test
          // catches before it is used as an index.
          const std::size_t i = b == nullptr ? proposals_.size()
                                             : static_cast<std::size_t>(b - blocks_.all().data());
          if (i >= proposals_.size() || !proposals_[i] || !SameProposal(p, *proposals_[i])) {
            // The reason is noted and the preview refused, so the run ends without a commit; the
            // error is thrown once MapWorkspace has returned.
            refused = "stale";
            return 0;
          }
          const auto edit = edits_.find(i);
          // Only these three fields come from the edit; the rest of the block stays as this run
          // made it.
          if (edit != edits_.end()) {
            p.configuration = edit->second.configuration;
            p.do_not_map = edit->second.do_not_map;
            p.entries = edit->second.entries;
          }
        }
        const PreviewParse parse = ParsePreview(RenderPreview(edited), real,
                                                blockmap::kPreviewReadCap, blockmap::kPreviewListCap);
        if (!parse.error.empty() || parse.empty) {
          preview_error = parse.empty ? "the preview is empty" : parse.error;
          return 0;
        }
        // Put into the run's own buffer before the handler accepts, since the commit goes by what
        // stands there.
        WritePreviewBlocks(type, parse.blocks);
        SetPhase("committing");
        return 1;
      });
    });
  } catch (const CommandError& e) {
    // Another writer held the workspace past the wait.
    if (std::string(e.what()).find("still writing") != std::string::npos) {
      // Recognised by the words of the message: if that wording changes, a busy workspace falls
      // through to the plain rethrow below.
      throw ApiError(409, "busy", e.what());
    }
    throw;
  }
  host::CloseAllRecordFiles();
  // The order runs from the precise cause to the general one. A refused preview also leaves a
  // result other than 1, so its own reason must be tested before the result is.
  if (outcome.store_failed) {
    throw ApiError(500, "store_failed", "the mapping could not be saved: " + host::StoreFailure());
  }
  if (refused == "stale") throw stale();
  if (!preview_error.empty()) throw ApiError(422, "bad_preview", "preview " + preview_error);
  if (outcome.result == -1) throw ApiError(422, "nothing_mappable", "no block of the case can be mapped");
  if (outcome.result != 1) throw ApiError(500, "not_committed", "the mapping could not be committed");
  SetPhase("reading the result");
  json report = MapReportJson(outcome.reports, "mapped");
  // The edits are now part of the mapping. They are cleared before Read, so the statuses compare
  // the new mapping with fresh proposals alone.
  edits_.clear();
  Read();
  // Taken after Read has raised it, so the page can map again without asking for the summary.
  report["generation"] = generation_;
  report["messages"] = messages;
  return report;
}

// Exports what stands in the workspace on disk, so edits that are not yet mapped are not in it.
// The format is checked before the record files are closed.
std::string Workbench::Export(const std::string& format) const {
  if (format != "csv" && format != "json") {
    throw ApiError(400, "bad_request", "format must be 'csv' or 'json'");
  }
  host::CloseAllRecordFiles();
  std::string text = ExportText(dir_, format, false);
  ActivateWorkspace(ws_);
  return text;
}

// Touches only the two atomic values and the phase under its lock, so it can answer while Map is
// at work on the other members.
json Workbench::Progress() const {
  const std::lock_guard<std::mutex> hold(phase_mutex_);
  return {{"running", running_.load()}, {"percent", percent_.load()}, {"phase", phase_}};
}

}  // namespace blockmap_cli
