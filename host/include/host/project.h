// The host's project model and simulation case: projects, areas,
// components, library items, the simulation case, its blocks, streams and
// connectors, and stored block mappings.
//
// Class ids: 155 area, 205 hierarchy block, 405 simulator block,
// 705 stream, 1705 equipment component. Components and areas are objects of
// the "proj" record file; blocks, hierarchy blocks, streams and named lists
// are objects of "proc" (see docs/record-files.md).
#ifndef BLOCKMAP_HOST_PROJECT_H_
#define BLOCKMAP_HOST_PROJECT_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/lists.h"
#include "host/store.h"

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

// ---- Simulation case ----------------------------------------------------------

class CtvSimCase : public CtvBaseObject {
 public:
  // Opens the simulation case of the project's scenario. `object_type` is
  // accepted for the host's call form (callers pass "proc", a block name or
  // the project name); the case is valid when the scenario exists.
  CtvSimCase(std::uint32_t user_instance, const char* object_type, const char* project,
             const char* scenario, int flag, int simulator_type);

  // Fills `list` with the names of all blocks of the case (class 405 and 205).
  int GetUnitOps(CStrList& list) const;
  int SimType() const { return 4; }

  const char* ProjectName() const { return project_.c_str(); }
  const char* ScenarioName() const { return scenario_.c_str(); }

 private:
  std::string project_, scenario_;
};

class CtvObjectInfoNode {
 public:
  virtual ~CtvObjectInfoNode() = default;
  // After CtvConnector::GetConnectedInfo: the connected stream's name.
  const char* ObjectName() const { return object_name_.c_str(); }
  void SetObjectName(std::string name) { object_name_ = std::move(name); }

 private:
  std::string object_name_;
};

class CtvConnector;

// One port of a block.
class CtvConnectorInfoNode : public CtvObjectInfoNode {
 public:
  CtvConnectorInfoNode(std::string block, std::string port, std::vector<std::string> streams)
      : block_(std::move(block)), port_(std::move(port)), streams_(std::move(streams)) {}
  // The port name ("INLET STREAM", "EXIT STREAM").
  const char* Name() const { return port_.c_str(); }
  std::unique_ptr<CtvConnector> InstantiateConnector(CtvSimCase* sim_case, int flag) const;
  const std::vector<std::string>& Streams() const { return streams_; }

 private:
  std::string block_, port_;
  std::vector<std::string> streams_;
};

class CtvConnector {
 public:
  explicit CtvConnector(std::vector<std::string> streams) : streams_(std::move(streams)) {}
  // Fills the node with the first connected stream; nonzero when there is one.
  int GetConnectedInfo(CtvObjectInfoNode* node) const;

 private:
  std::vector<std::string> streams_;
};

// The connectors of a block, in port order.
class CtvConnectorList {
 public:
  int GetLength() const { return static_cast<int>(nodes_.size()); }
  CtvConnectorInfoNode* GetAt(int index);
  void Add(CtvConnectorInfoNode node) { nodes_.push_back(std::move(node)); }

 private:
  std::vector<CtvConnectorInfoNode> nodes_;
};

class CtvItemObject : public CtvValueObject {
 public:
  using CtvValueObject::CtvValueObject;
  // True for an item that exists in the case even when it is not a valid
  // object of the class asked for.
  int Exists() const;
  // The block's connectors (direction 0: all), or null when it has none.
  std::unique_ptr<CtvConnectorList> GetConnectors(int direction, int flag,
                                                  const char* name_filter) const;
};

class CtvSimCaseObject : public CtvItemObject {
 public:
  // Opens a block (405), hierarchy block (205) or stream (705) of the case.
  CtvSimCaseObject(const char* name, int class_id, CtvSimCase* sim_case, int flag = 0);

  // Member blocks of a hierarchy block.
  int GetUnitOps(CStrList& list, int flag) const;
  int GetDatashareMapflag() const;
  int SetDatashareMapflag(int flag);
  int SetBdsMappingFlag(int flag);
  int RemoveSubflowsheetFromDataShare(const char* targets);
  // The flowsheet that holds the block (blank when none).
  int GetParentFlowsheet(char* out, std::size_t out_cap) const;
  template <std::size_t N>
  int GetParentFlowsheet(char (&out)[N]) const {
    return GetParentFlowsheet(out, N);
  }

 private:
  int class_id_ = 0;
};

// A block's stored mapping.
class CtvSimulationOp : public CtvValueObject {
 public:
  CtvSimulationOp(std::uint32_t user_instance, const char* type, const char* block, int flag = 0);
  // The block's last mapping as a text list of target entries, and its
  // configuration name (256 characters).
  int GetEEMapping(CtvString& mapping, char* configuration, std::size_t configuration_cap) const;
  template <std::size_t N>
  int GetEEMapping(CtvString& mapping, char (&configuration)[N]) const {
    return GetEEMapping(mapping, configuration, N);
  }
};

class CtvArchivedScenario {
 public:
  // The host's reload indicator for the simulation case.
  static int GetReloadParam();
};

#endif  // BLOCKMAP_HOST_PROJECT_H_
