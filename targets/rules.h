// Target selection's C++ interface: the default model list of a simulator
// model, the column selection adjustments, and the proposal of a block's
// configuration and targets by map basis. The exported functions of
// targets.h are wrappers over these. Results are cut as the Parts' buffers
// hold them (configuration 256, model and target lists 2048 characters),
// because what a proposal holds is what the next step gets.
#ifndef BLOCKMAP_TARGETS_RULES_H_
#define BLOCKMAP_TARGETS_RULES_H_

#include <optional>
#include <string>
#include <vector>

class CtvProject;

namespace blockmap {

// A model's default model list as the default rules give it.
struct DefaultModelList {
  int result = 0;             // 1 when the list can be named
  std::string configuration;  // a configuration model's configuration
  std::string models;         // the model list (without the configuration)
};
// Nullopt (nothing written) when the model is empty or has no default list.
std::optional<DefaultModelList> DefaultModels(const std::string& block, const std::string& model);

// The model list with its tower and reboiler items refined from the
// column block's data.
std::string AdjustColumnSelection(const std::string& block, const std::string& model_list);

// What a map basis proposes for a block. A field left empty (nullopt)
// leaves the caller's buffer as it was.
struct Proposal {
  int result = 1;
  std::optional<std::string> configuration;
  std::optional<std::string> targets;
};
Proposal ProposeTargets(CtvProject* project, const std::string& block, const std::string& model,
                        int basis);
Proposal DefaultProposal(const std::string& block, const std::string& model);
Proposal SimDataProposal(const std::string& block, const std::string& model);
Proposal LastMappingProposal(const std::string& block, const std::string& model);

// What the default-mapping table says of a simulator model, without a
// report to the decision observer: a default list, a supported model with
// no equipment of its own (pipework, calculation blocks), or a model the
// table does not know.
enum class ModelSupport { kDefaultList, kNoEquipment, kUnsupported };
ModelSupport SupportOf(const std::string& model);
// The model's list in the default-mapping table, as stored ("" when none).
std::string DefaultTableList(const std::string& model);

// One branch of a rule: for blocks of `model` (in any letter case), the
// equipment `code` the rule gives when `branch` holds. `role` is the role
// suffix of the model-list item the branch replaces ("tower", "reb") for the
// column adjustments, empty for a rule that replaces the whole list.
struct RuleBranch {
  std::string model;
  std::string role;
  std::string rule;
  std::string branch;
  std::string code;
};
// Every branch of every rule, in the rules' order, with the unsupported
// model's code "C" (model empty: any unsupported model).
const std::vector<RuleBranch>& RuleBranches();
// The branches of the rules for one simulator model.
std::vector<RuleBranch> RuleBranchesFor(const std::string& model);

}  // namespace blockmap

#endif  // BLOCKMAP_TARGETS_RULES_H_
