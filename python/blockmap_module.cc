// blockmap._blockmap: the Python module's binding over the functions the
// command runs (cli/operations.h). Each call releases the GIL, takes the
// process's one host lock (the host layer serves one caller at a time),
// routes the host's messages into the call's own list, runs the command's
// function, closes the record files it used, and turns a CommandError into
// the blockmap.Error subclass of its kind with the command's one-line
// message. Nothing here decides a mapping: edited proposals go through the
// preview parser and checks the command's editor uses.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "blockmap/preview.h"
#include "blockmap/text.h"
#include "blockmap/version.h"
#include "cli/dialogs.h"
#include "cli/mapping_table.h"
#include "cli/operations.h"
#include "cli/output_file.h"
#include "cli/preview_text.h"
#include "cli/proposal_json.h"
#include "cli/workspace.h"
#include "cli/xlsx_export.h"
#include "host/messages.h"
#include "host/record_store.h"
#include "host/services.h"
#include "proposals/proposal.h"
#include "records/vocabulary.h"
#include "session/run_control.h"

namespace py = pybind11;
namespace fs = std::filesystem;

namespace blockmap_python {

namespace {

using blockmap_cli::CommandError;
using blockmap_cli::ErrorKind;

// The Python exception classes, made once at import.
struct Exceptions {
  // All but `interrupted` are classes made by NewError at import; `interrupted` is Python's own
  // KeyboardInterrupt. Code that runs without the GIL names a class by pointer to member and
  // leaves the object itself alone.
  py::object error, usage, workspace, damaged, busy, case_file, unknown_block, store, proposal,
      not_mapped, interrupted, confirm;
};
Exceptions& Errors() {
  // Allocated and not freed on purpose: a static object's destructor could run after the
  // interpreter has ended, when dropping Python references is no longer allowed.
  static Exceptions* errors = new Exceptions();  // lives as long as the interpreter
  return *errors;
}

// A failure of a call, carried out of the GIL-free part and raised as the
// Python exception of its kind.
struct CallFailure {
  // A pointer to member, not a py::object: the failure is built while the GIL is released, and
  // copying a Python object there would change its reference count without the lock. Call resolves
  // it once the GIL is back.
  py::object Exceptions::*kind;
  std::string message;
};

// Output failures and other failures have no class of their own and become the base Error. The
// switch has no default, so a compiler that checks enum switches can point out a new kind that is
// not handled here.
py::object Exceptions::*ClassOf(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::kUsage:
      return &Exceptions::usage;
    case ErrorKind::kNoWorkspace:
      return &Exceptions::workspace;
    case ErrorKind::kDamaged:
      return &Exceptions::damaged;
    case ErrorKind::kBusy:
      return &Exceptions::busy;
    case ErrorKind::kCaseFile:
      return &Exceptions::case_file;
    case ErrorKind::kUnknownBlock:
      return &Exceptions::unknown_block;
    case ErrorKind::kOutput:
    case ErrorKind::kOther:
      break;
  }
  return &Exceptions::error;
}

// Raised inside a call to end it with a given Python exception.
struct ModuleError {
  // It does not derive from std::exception, so Call needs its own handler for it. Bodies throw it
  // when the class they want does not follow from an ErrorKind.
  py::object Exceptions::*kind;
  std::string message;
};

// The host layer is process-wide state used by one caller at a time.
std::mutex& HostLock() {
  static std::mutex lock;
  return lock;
}

// Set on the thread that is inside a call: a progress callback that calls
// blockmap again would wait for the host lock it holds.
thread_local bool in_call = false;

// Runs `body` as one call into the host: without the GIL, under the host
// lock, with the host's messages collected. Host messages of a call that
// succeeds become Python warnings.
template <typename Body>
auto Call(Body&& body) -> decltype(body()) {
  using Result = decltype(body());
  // Tested before the GIL is released and before the lock is requested, since raising needs the
  // first and a nested call would hang on the second.
  if (in_call) {
    PyErr_SetString(Errors().error.ptr(),
                    "blockmap is busy with this thread's call (a progress callback cannot call "
                    "blockmap)");
    throw py::error_already_set();
  }
  // These three outlive the block below, so that what was gathered without the GIL can be turned
  // into Python objects after it. The optional spares Result a default constructor. Result cannot
  // be void, which is why bodies with nothing to give return 0.
  std::optional<Result> result;
  std::optional<CallFailure> failure;
  std::vector<std::string> messages;
  {
    // The GIL goes before the wait for the host lock. Were it kept while waiting, the thread
    // inside the host could not take it for its progress callback, and both would wait forever. On
    // leaving the block the lock is released first and the GIL taken back last.
    py::gil_scoped_release release;
    in_call = true;
    const std::lock_guard<std::mutex> lock(HostLock());
    // The sink refers to the local `messages`, so it has to be removed before this function
    // returns; that happens below on the success path and after each handled exception.
    host::SetMessageSink([&messages](const std::string& text) { messages.push_back(text); });
    // The store's failure outlasts a call, so an old one is cleared here; otherwise the test after
    // the body would blame this call for it.
    host::ClearStoreFailure();
    try {
      result.emplace(body());
      // Closing inside the try lets a write that fails only at closing still count: the store's
      // failure is read right after. The second close below serves the paths where the body threw
      // before reaching this line.
      host::CloseAllRecordFiles();
      if (!host::StoreFailure().empty()) {
        failure = CallFailure{&Exceptions::store, host::StoreFailure()};
      }
    } catch (const ModuleError& e) {
      // The specific handlers stand before the one for std::exception, which gives just the base
      // Error. Only text and a pointer to member are recorded here, because the GIL is still
      // released.
      failure = CallFailure{e.kind, e.message};
    } catch (const CommandError& e) {
      failure = CallFailure{ClassOf(e.kind()), e.what()};
    } catch (const blockmap_cli::ReportedError&) {
      // The store's failure, whose message went to the host's message function.
      failure = CallFailure{&Exceptions::store,
                            messages.empty() ? host::StoreFailure() : messages.front()};
    } catch (const std::exception& e) {
      failure = CallFailure{&Exceptions::error, e.what()};
    }
    host::CloseAllRecordFiles();
    host::SetMessageSink(nullptr);
    in_call = false;
  }
  // The failure is looked at before the result, because both can be set: the body may finish and
  // the record files then fail to close.
  if (failure) {
    PyErr_SetString((Errors().*(failure->kind)).ptr(), failure->message.c_str());
    throw py::error_already_set();
  }
  // Reached only by a call that succeeded, so messages gathered before a failure are not repeated
  // as warnings.
  if (!messages.empty()) {
    const py::object warn = py::module_::import("warnings").attr("warn");
    for (const std::string& m : messages)
      warn(m, py::module_::import("builtins").attr("UserWarning"));
  }
  return std::move(*result);
}

// JSON text as Python objects, through the json module, so that they equal
// what Python's json.loads gives for the command's output.
py::object FromJson(const std::string& text) {
  return py::module_::import("json").attr("loads")(text);
}
// The text comes from the command's own writer, DumpJson, and is then parsed by Python, which
// keeps numbers and strings equal to those in the command's output.
py::object FromJson(const nlohmann::json& j) { return FromJson(blockmap_cli::DumpJson(j)); }

// os.fspath accepts a str or a path object such as pathlib.Path and raises TypeError for other
// things, so a number is not silently taken as a file name. It needs the GIL, hence the callers
// convert paths before Call.
std::string PathText(const py::object& path) {
  return py::str(py::module_::import("os").attr("fspath")(path));
}

// The path need not exist, and symbolic links are not resolved: "/a/b/../c" becomes "/a/c" by text
// alone. If the current directory cannot be determined, the path is returned as given.
std::string Absolute(const std::string& path) {
  std::error_code ec;
  const fs::path abs = fs::absolute(path, ec);
  return ec ? path : abs.lexically_normal().string();
}

// ---- proposals ----

// One block's proposal as Python sees it: the preview's block (what the
// session proposes and commits) with its entries split into code, name and
// display.
struct Entry {
  std::string code, name, display;
  std::string description;  // the catalogue's, when known
};
// The first seven members are filled by position in ProposalOf, so their order matters there. The
// struct holds no Python objects and can be built without the GIL.
struct ProposalData {
  std::string block, display_name, model;
  bool takes_configuration = false;
  std::string configuration;
  bool do_not_map = false;
  std::vector<Entry> targets;
  // Null when nothing was collected for the block; MakeProposal then gives empty texts and lists
  // instead of failing.
  nlohmann::json detail;  // the module's proposal (ProposalJson), when the run made one
};

// Keeps the run's proposals, block by block, the last one of a block.
class ProposalCollector : public blockmap::ProposalSink {
 public:
  // Called in the middle of a run, without the GIL, so the proposal is kept as JSON and not as a
  // Python object. The upper-case key lets Take find the block whatever the letter case of the
  // name.
  void Proposed(const blockmap::BlockProposal& proposal) override {
    by_block_[blockmap::ToUpperAscii(proposal.block.name)] = blockmap_cli::ProposalJson(proposal);
  }
  // The value is moved out, so a second Take for the same block gives null. A block with no
  // recorded proposal gives null too.
  nlohmann::json Take(const std::string& block) {
    const auto found = by_block_.find(blockmap::ToUpperAscii(block));
    return found == by_block_.end() ? nlohmann::json() : std::move(found->second);
  }

 private:
  std::map<std::string, nlohmann::json> by_block_;
};

std::string Trimmed(const std::string& s) { return blockmap_cli::TrimBlanks(s); }

ProposalData ProposalOf(const blockmap_cli::PreviewBlock& b) {
  ProposalData p{b.name,          b.display_name, b.model, b.config_model,
                 b.configuration, b.do_not_map,   {}};
  for (const blockmap_cli::PreviewEntry& e : b.entries) {
    // The entry is a fixed-width code field followed by the name. The smaller length is used
    // because an entry may end inside the field: one of 8 characters then gives all 8 as the code
    // and an empty name, where a larger offset would make substr throw.
    const std::size_t field = std::min(e.entry.size(), blockmap::kModelField);
    p.targets.push_back({Trimmed(e.entry.substr(0, field)), e.entry.substr(field), e.display, ""});
  }
  return p;
}

// The preview block `b` with the edits of `p` (its configuration, entries
// and "do not map"); the heading's fields stay the session's.
void ApplyEdits(const ProposalData& p, blockmap_cli::PreviewBlock& b) {
  b.configuration = p.configuration;
  b.do_not_map = p.do_not_map;
  // The edited list replaces the session's entries and is not merged with them, so an empty
  // `targets` leaves the block without entries.
  b.entries.clear();
  for (const Entry& e : p.targets) {
    std::string entry = e.code;
    if (!e.name.empty()) {
      // This undoes the split in ProposalOf: the code is padded with blanks to the field's width
      // so that the name starts in its own column. The larger of the two sizes keeps resize from
      // cutting a code that is already longer. A code without a name needs no padding.
      entry.resize(std::max(entry.size(), blockmap::kModelField), ' ');
      entry += e.name;
    }
    b.entries.push_back({entry, e.display});
  }
}

// The block in whose section of the rendered `text` the line `line` (from 1)
// lies, or "".
std::string BlockOfLine(const std::string& text, std::size_t line,
                        const std::vector<blockmap_cli::PreviewBlock>& blocks) {
  std::string found;
  std::size_t found_at = 0;
  for (const auto& b : blocks) {
    const std::size_t at = blockmap_cli::HeadingLine(text, b.name);
    if (at != 0 && at <= line && at > found_at) {
      found = b.name;
      found_at = at;
    }
  }
  return found;
}

// Commits `edited` into the session's preview: the edited blocks are
// rendered as the editor's text and parsed back by the editor's parser, so
// that they meet every check an edit in the editor meets.
struct PreviewEdits {
  // Shared by Map and the preview handler: Map fills `proposals` before the run, the handler may
  // set `error` during it, and Map reads that once the run returns.
  std::vector<ProposalData> proposals;
  std::string error;  // why they were refused
};

// The result is the preview handler's answer: 1 lets the session go on to commit, 0 cancels it.
// Each return of 0 sets `edits.error`, which is how Map tells refused edits from another cancelled
// run.
int TakeEdits(const char* type, PreviewEdits& edits) {
  const std::vector<blockmap_cli::PreviewBlock> proposed = blockmap_cli::ReadPreviewBlocks(type);
  // The edits go into a copy, because the parser needs the session's unedited blocks to compare
  // the text with.
  std::vector<blockmap_cli::PreviewBlock> edited = proposed;
  for (const ProposalData& p : edits.proposals) {
    bool applied = false;
    for (auto& b : edited) {
      // Names are compared without regard to letter case. If two proposals name the same block,
      // the later one stands, since ApplyEdits replaces everything the earlier one set.
      if (blockmap::EqualsNoCase(b.name, p.block)) {
        ApplyEdits(p, b);
        applied = true;
      }
    }
    // A proposal from another run or with a mistyped name ends the whole commit, not just that
    // block. Nothing has been written to the preview at this point.
    if (!applied) {
      edits.error = "the proposal of block '" + p.block + "' is not one of this run's blocks";
      return 0;
    }
  }
  const std::string text = blockmap_cli::RenderPreview(edited);
  const blockmap_cli::PreviewParse parse = blockmap_cli::ParsePreview(
      text, proposed, blockmap::kPreviewReadCap, blockmap::kPreviewListCap);
  if (!parse.errors.empty() || !parse.error.empty()) {
    // The single `error` is used only when there is no list of errors; otherwise the list alone
    // makes up the message.
    if (parse.errors.empty()) edits.error = parse.error;
    // Every fault, each naming its block rather than a line of a text the
    // caller never saw.
    for (const blockmap_cli::PreviewError& e : parse.errors) {
      const std::string block = e.line == 0 ? "" : BlockOfLine(text, e.line, edited);
      if (!edits.error.empty()) edits.error += "; ";
      edits.error += block.empty() ? e.what : "the proposal of block '" + block + "': " + e.what;
    }
    return 0;
  }
  // The parser's blocks are written, not `edited`, so the session commits exactly what passed the
  // checks.
  blockmap_cli::WritePreviewBlocks(type, parse.blocks);
  return 1;
}

// ---- the workspace ----

struct Workspace {
  std::string path;  // absolute
  std::string project, scenario;
  double wait = blockmap_cli::kDefaultWaitSeconds;
};

// The path is made absolute first, so later calls still find the workspace after the program
// changes its current directory. Opening goes through Call, so a directory that is no workspace
// raises here and not at the first use. Only the names are kept; each later call opens the
// directory again by path.
Workspace Open(const std::string& path, double wait) {
  Workspace ws;
  ws.path = Absolute(path);
  ws.wait = wait;
  const blockmap_cli::Workspace opened = Call([&] { return blockmap_cli::OpenWorkspace(ws.path); });
  ws.project = opened.project;
  ws.scenario = opened.scenario;
  return ws;
}

std::vector<std::string> Names(const py::object& blocks) {
  if (blocks.is_none()) return {};
  // A single string is treated as one name. Iterating over it would give its characters, and "P-1"
  // would become the three blocks "P", "-" and "1".
  if (py::isinstance<py::str>(blocks)) return {blocks.cast<std::string>()};
  std::vector<std::string> names;
  for (const py::handle& b : blocks) names.push_back(py::str(b));
  return names;
}

blockmap_cli::MapRequest Request(const Workspace& ws, const py::object& blocks,
                                 const py::object& basis) {
  blockmap_cli::MapRequest r;
  r.dir = ws.path;
  r.blocks = Names(blocks);
  // With None the request keeps its own default basis, so the default is not repeated here.
  if (!basis.is_none()) r.basis = basis.cast<std::string>();
  r.wait = ws.wait;
  return r;
}

py::object MakeProposal(const ProposalData& p) {
  const py::module_ m = py::module_::import("blockmap");
  // Python objects are built here, so this runs after Call has returned and the GIL is held again.
  py::list targets;
  for (const Entry& e : p.targets) {
    targets.append(m.attr("Target")(e.code, e.name, e.display, e.description));
  }
  const nlohmann::json& d = p.detail;
  // A missing key, or a null `detail`, gives "". The same test in `list` gives a new empty list,
  // so the Python attributes are there for blocks without a recorded proposal too.
  const auto text = [&d](const char* key) {
    return d.is_object() && d.contains(key) ? d[key].get<std::string>() : std::string();
  };
  const auto list = [&d](const char* key) {
    return d.is_object() && d.contains(key) ? FromJson(d[key]) : py::object(py::list());
  };
  return m.attr("Proposal")(
      py::arg("block") = p.block, py::arg("display_name") = p.display_name,
      py::arg("model") = p.model, py::arg("takes_configuration") = p.takes_configuration,
      py::arg("configuration") = p.configuration, py::arg("do_not_map") = p.do_not_map,
      py::arg("targets") = targets, py::arg("status") = text("status"),
      py::arg("reason") = text("reason"), py::arg("basis") = text("basis"),
      py::arg("source_class") = text("source_class"), py::arg("data") = list("data"),
      py::arg("steps") = list("steps"), py::arg("alternatives") = list("alternatives"));
}

// Takes any object with these attributes. The display name, model and status are not read, since
// edits to them have no effect: the session keeps its own heading. It runs before Call because
// reading attributes needs the GIL.
ProposalData ProposalFrom(const py::handle& o) {
  ProposalData p;
  p.block = py::str(o.attr("block"));
  p.configuration = o.attr("configuration").is_none() ? "" : py::str(o.attr("configuration"));
  // Takes Python truthiness, so 1 or a non-empty string counts as true as well.
  p.do_not_map = py::bool_(o.attr("do_not_map"));
  for (const py::handle& t : o.attr("targets")) {
    Entry e{py::str(t.attr("code")), py::str(t.attr("name")),
            t.attr("display").is_none() ? "" : py::str(t.attr("display")), ""};
    // A target entry holds the code in its fixed-width model field.
    if (Trimmed(e.code).size() > blockmap::kModelField) {
      PyErr_SetString(
          Errors().proposal.ptr(),
          ("the proposal of block '" + p.block + "': the equipment-model code '" + e.code +
           "' is longer than " + std::to_string(blockmap::kModelField) + " characters")
              .c_str());
      throw py::error_already_set();
    }
    p.targets.push_back(std::move(e));
  }
  // The preview's "do not map" is a block's only line.
  if (p.do_not_map && !p.targets.empty()) {
    PyErr_SetString(Errors().proposal.ptr(),
                    ("the proposal of block '" + p.block +
                     "' is marked do_not_map and lists targets: clear one or the other")
                        .c_str());
    throw py::error_already_set();
  }
  return p;
}

py::list Proposals(const Workspace& ws, const py::object& basis, const py::object& blocks) {
  blockmap_cli::MapRequest request = Request(ws, blocks, basis);
  request.dry_run = true;  // gathered on a scratch copy, then cancelled
  request.yes = true;
  const std::vector<ProposalData> proposals = Call([&] {
    std::vector<ProposalData> out;
    ProposalCollector collector;
    // The sink is process-wide, so it is installed inside Call, under the host lock. It is
    // declared after the collector and so removed before the collector is destroyed. Having a sink
    // installed is also what makes the run gather reasons, steps and alternatives.
    const blockmap::ScopedProposalSink sink(&collector);
    const blockmap_cli::OptionFlags flags = blockmap_cli::FlagsOf(request, true);
    const blockmap_cli::MapOutcome outcome = blockmap_cli::MapWorkspace(request, [&] {
      // Stands in for the person at the options dialog: the flags are written into the dialog's
      // options and 1 accepts it. `flags` is captured by value, so the handler does not depend on
      // the local variable.
      host::SetOptionsDialogHandler([flags](HWND, const char*, void* options) {
        blockmap_cli::ApplyOptionFlags(flags, options);
        return 1;
      });
      host::SetPreviewEditorHandler([&](HWND, std::uint32_t, const char* type, int) {
        // The preview gives the list and its order; the collector only adds the detail to each
        // block by name.
        for (const auto& b : blockmap_cli::ReadPreviewBlocks(type)) {
          out.push_back(ProposalOf(b));
          out.back().detail = collector.Take(b.name);
        }
        // The catalogue's descriptions, while the copy's catalogue is active.
        for (ProposalData& p : out) {
          for (Entry& e : p.targets) e.description = blockmap_cli::CatalogueDescription(e.code);
        }
        // Answering 0 cancels the session at the preview, so the proposals are read but not
        // committed, even to the scratch copy.
        return 0;
      });
    });
    // A result of 0 is no error here, because the handler above cancels on purpose. Only -1,
    // nothing to map, has to be reported.
    if (outcome.result == -1) {
      throw ModuleError{&Exceptions::not_mapped, "no block of the selection can be mapped"};
    }
    return out;
  });
  py::list result;
  for (const ProposalData& p : proposals) result.append(MakeProposal(p));
  return result;
}

// While alive, SIGINT asks the running session to stop after the batch in
// hand (blockmap::RequestInterruption), as the command's handler does;
// Python's own handler comes back afterwards. Only on the main thread,
// where Python takes SIGINT as KeyboardInterrupt.
extern "C" void OnInterrupt(int) {
  // This runs as a signal handler, so it must keep to what is allowed there: it sets the request
  // and calls write, without stdio, allocation or Python. A second Ctrl-C while a request is
  // pending does nothing and does not print the note again.
  if (blockmap::InterruptionRequested()) return;  // the batch in hand ends soon
  blockmap::RequestInterruption();
  static const char kNote[] = "\nblockmap: stopping after the blocks in hand\n";
  // The length leaves out the string's terminating null, which would otherwise be written to the
  // terminal.
  const ssize_t ignored = ::write(STDERR_FILENO, kNote, sizeof kNote - 1);
  (void)ignored;
}

class InterruptOnSigint {
 public:
  explicit InterruptOnSigint(bool active) : active_(active) {
    // Done even when no handler is installed: a request left over from earlier would stop the new
    // run at its first batch.
    blockmap::ClearInterruption();
    if (!active_) return;
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &previous_);
  }
  ~InterruptOnSigint() {
    // The old handler is restored before the request is cleared, so no late signal can set the
    // request again after the clearing. Since the request is gone afterwards, whoever wants to
    // know of it must ask while this object lives.
    if (active_) sigaction(SIGINT, &previous_, nullptr);
    blockmap::ClearInterruption();
  }
  InterruptOnSigint(const InterruptOnSigint&) = delete;
  InterruptOnSigint& operator=(const InterruptOnSigint&) = delete;

 private:
  bool active_;
  struct sigaction previous_ {};
};

// Needs the GIL, so Map asks before it enters Call. On another thread the process's SIGINT
// handling is left alone.
bool OnMainThread() {
  const py::module_ threading = py::module_::import("threading");
  return threading.attr("current_thread")().is(threading.attr("main_thread")());
}

// While alive, the session's progress goes to the Python callable
// `callback` (phase, done, total), called with the GIL taken. A
// callback that raises stops the run as Ctrl-C does; its exception is kept
// to be raised when the call returns.
class ProgressToPython {
 public:
  // The sink holds `this`, so the object must stay where it is for as long as the sink is
  // installed; that is why copying is deleted.
  explicit ProgressToPython(py::object callback) : callback_(std::move(callback)) {
    if (callback_.is_none()) return;
    host::SetStatusSink([this](int, int line, const std::string&) {
      // Once the callback has raised it is not called again, although the batch in hand may still
      // report progress. A closing status line carries no progress and is skipped.
      if (line == kStatusLineClosed || raised_) return;
      const blockmap::RunProgress& p = blockmap::CurrentRunProgress();
      // The run's thread gave up the GIL in Call and takes it for just this callback. It is
      // declared outside the try so that the handler, which moves a Python exception, still holds
      // it.
      py::gil_scoped_acquire gil;
      try {
        callback_(std::string(p.phase), p.done, p.total);
      } catch (py::error_already_set& e) {
        // The exception must not travel through the host's code, so it is stored and the run is
        // asked to stop. RaiseIfRaised throws it later, from Map.
        raised_ = true;
        error_ = std::move(e);
        blockmap::RequestInterruption();
      }
    });
  }
  ~ProgressToPython() {
    // The sink is removed first, so that it cannot reach the callback once that is released.
    // Dropping the reference needs the GIL, and taking it again is allowed if this thread already
    // has it.
    if (!callback_.is_none()) host::SetStatusSink(nullptr);
    py::gil_scoped_acquire gil;
    callback_ = py::object();
  }
  ProgressToPython(const ProgressToPython&) = delete;
  ProgressToPython& operator=(const ProgressToPython&) = delete;
  // Raises the callback's exception, if it raised one (with the GIL held).
  void RaiseIfRaised() {
    // The stored exception is moved out, so this can throw it only once.
    if (raised_) throw std::move(*error_);
  }

 private:
  py::object callback_;
  bool raised_ = false;
  std::optional<py::error_already_set> error_;
};

py::object Map(const Workspace& ws, const py::object& proposals, const py::object& basis,
               const py::object& blocks, bool size, bool evaluate, bool dry_run,
               const py::object& progress) {
  blockmap_cli::MapRequest request = Request(ws, blocks, basis);
  request.size = size;
  request.evaluate = evaluate;
  request.dry_run = dry_run;
  request.yes = true;
  PreviewEdits edits;
  if (!proposals.is_none()) {
    // Conversion happens before the run, so a malformed proposal raises while nothing has been
    // started.
    for (const py::handle& p : proposals) edits.proposals.push_back(ProposalFrom(p));
    // The proposals' blocks are the run's selection, unless blocks are named.
    if (request.blocks.empty()) {
      for (const ProposalData& p : edits.proposals) request.blocks.push_back(p.block);
      if (request.blocks.empty()) {
        // An empty selection would mean the whole case. An empty list of proposals must not turn
        // into a run over every block, so it is refused unless blocks are named.
        throw py::value_error("no proposals to map: give at least one, or none at all");
      }
    }
  }
  // An empty list together with named blocks still counts as edited: TakeEdits then has no changes
  // to apply and passes the proposed blocks through the parser as they are.
  const bool edited = !proposals.is_none();
  const bool on_main_thread = OnMainThread();
  bool late_interrupt = false;  // Ctrl-C came once the run had no batch left to stop
  // Declared outside Call so that it outlives the run and its stored exception can still be raised
  // afterwards.
  ProgressToPython reporting(progress);
  std::optional<nlohmann::json> report;
  try {
    report = Call([&] {
      // Created inside the body, so SIGINT is taken over only once this call has the host lock;
      // while it waits for the lock, Python's handler stays in place.
      const InterruptOnSigint interrupt(on_main_thread);
      const blockmap_cli::OptionFlags flags = blockmap_cli::FlagsOf(request, true);
      const blockmap_cli::MapOutcome outcome = blockmap_cli::MapWorkspace(request, [&] {
        host::SetOptionsDialogHandler([flags](HWND, const char*, void* options) {
          blockmap_cli::ApplyOptionFlags(flags, options);
          return 1;
        });
        // Without edits the answer is 1, which accepts the session's proposals as they stand.
        // `edits` is captured by reference because the refusal text has to get back to Map.
        host::SetPreviewEditorHandler([&edits, edited](HWND, std::uint32_t, const char* type, int) {
          return edited ? TakeEdits(type, edits) : 1;
        });
      });
      // Read here because `interrupt` clears the request when the body ends. A request without an
      // interrupted outcome means that the run had already finished its work.
      late_interrupt = blockmap::InterruptionRequested() && !outcome.interrupted;
      // The order of these tests matters. Refused edits cancel the session and so would also look
      // like a result of 0; tested first, they give the message that names the block. Likewise an
      // interruption or a store failure is reported with its count of saved blocks before the
      // plain result is judged.
      if (!edits.error.empty()) throw ModuleError{&Exceptions::proposal, edits.error};
      if (outcome.interrupted) {
        throw ModuleError{&Exceptions::interrupted, "Interrupted: saved the mapping of " +
                                                        std::to_string(outcome.saved) + " of " +
                                                        std::to_string(outcome.total) +
                                                        " blocks; run ws.map() again to finish"};
      }
      if (outcome.store_failed) {
        throw ModuleError{&Exceptions::store, host::StoreFailure() + " (saved the mapping of " +
                                                  std::to_string(outcome.saved) + " of " +
                                                  std::to_string(outcome.reports.size()) +
                                                  " blocks; the rest was not saved)"};
      }
      if (outcome.result == -1) {
        throw ModuleError{&Exceptions::not_mapped, "no block of the selection can be mapped"};
      }
      if (outcome.result == 0) throw CommandError("the mapping could not be committed");
      return blockmap_cli::MapReportJson(outcome.reports, dry_run ? "dry run" : "mapped");
    });
  } catch (py::error_already_set&) {
    // A callback that raised makes the run end as interrupted, which arrives here as
    // KeyboardInterrupt. Its own exception takes precedence, and only without one is the
    // interruption passed on.
    reporting.RaiseIfRaised();  // the callback's own exception stopped the run
    throw;
  }
  // Needed on success too: a callback that raised during the last batch leaves nothing to stop, so
  // the run finishes normally. Raising here also keeps such a request, which sets
  // `late_interrupt`, from being taken for a Ctrl-C.
  reporting.RaiseIfRaised();
  // The person pressed Ctrl-C as the run ended: the map is whole, and
  // Python gets its KeyboardInterrupt at the next instruction.
  if (late_interrupt) PyErr_SetInterrupt();
  return py::module_::import("blockmap").attr("MapReport")(FromJson(*report));
}

py::object Codes(const py::object& pattern, const py::object& workspace) {
  const std::string wanted = pattern.is_none() ? "" : pattern.cast<std::string>();
  // An empty `dir` asks for the installed host data's catalogue. The path is converted before Call
  // because that needs the GIL.
  const std::string dir = workspace.is_none() ? "" : Absolute(PathText(workspace));
  const nlohmann::json j =
      Call([&] { return blockmap_cli::CodesJson(blockmap_cli::ListCodes(wanted, dir)); });
  return FromJson(j);
}

py::object Mapping(const Workspace& ws) {
  const std::string text = Call([&] { return blockmap_cli::MappingJsonText(ws.path); });
  return py::module_::import("blockmap").attr("Mapping")(FromJson(text));
}

py::object Explain(const Workspace& ws, const std::string& block, const py::object& basis) {
  // An empty label stands for no basis given and is passed on as such.
  const std::string label = basis.is_none() ? "" : basis.cast<std::string>();
  const nlohmann::json j = Call([&] { return blockmap_cli::ExplainJson(ws.path, block, label); });
  return FromJson(j);
}

py::object Export(const Workspace& ws, const py::object& path, const py::object& format, bool raw) {
  const std::string file = path.is_none() ? "" : PathText(path);
  std::string kind = format.is_none() ? "" : format.cast<std::string>();
  // An explicit format wins over the extension. Without one, "map.xlsx" gives xlsx and "map.json"
  // gives json, while "map.txt" or no path at all gives csv.
  if (kind.empty()) {
    const std::string ext = blockmap_cli::LowerExtension(file);
    kind = ext == "json" || ext == "xlsx" ? ext : "csv";
  }
  if (blockmap::EqualsNoCase(kind, "xlsx")) {
    // A workbook is binary and cannot be returned as text, so the path is required and checked
    // before the mapping is read.
    if (file.empty()) throw py::value_error("an xlsx export needs a path (FILE.xlsx)");
    Call([&] {
      blockmap_cli::WriteXlsxExport(blockmap_cli::ReadWorkspaceMapping(ws.path), file);
      return 0;
    });
    return py::none();
  }
  const std::string text = Call([&] {
    std::string out = blockmap_cli::ExportText(ws.path, kind, raw);
    // Writing inside Call turns a failure to write into a blockmap.Error, as it does for a failure
    // to read.
    if (!file.empty()) blockmap_cli::WriteOutput(file, out);
    return out;
  });
  if (!file.empty()) return py::none();
  return py::str(text);
}

py::object Reload(const Workspace& ws, const py::object& case_file, bool dry_run, bool repremap,
                  bool yes) {
  blockmap_cli::ReloadRequest request;
  request.dir = ws.path;
  request.case_file = PathText(case_file);
  request.dry_run = dry_run;
  request.repremap = repremap;
  request.wait = ws.wait;
  const nlohmann::json j = Call([&] {
    // As the command without a terminal: a reload that would delete most
    // mappings needs the caller's yes.
    if (!yes && !dry_run) {
      // The question is asked before anything is reloaded, and in the same Call, so no other
      // thread of this process can use the host between the check and the reload. A dry run needs
      // no consent because it works on a scratch copy.
      if (const std::string what = blockmap_cli::BigDeletionOf(request); !what.empty()) {
        throw ModuleError{&Exceptions::confirm,
                          what +
                              "; call reload(..., yes=True) to go ahead (dry_run=True shows "
                              "what would change)"};
      }
    }
    const blockmap_cli::ReloadOutcome outcome = blockmap_cli::ReloadWorkspace(request);
    // The reload can return normally and still have failed; a non-empty text is then the reason
    // and becomes the exception's message.
    if (const std::string failure = blockmap_cli::ReloadFailure(outcome); !failure.empty()) {
      throw CommandError(failure);
    }
    return blockmap_cli::ReloadJson(outcome, request.case_file);
  });
  return FromJson(j);
}

py::dict Delete(const Workspace& ws, const py::object& blocks, bool all) {
  const std::vector<std::string> names = Names(blocks);
  // The outcome is plain C++ data, so the Python dicts are built from it only after Call has
  // returned with the GIL.
  const blockmap_cli::DeleteOutcome outcome =
      Call([&] { return blockmap_cli::DeleteMappings(ws.path, names, all, ws.wait); });
  py::dict deleted;
  for (const auto& [block, count] : outcome.deleted) deleted[py::str(block)] = count;
  py::dict out;
  out["deleted"] = deleted;
  out["not_mapped"] = outcome.not_mapped;
  return out;
}

Workspace Create(const py::object& path, const py::object& case_file, const std::string& project,
                 const std::string& scenario, double wait) {
  blockmap_cli::InitRequest request;
  request.dir = Absolute(PathText(path));
  request.case_file = PathText(case_file);
  request.project = project;
  request.scenario = scenario;
  request.wait = wait;
  // Call wants a value, so the block count serves as one and is dropped. The workspace is then
  // opened in a second call, exactly as the constructor does, so both ways give the same object.
  Call([&] { return blockmap_cli::InitWorkspace(request).blocks; });
  return Open(request.dir, wait);
}

std::string Repr(const Workspace& ws) {
  // Python's repr quotes and escapes the text, so a path with a quote or a backslash in it still
  // shows as a valid string literal.
  const py::object r = py::repr(py::str(ws.path));
  return "blockmap.Workspace(" + r.cast<std::string>() +
         ", project=" + py::repr(py::str(ws.project)).cast<std::string>() +
         ", scenario=" + py::repr(py::str(ws.scenario)).cast<std::string>() + ")";
}

py::object NewError(py::module_& m, const char* name, std::initializer_list<py::handle> bases,
                    const char* doc) {
  // The bases become a tuple because an exception class may have more than one: UsageError derives
  // from both Error and ValueError, so either name catches it.
  py::tuple base_tuple(bases.size());
  std::size_t i = 0;
  for (const py::handle& b : bases) base_tuple[i++] = py::reinterpret_borrow<py::object>(b);
  // Python requires the dotted form and takes the part before the last dot as the class's module,
  // so tracebacks show blockmap.UsageError and not the inner module's name.
  const std::string qualified = std::string("blockmap.") + name;
  // The call returns a new reference, so it is taken over without raising the count; the bases
  // above are borrowed references and do need it raised.
  py::object cls = py::reinterpret_steal<py::object>(
      PyErr_NewExceptionWithDoc(qualified.c_str(), doc, base_tuple.ptr(), nullptr));
  if (!cls) throw py::error_already_set();
  m.attr(name) = cls;
  return cls;
}

}  // namespace

PYBIND11_MODULE(_blockmap, m) {
  m.doc() =
      "The binding of the blockmap package: the workspace calls over the C++ code the blockmap "
      "command runs. Import the package `blockmap`, not this module.";

  Exceptions& e = Errors();
  // Error has to be made first, because the other new classes name it as a base.
  e.error = NewError(m, "Error", {PyExc_Exception},
                     "A blockmap call failed; str() of it is the command's one-line message.");
  e.usage = NewError(m, "UsageError", {e.error, PyExc_ValueError},
                     "A bad argument: an unknown basis, export format or name.");
  e.workspace = NewError(m, "WorkspaceError", {e.error},
                         "The directory is not a workspace, or cannot become one.");
  e.damaged = NewError(m, "DamagedFileError", {e.error},
                       "A record file of the workspace is damaged or missing; nothing was "
                       "changed.");
  e.busy = NewError(m, "WorkspaceBusyError", {e.error},
                    "Another writer held the workspace for longer than the wait allowed.");
  e.case_file = NewError(m, "CaseFileError", {e.error},
                         "A case file that cannot be read or imported; the message names the "
                         "file and the place.");
  e.unknown_block = NewError(m, "UnknownBlockError", {e.error, PyExc_LookupError},
                             "A block name the workspace's case does not have.");
  e.store = NewError(m, "StoreError", {e.error},
                     "A write or commit of the record files failed; only what was saved "
                     "before it stays.");
  e.proposal = NewError(m, "ProposalError", {e.error, PyExc_ValueError},
                        "Edited proposals that the preview's checks refuse; nothing was mapped.");
  e.not_mapped =
      NewError(m, "NothingToMapError", {e.error}, "No block of the selection can be mapped.");

  e.confirm = NewError(m, "ConfirmationError", {e.error},
                       "A call that would delete much (a reload removing most mappings) was "
                       "not confirmed with yes=True; nothing was changed.");
  // Python's own class, not derived from Error, so code that catches blockmap.Error does not
  // swallow a Ctrl-C. It is borrowed because the interpreter owns it.
  e.interrupted = py::reinterpret_borrow<py::object>(PyExc_KeyboardInterrupt);

  m.attr("__version__") = blockmap_version(nullptr, nullptr, nullptr);

  m.def("codes", &Codes, py::arg("pattern") = py::none(), py::arg("workspace") = py::none(),
        R"doc(The equipment catalogue, as `blockmap codes --json` lists it: one dict per
code with "code", "category", "description", "sizing_units", "project" and
all its "fields". pattern: only codes whose code, category or description
holds it (any letter case), or, with * or ?, whose code matches it.
workspace: the catalogue a workspace has installed, with its project's own
codes (default: the catalogue of the installed host data).)doc");

  py::class_<Workspace> workspace(m, "Workspace", R"doc(
A blockmap workspace: a directory holding one project scenario, the host's
data and an imported simulation case, as `blockmap init` makes it.

Workspace(path, wait=5.0) opens an existing workspace; Workspace.create makes
one. Calls that write (map, delete, reload) take the workspace for
themselves, as the command does: while another writer holds it they wait up
to `wait` seconds, then raise WorkspaceBusyError. Reads (mapping, export)
see the last committed state at any time.
)doc");
  // Set before the methods are defined; it makes the class show as blockmap.Workspace, the name
  // Repr uses as well.
  workspace.attr("__module__") = "blockmap";  // as the package shows it
  workspace
      .def(py::init([](const py::object& path, double wait) { return Open(PathText(path), wait); }),
           py::arg("path"), py::arg("wait") = blockmap_cli::kDefaultWaitSeconds,
           "Opens the workspace in the directory `path`.")
      .def_static("create", &Create, py::arg("path"), py::arg("case"),
                  py::arg("project") = blockmap_cli::kDefaultProject,
                  py::arg("scenario") = blockmap_cli::kDefaultScenario,
                  py::arg("wait") = blockmap_cli::kDefaultWaitSeconds,
                  R"doc(Makes a workspace in `path` (a new or empty directory) from a case file,
a JSON case file or a DWSIM flowsheet (.dwxmz, .dwxml), and opens it.
A bad case file raises CaseFileError naming the file and the place; nothing
is left behind.)doc")
      .def_property_readonly(
          "path", [](const Workspace& ws) { return ws.path; },
          "The workspace directory (absolute).")
      .def_property_readonly("project", [](const Workspace& ws) { return ws.project; })
      .def_property_readonly("scenario", [](const Workspace& ws) { return ws.scenario; })
      .def_readwrite("wait", &Workspace::wait, "Seconds a writing call waits for another writer.")
      .def("proposals", &Proposals, py::arg("basis") = "Last Mapping",
           py::arg("blocks") = py::none(),
           R"doc(What a mapping session would propose for each block, as a list of Proposal
objects in the case's order (all blocks, or the named ones; a hierarchy block
stands for its members). Each holds the block's data the rules read (with
units as stored and as compared), the decision steps, the proposed
configuration and targets (with the catalogue's descriptions), the
alternatives and the status with its reason. Nothing in the workspace
changes. Edit a proposal's targets, configuration or do_not_map and give it
to map().)doc")
      .def("map", &Map, py::arg("proposals") = py::none(), py::arg("basis") = py::none(),
           py::arg("blocks") = py::none(), py::arg("size") = false, py::arg("evaluate") = false,
           py::arg("dry_run") = false, py::arg("progress") = py::none(),
           R"doc(Runs a mapping session and commits it, as `blockmap map --yes` does, and
returns the MapReport (per block: created, refreshed, kept, deleted).

proposals: edited Proposal objects from proposals(); their blocks are mapped
  to exactly what they list, after the checks an edit in the preview editor
  meets (ProposalError says what is wrong, and nothing is mapped). Without
  blocks, the run maps the proposals' blocks.
basis: the basis label ("Default and Simulator Data", "Default", "Last
  Mapping", "Last Session", "Automatic Selection"), any letter case.
blocks: block names to map (default: the whole case).
size, evaluate: size the touched components afterwards, then evaluate them.
dry_run: run and commit on a scratch copy and report what would happen;
  the workspace does not change.
progress: a callable, called every hundred blocks or so with (phase, done,
  total): the phase ("Proposing", "Committing", ...) and its blocks done of
  total. It may not call blockmap; if it raises, the run stops after the
  batch in hand and the exception comes out of map().

Ctrl-C (SIGINT) stops the run after the batch of blocks in hand, as it stops
the command: what was committed stays, and KeyboardInterrupt says how many
blocks were saved; run map() again to finish.)doc")
      .def("mapping", &Mapping,
           "The workspace's mapping, as `blockmap show --json` gives it: a Mapping (a dict "
           "with \"blocks\", \"workspace\", \"project\", \"scenario\").")
      .def("explain", &Explain, py::arg("block"), py::arg("basis") = py::none(),
           "Why `block` gets its equipment, step by step, as `blockmap explain --json` gives "
           "it (a dict). Nothing in the workspace changes.")
      .def("export", &Export, py::arg("path") = py::none(), py::arg("format") = py::none(),
           py::arg("raw") = false,
           R"doc(The mapping table as `blockmap export` writes it, one row per component and
one per block without components. format: "csv", "json" or "xlsx" (a
workbook of components, blocks and the equipment codes used; needs a path);
default: from the path's extension, else csv. With a path, the file is replaced whole and
None is returned; without one the text is returned. raw: CSV fields that
begin with = + - @ are written as they are instead of with an apostrophe.)doc")
      .def("reload", &Reload, py::arg("case"), py::arg("dry_run") = false,
           py::arg("repremap") = false, py::arg("yes") = false,
           R"doc(Reloads the case from a new version of the case file and repairs the
mappings, as `blockmap reload --json` reports it (a dict). dry_run: reload
a scratch copy and report what would change; the workspace does not change.
repremap: premap the configuration blocks again. A reload that would delete
the mappings of more than half of the mapped blocks raises ConfirmationError
and changes nothing, unless yes=True.)doc")
      .def("delete", &Delete, py::arg("blocks") = py::none(), py::arg("all") = false,
           R"doc(Deletes the mappings of the named blocks (a name or a list), or of every
block with all=True, with the components made from them. Returns
{"deleted": {block: components deleted}, "not_mapped": [names]}.)doc")
      .def("__repr__", &Repr)
      .def("__fspath__", [](const Workspace& ws) { return ws.path; });
}

}  // namespace blockmap_python
