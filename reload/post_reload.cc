// Post-reload operations: after the simulation case was reloaded, the
// mappings whose blocks are gone or whose topology changed are deleted with
// their components; then every remaining mapped component has its streams
// disconnected, and only then is each resized, so that resizing works on
// components whose connections are already cut.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "blockmap/bounded_copy.h"
#include "blockmap/reload.h"
#include "blockmap/text.h"
#include "deletion/deleting.h"
#include "exports/boundary.h"
#include "host/lists.h"
#include "host/project.h"
#include "host/services.h"
#include "host/settings.h"
#include "host/store.h"
#include "records/load_guard.h"
#include "records/reading.h"
#include "records/vocabulary.h"
#include "reload/record_names.h"

namespace blockmap::reload {
namespace {

constexpr char kTitle[] = "Post Reload Operations -";
constexpr char kTitleDone[] = "Post Reload Operations - Completed";
constexpr int kStatusStage = 3;
constexpr int kStatusItem = 4;

// One stage of the status window: re-opened with the title, then its
// lines 2 to 4 written with the stage's progress.
void ShowStage(const char* title, int percent, const char* text) {
  status_init(title, 0, 0);
  status_write(percent, 2, nullptr);
  status_write(percent, kStatusStage, text);
  status_write(percent, kStatusItem, "");
}

std::uint32_t UserInstanceOf(const CtvProject* project) {
  return project != nullptr ? project->UserInstance() : 0;
}

// Every slot of the mapped-names object: block keys and their mapped names.
std::vector<SlotText> LoadMappedNames() {
  return ReadObjectSlots(kProjmapFile, kMappedNames).value_or(std::vector<SlotText>());
}

// A component name as the walks pass it on (511 characters at most).
std::string ComponentName(const std::string& name) {
  return name.substr(0, std::min(name.size(), kNameCap - 1));
}

// Calls `treat` on every component of every mapped block, in order. 0 as
// soon as a component no longer exists (the walk stops there), else 1.
template <typename Treat>
int WalkMappedComponents(CtvProject* project, Treat&& treat) {
  LoadIfNeeded projmap(kProjmapFile, LoadIfNeeded::Release::kRewritten);
  for (const SlotText& mapped : LoadMappedNames()) {
    if (mapped.name.empty() || mapped.value.empty()) continue;
    for (const std::string& item : SplitListSkipEmpty(mapped.value)) {
      const std::string name = ComponentName(item);
      CtvProjectObject component(name.c_str(), kTvClassComponent, project, 0);
      if (!component.IsValid()) return 0;
      treat(component, name);
    }
  }
  return 1;
}

int ListStaleBlocks(CtvProject* project, CStrList* stale) {
  if (project == nullptr || stale == nullptr) return 1;
  LoadIfNeeded projmap(kProjmapFile, LoadIfNeeded::Release::kRewritten);
  CtvODB proc(project->UserInstance(), kProcFile, 0);
  proc.Open(0);
  for (const SlotText& mapped : LoadMappedNames()) {
    const std::string& block = mapped.name;
    if (block.empty()) continue;
    // The first component speaks for its block; an empty item names none.
    const std::vector<std::string> names = SplitListSkipEmpty(mapped.value);
    bool data_share = false, topology_changed = false;
    if (!names.empty()) {
      const std::string first = ComponentName(names.front());
      CtvProjectObject component(first.c_str(), kTvClassComponent, project, 0);
      data_share = component.HasDataShareRecord() != 0;
      topology_changed = component.HasTopologyChanged() != 0;
    }
    const bool stale_block = data_share ? topology_changed : proc.ObjectExists(block.c_str()) == 0;
    if (stale_block) stale->Append(block.c_str(), 0);
  }
  proc.Close(0);
  return 1;
}

int Disconnect(CtvProject* project) {
  return WalkMappedComponents(project, [&](CtvProjectObject& component, const std::string& name) {
    status_write(60, kStatusItem, name.c_str());
    component.DisconnectStreamsofType(project, 0);
  });
}

int Resize(CtvProject* project) {
  return WalkMappedComponents(
      project, [](CtvProjectObject& component, const std::string&) { component.ReSize(0); });
}

int RunPostReload(CtvProject* project) {
  ShowStage(kTitle, 10, "");
  CStrList stale;
  int result = ListStaleBlocks(project, &stale);
  if (stale.GetLength() > 0 && project != nullptr) DeleteListMappings(*project, stale);
  if (GetSizingCosting() != 0) return result;

  ShowStage(kTitle, 60, "Disconnecting Streams");
  result = Disconnect(project);
  ShowStage(kTitle, 80, "Resizing Equipments");
  result = Resize(project);
  ShowStage(kTitleDone, 100, "");
  status_close();
  status_write_simple("Ready");
  return result;
}

int HasReloadMarks(CtvProject* project, const char* type) {
  const std::string_view name = View(type);
  // A longer name would be cut into the name of another file.
  if (name.empty() || name.size() >= kTypeCap) return 0;
  const std::string file(name);
  LoadIfNeeded load(file.c_str(), LoadIfNeeded::Release::kRewritten, LoadIfNeeded::Mode::kRead);
  for (const char* marks : {kReloadOtherMarks, kReloadParentMarks}) {
    CtvGenericObject object(UserInstanceOf(project), file.c_str(), marks, 0);
    CStrList slots;
    if (object.IsValid()) object.GetSlots(slots, 0, 0);
    if (slots.GetLength() > 0) return 1;
  }
  return 0;
}

}  // namespace
}  // namespace blockmap::reload

// 1 when the record file's reload marks hold at least one slot, else 0.
int IsReload(CtvProject* project, const char* type) {
  return blockmap::Guard(0, [&] { return blockmap::reload::HasReloadMarks(project, type); });
}

// The whole reconciliation after a reload; the result of its last step.
int PostReload(CtvProject* project) {
  return blockmap::Guard(0, [&] { return blockmap::reload::RunPostReload(project); });
}

// Appends the blocks whose previous mapping no longer holds. 1.
int GetListofNonExistPrevMapping_AfterReload(CtvProject* project, CStrList* blocks) {
  return blockmap::Guard(1, [&] { return blockmap::reload::ListStaleBlocks(project, blocks); });
}

// Disconnects the streams of every mapped component; 0 when one is gone.
int DisconnectStreamsAfterReloadb4Resize(CtvProject* project) {
  return blockmap::Guard(0, [&] { return blockmap::reload::Disconnect(project); });
}

// Resizes every mapped component; 0 when one is gone.
int ResizeAllAfterReload(CtvProject* project) {
  return blockmap::Guard(0, [&] { return blockmap::reload::Resize(project); });
}
