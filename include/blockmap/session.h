// The interactive mapping session: the exported classes CtvMapStruct (the
// mapping of one block inside a run) and CtvMap (one session), and the
// session's exported C functions.
//
// Where the members are defined (in session/):
//   session.cc    CtvMapStruct; CtvMap construction, copy, Init, accessors, flags
//   gathering.cc  GetLastMapping, GetCurrentMapping, AddSubflowsheetObjects;
//                 GetTargetDisplay
//   options.cc    map_gui_display
//   preview.cc    MapPreview, GetPreviewResult (and the preview's C functions)
//   commit.cc     AddMap, IsMappingDone, AddInternalObject, SaveMapping,
//                 DeleteMapping
//   run.cc        DoMapping, Process, GetMapBasis
//
// Every member of both classes leaves the shared library (the version
// script exports CtvMap::* and CtvMapStruct::*), so no member is defined
// inline here.
#ifndef BLOCKMAP_SESSION_H_
#define BLOCKMAP_SESSION_H_

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "blockmap/export.h"
#include "blockmap/targets.h"
#include "host/lists.h"
#include "host/win.h"

class CtvProject;

namespace blockmap {

// Releases a text copied with CtvStringLib::Duplicate.
struct HostTextFree {
  void operator()(char* text) const noexcept;
};
// A heap copy of a text made and released with the host's string library;
// null stands for none.
using HostText = std::unique_ptr<char, HostTextFree>;

}  // namespace blockmap

// The mapping of one block, as gathered for a run. Every text is owned (a
// copy made with the host's string library) or none (null).
class BLOCKMAP_EXPORT CtvMapStruct {
 public:
  // All texts none, mapped flag 0.
  CtvMapStruct();
  // Copies every text but the model (left none) and the mapped flag; the
  // copy owns its texts. Assignment copies the model too.
  CtvMapStruct(const CtvMapStruct& other);
  CtvMapStruct& operator=(const CtvMapStruct& other);
  ~CtvMapStruct();

  // The stored texts (null when unset).
  char* Area() const;
  char* Config() const;
  char* Target() const;
  char* Model() const;
  char* Display() const;
  char* UnitOp() const;
  int IsMapped() const;

  // Each setter releases the old copy and stores a copy of `text` (none for
  // null).
  void SetArea(const char* text);
  void SetConfig(const char* text);
  void SetTargets(const char* text);
  // Joins the items with newlines into at most 6144 characters (an item
  // that would not fit whole is left out with all that follow) and stores
  // the text; an empty list stores an empty text.
  void SetTargets(CStrList targets);
  void SetModel(const char* text);
  void SetDisplays(const char* text);
  void SetUnitOp(const char* text);
  void SetIsMapped(int flag);

 private:
  blockmap::HostText m_area;      // "__AREA__" + flowsheet + blank
  blockmap::HostText m_config;    // configuration, for configuration models
  blockmap::HostText m_targets;   // target list
  blockmap::HostText m_model;     // simulator model
  blockmap::HostText m_displays;  // display names, one per target entry
  blockmap::HostText m_unitop;    // block name
  std::int32_t m_mapped = 0;
};

// One mapping session of the host.
class BLOCKMAP_EXPORT CtvMap {
 public:
  // Orders unit-op keys by byte value (unsigned, letter case counts; a
  // prefix sorts first).
  struct KeyLess {
    bool operator()(const std::string& a, const std::string& b) const;
  };
  // Unit-op key to the block's record. Each key is held once; the first
  // record inserted under it stays.
  using Table = std::map<std::string, std::unique_ptr<CtvMapStruct>, KeyLess>;

  // Empty tables and lists, Init, then the user instance, copies of both
  // names and the window. The size flag starts at 0.
  CtvMap(HWND window, int user_instance, const char* project, const char* scenario);
  // Copies every field; the copy shares no text, list or record.
  CtvMap(const CtvMap& other);
  CtvMap& operator=(const CtvMap& other);
  ~CtvMap();

  // Empties the current-mapping table and both lists, forgets the window
  // and the names, resets the run's flags and results, m_bMarkDelete and
  // the map basis (3). The last-mapping table and the size flag stay.
  void Init();
  // Runs a mapping session: -1 when no selected block can be mapped, 0 when
  // the options dialog or the preview is cancelled or the commit fails,
  // else the result of the run.
  int DoMapping();
  // Deletes the mappings of the listed blocks (all blocks of the case when
  // the list is empty; the list is changed); the deletion's result.
  int DeleteMapping(CStrList& blocks);

  // Replaces the unit-op list with a copy of `blocks`: the host's
  // preselection.
  void SetUnitOps(CStrList& blocks);
  // Takes a list by value and leaves the session unchanged.
  void SetUnitOpList(CStrList blocks);

  void SetProjectName(const char* name);
  void SetScenarioName(const char* name);
  char* ProjectName() const;
  char* ScenarioName() const;
  void SetUserInstance(unsigned long user_instance);
  unsigned long UserInstance() const;

  void SetSilentRun(int flag);
  int IsSilentRun() const;
  void SetSizeFlag(int flag);
  int GetSizeFlag() const;
  void SetEvaluateFlag(int flag);
  int GetEvaluateFlag() const;
  void SetPartialCosting(int flag);
  int PartialCosting() const;
  // Results of the last run's sizing and evaluation.
  int IsSized() const;
  int IsEvaluated() const;

  // The class-wide delete mark; the module only ever resets it.
  static int IsMarkedDelete();

  // Shared by every session of the process.
  static int m_bMarkDelete;

 private:
  // Test fixtures reach the private steps through this one class.
  friend class CtvMapTestAccess;

  static void MarkDelete(int flag);

  // The run (run.cc): translates the option value into the map basis and
  // drives gathering, preview and commit; filters the unit-op list and
  // chooses the starting option value.
  int Process(int* option_value);
  int GetMapBasis();

  // Gathering (gathering.cc): fill the last- and current-mapping tables;
  // replace hierarchy blocks of the unit-op list by their members.
  void GetLastMapping();
  void GetCurrentMapping();
  void AddSubflowsheetObjects();

  // Preview (preview.cc): 0 when the editor was cancelled.
  int MapPreview();
  int GetPreviewResult();

  // Commit (commit.cc).
  int AddMap();
  int IsMappingDone(const char* last_targets, const char* current_targets);
  int AddInternalObject(CtvProject& project, const char* area, const char* block,
                        const char* configuration, const char* targets, const char* displays,
                        VRX_MAP_BASIS basis, int size_flag);
  void SaveMapping(const char* block, const char* model, const char* targets, const char* key);

  Table m_lastMapping;     // before this run, by unit-op key
  Table m_currentMapping;  // proposed for this run, edited by the preview
  blockmap::HostText m_projectName;
  blockmap::HostText m_scenarioName;
  std::uint32_t m_userInstance = 0;
  CStrList m_unitOps;     // blocks to map
  CStrList m_components;  // components created or kept by the commit
  VRX_MAP_BASIS m_mapBasis = VRX_MAP_BASIS_SIM_DATA;
  std::int32_t m_sizeFlag = 0;
  HWND m_window = nullptr;
  std::int32_t m_silentRun = 0;
  std::int32_t m_evaluateFlag = 0;
  std::int32_t m_evaluated = 0;
  std::int32_t m_sized = 0;
  std::int32_t m_partialCosting = 0;
};

// ---- Session functions -----------------------------------------------------------

// Display names for the block's target entries: one line per entry of
// `targets` into `displays` (6144 characters), newline-separated. An entry
// whose component name goes on past the block name with "-n" shows as the
// block's display name with "-n"; any other as the display name alone.
// Nothing is written when the block or the targets are null or empty.
BLOCKMAP_C_API void GetTargetDisplay(const char* block, const char* targets, char* displays);

// Shows the mapping options dialog. Reads `*whole_case` and `*option_value`
// (0 to 4), writes all five pointed-to values, also when the dialog is
// cancelled, and stores the choices in the project ("projinfo") and in
// ("proc", "equipment information"). 1 when the dialog was accepted, 0 when
// it was cancelled or a pointer is null.
BLOCKMAP_C_API int map_gui_display(std::intptr_t window, const char* project, const char* scenario,
                                   const char* title, int* whole_case, int* size_flag,
                                   int* review_flag, int* evaluate_flag, int* option_value,
                                   int partial_costing);

#endif  // BLOCKMAP_SESSION_H_
