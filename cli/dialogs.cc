/*
 * Answers the host's dialogs from a terminal, a file or fixed settings: the mapping options, the
 * preview and the sizing review. The Install functions at the end register the handlers the host
 * calls, and the rest is the work behind them. A preview travels from the record file into
 * PreviewBlocks, from there into text, through an editor or a saved file, and through the parser;
 * it goes back to the record file only when the parse found no errors. Options are changed in
 * place in the record the host passes. The options and preview handlers return 1 to go on and 0 to
 * stop.
 */
#include "cli/dialogs.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "blockmap/configs.h"
#include "blockmap/preview.h"
#include "blockmap/shown_text.h"
#include "blockmap/text.h"
#include "cli/preview_notes.h"
#include "host/records.h"
#include "host/project.h"
#include "host/services.h"
#include "host/sizing.h"
#include "host/workspace.h"
#include "host/store.h"
#include "session/options.h"
#include "session/run_control.h"

namespace blockmap_cli {

namespace fs = std::filesystem;

// ---- Preview record file --------------------------------------------------------

namespace {

// A missing object is no error here: the slot is not read and the text of a fresh value is
// returned, so callers cannot tell it from a slot without a value.
std::string SlotText(const char* type, const char* object, const char* slot) {
  CtvGenericObject handle(0, type, object, 0);
  CtvString value;
  if (handle.IsValid()) handle.GetValue(slot, value);
  return value.str();
}

}  // namespace

// The slot names of the kPreviewBlocks object are the block names, and their order is the order of
// the result. Each block's models and displays sit in two further objects, in slots named after
// the block. Without a valid list the result is empty.
std::vector<PreviewBlock> ReadPreviewBlocks(const char* type) {
  std::vector<PreviewBlock> blocks;
  CtvGenericObject list(0, type, blockmap::kPreviewBlocks, 0);
  CStrList names;
  if (list.IsValid()) list.GetSlots(names);
  for (const std::string& name : names.Items()) {
    PreviewBlock block;
    block.name = name;
    block.model = SlotText("proc", name.c_str(), "ITEM MODEL");
    char display[512] = {};
    // The buffer is used only when the call reports success; otherwise the block's display name
    // keeps its default.
    if (DisplayMapper::GetNodeData(name.c_str(), display) != 0) block.display_name = display;
    block.config_model = IsConfigModel2(block.model.c_str()) != 0;
    DecodePreviewSlots(SlotText(type, blockmap::kPreviewModels, name.c_str()),
                       SlotText(type, blockmap::kPreviewDisplays, name.c_str()), block);
    blocks.push_back(std::move(block));
  }
  return blocks;
}

// The counterpart of ReadPreviewBlocks for what a person can edit: it writes the models and
// displays under the same slot names and leaves the list of blocks as it is.
void WritePreviewBlocks(const char* type, const std::vector<PreviewBlock>& blocks) {
  for (const PreviewBlock& b : blocks) {
    _tv_ld_13(type, blockmap::kPreviewModels, b.name.c_str(), EncodeModels(b).c_str());
    _tv_ld_13(type, blockmap::kPreviewDisplays, b.name.c_str(), EncodeDisplays(b).c_str());
  }
}

// ---- Preview editor ----------------------------------------------------------------

std::string EditorCommand() {
  // VISUAL goes before EDITOR, and a variable set to nothing counts as unset: an empty VISUAL with
  // EDITOR=nano gives nano.
  for (const char* name : {"VISUAL", "EDITOR"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return "vi";
}

namespace {

// Runs the editor on `path` through the shell, as editors are usually
// named (a command with its own arguments); the path goes in as an
// argument of its own, never through the command text. The exit status,
// or -1 when the editor could not be started or was killed.
int RunEditor(const std::string& path, std::size_t line) {
  // The command text holds only the quoted "$1", which the shell replaces with the path given
  // after the "sh" that becomes $0. A path with blanks or quotes therefore stays one word.
  const std::string command = EditorCommandAt("\"$1\"", line);
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    execl("/bin/sh", "sh", "-c", command.c_str(), "sh", path.c_str(), static_cast<char*>(nullptr));
    // The child leaves with _exit so that it does not flush output buffers copied from the parent.
    // A shell reports a command it cannot find with 127 as well, so a mistyped editor name arrives
    // as an exit status, not as -1.
    _exit(127);
  }
  int status = 0;
  // A signal such as Ctrl-C can interrupt the wait; it is taken up again so that the editor is not
  // left running unattended.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// False means the file could not be opened, and `text` is then untouched. An empty file is read
// successfully as an empty string.
bool ReadWhole(const std::string& path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream s;
  s << in.rdbuf();
  *text = s.str();
  return true;
}

// Asks a yes/no question; Enter means yes, the end of input no.
bool AskYes(const std::string& question, std::istream& in, std::ostream& out) {
  // The prompt has no line end, so it must be flushed to appear before the answer is read.
  out << question << " [Y/n] " << std::flush;
  std::string answer;
  if (!std::getline(in, answer)) return false;
  answer = blockmap::ToUpperAscii(answer);
  // The answer is not trimmed, and anything other than these words, even " y", counts as no.
  return answer.empty() || answer == "Y" || answer == "YES";
}

// PreviewFile names its files with these and KeptPreviewTexts finds them again by the same two, so
// a change here hides texts kept under the former names.
constexpr char kPreviewPrefix[] = "blockmap-preview-";
constexpr char kPreviewSuffix[] = ".txt";

// A file for the preview text, removed with the object unless kept for the
// user. It lives in `folder` (made when missing, readable by its owner
// only), so that a text left by a run killed while the editor was open
// stays with the workspace and the next run can say so; with no folder,
// in $TMPDIR. The file itself is the owner's only (mkstemps).
class PreviewFile {
 public:
  // A failure leaves path_ empty instead of throwing; EditPreview checks for that before it
  // writes.
  explicit PreviewFile(const std::string& folder) {
    std::string dir = folder;
    if (dir.empty()) {
      const char* tmp = std::getenv("TMPDIR");
      dir = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
    } else {
      std::error_code ec;
      fs::create_directories(dir, ec);
      // Replaces the permissions of a folder that was already there too, not just of a new one.
      fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace, ec);
      if (!fs::is_directory(dir)) return;
    }
    std::string tmpl = dir + "/" + kPreviewPrefix + "XXXXXX" + kPreviewSuffix;
    // mkstemps writes the chosen name over the X's, so it needs a writable buffer that ends in a
    // null character.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    // The 4 is the length of ".txt" and has to change with kPreviewSuffix.
    const int fd = mkstemps(buf.data(), 4);
    if (fd >= 0) {
      // Only the name is needed from here on: the file exists and is reserved, and Write and the
      // editor open it again by path.
      close(fd);
      path_ = buf.data();
    }
  }
  ~PreviewFile() {
    std::error_code ec;
    if (!path_.empty() && !keep_) fs::remove(path_, ec);
  }
  PreviewFile(const PreviewFile&) = delete;
  PreviewFile& operator=(const PreviewFile&) = delete;

  const std::string& path() const { return path_; }
  void Keep() { keep_ = true; }
  // Truncating matters because EditPreview may write a shorter text over a longer one. The flush
  // comes before the check so that a full disk shows up as false here and not unseen when the
  // stream closes.
  bool Write(const std::string& text) const {
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out.flush());
  }

 private:
  std::string path_;
  bool keep_ = false;
};

}  // namespace

// Returns the oldest text first, with the path deciding between equal times. A folder that is
// missing or cannot be read gives an empty list.
std::vector<std::string> KeptPreviewTexts(const std::string& folder) {
  std::vector<std::pair<fs::file_time_type, std::string>> found;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // sizeof counts the closing null character, so it is 5 for ".txt": a name must have at least 5
    // characters, and its last 4 are compared.
    if (name.rfind(kPreviewPrefix, 0) != 0 || name.size() < sizeof kPreviewSuffix ||
        name.compare(name.size() - (sizeof kPreviewSuffix - 1), std::string::npos,
                     kPreviewSuffix) != 0 ||
        !it->is_regular_file(ec)) {
      continue;
    }
    // An error on this entry does not end the listing, since the increment sets `ec` anew before
    // the loop tests it.
    found.emplace_back(it->last_write_time(ec), it->path().string());
  }
  std::sort(found.begin(), found.end());
  std::vector<std::string> paths;
  for (auto& f : found) paths.push_back(std::move(f.second));
  return paths;
}

// Every failure returns 0 before the record file is touched. The current blocks are read first
// because the text is parsed against them.
int PreviewFromFile(const char* type, const std::string& path, std::ostream& out) {
  const std::vector<PreviewBlock> blocks = ReadPreviewBlocks(type);
  std::string text;
  if (!ReadWhole(path, &text)) {
    out << "blockmap: cannot read the preview text " << path << '\n';
    return 0;
  }
  // The caps are those EditPreview uses, so a text kept from an editor session meets the same
  // limits here.
  const PreviewParse parse =
      ParsePreview(text, blocks, blockmap::kPreviewReadCap, blockmap::kPreviewListCap);
  if (parse.empty) {
    out << "blockmap: the preview text " << path << " is empty\n";
    return 0;
  }
  if (!parse.errors.empty()) {
    // All errors are printed, each with the path, as there is no editor to come back to.
    for (const PreviewError& e : parse.errors) {
      out << "blockmap: " << path << ": preview " << e.Text() << '\n';
    }
    return 0;
  }
  WritePreviewBlocks(type, parse.blocks);
  return 1;
}

std::string PreviewText(const std::vector<PreviewBlock>& blocks, const PreviewView& view) {
  // Notes go on a copy, so the caller's blocks stay as they were. The preface is made from the
  // blocks as passed in, and a brief view leaves the notes out.
  std::vector<PreviewBlock> shown = blocks;
  if (view.notes != nullptr && !view.brief) view.notes->Attach(shown);
  RenderOptions options;
  options.brief = view.brief;
  options.rules = &ModulePreviewRules();
  return (view.preface ? view.preface(blocks) : std::string()) + RenderPreview(shown, options);
}

std::string EditorCommandAt(const std::string& path_argument, std::size_t line) {
  const std::string command = EditorCommand();
  if (line == 0) return command + " " + path_argument;
  // The editor's own name: the first word, without its directory.
  const std::string first = command.substr(0, command.find_first_of(" \t"));
  const std::string name = fs::path(first).filename().string();
  // Only editors known to take +N get it, as another one might open a file of that name.
  static const char* const kTakesLine[] = {"vi",   "vim",   "nvim",        "view",
                                           "nano", "emacs", "emacsclient", "gvim"};
  for (const char* known : kTakesLine) {
    if (name == known) return command + " +" + std::to_string(line) + " " + path_argument;
  }
  return command + " " + path_argument;
}

// Returns 1 only after the edited blocks are written to the record file. Each round runs the
// editor on the same file and parses the result against `blocks`; the loop ends with a mapping, a
// failure or the person's refusal. The file is removed on return unless Keep was called.
int EditPreview(const char* type, std::istream& in, std::ostream& out, const PreviewView& view,
                const std::string& folder) {
  std::vector<PreviewBlock> blocks = ReadPreviewBlocks(type);
  // The blocks handed to the parser carry the notes too, not only the copy that PreviewText
  // renders.
  if (view.notes != nullptr && !view.brief) view.notes->Attach(blocks);
  PreviewFile file(folder);
  const std::string text = PreviewText(blocks, view);
  if (file.path().empty() || !file.Write(text)) {
    out << "blockmap: cannot write the preview file; nothing mapped\n";
    return 0;
  }
  // 0 opens the editor without a line; later rounds set it to the place that needs attention.
  std::size_t at_line = 0;
  while (true) {
    const int status = RunEditor(file.path(), at_line);
    // Tested before the exit status: an editor that died of the same Ctrl-C would otherwise be
    // reported as failed, and its text removed with the file.
    if (blockmap::InterruptionRequested()) {
      // Ctrl-C while the editor was open (it may have died of it): the run
      // stops, and what the person wrote so far is kept.
      file.Keep();
      out << "blockmap: your preview text is kept in " << file.path()
          << " (--preview takes it back)\n";
      return 0;
    }
    // Leaving the editor with an error status, as vi does on :cq, is a way to give up: nothing is
    // written.
    if (status != 0) {
      out << "blockmap: the editor (" << EditorCommand() << ") "
          << (status < 0 ? "failed" : "exited with status " + std::to_string(status))
          << "; nothing mapped\n";
      return 0;
    }
    std::string text;
    if (!ReadWhole(file.path(), &text)) {
      out << "blockmap: cannot read the preview file " << file.path() << "; nothing mapped\n";
      return 0;
    }
    const PreviewParse parse =
        ParsePreview(text, blocks, blockmap::kPreviewReadCap, blockmap::kPreviewListCap);
    if (parse.empty) {
      out << "blockmap: the preview is empty; nothing mapped\n";
      return 0;
    }
    // Nothing goes to the record file in this branch. The parsed blocks become the ones the next
    // text is compared with, and the file is rewritten from them, so the person sees the new
    // equipment before a further save maps it.
    if (parse.errors.empty() && !parse.reproposed.empty()) {
      // The changed configurations' equipment is shown before it is mapped.
      blocks = parse.blocks;
      const std::string again = PreviewText(blocks, view);
      if (!file.Write(again)) {
        out << "blockmap: cannot write the preview file; nothing mapped\n";
        return 0;
      }
      at_line = 0;
      for (const std::size_t i : parse.reproposed) {
        const PreviewBlock& b = blocks[i];
        out << "blockmap: block " << b.name << " now has configuration " << b.configuration
            << ": its equipment is shown; save again to map it\n";
        // The editor opens at the first changed block that has a heading line; the later ones are
        // only announced.
        if (at_line == 0) at_line = HeadingLine(again, b.name);
      }
      continue;
    }
    if (parse.errors.empty()) {
      // Reached only with no errors and no configuration waiting to be shown.
      WritePreviewBlocks(type, parse.blocks);
      return 1;
    }
    for (const PreviewError& e : parse.errors) out << "blockmap: preview " << e.Text() << '\n';
    at_line = 0;
    for (const PreviewError& e : parse.errors) {
      if (e.line != 0) {
        at_line = e.line;
        break;
      }
    }
    // On yes the same file is opened again with the person's text unchanged. On no, or at the end
    // of input, the text is kept so that the work is not lost.
    if (!AskYes("Edit the preview again?", in, out)) {
      file.Keep();
      out << "blockmap: nothing mapped; your text is kept in " << file.path() << '\n';
      return 0;
    }
  }
}

// ---- Options prompt -----------------------------------------------------------------

namespace {

// The options record's fields (all little-endian) as the module lays them out.
using blockmap::session::GetInt16;
using blockmap::session::GetInt32;
using blockmap::session::kMapAndEvaluateAt;
using blockmap::session::kMapAndSelectAt;
using blockmap::session::kOptionValueAt;
using blockmap::session::kReviewSizingAt;
using blockmap::session::kUserInteractionAt;
using blockmap::session::OptionsRecord;
using blockmap::session::PutInt16;
using blockmap::session::PutInt32;

// One yes/no field of the options record: the letter that switches it, its label and the offset of
// its 32-bit value.
struct Flag {
  char key;
  const char* label;
  std::size_t offset;
};

// DescribeOptions and PromptMapOptions both work from this table, so a new entry is shown and can
// be switched without further code. Its key must not be b or q, which the prompt handles itself.
// ApplyOptionFlags does not use the table.
constexpr std::array<Flag, 4> kFlags = {{
    {'s', "size after mapping", kMapAndSelectAt},
    {'e', "evaluate after sizing", kMapAndEvaluateAt},
    {'r', "review sizing selection", kReviewSizingAt},
    {'u', "user interaction", kUserInteractionAt},
}};

}  // namespace

// The title may be null or empty, but `options` must point to a record.
std::string DescribeOptions(const char* title, const void* options) {
  const auto& record = *static_cast<const OptionsRecord*>(options);
  std::ostringstream out;
  out << "Mapping options";
  if (title != nullptr && *title != '\0') out << ": " << title;
  out << "\n  b  map basis                 "
      << blockmap::session::OptionLabel(GetInt16(record, kOptionValueAt)) << '\n';
  for (const Flag& f : kFlags) {
    std::string label = f.label;
    // Pads the label so that the answers line up under the map basis; a label over 26 characters
    // would be cut.
    label.resize(26, ' ');
    out << "  " << f.key << "  " << label << (GetInt32(record, f.offset) != 0 ? "yes" : "no")
        << '\n';
  }
  return out.str();
}

// A flag without a value leaves the record's field alone, so "not given" differs from "no". The
// basis is a 16-bit field and the others are 32-bit; writing the wrong width would touch
// neighbouring bytes or leave part of the old value.
void ApplyOptionFlags(const OptionFlags& flags, void* options) {
  if (options == nullptr) return;
  auto& record = *static_cast<OptionsRecord*>(options);
  if (flags.basis) PutInt16(record, kOptionValueAt, static_cast<std::int16_t>(*flags.basis));
  if (flags.size) PutInt32(record, kMapAndSelectAt, *flags.size ? 1 : 0);
  if (flags.evaluate) PutInt32(record, kMapAndEvaluateAt, *flags.evaluate ? 1 : 0);
  if (flags.review) PutInt32(record, kReviewSizingAt, *flags.review ? 1 : 0);
}

// Each letter changes the caller's record at once, and cancelling does not undo earlier changes:
// callers must go by the return value.
int PromptMapOptions(const char* title, void* options, std::istream& in, std::ostream& out) {
  if (options == nullptr) return 0;
  auto& record = *static_cast<OptionsRecord*>(options);
  out << DescribeOptions(title, options);
  while (true) {
    out << "Enter maps with these options, a letter changes one, q cancels: " << std::flush;
    std::string answer;
    // The end of input cancels, so a run without a terminal neither maps by accident nor loops
    // here.
    if (!std::getline(in, answer)) {
      out << '\n';
      return 0;
    }
    const std::string choice = blockmap::ToUpperAscii(TrimBlanks(answer));
    if (choice.empty()) return 1;
    if (choice == "Q") return 0;
    bool known = false;
    if (choice == "B") {
      const int basis = GetInt16(record, kOptionValueAt);
      // Steps through 0 to 4 and round again: 3 becomes 4, 4 becomes 0, and a value outside the
      // range, such as -1 or 9, also becomes 0.
      PutInt16(record, kOptionValueAt,
               static_cast<std::int16_t>(basis >= 0 && basis < 4 ? basis + 1 : 0));
      known = true;
    }
    for (const Flag& f : kFlags) {
      if (choice.size() == 1 && choice[0] == blockmap::AsciiUpper(f.key)) {
        // Any value other than 0 counts as yes and turns to 0; 0 turns to 1.
        PutInt32(record, f.offset, GetInt32(record, f.offset) != 0 ? 0 : 1);
        known = true;
      }
    }
    if (!known) {
      out << "Unknown choice '" << answer << "': b, s, e, r or u changes a field.\n";
      continue;
    }
    out << DescribeOptions(title, options);
  }
}

// ---- Sizing review ---------------------------------------------------------------------

namespace {

std::string DescribeReview(const std::vector<ReviewItem>& items, const std::vector<bool>& left_out) {
  // Names as a terminal shows them (format and control characters escaped).
  std::vector<std::string> shown;
  // The width is taken from the escaped names, which can be longer than the raw ones, so all of
  // them must be ready before the first row is written.
  std::size_t width = 0;
  for (const ReviewItem& item : items) {
    shown.push_back(blockmap::ShownText(item.component));
    width = std::max(width, shown.back().size());
  }
  std::ostringstream out;
  out << "Sizing review: the components and their study-grade sizes from the block data\n";
  for (std::size_t i = 0; i < items.size(); ++i) {
    std::string name = shown[i];
    name.resize(width, ' ');
    const std::string number = std::to_string(i + 1);
    // Right-aligns the numbers: among 12 items, item 3 gets three blanks before it and item 12
    // gets two.
    out << std::string(2 + std::to_string(items.size()).size() - number.size(), ' ') << number
        << "  "
        << (left_out[i] ? "[left out]  " : "[size]      ") << name << "  "
        << blockmap::ShownText(items[i].size)
        << '\n';
  }
  return out.str();
}

// Parses "2 5-7" into item indexes; false for anything else or a number
// outside 1..count.
bool ParseNumbers(const std::string& text, std::size_t count, std::vector<std::size_t>* picked) {
  // "2 5-7" gives the indexes 1, 4, 5 and 6. A single number is treated as a range from itself to
  // itself.
  std::istringstream words(text);
  std::string word;
  while (words >> word) {
    const std::size_t dash = word.find('-');
    const std::string first = word.substr(0, dash);
    const std::string last = dash == std::string::npos ? first : word.substr(dash + 1);
    // Nine digits at most keep std::stoul from overflowing. "5-", "-3" and "1-2-3" are refused
    // here, the last because its second part still holds a dash.
    if (first.empty() || last.empty() ||
        first.find_first_not_of("0123456789") != std::string::npos ||
        last.find_first_not_of("0123456789") != std::string::npos || first.size() > 9 ||
        last.size() > 9) {
      return false;
    }
    const std::size_t a = std::stoul(first), b = std::stoul(last);
    // Refuses 0, a backward range such as 7-5 and anything beyond the list. Numbers picked from
    // earlier words stay in `picked`, so the caller must not use it after false.
    if (a < 1 || b < a || b > count) return false;
    for (std::size_t i = a; i <= b; ++i) picked->push_back(i - 1);
  }
  return !picked->empty();
}

}  // namespace

void PromptSizingReview(const std::vector<ReviewItem>& items, std::vector<bool>* left_out,
                        std::istream& in, std::ostream& out) {
  // Sized to the items before any return, so that ReviewSizing can index it in every case.
  left_out->assign(items.size(), false);
  if (items.empty()) {
    out << "Sizing review: no component to size.\n";
    return;
  }
  out << DescribeReview(items, *left_out);
  while (true) {
    out << "Enter sizes the marked components; numbers (2 5-7) leave out or take back, a all, "
           "n none: "
        << std::flush;
    std::string answer;
    // The end of input accepts the marks as they stand, unlike the options prompt, where it
    // cancels.
    if (!std::getline(in, answer)) {
      out << '\n';
      return;
    }
    const std::string choice = blockmap::ToUpperAscii(TrimBlanks(answer));
    if (choice.empty()) return;
    std::vector<std::size_t> picked;
    if (choice == "A" || choice == "N") {
      left_out->assign(items.size(), choice == "N");
    } else if (ParseNumbers(choice, items.size(), &picked)) {
      // Each number flips its mark, so one named twice, as in "2 2", ends as it began.
      for (std::size_t i : picked) (*left_out)[i] = !(*left_out)[i];
    } else {
      out << "Unknown choice '" << answer << "': numbers from 1 to " << items.size()
          << ", a or n.\n";
      continue;
    }
    out << DescribeReview(items, *left_out);
  }
}

// Without a valid current project the list is empty, which PromptSizingReview reports as nothing
// to size.
std::vector<ReviewItem> SizingReviewItems() {
  CtvProject project(0, host::CurrentProject().c_str(), host::CurrentScenario().c_str());
  CStrList names;
  if (project.IsValid()) project.GetEquipment(names, nullptr, 1);
  std::vector<ReviewItem> items;
  for (const std::string& name : names.Items()) {
    items.push_back({name, host::SizeText(host::SizeComponent(name))});
  }
  return items;
}

namespace {

// The review of the host's component-selection dialog: every component of
// the current project, sized as sizing would size it.
int ReviewSizing(std::istream& in, std::ostream& out) {
  const std::vector<ReviewItem> items = SizingReviewItems();
  std::vector<bool> left_out;
  PromptSizingReview(items, &left_out, in, out);
  // The host is told which components to leave out, not which to size, and it is told even when
  // there are none.
  std::vector<std::string> chosen;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (left_out[i]) chosen.push_back(items[i].component);
  }
  host::LeaveOutOfSizing(chosen);
  return 1;
}

}  // namespace

void InstallTerminalDialogs(OptionFlags preset, PreviewView view, std::string preview_folder) {
  host::SetOptionsDialogHandler([preset](HWND, const char* title, void* options) {
    // The preset goes in before the prompt, so the person sees it and can still change it.
    ApplyOptionFlags(preset, options);
    return PromptMapOptions(title, options, std::cin, std::cerr);
  });
  host::SetPreviewEditorHandler([view, preview_folder](HWND, std::uint32_t, const char* type, int) {
    return EditPreview(type, std::cin, std::cerr, view, preview_folder);
  });
  host::SetSelectionDialogHandler([](HWND, int) { return ReviewSizing(std::cin, std::cerr); });
}

// Takes the options without asking and the preview from `path`. The selection handler is not
// touched, so one installed earlier stays in place.
void InstallPreviewFileDialogs(OptionFlags flags, std::string path) {
  host::SetOptionsDialogHandler([flags](HWND, const char*, void* options) {
    ApplyOptionFlags(flags, options);
    return 1;
  });
  host::SetPreviewEditorHandler([path](HWND, std::uint32_t, const char* type, int) {
    return PreviewFromFile(type, path, std::cerr);
  });
}

void InstallAnsweredDialogs(OptionFlags flags) {
  host::SetSelectionDialogHandler(nullptr);  // no review: nothing is left out
  host::SetOptionsDialogHandler([flags](HWND, const char*, void* options) {
    ApplyOptionFlags(flags, options);
    return 1;
  });
  // No editor: the preview is taken as the session wrote it.
  host::SetPreviewEditorHandler(nullptr);
}

// `out` is held by reference and must outlive the handlers.
void InstallDryRunDialogs(OptionFlags flags, std::ostream& out, PreviewView view) {
  host::SetSelectionDialogHandler(nullptr);
  host::SetOptionsDialogHandler([flags, &out](HWND, const char* title, void* options) {
    ApplyOptionFlags(flags, options);
    out << DescribeOptions(title, options) << '\n';
    // Accepting the options lets the session go on to the preview, which is printed below.
    return 1;
  });
  host::SetPreviewEditorHandler([&out, view](HWND, std::uint32_t, const char* type, int) {
    out << PreviewText(ReadPreviewBlocks(type), view) << '\n';
    // Declines the preview after printing it, so that a dry run stops short of mapping.
    return 0;
  });
}

}  // namespace blockmap_cli
