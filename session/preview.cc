// The mapping preview: the preview record file's C functions, and the
// session's steps that write the gathered mapping into it, let the user
// edit it and read the edits back.
#include "blockmap/preview.h"

#include <algorithm>
#include <optional>
#include <string>

#include "blockmap/bounded_copy.h"
#include "blockmap/session.h"
#include "blockmap/text.h"
#include "exports/boundary.h"
#include "host/lists.h"
#include "host/record_store.h"
#include "host/records.h"
#include "host/services.h"
#include "host/store.h"
#include "records/load_guard.h"
#include "records/pair_lists.h"
#include "records/reading.h"
#include "session/batch.h"
#include "session/case_order.h"
#include "session/module_calls.h"
#include "session/vocabulary.h"

namespace blockmap {
namespace {

using session::kDoNotMap;
using session::kProc;
constexpr char kPreviewType[] = "MAPPREVW";
constexpr char kRecordFileSuffix[] = ".rmq";
constexpr std::size_t kFileNameCap = 256;
constexpr char kMappedNames[] = "Mapped Names (Source-TALVEK)";
constexpr char kMappedConfigurations[] = "Mapped Configurations";
constexpr char kMappedAreas[] = "Mapped Areas";

// The record file's name on disk, "<type>.rmq", cut to 255 characters.
std::string RecordFileName(const char* type) {
  std::string name = std::string(View(type)) + kRecordFileSuffix;
  if (name.size() >= kFileNameCap) name.resize(kFileNameCap - 1);
  return name;
}

// A block's "Mapped Models" text: the configuration, then the targets, cut
// after a whole item to what the preview keeps.
std::string ModelsText(const char* configuration, const char* targets) {
  std::string models(View(configuration));
  if (!View(targets).empty()) AppendItem(models, View(targets));
  return std::string(ListPrefixWithin(models, kPreviewWriteCap));
}

int InsertItem(const char* type, const char* block, const char* configuration,
               const char* targets, const char* displays) {
  if (type == nullptr || block == nullptr) return 1;
  _tv_ld_13(type, kPreviewBlocks, block, "");
  _tv_ld_13(type, kPreviewModels, block, ModelsText(configuration, targets).c_str());
  _tv_ld_13(type, kPreviewDisplays, block, std::string(View(displays)).c_str());
  return 1;
}

// Splits a block's "Mapped Models" text into its configuration (for a
// configuration model) and its targets.
void SplitModelsText(std::string rest, const char* model, char* configuration, char* targets) {
  if (IsConfigModel(std::string(View(model))) && !rest.empty() && rest != kDoNotMap) {
    const std::string first = PopFirstItem(rest);
    CopyBounded(configuration, kPreviewNameCap, first);
  }
  CopyListBounded(targets, kPreviewListCap, rest);
}

// Reads one block back for a block whose simulator model is known.
int LoadTarget(const char* block, const char* model, char* configuration, char* targets,
               char* displays, const char* type) {
  char text[kPreviewReadCap] = {};
  const int found = _tv_ld_10(type, kPreviewModels, block, text, "");
  SplitModelsText(text, model, configuration, targets);
  if (displays != nullptr) {
    _tv_ld_10(type, kPreviewDisplays, block, displays, "", kPreviewListCap);
  }
  return found;
}

// The simulator model a block's preview text is read with: the record's,
// else the block's own (at most 511 characters, as the record library
// hands it on).
std::string ReadBackModel(const CtvMapStruct& record, const std::string& block) {
  const std::string model(View(record.Model()));
  if (!model.empty()) return model;
  ScopedOpen proc(kProc, ScopedOpen::Mode::kRead);
  return BlockModel(block).substr(0, session::kModelNameCap - 1);
}

// Takes one block's preview, as read back, into its record: a slot that is
// missing or holds nothing clears the block (not mapped). False when an
// edited text names an unknown code.
bool TakePreview(CtvMapStruct& record, const std::string& block, int found,
                 const char* configuration, const char* targets, const char* displays,
                 bool edited) {
  if (found != 0 && (targets[0] != '\0' || configuration[0] != '\0')) {
    std::optional<std::string> spelled = std::string(targets);
    if (edited) spelled = session::CatalogueSpelledTargets(block, targets);
    if (!spelled) return false;
    record.SetTargets(spelled->c_str());
    record.SetDisplays(displays[0] != '\0' ? displays : spelled->c_str());
    if (configuration[0] != '\0') record.SetConfig(configuration);
  } else {
    record.SetConfig("");
    record.SetTargets("");
    record.SetDisplays("");
  }
  return true;
}

int LoadTarget(const char* block, char* configuration, char* targets, char* displays,
               const char* type) {
  if (block == nullptr || type == nullptr) return 0;
  ScopedOpen proc(kProc, ScopedOpen::Mode::kRead);
  // The model as the record library hands it on: at most 511 characters.
  const std::string model = BlockModel(block).substr(0, session::kModelNameCap - 1);
  return LoadTarget(block, model.c_str(), configuration, targets, displays, type);
}

void CreateProjmap(const char* type) {
  if (type == nullptr || ffile_exists(RecordFileName(type).c_str()) != 0) return;
  // Closed only when the open succeeded: closing after a failed open would
  // take away a load the caller holds.
  const bool opened = _tv_af3_11(type) != 0;
  ob_display_rect2(type);
  for (const char* object : {kMappedNames, kMappedConfigurations, kMappedAreas}) {
    _tv_af3_12(type, object);
  }
  if (opened) _tv_af3_4(type);
}

int UpdateProjmap(const char* type) {
  if (type == nullptr) return 0;
  if (ffile_exists(RecordFileName(type).c_str()) == 0) CreateProjmap(type);
  ScopedLoad load(type, ScopedLoad::Mode::kUpdate, ScopedLoad::Release::kRewritten);
  const SlotPairLists areas = LoadSlotPairLists(type, kMappedAreas);
  const TvList2* names = areas.names.get();
  const TvList2* values = areas.values.get();
  // The slots are written back only when there are two or more of them.
  if (list2_length(names) > 1 && list2_length(values) > 1 &&
      lo_unload_list2_all(type, kMappedAreas, names, values) == 0) {
    m_printf("Unable to save mappings for backup");
  }
  return load.ReleaseNow() ? 1 : 0;
}

}  // namespace
}  // namespace blockmap

// ---- The session's preview -------------------------------------------------------

int CtvMap::MapPreview() {
  using blockmap::View;
  blockmap::UpdateProjmap(blockmap::session::kProjmap);
  // The preview file is made anew and held from here to the end of the
  // read-back: the writes, the editor and the read-back share one load. A
  // damaged one is removed all the same (and said so): it holds nothing
  // the run needs.
  CtvODB preview(m_userInstance, blockmap::kPreviewType, 0);
  if (!host::RemoveScratchRecordFile(blockmap::kPreviewType) && !host::StoreFailure().empty()) {
    return 0;
  }
  preview.Validate(1);
  preview.Open();
  for (const char* object : blockmap::kPreviewObjects) preview.CreateObject(object);
  const auto records = blockmap::session::InCaseOrder(m_currentMapping, m_unitOps.Items());
  // A silent run, or a run without a preview editor, reads back what was
  // written, so each block takes it as it is written instead of from the
  // file again. The file holds a block under its name cut to the preview's
  // name field; only names that fit it are sure to name one block each.
  const bool no_editor = m_silentRun != 0 || !host::HasPreviewEditor();
  const bool read_back_as_written =
      no_editor && std::all_of(records.begin(), records.end(), [](const auto* entry) {
        return View(entry->second->UnitOp()).size() < blockmap::kPreviewNameCap - 1;
      });
  // Taken as the read-back takes it: a run that is not silent respells the
  // codes as the catalogue does and ends on an unknown one.
  const bool edited = m_silentRun == 0;
  bool unknown = false;
  std::size_t written = 0;
  for (auto* entry : records) {
    const auto& record = entry->second;
    // Written in steps, as the commit writes, so that the preview of a
    // large case never makes one transaction of the whole case.
    if (++written % blockmap::session::kBlocksPerCommit == 0) {
      preview.Close();
      preview.Open();
    }
    const std::string block(View(record->UnitOp()).substr(0, blockmap::kPreviewNameCap - 1));
    const std::string displays(
        View(record->Display()).substr(0, blockmap::kPreviewListCap - 1));
    std::string targets(View(record->Target()));
    std::string configuration;
    if (blockmap::IsConfigModel(std::string(View(record->Model())))) {
      configuration = std::string(View(record->Config())).substr(0, blockmap::kPreviewNameCap - 1);
      // Without a configuration the text starts with an empty item, so that
      // the read-back takes the configuration as empty and keeps every entry.
      if (configuration.empty() && !targets.empty() && targets != blockmap::kDoNotMap) {
        targets.insert(0, "\n");
      }
    }
    blockmap::InsertItem(blockmap::kPreviewType, block.c_str(), configuration.c_str(),
                         targets.c_str(), displays.c_str());
    if (read_back_as_written) {
      // What the read-back would find: the texts as written (each fits the
      // buffer it is read into).
      char read_configuration[blockmap::kPreviewNameCap] = {};
      char read_targets[blockmap::kPreviewListCap] = {};
      blockmap::SplitModelsText(blockmap::ModelsText(configuration.c_str(), targets.c_str()),
                                blockmap::ReadBackModel(*record, block).c_str(),
                                read_configuration, read_targets);
      if (!blockmap::TakePreview(*record, block, 1, read_configuration, read_targets,
                                 displays.c_str(), edited)) {
        unknown = true;
      }
    }
  }
  DisplayMapper::Store();
  if (read_back_as_written) return unknown ? 0 : 1;
  if (m_silentRun == 0 &&
      MapEditSpecs(m_window, m_userInstance, blockmap::kPreviewType, 1) == 0) {
    return 0;
  }
  return GetPreviewResult();
}

int CtvMap::GetPreviewResult() {
  using blockmap::View;
  // A host's own editor may leave any text in the preview: its codes are
  // taken in the catalogue's spelling, and an unknown one ends the run here,
  // before anything is committed. (The command's editor checks the text
  // itself; a silent run reads back the proposal it wrote.)
  const bool edited = m_silentRun == 0;
  bool unknown = false;
  for (auto* entry : blockmap::session::InCaseOrder(m_currentMapping, m_unitOps.Items())) {
    auto& record = entry->second;
    char configuration[blockmap::kPreviewNameCap] = {};
    char targets[blockmap::kPreviewListCap] = {};
    char displays[blockmap::kPreviewListCap] = {};
    const std::string block(View(record->UnitOp()).substr(0, blockmap::kPreviewNameCap - 1));
    const int found = blockmap::LoadTarget(block.c_str(),
                                           blockmap::ReadBackModel(*record, block).c_str(),
                                           configuration, targets, displays,
                                           blockmap::kPreviewType);
    if (!blockmap::TakePreview(*record, block, found, configuration, targets, displays, edited)) {
      unknown = true;
    }
  }
  return unknown ? 0 : 1;
}

int PreviewFileInsertItem_Api(const char* type, const char* block, const char* configuration,
                              const char* targets, const char* displays) {
  return blockmap::Guard(1, [&] {
    return blockmap::InsertItem(type, block, configuration, targets, displays);
  });
}

int PreviewLoadTarget_Api(const char* block, char* configuration, char* targets, char* displays,
                          const char* type) {
  return blockmap::Guard(0, [&] {
    return blockmap::LoadTarget(block, configuration, targets, displays, type);
  });
}

int tlm_map_update_projmap_Api(const char* type) {
  return blockmap::Guard(0, [&] { return blockmap::UpdateProjmap(type); });
}

void tlm_map_create_projmap_Api(const char* type) {
  blockmap::GuardVoid([&] { blockmap::CreateProjmap(type); });
}
