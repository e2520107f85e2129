// Making a block's proposal: the selection by basis run under an observer
// of its decisions, then the status, the one-line reason and the
// alternatives from the default table, the configuration catalogue and the
// rules' other branches.
#include "proposals/proposal.h"

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "blockmap/targets.h"
#include "blockmap/text.h"
#include "records/equipment.h"
#include "records/reading.h"
#include "records/vocabulary.h"
#include "targets/rules.h"

namespace blockmap {

// Builds a BlockProposal from the target selection's answer for one block. ProposeBlock runs
// ProposeTargets, splits the target text into entries and hands the proposal to Finish, which sets
// the status first and then, in full detail, the reason and the alternatives. Finish and its
// helpers read the block, basis, configuration, targets and steps, so those must be filled in
// before it runs. Hidden and hierarchy blocks bypass Finish and get a fixed status and reason.
ProposalSink* g_proposal_sink = nullptr;

namespace {

constexpr char kDoNotMapEntry[] = "_DO_NOT_MAP";
constexpr char kSourceClassSlot[] = "SOURCE CLASS";

// Keeps the module's reports in order. A question asked again with the
// same answer (whether a model is a configuration model is asked at every
// stage) is kept once.
class Recorder : public DecisionObserver {
 public:
  // Reads are held back until the next decision arrives, which then takes them as the values it
  // rested on. Reads that no decision follows never reach a step.
  void Read(const ValueRead& value) override { pending_.push_back(value); }
  void Decided(const Decision& d) override {
    for (const ProposalStep& step : steps_) {
      const Decision& e = step.decision;
      if (e.step == d.step && e.rule == d.rule && e.test == d.test && e.branch == d.branch &&
          e.result == d.result) {
        // The repeated decision's reads go with it; left in place they would be attached to the
        // next, unrelated decision.
        pending_.clear();
        return;
      }
    }
    steps_.push_back({d, std::move(pending_)});
    // A moved-from vector has no guaranteed content, so it is emptied explicitly before it
    // collects the next decision's reads.
    pending_.clear();
  }
  // Hands the steps over by move, so it is meant to be called once, after the observed run has
  // ended.
  std::vector<ProposalStep> Take() { return std::move(steps_); }

 private:
  std::vector<ProposalStep> steps_;
  std::vector<ValueRead> pending_;
};

const char* BasisName(int basis) {
  switch (basis) {
    case VRX_MAP_BASIS_DEFAULT:
      return "Default";
    case VRX_MAP_BASIS_LAST_SESSION:
      return "Last Session";
    case VRX_MAP_BASIS_SIM_DATA:
      return "Default and Simulator Data";
    case VRX_MAP_BASIS_SELECTION:
      return "Automatic Selection";
    case VRX_MAP_BASIS_LAST_MAPPING:
      return "Last Mapping";
    default:
      return "none";
  }
}

// The remaining bases get their own reason in SetNothingStatus, before the block's model is looked
// at.
bool ProposesForOneBlock(int basis) {
  return basis == VRX_MAP_BASIS_SIM_DATA || basis == VRX_MAP_BASIS_DEFAULT ||
         basis == VRX_MAP_BASIS_LAST_MAPPING;
}

// The role of a target entry of the block: the suffix after "<block>-";
// "" for an entry named by the block alone.
std::string RoleOf(const std::string& entry, const std::string& block) {
  // An entry is a model field of 14 characters followed by the component name; with nothing after
  // the field there is no name to take a role from.
  if (entry.size() <= kModelField) return "";
  const std::string name = entry.substr(kModelField);
  // The size test demands at least one character after the dash and keeps the index below in
  // range. For block "B1", the name "B1-cond" gives "cond", while "B10-cond" gives "" because the
  // character after "B1" is "0".
  if (name.size() > block.size() + 1 && EqualsNoCase(name.substr(0, block.size()), block) &&
      name[block.size()] == '-') {
    return name.substr(block.size() + 1);
  }
  return "";
}

// The role of a model-list item: the text after its 14-character field.
std::string RoleOfItem(const std::string& item) {
  return item.size() > kModelField ? item.substr(kModelField) : "";
}

// Status and reason of a proposal with no equipment.
void SetNothingStatus(BlockProposal& p) {
  const std::string& model = p.block.model;
  if (!ProposesForOneBlock(p.basis)) {
    p.status = ProposalStatus::kNothingProposed;
    p.reason =
        std::string("the basis \"") + BasisName(p.basis) + "\" proposes nothing for a single block";
    return;
  }
  // Only a model with a default list leaves the switch; the other two kinds explain the empty
  // result by themselves.
  switch (SupportOf(model)) {
    case ModelSupport::kNoEquipment:
      p.status = ProposalStatus::kPipework;
      p.reason = model +
                 " has no equipment of its own (pipework such as valves, mixers and "
                 "splitters, or a calculation block)";
      return;
    case ModelSupport::kUnsupported:
      p.status = ProposalStatus::kUnsupportedModel;
      p.reason = model.empty() ? "the block has no simulator model"
                               : "unsupported simulator model " + model +
                                     " (with the setting \"MapUnsupportedModels\" on it maps to "
                                     "\"C\")";
      return;
    case ModelSupport::kDefaultList:
      break;
  }
  p.status = ProposalStatus::kNothingProposed;
  p.reason = p.basis == VRX_MAP_BASIS_LAST_MAPPING ? "the block has no last mapping"
                                                   : "the rules proposed nothing";
  // Replaces the general reason with the recorded one. There is no break, so the last empty
  // selection step wins; without recorded steps the general reason stands.
  for (const ProposalStep& step : p.steps) {
    const Decision& d = step.decision;
    if (d.step == "selection" && d.result.empty()) {
      p.reason = "the " + d.rule + " basis proposed nothing (" + d.branch + ")";
    }
  }
}

// The one line on why: the rules' decisions that chose equipment, else the
// default table (or the last mapping).
std::string ProposedReason(const BlockProposal& p) {
  if (p.basis == VRX_MAP_BASIS_LAST_MAPPING) return "the block's last mapping, as recorded";
  std::string reason;
  auto add = [&reason](const std::string& part) { reason += (reason.empty() ? "" : "; ") + part; };
  if (!p.configuration.empty()) add("configuration " + p.configuration);
  // Tells whether some rule or column step explained the equipment. The configuration does not
  // count, so a reason can read "configuration X; the default table's equipment for Y".
  bool ruled = false;
  for (const ProposalStep& step : p.steps) {
    const Decision& d = step.decision;
    if (d.step == "rule" && d.rule == "turbine") {
      // The compressor rule reports a turbine that is not one.
      if (d.result != "nothing") {
        add("turbine rule: " + d.branch);
        ruled = true;
      }
    } else if (d.step == "rule" && d.rule != "expansion") {
      add(d.rule + " rule: " + d.branch +
          (d.result == "the default list stands" ? ", default kept" : ""));
      ruled = true;
    } else if (d.step == "column" && d.rule != "item" &&
               d.branch.find("unchanged") == std::string::npos) {
      add(d.rule + ": " + d.branch + " -> " + CodeOfEntry(d.result));
      ruled = true;
    }
  }
  if (!ruled) add("the default table's equipment for " + p.block.model);
  return reason;
}

// Reduces full entries and bare codes to one upper-case form, so that both can be compared in the
// same set.
std::string CodeKey(const std::string& code) { return ToUpperAscii(CodeOfEntry(code)); }

// Sources are tried in a fixed order: default table, other configurations, rule branches. An
// equipment code already proposed or listed for the same role is dropped, so a code found in both
// the table and a rule is credited to the table.
void AddAlternatives(BlockProposal& p) {
  const std::string& model = p.block.model;
  // What is proposed, by role ("" for a block's single entry).
  std::set<std::pair<std::string, std::string>> taken;  // role (upper), code (upper)
  for (const std::string& entry : p.targets) {
    taken.emplace(ToUpperAscii(RoleOf(entry, p.block.name)), CodeKey(entry));
  }
  auto add = [&](ProposalAlternative a) {
    const auto key = std::make_pair(ToUpperAscii(a.role), CodeKey(a.name));
    // Configurations skip the duplicate test and are not entered in the set, since their names are
    // not equipment codes.
    if (a.kind != ProposalAlternative::Kind::kConfiguration && !taken.insert(key).second) return;
    p.alternatives.push_back(std::move(a));
  };

  const bool config_model = IsConfigModel(model);
  std::vector<std::string> table = SplitListSkipEmpty(DefaultTableList(model));
  if (config_model && !table.empty()) table.erase(table.begin());  // its configuration
  for (const std::string& item : table) {
    add({ProposalAlternative::Kind::kDefaultCode,
         CodeOfEntry(item),
         config_model ? RoleOfItem(item) : "",
         "default table for " + model,
         {}});
  }
  if (config_model) {
    for (const std::string& offered : SplitListSkipEmpty(CatalogueEntryOf(model).configurations)) {
      if (EqualsNoCase(offered, p.configuration)) continue;
      ProposalAlternative a{ProposalAlternative::Kind::kConfiguration,
                            offered,
                            "",
                            "a configuration the catalogue offers for " + model,
                            {}};
      // A configuration without a recorded model list is still offered, with no equipment shown.
      std::vector<std::string> models =
          SplitListSkipEmpty(ConfigurationModels(model, offered).value_or(""));
      if (!models.empty()) models.erase(models.begin());  // its name
      for (const std::string& item : models) {
        a.equipment.push_back(CodeOfEntry(item) + " " + RoleOfItem(item));
      }
      add(std::move(a));
    }
  }
  for (const RuleBranch& branch : RuleBranchesFor(model)) {
    add({ProposalAlternative::Kind::kRuleBranch,
         branch.code,
         branch.role,
         branch.rule + " rule: " + branch.branch,
         {}});
  }
}

// The status is set at either level of detail, but the reason for proposed equipment and the
// alternatives need kFull. Alternatives are also added when nothing was proposed or the block is
// marked not to map.
void Finish(BlockProposal& p, ProposalDetail detail) {
  // The mark counts only as the sole entry and in exactly this spelling.
  if (p.targets.size() == 1 && p.targets.front() == kDoNotMapEntry) {
    p.status = ProposalStatus::kMarkedNotToMap;
    p.reason = "its mapping is \"_DO_NOT_MAP\"";
  } else if (!p.targets.empty()) {
    p.status = ProposalStatus::kProposed;
    if (detail == ProposalDetail::kFull) p.reason = ProposedReason(p);
  } else {
    SetNothingStatus(p);
  }
  if (detail == ProposalDetail::kFull) AddAlternatives(p);
}

}  // namespace

const char* StatusName(ProposalStatus status) {
  switch (status) {
    case ProposalStatus::kProposed:
      return "proposed";
    case ProposalStatus::kPipework:
      return "pipework";
    case ProposalStatus::kUnsupportedModel:
      return "unsupported model";
    case ProposalStatus::kMarkedNotToMap:
      return "marked not to map";
    case ProposalStatus::kHierarchy:
      return "hierarchy";
    // Leaves the switch for the shared return below, which also covers a value outside the
    // enumeration.
    case ProposalStatus::kNothingProposed:
      break;
  }
  return "nothing proposed";
}

std::vector<ValueRead> BlockProposal::ValuesRead() const {
  std::vector<ValueRead> values;
  std::set<std::pair<std::string, std::string>> seen;
  for (const ProposalStep& step : steps) {
    for (const ValueRead& v : step.values) {
      // The key is object and slot in any letter case; the first read is kept, so values stay in
      // the order they were first read.
      if (seen.emplace(ToUpperAscii(v.object), ToUpperAscii(v.slot)).second) values.push_back(v);
    }
  }
  return values;
}

BlockProposal ProposeBlock(CtvProject* project, const ProposalBlock& block, int basis,
                           ProposalDetail detail) {
  BlockProposal p;
  p.block = block;
  p.basis = basis;
  Proposal proposal;
  if (detail == ProposalDetail::kFull) {
    Recorder recorder;
    {
      // The inner scope ends the observation before the steps are taken, so the model questions
      // asked later in this function and in Finish are not recorded as part of the selection.
      ScopedDecisionObserver observe(&recorder);
      proposal = ProposeTargets(project, block.name, block.model, basis);
    }
    p.steps = recorder.Take();
  } else {
    proposal = ProposeTargets(project, block.name, block.model, basis);
  }
  // For other models the configuration stays empty even if the selection returned one.
  if (IsConfigModel(block.model)) p.configuration = proposal.configuration.value_or("");
  // An unset target list and an empty one both give no entries, which Finish treats as nothing
  // proposed.
  p.targets = SplitListSkipEmpty(proposal.targets.value_or(""));
  Finish(p, detail);
  return p;
}

BlockProposal HiddenBlockProposal(const ProposalBlock& block) {
  BlockProposal p;
  p.block = block;
  p.status = ProposalStatus::kMarkedNotToMap;
  p.reason = "hidden from mapping (\"HIDE DURING MAP\" is yes)";
  return p;
}

BlockProposal HierarchyProposal(const ProposalBlock& block,
                                const std::vector<std::string>& members) {
  BlockProposal p;
  p.block = block;
  p.status = ProposalStatus::kHierarchy;
  std::string names;
  // Members are joined in the order given, as in "B1, B2"; an empty list leaves the parenthesis
  // out of the reason.
  for (const std::string& m : members) names += (names.empty() ? "" : ", ") + m;
  p.reason = "a hierarchy block has no equipment of its own: its members are mapped" +
             (names.empty() ? std::string() : " (" + names + ")");
  return p;
}

BlockProposal LastMappingKept(const ProposalBlock& block, int basis,
                              const std::string& configuration, const std::string& targets,
                              ProposalDetail detail) {
  BlockProposal p;
  p.block = block;
  p.basis = basis;
  p.configuration = configuration;
  p.targets = SplitListSkipEmpty(targets);
  if (detail == ProposalDetail::kFull) {
    // No selection ran here, so the single step is written by hand to give the proposal a decision
    // to show. It carries no values read.
    p.steps.push_back({Decision{"selection", "last mapping", "the block has a last mapping",
                                "kept as recorded", targets},
                       {}});
  }
  Finish(p, detail);
  return p;
}

std::string SourceClassOf(const std::string& block) {
  // A missing slot and an empty one look the same to the caller: both give "".
  return ReadSlotText(kProcFile, block, kSourceClassSlot).value_or("");
}

}  // namespace blockmap
