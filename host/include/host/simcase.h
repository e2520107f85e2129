// The host's simulation case: the case of a scenario, its blocks, streams
// and connectors, and the stored block mappings. Blocks, hierarchy blocks,
// streams and named lists are objects of the "proc" record file (see
// docs/record-files.md); their class ids are in host/project.h.
#ifndef BLOCKMAP_HOST_SIMCASE_H_
#define BLOCKMAP_HOST_SIMCASE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/lists.h"
#include "host/project.h"
#include "host/store.h"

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

#endif  // BLOCKMAP_HOST_SIMCASE_H_
