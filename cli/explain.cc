// blockmap explain DIR BLOCK [--basis LABEL] [--json]: how a block's
// proposal comes about, step by step, as the deciding code reports it.
//
// The block's old mapping is deleted and the block mapped again by the
// single-block road (Map_A_Block: the same selection, rules, configuration
// and premap code a mapping run uses), in a scratch copy of the workspace
// (premapping and component creation write record files), with an observer
// of the module's decisions installed. The workspace itself is only copied:
// every record file stays byte for byte as it was.
#include <filesystem>
#include <iostream>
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
#include "cli/scratch_workspace.h"
#include "cli/workspace_lock.h"
#include "host/project.h"
#include "host/record_store.h"
#include "host/simcase.h"
#include "records/decisions.h"

namespace blockmap_cli {

namespace {

namespace fs = std::filesystem;

// A decision with the values read on the way to it.
struct Step {
  blockmap::Decision decision;
  std::vector<blockmap::ValueRead> values;
};

// Keeps the module's reports in order. A question asked again with the
// same answer (whether a model is a configuration model is asked at every
// stage) is kept once.
class Recorder : public blockmap::DecisionObserver {
 public:
  void Read(const blockmap::ValueRead& value) override { pending_.push_back(value); }
  void Decided(const blockmap::Decision& d) override {
    for (const Step& step : steps_) {
      const blockmap::Decision& e = step.decision;
      if (e.step == d.step && e.rule == d.rule && e.test == d.test && e.branch == d.branch &&
          e.result == d.result) {
        pending_.clear();
        return;
      }
    }
    steps_.push_back({d, std::move(pending_)});
    pending_.clear();
  }
  const std::vector<Step>& steps() const { return steps_; }

 private:
  std::vector<Step> steps_;
  std::vector<blockmap::ValueRead> pending_;
};

struct Explanation {
  CaseBlock block;
  std::string basis;
  bool hidden = false;
  bool supported = true;  // a simulator block (class 405) the module maps
  std::vector<Step> steps;
  BlockRow mapped;  // the components the mapping made (its block is unset)
  std::string nothing_because;
};

// Why the block got no equipment, from the decisions that led there.
std::string WhyNothing(const Explanation& e) {
  if (e.block.hierarchy) {
    std::string members;
    for (const std::string& m : e.block.members) members += (members.empty() ? "" : ", ") + m;
    return "a hierarchy block has no equipment of its own: its members are mapped (" + members +
           ")";
  }
  static const std::string kNoStep = "no step proposed equipment";
  std::string why = kNoStep;
  for (const Step& step : e.steps) {
    const blockmap::Decision& d = step.decision;
    if (d.step == "basis" && d.branch.rfind("nothing", 0) == 0) {
      return "the basis \"" + e.basis + "\" proposes nothing for a single block";
    }
    if (d.step == "default table" && d.rule == e.block.model && d.result.empty()) {
      why = d.branch.find("Simulation Models") != std::string::npos
                ? e.block.model +
                      " is a supported simulator model without default equipment "
                      "(pipework such as valves, mixers and splitters)"
            : d.branch.find("empty") != std::string::npos
                ? "the default table maps " + e.block.model + " to no equipment (pipework)"
                : d.branch;
    }
    if (d.step == "default table" && d.rule == "unsupported model" && d.result == "no equipment") {
      why = "unsupported simulator model " + e.block.model +
            " (set \"MapUnsupportedModels\" to map such blocks to \"C\")";
    }
    if (d.step == "selection" && d.result.empty() && why == kNoStep) {
      why = "the " + d.rule + " basis proposed nothing (" + d.branch + ")";
    }
    if (d.step == "premap" && d.rule == "trimming" && d.branch.rfind("no premap records", 0) == 0) {
      why = "the premap produced no components for the configuration";
    }
  }
  if (!e.supported) why += "; the block is not a simulator block the module supports";
  return why;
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
  CtvProject project(0, copy.project.c_str(), copy.scenario.c_str());
  CheckProject(project, ws);
  if (block->hierarchy) {
    e.nothing_because = WhyNothing(e);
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

  // The old mapping goes, then the block is mapped anew.
  std::vector<char> key(std::max<std::size_t>(512, block->name.size() + 1), '\0');
  block->name.copy(key.data(), block->name.size());
  char kind[] = "PROJ";
  if (IsMapped2(key.data())) DeleteAllMappings_for_SimBlock(&project, key.data(), "", kind);
  Recorder recorder;
  {
    blockmap::ScopedDecisionObserver observe(&recorder);
    Map_A_Block(&project, kind, block->area.c_str(), key.data(), basis.basis);
  }
  e.steps = recorder.steps();

  CaseBlocks one;
  one.Add(*block);
  e.mapped = ReadMapping(one, project).front();
  e.mapped.block = nullptr;
  if (e.mapped.components.empty()) e.nothing_because = WhyNothing(e);
  return e;
}

std::string Indented(const std::string& list, const std::string& indent) {
  std::string out;
  for (const std::string& item : blockmap::SplitList(list)) out += indent + item + '\n';
  return out;
}

void PrintText(const Explanation& e) {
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
  for (const Step& step : e.steps) {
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
  if (e.mapped.components.empty()) {
    std::cout << "Nothing proposed: " << e.nothing_because << ".\n";
    return;
  }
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
  for (const Step& step : e.steps) {
    nlohmann::json values = nlohmann::json::array();
    for (const blockmap::ValueRead& v : step.values) {
      values.push_back({{"object", v.object},
                        {"slot", v.slot},
                        {"stored", v.stored},
                        {"units", v.units},
                        {"converted", v.converted},
                        {"compared_units", v.compared_units}});
    }
    const blockmap::Decision& d = step.decision;
    steps.push_back({{"step", d.step},
                     {"rule", d.rule},
                     {"test", d.test},
                     {"branch", d.branch},
                     {"result", d.result},
                     {"values", values}});
  }
  BlockRow row = e.mapped;
  row.block = &e.block;
  nlohmann::json out = BlockJson(row);
  out["basis"] = e.basis;
  out["hidden"] = e.hidden;
  out["steps"] = steps;
  out["nothing_because"] = e.nothing_because;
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
