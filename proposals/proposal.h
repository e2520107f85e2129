// A block's proposal as one object: the block, the values the rules read
// (stored and converted, with their units), the decision steps that led to
// the proposal, the proposal itself (configuration and target entries), the
// alternatives a person could choose instead, and the block's status. The
// terminal preview, `blockmap explain` and the other views show this object;
// none of them proposes on its own.
//
// ProposeBlock is the one place a proposal is made: the mapping run's
// gathering calls it for every block (with kTargets, or kFull when a
// ProposalSink is installed), and explain calls it for one block.
// Internal to the module (C++, not exported).
#ifndef BLOCKMAP_PROPOSALS_PROPOSAL_H_
#define BLOCKMAP_PROPOSALS_PROPOSAL_H_

#include <string>
#include <vector>

#include "records/decisions.h"

class CtvProject;

namespace blockmap {

// Why a block gets what it gets. Every status but kProposed means no
// equipment.
enum class ProposalStatus {
  kProposed,          // target entries are proposed
  kPipework,          // a supported model without equipment (valves, mixers, splitters)
  kUnsupportedModel,  // the default-mapping table does not know the model
  kMarkedNotToMap,    // "_DO_NOT_MAP", or hidden from mapping
  kHierarchy,         // a hierarchy block: its members are mapped
  kNothingProposed,   // the basis or the rules gave nothing
};
// "proposed", "pipework", "unsupported model", "marked not to map",
// "hierarchy", "nothing proposed".
const char* StatusName(ProposalStatus status);

// The block as the views name it.
struct ProposalBlock {
  std::string name;          // block key in "proc"
  std::string display_name;  // registered display name ("" when none)
  std::string model;         // simulator model
  std::string source_class;  // the simulator's own class, where the import kept it (DWSIM)
};

// A decision with the values read on the way to it.
struct ProposalStep {
  Decision decision;
  std::vector<ValueRead> values;
};

// Something a person could choose instead of the proposal.
struct ProposalAlternative {
  enum class Kind {
    kDefaultCode,    // another code the default table lists for the model
    kConfiguration,  // another configuration the catalogue offers for the model
    kRuleBranch,     // the code another branch of the model's rule gives
  };
  Kind kind = Kind::kDefaultCode;
  std::string name;  // the equipment code, or the configuration's name
  std::string role;  // the model-list role it fills ("tower", "reb"); "" for the whole block
  std::string why;   // where it comes from: the rule and its branch, or the table
  // For a configuration: its equipment codes, each with its role ("DTW TRAYED tower").
  std::vector<std::string> equipment;
};

struct BlockProposal {
  ProposalBlock block;
  int basis = 0;  // VRX_MAP_BASIS of the proposal
  std::vector<ProposalStep> steps;
  std::string configuration;         // a configuration model's configuration
  std::vector<std::string> targets;  // target entries ("_DO_NOT_MAP" alone: not to map)
  std::vector<ProposalAlternative> alternatives;
  ProposalStatus status = ProposalStatus::kNothingProposed;
  std::string reason;  // one line: the rule and branch, or why nothing

  // Every value the steps read, in order, each object and slot once.
  std::vector<ValueRead> ValuesRead() const;
};

// How much ProposeBlock gathers: the configuration and targets only (what
// a run without a view needs), or everything.
enum class ProposalDetail { kTargets, kFull };

// The proposal for a simulator block under `basis` (a VRX_MAP_BASIS value).
BlockProposal ProposeBlock(CtvProject* project, const ProposalBlock& block, int basis,
                           ProposalDetail detail);
// A block the run takes as it stands, with its status and reason: hidden
// from mapping, a hierarchy block (its members named), or kept from its
// last mapping (`configuration` and `targets` as recorded).
BlockProposal HiddenBlockProposal(const ProposalBlock& block);
BlockProposal HierarchyProposal(const ProposalBlock& block,
                                const std::vector<std::string>& members);
BlockProposal LastMappingKept(const ProposalBlock& block, int basis,
                              const std::string& configuration, const std::string& targets,
                              ProposalDetail detail);

// The block's "SOURCE CLASS" slot in "proc" ("" when it has none).
std::string SourceClassOf(const std::string& block);

// Receives the proposals of a mapping run, block by block, when installed.
class ProposalSink {
 public:
  virtual ~ProposalSink() = default;
  virtual void Proposed(const BlockProposal& proposal) = 0;
};

// The installed sink, or null (the normal case; then a run gathers only
// what it maps). One per process, like the decision observer.
extern ProposalSink* g_proposal_sink;

class ScopedProposalSink {
 public:
  explicit ScopedProposalSink(ProposalSink* sink) : previous_(g_proposal_sink) {
    g_proposal_sink = sink;
  }
  ~ScopedProposalSink() { g_proposal_sink = previous_; }
  ScopedProposalSink(const ScopedProposalSink&) = delete;
  ScopedProposalSink& operator=(const ScopedProposalSink&) = delete;

 private:
  ProposalSink* previous_;
};

}  // namespace blockmap

#endif  // BLOCKMAP_PROPOSALS_PROPOSAL_H_
