// The host's application services: tasks, project services, selections,
// display names, dialogs, status window, property system, settings,
// exchanger premapping, units and text utilities.
#ifndef BLOCKMAP_HOST_SERVICES_H_
#define BLOCKMAP_HOST_SERVICES_H_

#include <cstddef>
#include <cstdint>

#include "host/lists.h"
#include "host/project.h"
#include "host/win.h"

// ---- Application tasks and project services ------------------------------------

class CtvAppTasks {
 public:
  // Sizes the listed components (records them under "Sized Equipments" in
  // "proj"); nonzero means sized.
  static int Sizing(HWND window, std::uint32_t user_instance, const char* project,
                    const char* scenario, CStrList* components, int flag);
  // Evaluates the listed components; nonzero means evaluated.
  static int EvaluateEquipments(const char* project, const char* scenario, CStrList* components,
                                int class_id, const char* spec_file);
};

class CtvVRXLib {
 public:
  // The project's directory into `out` (260 characters).
  static int GetProjectDir(const char* project, char* out, int flag, const char* scenario,
                           int flag2);
  // The project and scenario open in the host (256 characters each).
  static int GetCurrentProjectScenario(char* project, char* scenario);
  // Turns the proposed name in `name` (512 characters, in and out) into a
  // name that is free in the project, keeping its 14-character model field.
  static int NamesGenerateNewCompName(const char* kind, const char* area, char* name, int flag,
                                      CtvProject* project);
  // Nonzero for blocks whose model is a configuration model.
  static int tlm_map_is_premap_item(const char* block, const char* model);
  // The last name suffix of `name` into `suffix` (128 characters): the text
  // after its last hyphen; with no hyphen, the name part after the
  // 14-character model field.
  static int tlm_map2_get_last_suffix(const char* name, char* suffix);
};

// Host flag: nonzero when sizing and costing run with the mapping.
int GetSizingCosting();
// The project directory into `out` (capacity `size`).
int tvGetProjectDir(const char* project, const char* scenario, char* out, int size);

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

// ---- Settings and installation directories -----------------------------------------------

constexpr int kTvRegCurrentUser = 1;

// A per-user number; nonzero when found.
int TvRegGetUserInfoDW(const char* section, const char* name, std::uint32_t* value);
// A number under the product's settings; nonzero when found.
int TvRegGetProductInfoNumeric(int root, const char* section, const char* name,
                               std::uint32_t* value);
// An installation directory by name ("SystemCacheDir", "SourceDir") into
// `out` (capacity `size`); nonzero when known.
int VRXRegGetInstallDir(const char* name, char* out, int size);

// ---- Exchanger premapping --------------------------------------------------------------

// Premaps the block with the configuration: writes "PREMAP#<block>-configure"
// and "PREMAP#<block>" in "vrxproc" from the catalogue.
int pxlhxst_premap(CtvProject* project, CtvSimCase* sim_case, int flag, const char* block,
                   const char* configuration);

// ---- Units and text utilities ----------------------------------------------------------

// Converts `*value_in` from `from_units` to `to_units` into `*value_out`
// (the two may be the same variable). Units of pressure, area, volumetric
// flow and length, in any letter case. Nonzero on success; an unknown unit
// leaves the value as it was and returns 0. `scratch` may be null.
int units_adjust(const char* from_units, const char* to_units, double* value_in,
                 double* value_out, char* scratch, const char* empty, const char* mode);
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

#endif  // BLOCKMAP_HOST_SERVICES_H_
