// Test access to the private steps and fields of CtvMap. Only tests
// include this header.
#ifndef BLOCKMAP_SESSION_SESSION_TEST_ACCESS_H_
#define BLOCKMAP_SESSION_SESSION_TEST_ACCESS_H_

#include "blockmap/session.h"

// Works on CtvMap's private members directly and keeps no state of its own, so whatever a test
// changes stays in the session it passes in.
class CtvMapTestAccess {
 public:
  // The table itself is returned and not a copy, so a test can fill it in place; the reference
  // must not outlive the session.
  static CtvMap::Table& LastMapping(CtvMap& map) { return map.m_lastMapping; }
  static CtvMap::Table& CurrentMapping(CtvMap& map) { return map.m_currentMapping; }
  static CStrList& UnitOps(CtvMap& map) { return map.m_unitOps; }
  static CStrList& Components(CtvMap& map) { return map.m_components; }
  static HWND Window(CtvMap& map) { return map.m_window; }
  static VRX_MAP_BASIS& MapBasis(CtvMap& map) { return map.m_mapBasis; }
  // Sets what IsSized and IsEvaluated report without having to run anything.
  static void SetResults(CtvMap& map, int sized, int evaluated) {
    map.m_sized = sized;
    map.m_evaluated = evaluated;
  }

  // Affects all sessions, since the mark is static; a test that needs a certain value has to set
  // it itself.
  static void MarkDelete(int flag) { CtvMap::MarkDelete(flag); }
  static int Process(CtvMap& map, int* option_value) { return map.Process(option_value); }
  static int GetMapBasis(CtvMap& map) { return map.GetMapBasis(); }
  static void GetLastMapping(CtvMap& map) { map.GetLastMapping(); }
  static void GetCurrentMapping(CtvMap& map) { map.GetCurrentMapping(); }
  static void AddSubflowsheetObjects(CtvMap& map) { map.AddSubflowsheetObjects(); }
  static int MapPreview(CtvMap& map) { return map.MapPreview(); }
  static int GetPreviewResult(CtvMap& map) { return map.GetPreviewResult(); }
  static int AddMap(CtvMap& map) { return map.AddMap(); }
  // Both texts have the same type, so swapping the last and the current one compiles without
  // complaint.
  static int IsMappingDone(CtvMap& map, const char* last, const char* current) {
    return map.IsMappingDone(last, current);
  }
  static int AddInternalObject(CtvMap& map, CtvProject& project, const char* area,
                               const char* block, const char* configuration, const char* targets,
                               const char* displays, VRX_MAP_BASIS basis, int size_flag) {
    return map.AddInternalObject(project, area, block, configuration, targets, displays, basis,
                                 size_flag);
  }
  // The table key comes last, after the block, model and targets.
  static void SaveMapping(CtvMap& map, const char* block, const char* model, const char* targets,
                          const char* key) {
    map.SaveMapping(block, model, targets, key);
  }
};

#endif  // BLOCKMAP_SESSION_SESSION_TEST_ACCESS_H_
