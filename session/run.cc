// The mapping run: which blocks to map and on what basis, the options
// dialog, gathering, preview and commit, then sizing and evaluation of the
// touched components when asked.
#include <cstdint>
#include <string>
#include <vector>

#include "blockmap/bounded_copy.h"
#include "blockmap/session.h"
#include "blockmap/text.h"
#include "exports/boundary.h"
#include "host/project.h"
#include "host/record_store.h"
#include "host/records.h"
#include "host/services.h"
#include "host/settings.h"
#include "host/simcase.h"
#include "host/store.h"
#include "host/win.h"
#include "records/load_guard.h"
#include "records/vocabulary.h"
#include "session/batch.h"
#include "session/gathering.h"
#include "session/options.h"
#include "session/run_files.h"
#include "session/run_control.h"
#include "session/vocabulary.h"

namespace blockmap::session {
namespace {

constexpr char kSelectedItemsTitle[] = "Selected Items";
constexpr char kUnsupportedCaption[] = "Unsupported blocks!";
constexpr char kUnsupportedText[] = "Following blocks will not be mapped";
// Limits the list of names alone; the sentence in front of it comes on top.
constexpr std::size_t kUnsupportedListCap = 1024;
constexpr int kReviewDialog = 2903;
constexpr int kStartOption = 3;        // "Default and Simulator Data"
constexpr int kLastMappingOption = 4;  // "Last Mapping"
constexpr char kProjectSpecFile[] = "Size.ccp";
constexpr int kProjectSpecType = 4;
constexpr char kItemSpecFile[] = "item.ccp";

std::string Text(const char* text) { return std::string(View(text)); }

}  // namespace
}  // namespace blockmap::session

namespace session = blockmap::session;

int CtvMap::DoMapping() {
  using session::Text;
  session::ResetRunProgress();
  // A record file the run would fail on part way stops it before anything
  // is changed.
  if (!session::RunFilesUsable(m_projectName.get(), m_scenarioName.get())) return 0;
  const bool failed_before = !host::StoreFailure().empty();
  // The scenario's database stays the one the run began with: one removed
  // or replaced under the run fails it, and is not made anew empty.
  const session::PinnedStore pinned(blockmap::kProjFile);
  int option = session::kStartOption;
  int whole_case = 0;
  int review = 0;
  std::string title;
  const std::string project_name = Text(m_projectName.get());
  const std::string scenario_name = Text(m_scenarioName.get());

  if (m_unitOps.GetLength() > 0) {
    title = session::kSelectedItemsTitle;
    session::SubstituteSelectedBlocks(m_userInstance, m_unitOps);
    AddSubflowsheetObjects();
  } else {
    whole_case = 1;
  }
  if (whole_case != 0 || m_unitOps.GetLength() == 0) {
    CtvSimCase sim_case(m_userInstance, session::kProc, project_name.c_str(),
                        scenario_name.c_str(), session::kSimCaseFlag, session::kSimulatorType);
    m_unitOps.RemoveAll();
    sim_case.GetUnitOps(m_unitOps);
    whole_case = 1;
  }

  option = GetMapBasis();
  if (option == -1) return -1;
  if (m_partialCosting != 0) option = session::kLastMappingOption;

  ProjectSelection selection;
  selection.cleanSelectedProjectComponentList();

  if (m_silentRun == 0 &&
      blockmap::Guard(0, [&] {
        // The dialog's failure, an exception included, cancels the run.
        return session::ShowOptions(m_window, project_name.c_str(), scenario_name.c_str(),
                                    title.c_str(), &whole_case, &m_sizeFlag, &review,
                                    &m_evaluateFlag, &option, m_partialCosting);
      }) == 0) {
    return 0;
  }
  // Options that could not be stored end the run as any failed write does.
  if (!failed_before && !host::StoreFailure().empty()) return 0;

  const int result = Process(&option);

  // Tells reload processing that this project's mapping records are in
  // their current form.
  CtvGenericObject map_update(m_userInstance, blockmap::kProjmapFile, blockmap::kMapUpdate, 1);
  if (map_update.Exists() == 0) map_update.Create();
  MarkDelete(0);

  if (result != 0 && m_sizeFlag != 0) {
    CtvProject project(m_userInstance, project_name.c_str(), scenario_name.c_str());
    if (m_components.GetLength() == 0) project.GetEquipment(m_components, nullptr, 1);
    if (review != 0) selection.Edit(m_window, session::kReviewDialog);
    m_sized = CtvAppTasks::Sizing(m_window, m_userInstance, project_name.c_str(),
                                  scenario_name.c_str(), &m_components, 0);
    if (m_sized != 0 && m_evaluateFlag != 0) {
      if (whole_case != 0 || m_unitOps.GetLength() == 0) {
        m_evaluated = project.Evaluate(session::kProjectSpecFile, session::kProjectSpecType);
      } else {
        m_evaluated = CtvAppTasks::EvaluateEquipments(project_name.c_str(), scenario_name.c_str(),
                                                      &m_components, kTvClassComponent,
                                                      session::kItemSpecFile);
      }
    }
  }
  return result;
}

int CtvMap::GetMapBasis() {
  using session::Text;
  CtvSimCase sim_case(m_userInstance, session::kProc, Text(m_projectName.get()).c_str(),
                      Text(m_scenarioName.get()).c_str(), session::kSimCaseFlag,
                      session::kSimulatorType);
  if (!sim_case.IsValid()) return 0;
  int option = session::kStartOption;
  // One read of "proc" and "map" for the walk, not one per block.
  const blockmap::ScopedLoad proc(blockmap::kProcFile, blockmap::ScopedLoad::Mode::kRead);
  const blockmap::ScopedLoad map(blockmap::kMapFile, blockmap::ScopedLoad::Mode::kRead);
  // A block committed before (its last mapping recorded, be it "do not map"
  // or nothing) starts the run on "Last Mapping", named blocks as the whole
  // case, so that the person's choices are proposed again.
  const bool any_committed = _tv_ld_27(blockmap::kMapFile, blockmap::kLastMappedNames) != 0;
  auto committed_before = [&](const std::string& block) {
    return any_committed &&
           CtvGenericSlot(m_userInstance, blockmap::kMapFile, blockmap::kLastMappedNames,
                          block.c_str())
                   .Exists() != 0;
  };
  CStrList kept;
  std::vector<std::string> unsupported;
  const std::vector<std::string> blocks = m_unitOps.Items();
  std::size_t done = 0;
  for (const std::string& name : blocks) {
    // While the basis is open each block's flags are read as well, so the
    // blocks are read ahead; once it is settled a block is only looked up.
    if (option == session::kStartOption) {
      session::ReadBlocksAhead(done, blocks.size(), [&](std::size_t j) { return blocks[j]; });
    }
    ++done;
    CtvSimCaseObject block(name.c_str(), kTvClassBlock, &sim_case);
    if (block.IsValid()) {
      kept.Append(name.c_str());
      if (option == session::kStartOption &&
          (block.GetDatashareMapflag() != 0 || committed_before(name))) {
        option = session::kLastMappingOption;
      }
    } else if (CtvSimCaseObject(name.c_str(), kTvClassHierarchy, &sim_case).IsValid()) {
      // A hierarchy block left in the list (the whole case lists them
      // beside their members) is no unsupported block: its members are
      // mapped in their own right.
    } else if (block.Exists() != 0) {
      CtvString display;
      block.BaseDisplayName(display);
      unsupported.push_back(display.str());
    }
  }
  SetUnitOps(kept);
  if (!unsupported.empty()) {
    const std::string list(
        blockmap::ListPrefixWithin(blockmap::JoinList(unsupported), session::kUnsupportedListCap));
    const std::string text = std::string(session::kUnsupportedText) + "\n" + list;
    MessageBoxA(GetWindow(m_window, GW_CHILD), text.c_str(), session::kUnsupportedCaption, MB_OK);
    if (unsupported.size() == blocks.size()) option = -1;
  }
  if (option != -1 && CtvArchivedScenario::GetReloadParam() != 0) {
    option = session::kLastMappingOption;
  }
  return option;
}

int CtvMap::Process(int* option_value) {
  m_mapBasis = blockmap::session::MapBasisOfOption(option_value == nullptr ? -1 : *option_value);
  blockmap::session::SetRunBasis(m_mapBasis);
  // A stop request ends the run between its steps too; the steps' loops
  // honour it at their batch boundaries.
  // A store failure during the run ends it too, before any step acts on
  // what could not be saved (a preview that was not written reads back
  // empty, and committing that would delete every block's mapping).
  const bool failed_before = !host::StoreFailure().empty();
  auto stop_requested = [failed_before] {
    if (!failed_before && !host::StoreFailure().empty()) return true;
    if (!blockmap::InterruptionRequested()) return false;
    blockmap::session::MarkRunInterrupted();
    return true;
  };
  GetLastMapping();
  if (stop_requested()) return 0;
  GetCurrentMapping();
  if (stop_requested()) return 0;
  if (MapPreview() == 0 || stop_requested()) return 0;
  return AddMap();
}
