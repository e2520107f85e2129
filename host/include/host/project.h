// The host's project model: projects, areas, equipment components and
// library items, the application tasks that act on them, and the project
// services (directories, component names, the catalogue's premap models).
//
// Class ids: 155 area, 205 hierarchy block, 405 simulator block,
// 705 stream, 1705 equipment component. Components and areas are objects of
// the "proj" record file; blocks, hierarchy blocks, streams and named lists
// are objects of "proc" (see docs/record-files.md).
#ifndef BLOCKMAP_HOST_PROJECT_H_
#define BLOCKMAP_HOST_PROJECT_H_

#include <cstdint>
#include <string>

#include "host/lists.h"
#include "host/store.h"
#include "host/win.h"

constexpr int kTvClassArea = 155;
constexpr int kTvClassHierarchy = 205;
constexpr int kTvClassBlock = 405;
constexpr int kTvClassStream = 705;
constexpr int kTvClassComponent = 1705;

// ---- Project and components -------------------------------------------------

class CtvProject : public CtvBaseObject {
 public:
  // Opens the project's scenario; valid when the scenario exists in the
  // workspace.
  CtvProject(std::uint32_t user_instance, const char* project, const char* scenario, int flag = 0,
             void* reserved1 = nullptr, void* reserved2 = nullptr, int flag2 = 0);

  const char* ProjectName() const { return project_.c_str(); }
  const char* ScenarioName() const { return scenario_.c_str(); }

  // Fills `list` with the names of all equipment components of the project.
  int GetEquipment(CStrList& list, void* reserved = nullptr, int flag = 1) const;
  // Evaluates the whole project with the specification file named; nonzero
  // on success.
  int Evaluate(const char* spec_file, int spec_type, void* r1 = nullptr, void* r2 = nullptr,
               void* r3 = nullptr);

 private:
  std::string project_, scenario_;
};

class CtvProjectObject : public CtvValueObject {
 public:
  // Opens an existing component (1705) or area (155) by name.
  CtvProjectObject(const char* name, int class_id, CtvProject* project, int flag = 0);
  // Addresses a component inside an area: flag 1 creates it (committed with
  // Commit), flag 0 opens an existing one.
  CtvProjectObject(const char* name, int class_id, CtvProjectObject* area, int flag);

  // The component's 14-character equipment-model code (blank-padded), or
  // null for an object that has none.
  const char* Model() const;
  int Commit();
  // Deletes the object; nonzero on success.
  int Delete();
  int ReSize(int flag);
  int DisconnectStreamsofType(CtvProject* project, int flag);
  int HasDataShareRecord() const;
  int HasTopologyChanged() const;
  // The simulator block the component came from, by name and by unit-op id.
  int GetParentUnitOpName(CtvString& out) const;
  int GetParentUnitOpId(CtvString& out) const;
  int SetUnitOp(const char* block);
  int AddRecordToBrentaDataShare(void* reserved = nullptr);
  int SetValueToDatashareRecord(const char* slot, const char* text);
  int SetDataShareFlowsheetType(const char* configuration);
  // Drawing references; GetDwgReferenceObject is zero when there is none.
  int GetDwgReferenceObject(int index, CtvString& ref_class, CtvString& text) const;
  int GetRefObject(int index, char* out, int size) const;
  int SetDwgReferenceObject(int index, const char* text, int flag);

  int ClassId() const { return class_id_; }

 private:
  int class_id_ = 0;
  std::string area_;   // the area a component belongs to
  std::string model_;  // the 14-character model field of a component
  std::string project_, scenario_;
};

// A library item created in an area.
class CtvUCLObject : public CtvValueObject {
 public:
  CtvUCLObject(const char* name, CtvProjectObject* area, int flag);
  int Commit();

 private:
  std::string area_;
};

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

// The project directory into `out` (capacity `size`).
int tvGetProjectDir(const char* project, const char* scenario, char* out, int size);

#endif  // BLOCKMAP_HOST_PROJECT_H_
