// The host's application services: selections, display names, dialogs
// (through installed handlers), the property-system bracket, exchanger
// premapping, messages and text utilities.
#include "host/services.h"

#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <deque>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "blockmap/bounded_copy.h"
#include "blockmap/text.h"
#include "host/messages.h"
#include "host/project.h"
#include "host/record_store.h"
#include "host/records.h"
#include "host/simcase.h"
#include "host_internal.h"
#include "record_helpers.h"
#include "store/held_for_update.h"

namespace host {
namespace {

// The selected-component list: (component, display) pairs in the order
// added, with an index from component to its places so that taking
// components out costs what they cost, not the whole list. Taken-out
// entries stay as holes until they are half the list. A mapping run adds
// every component of the case, so the index is an open-addressing table of
// places (4 bytes a slot) rather than a node per name, and the entries sit
// in a deque, which grows without copying what it holds.
class SelectedComponents {
 public:
  void Add(std::string component, std::string display) {
    if ((filled_ + 1) * 2 > slots_.size()) Rehash();
    Insert(component, static_cast<std::uint32_t>(entries_.size()));
    entries_.push_back({std::move(component), std::move(display)});
    taken_.push_back(false);
  }

  // Takes every entry of `component` out.
  void Remove(const std::string& component) {
    if (slots_.empty()) return;
    bool any = false;
    for (std::size_t i = Home(component);; i = Next(i)) {
      const std::uint32_t slot = slots_[i];
      if (slot == kEmpty) break;
      if (slot == kRemoved || entries_[slot - 1].first != component) continue;
      taken_[slot - 1] = true;
      slots_[i] = kRemoved;
      ++holes_;
      any = true;
    }
    if (any && holes_ * 2 > entries_.size()) Compact();
  }

  bool Contains(const std::string& component) const {
    if (slots_.empty()) return false;
    for (std::size_t i = Home(component);; i = Next(i)) {
      const std::uint32_t slot = slots_[i];
      if (slot == kEmpty) return false;
      if (slot != kRemoved && entries_[slot - 1].first == component) return true;
    }
  }

  std::vector<std::pair<std::string, std::string>> Items() const {
    std::vector<std::pair<std::string, std::string>> items;
    items.reserve(entries_.size() - holes_);
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      if (!taken_[i]) items.push_back(entries_[i]);
    }
    return items;
  }

  void Clear() { *this = SelectedComponents(); }

 private:
  // A slot holds a place plus one; these two mean none.
  static constexpr std::uint32_t kEmpty = 0;
  static constexpr std::uint32_t kRemoved = 0xffffffffu;

  std::size_t Home(const std::string& component) const {
    return std::hash<std::string>()(component) & (slots_.size() - 1);
  }
  std::size_t Next(std::size_t i) const { return (i + 1) & (slots_.size() - 1); }

  void Insert(const std::string& component, std::uint32_t place) {
    std::size_t i = Home(component);
    while (slots_[i] != kEmpty) i = Next(i);
    slots_[i] = place + 1;
    ++filled_;
  }

  // A table of at least four slots per entry in it, without removed slots.
  void Rehash() {
    std::size_t size = 16;
    while (size < (entries_.size() - holes_ + 1) * 4) size *= 2;
    slots_.assign(size, kEmpty);
    filled_ = 0;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      if (!taken_[i]) Insert(entries_[i].first, static_cast<std::uint32_t>(i));
    }
  }

  void Compact() {
    SelectedComponents kept;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      if (!taken_[i]) kept.Add(std::move(entries_[i].first), std::move(entries_[i].second));
    }
    *this = std::move(kept);
  }

  std::deque<std::pair<std::string, std::string>> entries_;
  std::vector<bool> taken_;
  std::vector<std::uint32_t> slots_;  // a power of two in size, or none
  std::size_t filled_ = 0;            // slots not empty, removed ones included
  std::size_t holes_ = 0;
};

struct ServicesState {
  OptionsDialogHandler options_handler;
  PreviewEditorHandler preview_handler;
  SelectionDialogHandler selection_handler;
  SelectedComponents selected;
  int property_depth = 0;
  std::vector<std::pair<std::string, std::string>> premaps;  // block, configuration
  StatusSink status_sink;
  // The default status drawing: one line on a terminal.
  std::string status_title;
  std::string status_lines[5];
  int status_percent = 0;
  std::size_t status_drawn = 0;  // length of the line on screen
  bool status_open = false;
};

ServicesState& State() {
  static ServicesState state;
  return state;
}

}  // namespace

void SetOptionsDialogHandler(OptionsDialogHandler handler) {
  State().options_handler = std::move(handler);
}

void SetPreviewEditorHandler(PreviewEditorHandler handler) {
  State().preview_handler = std::move(handler);
}

bool HasPreviewEditor() { return static_cast<bool>(State().preview_handler); }

void SetSelectionDialogHandler(SelectionDialogHandler handler) {
  State().selection_handler = std::move(handler);
}

std::vector<std::pair<std::string, std::string>> SelectedProjectComponents() {
  return State().selected.Items();
}

bool IsSelectedProjectComponent(const std::string& component) {
  return State().selected.Contains(component);
}

int PropertySystemDepth() { return State().property_depth; }

std::vector<std::pair<std::string, std::string>> Premaps() { return State().premaps; }

void SetStatusSink(StatusSink sink) { State().status_sink = std::move(sink); }

namespace {

bool StatusToTerminal() { return ::isatty(STDERR_FILENO) == 1; }

// Redraws the progress line in place (carriage return, blanks over the
// rest of the previous line).
void DrawStatus() {
  ServicesState& state = State();
  std::string line = state.status_title;
  line += " " + std::to_string(state.status_percent) + "%";
  for (const std::string& text : state.status_lines) {
    if (!text.empty()) line += "  " + text;
  }
  std::string out = "\r" + line;
  if (line.size() < state.status_drawn) out.append(state.status_drawn - line.size(), ' ');
  std::fputs(out.c_str(), stderr);
  std::fflush(stderr);
  state.status_drawn = line.size();
}

}  // namespace

void Status(int percent, int line, const std::string& text) {
  ServicesState& state = State();
  if (state.status_sink) {
    state.status_sink(percent, line, text);
    return;
  }
  if (!StatusToTerminal()) return;
  if (line == kStatusLineSimple) {
    if (state.status_open) std::fputs("\n", stderr);
    state.status_open = false;
    state.status_drawn = 0;
    std::fprintf(stderr, "%s\n", text.c_str());
    return;
  }
  if (line == kStatusLineClosed) {
    if (state.status_open) std::fputs("\n", stderr);
    state.status_open = false;
    state.status_drawn = 0;
    return;
  }
  if (line == kStatusLineTitle) {
    state.status_title = text;
    for (std::string& l : state.status_lines) l.clear();
  } else if (line >= 0 && line < 5) {
    state.status_lines[line] = text;
  }
  if (percent >= 0) state.status_percent = percent;
  state.status_open = true;
  DrawStatus();
}

namespace internal {
void ResetServicesState() { State() = ServicesState(); }
}  // namespace internal

}  // namespace host

namespace {

using host::internal::ReadText;

bool IsEmpty(const char* text) { return text == nullptr || *text == '\0'; }

}  // namespace

// ---- Selections ----------------------------------------------------------------

int Selection::Edit(HWND window, int dialog_id) {
  auto& handler = host::State().selection_handler;
  return handler ? handler(window, dialog_id) : 1;
}

void ProjectSelection::cleanSelectedProjectComponentList() { host::State().selected.Clear(); }

void ProjectSelection::addToSelectedProjectComponentList(CtvString component, CtvString display) {
  if (component.IsEmpty()) return;
  host::State().selected.Add(component.str(), display.str());
}

void ProjectSelection::cleanLastMapping(CStrList& targets) {
  // The components of a block's last mapping leave the selection: they are
  // about to be replaced.
  auto& selected = host::State().selected;
  for (const std::string& target : targets.Items()) selected.Remove(target);
}

// ---- Display names -------------------------------------------------------------

int DisplayMapper::GetNodeData(const char* key, char* out, std::size_t out_cap) {
  blockmap::CopyBounded(out, out_cap, "");
  if (IsEmpty(key)) return 0;
  std::string display = ReadText(host::internal::kDisplayType, host::internal::kDisplayNames, key);
  if (display.empty()) {
    display = ReadText(host::internal::kDisplayType, host::internal::kCaseDisplayNames, key);
  }
  if (display.empty()) return 0;
  blockmap::CopyBounded(out, out_cap, display);
  return 1;
}

int DisplayMapper::AddNode(const char* key, const char* display) {
  if (IsEmpty(key)) return 0;
  return _tv_ld_13(host::internal::kDisplayType, host::internal::kDisplayNames, key,
                   display == nullptr ? "" : display) != 0
             ? 1
             : 0;
}

// Every AddNode is written through at once.
int DisplayMapper::Store() { return 1; }

// ---- Dialogs ---------------------------------------------------------------------

int mapspcs_map_function(HWND window, const char* title, void* options) {
  auto& handler = host::State().options_handler;
  return handler ? handler(window, title, options) : 1;
}

int MapEditSpecs(HWND window, std::uint32_t user_instance, const char* type, int flag) {
  auto& handler = host::State().preview_handler;
  return handler ? handler(window, user_instance, type, flag) : 1;
}

// ---- Status window -----------------------------------------------------------------

void status_init(const char* title, int /*flag1*/, int /*flag2*/) {
  host::Status(0, kStatusLineTitle, title == nullptr ? "" : title);
}

void status_write(int percent, int line, const char* text) {
  host::Status(percent, line, text == nullptr ? "" : text);
}

void status_close() { host::Status(100, kStatusLineClosed, ""); }

void status_write_simple(const char* text) {
  host::Status(-1, kStatusLineSimple, text == nullptr ? "" : text);
}

// ---- Property system -----------------------------------------------------------------

int st_prop_Initialize_api_init(std::uint32_t /*user_instance*/, const char* /*project*/,
                                const char* /*scenario*/) {
  ++host::State().property_depth;
  return 1;
}

void st_prop_terminate_init() {
  if (host::State().property_depth > 0) --host::State().property_depth;
}

// ---- Exchanger premapping ----------------------------------------------------------------

int pxlhxst_premap(CtvProject* project, CtvSimCase* sim_case, int /*flag*/, const char* block,
                   const char* configuration) {
  if (project == nullptr || !project->IsValid() || sim_case == nullptr || !sim_case->IsValid()) {
    return 0;
  }
  if (IsEmpty(block) || IsEmpty(configuration)) return 0;
  const std::string catalogue = host::internal::CatalogueType();
  if (catalogue.empty()) return 0;
  // Equipment and display names are parallel lists: keep empty items while
  // pairing them so the two stay aligned.
  const auto equipment = blockmap::SplitList(ReadText(catalogue, configuration, "Equipment"));
  const auto displays =
      blockmap::SplitList(ReadText(catalogue, configuration, "Equipment Display Name"));
  std::vector<std::pair<std::string, std::string>> slots;  // display name, equipment
  for (std::size_t i = 0; i < equipment.size(); ++i) {
    if (equipment[i].empty()) continue;
    std::string display = i < displays.size() ? displays[i] : std::string();
    if (display.empty()) display = equipment[i];
    slots.emplace_back(std::move(display), equipment[i]);
  }
  if (slots.empty()) return 0;  // not a configuration of the catalogue

  const std::string configure = std::string("PREMAP#") + block + "-configure";
  const std::string premap = std::string("PREMAP#") + block;
  constexpr char kVrx[] = "vrxproc";
  host::internal::HeldForUpdate vrx(kVrx);
  if (!vrx.ok()) return 0;
  _tv_ld_20(kVrx, configure.c_str(), "");
  _tv_ld_13(kVrx, configure.c_str(), "configure", configuration);
  _tv_ld_13(kVrx, configure.c_str(), "update", "");
  _tv_ld_25(kVrx, premap.c_str());
  _tv_ld_20(kVrx, premap.c_str(), "");
  for (const auto& [display, name] : slots) {
    _tv_ld_13(kVrx, premap.c_str(), display.c_str(), name.c_str());
  }
  const bool written = vrx.Release();
  if (written) host::State().premaps.emplace_back(block, configuration);
  return written ? 1 : 0;
}

// ---- Messages -------------------------------------------------------------------

void m_printf(const char* text) { host::Message(text == nullptr ? "" : text); }

void ob_display_rect2(const char* /*type*/) {}

// ---- Text utilities ---------------------------------------------------------------------

int str_is_blank(const char* text) {
  if (text == nullptr) return 1;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p != ' ' && *p != '\t') return 0;
  }
  return 1;
}

char* text_pad_end(const char* source, char* out, char pad, int width, std::size_t out_cap) {
  if (out == nullptr || out_cap == 0) return out;
  std::string text(blockmap::View(source));  // a copy: source may be out itself
  if (width > 0 && text.size() < static_cast<std::size_t>(width)) {
    text.resize(static_cast<std::size_t>(width), pad);
  }
  blockmap::CopyBounded(out, out_cap, text);
  return out;
}

char* text_remove_trailing_blanks(char* text) {
  if (text == nullptr) return text;
  std::size_t n = std::char_traits<char>::length(text);
  while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\t')) --n;
  text[n] = '\0';
  return text;
}

namespace {

// The record-file type of a path "<...>.rmq" (a record file is a part of its
// directory's database, not a file of its own), or empty.
std::string RecordTypeOf(const std::string& resolved) {
  constexpr std::string_view kSuffix = ".rmq";
  if (resolved.size() <= kSuffix.size() ||
      resolved.compare(resolved.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0) {
    return std::string();
  }
  return resolved.substr(0, resolved.size() - kSuffix.size());
}

}  // namespace

int ffile_exists(const char* path) {
  if (IsEmpty(path)) return 0;
  const std::string resolved = host::ResolvePath(path);
  const std::string type = RecordTypeOf(resolved);
  if (!type.empty()) return host::RecordFileExists(type) ? 1 : 0;
  std::error_code ec;
  return std::filesystem::is_regular_file(resolved, ec) ? 1 : 0;
}

int ffile_delete(const char* path) {
  if (IsEmpty(path)) return 0;
  const std::string resolved = host::ResolvePath(path);
  const std::string type = RecordTypeOf(resolved);
  if (!type.empty()) return host::RecordFileExists(type) && host::RemoveRecordFile(type) ? 1 : 0;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(resolved, ec)) return 0;
  return std::filesystem::remove(resolved, ec) ? 1 : 0;
}

int convert_todouble(const char* text, double* value) {
  double number = 0;
  bool ok = false;
  std::string_view view = blockmap::View(text);
  while (!view.empty() && (view.front() == ' ' || view.front() == '\t')) view.remove_prefix(1);
  while (!view.empty() && (view.back() == ' ' || view.back() == '\t')) view.remove_suffix(1);
  if (view.size() > 1 && view.front() == '+' && view[1] != '-') view.remove_prefix(1);
  if (!view.empty()) {
    const auto [end, ec] = std::from_chars(view.data(), view.data() + view.size(), number);
    ok = ec == std::errc() && end == view.data() + view.size() && std::isfinite(number);
  }
  if (!ok) number = 0;
  if (value != nullptr) *value = number;
  return ok ? 1 : 0;
}

char* CtvStringLib::Duplicate(const char* text) {
  if (text == nullptr) return nullptr;
  const std::size_t n = std::char_traits<char>::length(text);
  char* copy = new char[n + 1];
  blockmap::CopyBounded(copy, n + 1, text);
  return copy;
}

void CtvStringLib::Free(char* copy) { delete[] copy; }
