// The rules' branches as a list: what each rule can give, for the
// alternatives a person is shown and for the check of every code against
// the equipment catalogue. The codes are the rules' own (rule_codes.h).
#include <string>
#include <vector>

#include "blockmap/text.h"
#include "targets/rule_codes.h"
#include "targets/rules.h"

namespace blockmap {

namespace {

using namespace rule_codes;  // NOLINT: the codes the rules give

// Builds the table of rule outcomes once, on first use, and serves it whole or filtered by model.
// The type-driven rules are expanded from the same row arrays the rule codes header holds, so a
// row added there appears here too; the other branches are written out by hand and must be kept in
// step with the rules. Order of insertion is the order callers see.
template <std::size_t N>
void AddTypeRows(std::vector<RuleBranch>& out, const char* model, const char* rule,
                 const TypeRow (&rows)[N], const char* otherwise) {
  for (const TypeRow& row : rows) {
    out.push_back({model, "", rule, std::string("type ") + row.type, row.equipment});
  }
  // The fallback goes last, after the named types: the seven crusher rows become eight branches,
  // ending with "ECR JAW".
  out.push_back({model, "", rule, "any other type", otherwise});
}

std::vector<RuleBranch> AllBranches() {
  std::vector<RuleBranch> b;
  // The empty model marks a branch tied to no single model; RuleBranchesFor leaves it out.
  b.push_back({"", "", "unsupported model", "setting \"MapUnsupportedModels\" on", kUnsupported});
  AddTypeRows(b, "CRUSHER", "crusher type", kCrusherRows, kCrusherOtherwise);
  AddTypeRows(b, "SPINSEP", "centrifuge type", kCentrifugeRows, kCentrifugeOtherwise);
  // FILTER and FLOWSEP share one row array, so a change to it alters the branches of both.
  AddTypeRows(b, "FILTER", "filter type", kFilterRows, kFilterOtherwise);
  AddTypeRows(b, "FLOWSEP", "filter type", kFilterRows, kFilterOtherwise);
  // A ratio of exactly 4 belongs to this branch.
  b.push_back({"CLOTHSEP", "", "fabric filter", "air-to-cloth ratio not above 4", kClothBay});
  b.push_back({"CLOTHSEP", "", "fabric filter", "air-to-cloth ratio above 4", kPulseShaker});
  b.push_back({"DRYER", "", "dryer", "type SPRAY", kSprayDryer});
  b.push_back({"DRYER", "", "dryer", "type SHORTCUT, or exit pressure not below 1 ATM",
               kAtmosphericTrayDryer});
  b.push_back({"DRYER", "", "dryer", "exit pressure below 1 ATM", kVacuumTrayDryer});
  b.push_back({"SCREEN", "", "screen", "always", kScreen});
  b.push_back({"TUBERX", "", "plug-flow reactor", "more than 1 tube per shell", kTemaExchanger});
  b.push_back(
      {"EXCHGR", "", "two-stream exchanger", "RIVTUBE, TEMA type without K", kTemaExchanger});
  b.push_back(
      {"EXCHGR", "", "two-stream exchanger", "RIVTUBE, TEMA type with K and U", kUTubeReboiler});
  b.push_back({"EXCHGR", "", "two-stream exchanger", "RIVTUBE, TEMA type with K, without U",
               kKettleReboiler});
  b.push_back({"EXCHGR", "", "two-stream exchanger", "RIVAIR", kAirCooler});
  b.push_back(
      {"GASPRES", "", "compressor", "driver power below 0 and the gas expands", kTurboexpander});
  // From here the role is set, because these codes replace one item of the model list, not the
  // whole list.
  b.push_back({"COLUMN", "tower", "tower", "COLUMN", kColumnTower});
  b.push_back({"COLUMN UNITS", "tower", "tower (COLUMN UNITS)",
               "every positive section diameter within 0.01 of the first", kTrayedTower});
  b.push_back({"COLUMN UNITS", "tower", "tower (COLUMN UNITS)",
               "a section diameter differs from the first by more than 0.01", kSectionedTower});
  b.push_back({"STAGECOL", "reb", "reboiler (STAGECOL)",
               "a value for \"Reboiler exit vapor fraction\"", kThermosiphon});
  b.push_back({"COLUMN UNITS", "reb", "reboiler (COLUMN UNITS)",
               "a key of the \"Stage pressure\" list with a capital S", kThermosiphon});
  return b;
}

}  // namespace

const std::vector<RuleBranch>& RuleBranches() {
  // Initialised on the first call, thread-safely, and never changed afterwards, so the returned
  // reference stays valid between calls.
  static const std::vector<RuleBranch> branches = AllBranches();
  return branches;
}

std::vector<RuleBranch> RuleBranchesFor(const std::string& model) {
  std::vector<RuleBranch> out;
  for (const RuleBranch& branch : RuleBranches()) {
    // Without the empty check, an empty model name would match the unsupported-model branch. An
    // unknown model gives an empty list.
    if (!branch.model.empty() && EqualsNoCase(branch.model, model)) out.push_back(branch);
  }
  return out;
}

}  // namespace blockmap
