// The mapping preview: the preview record file's C functions, and the
// session's steps that write the gathered mapping into it, let the user
// edit it and read the edits back.
#include "session/preview.h"

#include <memory>
#include <string>

#include "blockmap/bounded_copy.h"
#include "blockmap/text.h"
#include "configs/configs.h"
#include "exports/boundary.h"
#include "host/lists.h"
#include "host/records.h"
#include "host/services.h"
#include "records/load_guard.h"
#include "records/records.h"

namespace blockmap {
namespace {

constexpr char kDoNotMap[] = "_DO_NOT_MAP";
constexpr char kProc[] = "proc";
constexpr char kRecordFileSuffix[] = ".rmq";
constexpr std::size_t kFileNameCap = 256;
constexpr std::size_t kModelCap = 512;
constexpr char kMappedNames[] = "Mapped Names (Source-TALVEK)";
constexpr char kMappedConfigurations[] = "Mapped Configurations";
constexpr char kMappedAreas[] = "Mapped Areas";

// The record file's name on disk, "<type>.rmq", cut to 255 characters.
std::string RecordFileName(const char* type) {
  std::string name = std::string(View(type)) + kRecordFileSuffix;
  if (name.size() >= kFileNameCap) name.resize(kFileNameCap - 1);
  return name;
}

struct PairListDeleter {
  void operator()(TvList2* list) const { list2_delete(list); }
};
using PairList = std::unique_ptr<TvList2, PairListDeleter>;

int InsertItem(const char* type, const char* block, const char* configuration,
               const char* targets, const char* displays) {
  if (type == nullptr || block == nullptr) return 1;
  _tv_ld_13(type, kPreviewBlocks, block, "");
  std::string models(View(configuration));
  if (!View(targets).empty()) AppendItem(models, View(targets));
  models = std::string(ListPrefixWithin(models, kPreviewWriteCap));
  _tv_ld_13(type, kPreviewModels, block, models.c_str());
  _tv_ld_13(type, kPreviewDisplays, block, std::string(View(displays)).c_str());
  return 1;
}

int LoadTarget(const char* block, char* configuration, char* targets, char* displays,
               const char* type) {
  if (block == nullptr || type == nullptr) return 0;
  ScopedOpen proc(kProc, ScopedOpen::Mode::kRead);
  char model[kModelCap] = {};
  GetSimModelName(block, model);
  char text[kPreviewReadCap] = {};
  const int found = _tv_ld_10(type, kPreviewModels, block, text, "");
  std::string rest(text);
  if (IsConfigModel2(model) != 0 && !rest.empty() && rest != kDoNotMap) {
    const std::string first = PopFirstItem(rest);
    CopyBounded(configuration, kPreviewNameCap, first);
  }
  CopyListBounded(targets, kPreviewListCap, rest);
  if (displays != nullptr) {
    _tv_ld_10(type, kPreviewDisplays, block, displays, "", kPreviewListCap);
  }
  return found;
}

void CreateProjmap(const char* type) {
  if (type == nullptr || ffile_exists(RecordFileName(type).c_str()) != 0) return;
  _tv_af3_11(type);
  ob_display_rect2(type);
  for (const char* object : {kMappedNames, kMappedConfigurations, kMappedAreas}) {
    _tv_af3_12(type, object);
  }
  _tv_af3_4(type);
}

int UpdateProjmap(const char* type) {
  if (type == nullptr) return 0;
  if (ffile_exists(RecordFileName(type).c_str()) == 0) CreateProjmap(type);
  _tv_ld_32(type);
  TvList2* names_raw = nullptr;
  TvList2* values_raw = nullptr;
  lo_load_list2_all(type, kMappedAreas, &names_raw, &values_raw);
  const PairList names(names_raw), values(values_raw);
  // The slots are written back only when there are two or more of them.
  if (list2_length(names.get()) > 1 && list2_length(values.get()) > 1 &&
      lo_unload_list2_all(type, kMappedAreas, names.get(), values.get()) == 0) {
    m_printf("Unable to save mappings for backup");
  }
  return _tv_ld_34(type);
}

}  // namespace
}  // namespace blockmap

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
