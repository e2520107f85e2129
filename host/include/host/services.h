// The host's application services: selections, display names, dialogs,
// status window, property system, exchanger premapping, messages and text
// utilities, with the controls that the command and the tests install
// (dialog handlers, the status sink) and read back.
#ifndef BLOCKMAP_HOST_SERVICES_H_
#define BLOCKMAP_HOST_SERVICES_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "host/lists.h"
#include "host/win.h"

class CtvProject;
class CtvSimCase;

// ---- Selection lists and display names --------------------------------------------

class Selection {
 public:
  virtual ~Selection() = default;
  // Opens the host's component-selection dialog for review; nonzero on OK.
  int Edit(HWND window, int dialog_id);
};

class ProjectSelection : public Selection {
 public:
  ProjectSelection() = default;
  void cleanSelectedProjectComponentList();
  void addToSelectedProjectComponentList(CtvString component, CtvString display);
  void cleanLastMapping(CStrList& targets);
};

class DisplayMapper {
 public:
  // Copies the display name registered for `key` into `out`; nonzero when
  // one is registered.
  static int GetNodeData(const char* key, char* out, std::size_t out_cap);
  template <std::size_t N>
  static int GetNodeData(const char* key, char (&out)[N]) {
    return GetNodeData(key, out, N);
  }
  static int AddNode(const char* key, const char* display);
  // Saves the registry.
  static int Store();
};

// ---- Specification-editor dialogs ------------------------------------------------------

// Shows the mapping options dialog on a 40-byte options record; below 1
// means cancelled. Calls the installed handler; with none, accepts unchanged.
int mapspcs_map_function(HWND window, const char* title, void* options);
// Shows the mapping preview editor on the preview object; nonzero means
// accepted. Calls the installed handler; with none, accepts unchanged.
int MapEditSpecs(HWND window, std::uint32_t user_instance, const char* type, int flag);

// ---- Status window and property system -----------------------------------------------

// The status window's calls reach the status sink (host::SetStatusSink) as
// (percent, line, text): status_init as line kStatusLineTitle with the
// title and percent 0, status_write as given (lines 2 to 4), status_close
// as line kStatusLineClosed with percent 100 and no text, and
// status_write_simple as line kStatusLineSimple with percent -1.
constexpr int kStatusLineClosed = 0;
constexpr int kStatusLineTitle = 1;
constexpr int kStatusLineSimple = 5;

void status_init(const char* title, int flag1, int flag2);
void status_write(int percent, int line, const char* text);
void status_close();
void status_write_simple(const char* text);
int st_prop_Initialize_api_init(std::uint32_t user_instance, const char* project,
                                const char* scenario);
void st_prop_terminate_init();

// ---- Exchanger premapping --------------------------------------------------------------

// Premaps the block with the configuration: writes "PREMAP#<block>-configure"
// and "PREMAP#<block>" in "vrxproc" from the catalogue.
int pxlhxst_premap(CtvProject* project, CtvSimCase* sim_case, int flag, const char* block,
                   const char* configuration);

// ---- Text and file utilities ----------------------------------------------------------

// Called after a new record file is created; no result.
void ob_display_rect2(const char* type);
// Reports a message to the user (the text is shown as it is).
void m_printf(const char* text);
int str_is_blank(const char* text);
// Pads `source` on the right with `pad` to `width` characters into `out`
// (capacity `out_cap`); a longer source is copied whole as far as it fits.
char* text_pad_end(const char* source, char* out, char pad, int width, std::size_t out_cap);
template <std::size_t N>
char* text_pad_end(const char* source, char (&out)[N], char pad, int width) {
  return text_pad_end(source, out, pad, width, N);
}
// Removes trailing blanks in place; returns `text`.
char* text_remove_trailing_blanks(char* text);
// Nonzero when the file exists; a relative path resolves in the store directory.
int ffile_exists(const char* path);
// Removes the file; nonzero on success. A relative path resolves in the
// store directory.
int ffile_delete(const char* path);
// Nonzero when `text` reads whole as a number (blanks around allowed).
int convert_todouble(const char* text, double* value);

class CtvStringLib {
 public:
  // A heap copy of `text` (null for null), released with Free.
  static char* Duplicate(const char* text);
  static void Free(char* copy);
};

// ---- Controls of the services ---------------------------------------------------------

namespace host {

// Where the status window's lines go (percent, line, text). Default: one
// progress line on stderr when it is a terminal, else nothing.
using StatusSink = std::function<void(int percent, int line, const std::string& text)>;
void SetStatusSink(StatusSink sink);
// Sends one status event to the sink (or the default drawing).
void Status(int percent, int line, const std::string& text);

using OptionsDialogHandler = std::function<int(HWND window, const char* title, void* options)>;
using PreviewEditorHandler =
    std::function<int(HWND window, std::uint32_t user_instance, const char* type, int flag)>;
using SelectionDialogHandler = std::function<int(HWND window, int dialog_id)>;
void SetOptionsDialogHandler(OptionsDialogHandler handler);
void SetPreviewEditorHandler(PreviewEditorHandler handler);
// Whether a preview editor is installed. Without one, MapEditSpecs leaves
// the preview as it was written.
bool HasPreviewEditor();
void SetSelectionDialogHandler(SelectionDialogHandler handler);

// What the host's selection list and property system hold, for tests: the
// (component, display name) pairs added to the selected-component list, in
// order, and the nesting depth of st_prop_Initialize_api_init calls.
std::vector<std::pair<std::string, std::string>> SelectedProjectComponents();
// Whether `component` is in the selected-component list (a look-up, not a
// copy of the list).
bool IsSelectedProjectComponent(const std::string& component);
int PropertySystemDepth();
// The (block, configuration) pairs that the host's premap operation
// premapped in this process, in order.
std::vector<std::pair<std::string, std::string>> Premaps();

}  // namespace host

#endif  // BLOCKMAP_HOST_SERVICES_H_
