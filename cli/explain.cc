// blockmap explain DIR BLOCK [--basis LABEL] [--json]: a view of a block's
// proposal (proposals/proposal.h): the decisions, step by step, as the
// deciding code reports them, the values read, the status, the reason and
// the alternatives; then what mapping the block by it makes.
//
// In a scratch copy of the workspace (premapping and component creation
// write record files) the block's old mapping is deleted, its proposal made
// and the block mapped by it through MapBlockToTarget, as the single-block
// road does, with an observer of the module's decisions installed. The
// workspace itself is only copied: every record file stays byte for byte
// as it was.
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "blockmap/components.h"
#include "blockmap/deletion.h"
#include "blockmap/records.h"
#include "blockmap/text.h"
#include "cli/basis.h"
#include "cli/case_blocks.h"
#include "cli/commands.h"
#include "cli/mapping_table.h"
#include "cli/operations.h"
#include "cli/output_file.h"
#include "cli/proposal_json.h"
#include "cli/preview_notes.h"
#include "cli/scratch_workspace.h"
#include "cli/workspace_lock.h"
#include "host/project.h"
#include "host/record_store.h"
#include "host/simcase.h"
#include "proposals/proposal.h"
#include "records/decisions.h"
#include "records/equipment.h"
#include "records/vocabulary.h"

namespace blockmap_cli {

namespace {

namespace fs = std::filesystem;

// Keeps the decisions of the mapping that follows the proposal (premap,
// trimming, creation), each once.
class Recorder : public blockmap::DecisionObserver {
 public:
  explicit Recorder(const std::vector<blockmap::ProposalStep>& known) : known_(known) {}
  void Read(const blockmap::ValueRead& value) override { pending_.push_back(value); }
  void Decided(const blockmap::Decision& d) override {
    auto same = [&d](const blockmap::ProposalStep& step) {
      const blockmap::Decision& e = step.decision;
      return e.step == d.step && e.rule == d.rule && e.test == d.test && e.branch == d.branch &&
             e.result == d.result;
    };
    if (std::any_of(known_.begin(), known_.end(), same) ||
        std::any_of(steps_.begin(), steps_.end(), same)) {
      pending_.clear();
      return;
    }
    steps_.push_back({d, std::move(pending_)});
    pending_.clear();
  }
  const std::vector<blockmap::ProposalStep>& steps() const { return steps_; }

 private:
  const std::vector<blockmap::ProposalStep>& known_;
  std::vector<blockmap::ProposalStep> steps_;
  std::vector<blockmap::ValueRead> pending_;
};

// The block's proposal (the module's one model of it) and what mapping the
// block by it makes: the premap's steps and the components.
struct Explanation {
  CaseBlock block;
  std::string basis;
  bool hidden = false;
  bool supported = true;  // a simulator block (class 405) the module maps
  blockmap::BlockProposal proposal;
  std::vector<blockmap::ProposalStep> mapping_steps;  // after the proposal
  BlockRow mapped;  // the components the mapping made (its block is unset)
  std::string nothing_because;
  // The catalogue's descriptions of the alternatives' codes, read while the
  // scratch copy holds the catalogue.
  std::map<std::string, std::string> descriptions;
};

std::vector<const blockmap::ProposalStep*> AllSteps(const Explanation& e) {
  std::vector<const blockmap::ProposalStep*> steps;
  for (const auto& step : e.proposal.steps) steps.push_back(&step);
  for (const auto& step : e.mapping_steps) steps.push_back(&step);
  return steps;
}

Explanation Explain(const Workspace& ws, const std::string& block_name, const BasisLabel& basis) {
  Explanation e;
  e.basis = basis.label;
  std::unique_ptr<ScratchWorkspace> scratch;
  {
    // Copied under the writers' lock, so that no run commits half way
    // through the copy.
    const WorkspaceLock lock(ws.dir, ws.dir, kDefaultWaitSeconds);
    scratch = std::make_unique<ScratchWorkspace>(ws.dir, "an explanation");
  }
  const Workspace copy{scratch->dir(), ws.project, ws.scenario};
  ActivateWorkspace(copy);
  const CaseBlocks blocks = ListCaseBlocks(copy);
  const CaseBlock* block = ResolveBlocks(blocks, {block_name}, ws).front();
  e.block = *block;
  const blockmap::ProposalBlock viewed{block->name, block->display_name, block->model,
                                       blockmap::SourceClassOf(block->name)};
  CtvProject project(0, copy.project.c_str(), copy.scenario.c_str());
  CheckProject(project, ws);
  if (block->hierarchy) {
    e.proposal = blockmap::HierarchyProposal(viewed, block->members);
    e.nothing_because = e.proposal.reason;
    return e;
  }
  {
    CtvSimCase sim_case(0, "proc", copy.project.c_str(), copy.scenario.c_str(), 0, 4);
    CtvSimCaseObject object(block->name.c_str(), kTvClassBlock, &sim_case);
    e.supported = object.IsValid() != 0;
    char hidden[64] = "";
    if (object.GetValue("HIDE DURING MAP", hidden))
      e.hidden = blockmap::EqualsNoCase(hidden, "yes");
  }

  // The old mapping goes, then the block is proposed and mapped anew by
  // the proposal, as the single-block road maps it.
  std::vector<char> key(std::max<std::size_t>(512, block->name.size() + 1), '\0');
  block->name.copy(key.data(), block->name.size());
  char kind[] = "PROJ";
  if (IsMapped2(key.data())) DeleteAllMappings_for_SimBlock(&project, key.data(), "", kind);
  e.proposal =
      blockmap::ProposeBlock(&project, viewed, basis.basis, blockmap::ProposalDetail::kFull);
  Recorder recorder(e.proposal.steps);
  {
    blockmap::ScopedDecisionObserver observe(&recorder);
    const std::string targets = blockmap::JoinList(e.proposal.targets);
    std::vector<char> target_buffer(std::max<std::size_t>(blockmap::kListCap, targets.size() + 1),
                                    '\0');
    targets.copy(target_buffer.data(), targets.size());
    std::vector<char> model(std::max<std::size_t>(512, block->model.size() + 1), '\0');
    block->model.copy(model.data(), block->model.size());
    MapBlockToTarget(kind, block->area.c_str(), key.data(), model.data(),
                     e.proposal.configuration.c_str(), target_buffer.data(), &project, "proj", 0,
                     basis.basis);
  }
  e.mapping_steps = recorder.steps();
  const blockmap::EquipmentCatalogue& catalogue = blockmap::Equipment();
  for (const blockmap::ProposalAlternative& a : e.proposal.alternatives) {
    if (const blockmap::EquipmentCode* code = catalogue.Find(a.name)) {
      e.descriptions[a.name] = code->description;
    }
  }

  CaseBlocks one;
  one.Add(*block);
  e.mapped = ReadMapping(one, project).front();
  e.mapped.block = nullptr;
  if (e.mapped.components.empty()) {
    e.nothing_because = e.proposal.status == blockmap::ProposalStatus::kProposed
                            ? "the premap produced no components for the configuration"
                            : e.proposal.reason;
    if (!e.supported)
      e.nothing_because += "; the block is not a simulator block the module supports";
  }
  return e;
}

// Each item ends in its own line break, so callers add none after the result.
std::string Indented(const std::string& list, const std::string& indent) {
  std::string out;
  for (const std::string& item : blockmap::SplitList(list)) out += indent + item + '\n';
  return out;
}

void PrintText(const Explanation& e) {
  const ShownOutput shown(std::cout);
  const CaseBlock& b = e.block;
  std::cout << b.name;
  if (b.display_name != b.name) std::cout << " \"" << b.display_name << '"';
  std::cout << ": simulator model " << b.model << ", area " << b.area << '\n';
  std::cout << "Basis: " << e.basis << '\n';
  if (e.hidden) {
    std::cout << "Hidden from mapping (\"HIDE DURING MAP\" is yes): a mapping run skips it; "
                 "below is what it would get otherwise.\n";
  }
  std::size_t n = 0;
  for (const blockmap::ProposalStep* step_ptr : AllSteps(e)) {
    const blockmap::ProposalStep& step = *step_ptr;
    const blockmap::Decision& d = step.decision;
    std::cout << '\n' << ++n << ". " << d.step << ": " << d.rule << '\n';
    if (!d.test.empty()) std::cout << "   test:   " << d.test << '\n';
    for (const blockmap::ValueRead& v : step.values) {
      std::cout << "   read:   " << v.object << " \"" << v.slot << "\" = " << v.stored;
      if (!v.units.empty()) std::cout << ' ' << v.units;
      if (!v.converted.empty()) std::cout << " = " << v.converted << ' ' << v.compared_units;
      std::cout << '\n';
    }
    std::cout << "   branch: " << d.branch << '\n';
    if (d.result.find('\n') == std::string::npos) {
      if (!d.result.empty()) std::cout << "   result: " << d.result << '\n';
    } else {
      std::cout << "   result:\n" << Indented(d.result, "     ");
    }
  }
  std::cout << '\n';
  const blockmap::BlockProposal& p = e.proposal;
  std::cout << "Status: " << blockmap::StatusName(p.status) << '\n';
  if (!p.alternatives.empty()) {
    std::cout << "Alternatives:\n";
    for (const blockmap::ProposalAlternative& a : p.alternatives) {
      const auto d = e.descriptions.find(a.name);
      std::cout << "  " << AlternativeText(a, d == e.descriptions.end() ? "" : d->second) << '\n';
    }
  }
  if (e.mapped.components.empty()) {
    std::cout << "Nothing proposed: " << e.nothing_because << ".\n";
    return;
  }
  if (!p.reason.empty()) std::cout << "Why: " << p.reason << '\n';
  if (!e.mapped.configuration.empty()) {
    std::cout << "Configuration: " << e.mapped.configuration << '\n';
  }
  std::cout << "Target entries (" << e.mapped.components.size() << "):\n";
  for (const ComponentRow& c : e.mapped.components) {
    std::cout << "  " << c.name << "  (equipment " << c.model << ", shown as " << c.display
              << ")\n";
  }
}

nlohmann::json ToJson(const Explanation& e) {
  nlohmann::json steps = nlohmann::json::array();
  for (const blockmap::ProposalStep* step : AllSteps(e)) steps.push_back(StepJson(*step));
  BlockRow row = e.mapped;
  row.block = &e.block;
  nlohmann::json out = BlockJson(row);
  out["basis"] = e.basis;
  out["hidden"] = e.hidden;
  out["steps"] = steps;
  out["nothing_because"] = e.nothing_because;
  const blockmap::BlockProposal& p = e.proposal;
  out["status"] = blockmap::StatusName(p.status);
  out["reason"] = p.reason;
  out["source_class"] = p.block.source_class;
  out["proposed_configuration"] = p.configuration;
  out["proposed_targets"] = p.targets;
  const nlohmann::json alternatives =
      AlternativesJson(p.alternatives, [&e](const std::string& code) {
        const auto d = e.descriptions.find(code);
        return d != e.descriptions.end() ? d->second : std::string();
      });
  out["alternatives"] = alternatives;
  return out;
}

// Checks the workspace and explains the block in a scratch copy.
Explanation ExplainIn(const std::string& dir, const std::string& block, const BasisLabel& basis) {
  const Workspace ws = OpenWorkspace(dir);
  CheckWorkspaceFiles(ws, FileUse::kMapping);
  host::CloseAllRecordFiles();
  return Explain(ws, block, basis);
}

struct ExplainOptions {
  std::string dir;
  std::string block;
  std::string basis = kDefaultBasis;
  bool json = false;
};

void RunExplain(const ExplainOptions& options) {
  const Explanation e = ExplainIn(options.dir, options.block, ParseBasis(options.basis));
  if (options.json) {
    std::cout << DumpJson(ToJson(e)) << '\n';
  } else {
    PrintText(e);
  }
}

}  // namespace

nlohmann::json ExplainJson(const std::string& dir, const std::string& block,
                           const std::string& basis) {
  return ToJson(ExplainIn(dir, block, ParseBasis(basis.empty() ? kDefaultBasis : basis)));
}

void AddExplainCommand(CLI::App& app) {
  // Held by the callback as well, which runs after this function has returned and reads what the
  // parser stored here.
  auto options = std::make_shared<ExplainOptions>();
  CLI::App* cmd = app.add_subcommand(
      "explain",
      "Show step by step why a block gets its equipment (changes nothing in the workspace)");
  cmd->add_option("DIR", options->dir, "Workspace directory made by init")->required();
  cmd->add_option("BLOCK", options->block, "The block to explain")->required();
  cmd->add_option("--basis", options->basis,
                  "The basis to explain, as for map (default \"Default and Simulator Data\")");
  cmd->add_flag("--json", options->json, "Print the explanation as JSON");
  cmd->callback([options] { RunCommand([&] { RunExplain(*options); }); });
}

}  // namespace blockmap_cli
