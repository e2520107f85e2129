// The session's classes: per-block records, construction, copying, Init,
// accessors and flags.
#include "blockmap/session.h"

#include <cstring>

#include "blockmap/bounded_copy.h"
#include "host/services.h"
#include "session/vocabulary.h"

namespace blockmap {

// Deleter of the texts made by Duplicate: the host's string library allocated them, so they go
// back through its Free and not through delete.
void HostTextFree::operator()(char* text) const noexcept { CtvStringLib::Free(text); }

namespace {

// A null source gives a null result, while "" gives an owned empty text, so "never set" and "set
// to empty" stay apart.
HostText Copy(const char* text) { return HostText(CtvStringLib::Duplicate(text)); }
HostText Copy(const HostText& text) { return Copy(text.get()); }

}  // namespace
}  // namespace blockmap

using blockmap::Copy;

// ---- CtvMapStruct -------------------------------------------------------------------

CtvMapStruct::CtvMapStruct() = default;

// A copy-constructed record starts with a null model, since m_model is not in this list. Use
// assignment where the model has to survive. The other texts are fresh duplicates, so either
// record may be destroyed first.
CtvMapStruct::CtvMapStruct(const CtvMapStruct& other)
    : m_area(Copy(other.m_area)),
      m_config(Copy(other.m_config)),
      m_targets(Copy(other.m_targets)),
      m_displays(Copy(other.m_displays)),
      m_unitop(Copy(other.m_unitop)),
      m_mapped(other.m_mapped) {}

CtvMapStruct& CtvMapStruct::operator=(const CtvMapStruct& other) {
  // Saves six needless duplicates. The result would be the same without it, because each
  // right-hand side is duplicated before the old text is released.
  if (this == &other) return *this;
  m_area = Copy(other.m_area);
  m_config = Copy(other.m_config);
  m_targets = Copy(other.m_targets);
  m_model = Copy(other.m_model);
  m_displays = Copy(other.m_displays);
  m_unitop = Copy(other.m_unitop);
  m_mapped = other.m_mapped;
  return *this;
}

CtvMapStruct::~CtvMapStruct() = default;

// The getters lend the stored pointer, null when nothing is stored. It dangles once that field is
// set again, the record is assigned to or the record is destroyed.
char* CtvMapStruct::Area() const { return m_area.get(); }
char* CtvMapStruct::Config() const { return m_config.get(); }
char* CtvMapStruct::Target() const { return m_targets.get(); }
char* CtvMapStruct::Model() const { return m_model.get(); }
char* CtvMapStruct::Display() const { return m_displays.get(); }
char* CtvMapStruct::UnitOp() const { return m_unitop.get(); }
int CtvMapStruct::IsMapped() const { return m_mapped; }

// Each setter releases the old copy before storing the new one; a text
// that is the stored copy itself is copied first.
void CtvMapStruct::SetArea(const char* text) { m_area = Copy(text); }
void CtvMapStruct::SetConfig(const char* text) { m_config = Copy(text); }
void CtvMapStruct::SetTargets(const char* text) { m_targets = Copy(text); }
void CtvMapStruct::SetModel(const char* text) { m_model = Copy(text); }
void CtvMapStruct::SetDisplays(const char* text) { m_displays = Copy(text); }
void CtvMapStruct::SetUnitOp(const char* text) { m_unitop = Copy(text); }
// The flag is stored as given and not reduced to 0 or 1.
void CtvMapStruct::SetIsMapped(int flag) { m_mapped = flag; }

// The newline-joined text is limited by the kListCap buffer, and entries that do not fit whole are
// left out. An empty list stores an empty text and not null.
void CtvMapStruct::SetTargets(CStrList targets) {
  char joined[blockmap::session::kListCap] = "";
  targets.GetTextList(joined, sizeof joined, "\n");
  m_targets = Copy(joined);
}

// ---- CtvMap ---------------------------------------------------------------------------

int CtvMap::m_bMarkDelete = 0;

bool CtvMap::KeyLess::operator()(const std::string& a, const std::string& b) const {
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  const int c = n == 0 ? 0 : std::memcmp(a.data(), b.data(), n);
  // Reached with c == 0 when one key starts the other: for "a" and "ab" only one byte is compared,
  // and the shorter key comes first.
  return c != 0 ? c < 0 : a.size() < b.size();
}

namespace {

// A table whose records are copies of `from`'s.
CtvMap::Table CopyTable(const CtvMap::Table& from) {
  CtvMap::Table to;
  for (const auto& [key, record] : from) {
    // Assignment, not the record's copy constructor: a copied session keeps
    // its records' models, which the commit and the last mapping need.
    std::unique_ptr<CtvMapStruct> copy;
    // A null record is copied as null under its key, so both tables have the same keys.
    if (record) {
      copy = std::make_unique<CtvMapStruct>();
      *copy = *record;
    }
    // The source is walked in key order and both tables sort alike, so each new key belongs at the
    // end and the hint spares a search.
    to.emplace_hint(to.end(), key, std::move(copy));
  }
  return to;
}

}  // namespace

CtvMap::CtvMap(HWND window, int user_instance, const char* project, const char* scenario) {
  // Must come first: Init clears the names and the window, and would wipe them if it ran after the
  // lines below. It also clears the delete mark, which all sessions share.
  Init();
  // A negative instance wraps to 32 bits: -1 is kept as 4294967295.
  m_userInstance = static_cast<std::uint32_t>(user_instance);
  m_projectName = Copy(project);
  m_scenarioName = Copy(scenario);
  m_window = window;
}

// Tables and names are duplicated, but the window is only a handle, so both sessions refer to the
// same window. A new field has to be added here and in the assignment below.
CtvMap::CtvMap(const CtvMap& other)
    : m_lastMapping(CopyTable(other.m_lastMapping)),
      m_currentMapping(CopyTable(other.m_currentMapping)),
      m_projectName(Copy(other.m_projectName)),
      m_scenarioName(Copy(other.m_scenarioName)),
      m_userInstance(other.m_userInstance),
      m_unitOps(other.m_unitOps),
      m_components(other.m_components),
      m_mapBasis(other.m_mapBasis),
      m_sizeFlag(other.m_sizeFlag),
      m_window(other.m_window),
      m_silentRun(other.m_silentRun),
      m_evaluateFlag(other.m_evaluateFlag),
      m_evaluated(other.m_evaluated),
      m_sized(other.m_sized),
      m_partialCosting(other.m_partialCosting) {}

CtvMap& CtvMap::operator=(const CtvMap& other) {
  if (this == &other) return *this;
  // The whole copy is built before this session changes, so an exception while building it leaves
  // the session as it was.
  CtvMap copy(other);
  // Replaces the table and does not merge: records that only this session had are destroyed.
  m_lastMapping = std::move(copy.m_lastMapping);
  m_currentMapping = std::move(copy.m_currentMapping);
  m_projectName = std::move(copy.m_projectName);
  m_scenarioName = std::move(copy.m_scenarioName);
  m_userInstance = copy.m_userInstance;
  m_unitOps = copy.m_unitOps;
  m_components = copy.m_components;
  m_mapBasis = copy.m_mapBasis;
  m_sizeFlag = copy.m_sizeFlag;
  m_window = copy.m_window;
  m_silentRun = copy.m_silentRun;
  m_evaluateFlag = copy.m_evaluateFlag;
  m_evaluated = copy.m_evaluated;
  m_sized = copy.m_sized;
  m_partialCosting = copy.m_partialCosting;
  return *this;
}

// The current-mapping table's records go before the last-mapping table's.
CtvMap::~CtvMap() {
  m_projectName.reset();
  m_scenarioName.reset();
  m_window = nullptr;
  m_currentMapping.clear();
  m_lastMapping.clear();
}

// Readies the session for another run. The last mapping, the size flag and the user instance are
// kept; the names and the window must be set again afterwards.
void CtvMap::Init() {
  m_currentMapping.clear();
  m_unitOps.RemoveAll();
  m_components.RemoveAll();
  m_window = nullptr;
  m_projectName.reset();
  m_scenarioName.reset();
  m_silentRun = 0;
  m_evaluateFlag = 0;
  m_evaluated = 0;
  m_sized = 0;
  m_partialCosting = 0;
  // The mark is static, so this clears it for every session and not just this one.
  MarkDelete(0);
  m_mapBasis = VRX_MAP_BASIS_SIM_DATA;
}

// Stores a copy, so later changes to the caller's list do not reach the session.
void CtvMap::SetUnitOps(CStrList& blocks) { m_unitOps = blocks; }
void CtvMap::SetUnitOpList(CStrList /*blocks*/) {}

// The new text is duplicated before the old one is freed, so ProjectName()'s own result may be
// passed in.
void CtvMap::SetProjectName(const char* name) { m_projectName = Copy(name); }
void CtvMap::SetScenarioName(const char* name) { m_scenarioName = Copy(name); }
char* CtvMap::ProjectName() const { return m_projectName.get(); }
char* CtvMap::ScenarioName() const { return m_scenarioName.get(); }
// Only the low 32 bits are kept where unsigned long is wider.
void CtvMap::SetUserInstance(unsigned long user_instance) {
  m_userInstance = static_cast<std::uint32_t>(user_instance);
}
unsigned long CtvMap::UserInstance() const { return m_userInstance; }

void CtvMap::SetSilentRun(int flag) { m_silentRun = flag; }
int CtvMap::IsSilentRun() const { return m_silentRun; }
void CtvMap::SetSizeFlag(int flag) { m_sizeFlag = flag; }
int CtvMap::GetSizeFlag() const { return m_sizeFlag; }
void CtvMap::SetEvaluateFlag(int flag) { m_evaluateFlag = flag; }
int CtvMap::GetEvaluateFlag() const { return m_evaluateFlag; }
void CtvMap::SetPartialCosting(int flag) { m_partialCosting = flag; }
int CtvMap::PartialCosting() const { return m_partialCosting; }
int CtvMap::IsSized() const { return m_sized; }
int CtvMap::IsEvaluated() const { return m_evaluated; }

int CtvMap::IsMarkedDelete() { return m_bMarkDelete; }
void CtvMap::MarkDelete(int flag) { m_bMarkDelete = flag; }
