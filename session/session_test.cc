// The session's classes: records, copies, Init and accessors.
#include "blockmap/session.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "session/session_test_access.h"

namespace {

using Access = CtvMapTestAccess;

// Gives every field a value other than its default, so a field that a copy misses shows up.
// ExpectSameOwnTexts depends on this, as it rejects null texts. The mapped flag is 7 to show that
// the number itself is carried over.
std::unique_ptr<CtvMapStruct> FullRecord() {
  auto record = std::make_unique<CtvMapStruct>();
  record->SetArea("__AREA__GAS PLANT ");
  record->SetConfig("STD");
  record->SetTargets("DTW TRAYED    T-1-tower\nDRB U TUBE    T-1-reb");
  record->SetModel("STAGECOL");
  record->SetDisplays("Tower-tower\nTower-reb");
  record->SetUnitOp("T-1");
  record->SetIsMapped(7);
  return record;
}

// Every text of `copy` equals `original`'s and is its own heap copy.
void ExpectSameOwnTexts(const CtvMapStruct& copy, const CtvMapStruct& original) {
  // Lists each text getter of the record; a text field added to CtvMapStruct needs a pair here, or
  // its copying goes unchecked.
  const std::vector<std::pair<char*, char*>> pairs = {
      {copy.Area(), original.Area()},       {copy.Config(), original.Config()},
      {copy.Target(), original.Target()},   {copy.Model(), original.Model()},
      {copy.Display(), original.Display()}, {copy.UnitOp(), original.UnitOp()}};
  for (const auto& [mine, theirs] : pairs) {
    // EXPECT_STREQ accepts two null pointers as equal, so nulls are ruled out first. A failed
    // ASSERT leaves only this helper, and the calling test goes on.
    ASSERT_NE(theirs, nullptr);
    ASSERT_NE(mine, nullptr);
    EXPECT_STREQ(mine, theirs);
    // Equal text at a different address shows a duplicate and not a shared pointer.
    EXPECT_NE(mine, theirs);
  }
  EXPECT_EQ(copy.IsMapped(), original.IsMapped());
}

TEST(CtvMapStructTest, StartsEmptyAndStoresOwnCopies) {
  CtvMapStruct record;
  EXPECT_EQ(record.Area(), nullptr);
  EXPECT_EQ(record.Config(), nullptr);
  EXPECT_EQ(record.Target(), nullptr);
  EXPECT_EQ(record.Model(), nullptr);
  EXPECT_EQ(record.Display(), nullptr);
  EXPECT_EQ(record.UnitOp(), nullptr);
  EXPECT_EQ(record.IsMapped(), 0);

  // The caller's buffer is changed after the call; the record would read "XEATX" if it had kept
  // the pointer.
  char text[] = "HEATX";
  record.SetModel(text);
  text[0] = 'X';
  EXPECT_STREQ(record.Model(), "HEATX");
  // A setter given the stored copy itself keeps the text.
  record.SetModel(record.Model());
  EXPECT_STREQ(record.Model(), "HEATX");
  // Null clears the text, while "" stores an empty one that is not null.
  record.SetModel(nullptr);
  EXPECT_EQ(record.Model(), nullptr);
  record.SetModel("");
  ASSERT_NE(record.Model(), nullptr);
  EXPECT_STREQ(record.Model(), "");
}

TEST(CtvMapStructTest, TargetsFromAListAreJoinedAndCutAtAWholeEntry) {
  CtvMapStruct record;
  // An empty list differs from a null text: it leaves an empty string in place.
  record.SetTargets(CStrList());
  ASSERT_NE(record.Target(), nullptr);
  EXPECT_STREQ(record.Target(), "");

  // The second entry begins with the whole of the first, and both are kept.
  CStrList two;
  two.Append("DHE TEMA EXCH E-1");
  two.Append("DHE TEMA EXCH E-1-2");
  record.SetTargets(two);
  EXPECT_STREQ(record.Target(), "DHE TEMA EXCH E-1\nDHE TEMA EXCH E-1-2");

  // 6144 characters with the terminator: 60 entries of 100 characters and
  // their newlines take 6059, a 61st would pass the end.
  CStrList many;
  const std::string entry(100, 'x');
  for (int i = 0; i < 61; ++i) many.Append(entry.c_str());
  record.SetTargets(many);
  const std::string stored = record.Target();
  // A 61st entry with its newline would need 6059 + 101 = 6160 characters, but only 6143 fit
  // beside the terminator. A cut in the middle of an entry would give 6143 here.
  EXPECT_EQ(stored.size(), 60 * 100 + 59u);
  EXPECT_EQ(stored.back(), 'x');
}

TEST(CtvMapStructTest, CopiesAndAssignmentsOwnTheirTexts) {
  auto original = FullRecord();
  // The copy constructor leaves the model none; assignment copies it.
  CtvMapStruct copied(*original);
  EXPECT_EQ(copied.Model(), nullptr);
  // Fills in the one text the copy constructor leaves out, so that the helper can compare all six.
  copied.SetModel(original->Model());
  ExpectSameOwnTexts(copied, *original);

  CtvMapStruct assigned;
  // Gives the assignment an old text to release and replace.
  assigned.SetArea("old");
  assigned = *original;
  ExpectSameOwnTexts(assigned, *original);

  // Destroying the original leaves both copies whole (the sanitizers see
  // any shared text).
  original.reset();
  EXPECT_STREQ(copied.Model(), "STAGECOL");
  EXPECT_STREQ(assigned.Target(), "DTW TRAYED    T-1-tower\nDRB U TUBE    T-1-reb");

  // Assigning an empty record clears every text.
  assigned = CtvMapStruct();
  EXPECT_EQ(assigned.Area(), nullptr);
  EXPECT_EQ(assigned.UnitOp(), nullptr);
  EXPECT_EQ(assigned.IsMapped(), 0);

  // Going through a reference avoids the compiler warning that a plain self-assignment can raise.
  CtvMapStruct& self = copied;
  copied = self;
  EXPECT_STREQ(copied.UnitOp(), "T-1");
}

// As signed bytes, 0xC3 would be -61 and sort before "B" (0x42); unsigned it is 195 and comes
// last. Capitals precede small letters for the same reason, 0x42 being less than 0x61. The empty
// key covers the comparison with no common bytes.
TEST(CtvMapTest, KeysOrderByUnsignedBytes) {
  CtvMap::Table table;
  for (const char* key : {"b", "\xC3\xA9", "B", "ab", "a", ""}) {
    table.emplace(key, std::make_unique<CtvMapStruct>());
  }
  std::vector<std::string> keys;
  for (const auto& entry : table) keys.push_back(entry.first);
  EXPECT_EQ(keys, (std::vector<std::string>{"", "B", "a", "ab", "b", "\xC3\xA9"}));
}

// A session that has run: both tables, both lists, flags and results.
std::unique_ptr<CtvMap> RunSession() {
  // The handle is a made-up number that is only stored and compared, never used as a window.
  auto map = std::make_unique<CtvMap>(reinterpret_cast<HWND>(0x1234), 7, "PROJ", "BASE");
  Access::LastMapping(*map).emplace("U-1", FullRecord());
  Access::CurrentMapping(*map).emplace("U-1", FullRecord());
  CStrList blocks;
  blocks.Append("T-1");
  map->SetUnitOps(blocks);
  Access::Components(*map).Append("DTW TRAYED    T-1-tower");
  map->SetSilentRun(1);
  map->SetSizeFlag(1);
  map->SetEvaluateFlag(1);
  map->SetPartialCosting(1);
  Access::SetResults(*map, 1, 1);
  Access::MapBasis(*map) = VRX_MAP_BASIS_LAST_MAPPING;
  // Has to follow the construction, which clears the mark. The mark is static and outlives the
  // returned session, until Init or another construction resets it.
  Access::MarkDelete(1);
  return map;
}

TEST(CtvMapTest, ConstructionStoresTheHostsValues) {
  // Set beforehand so that the 0 expected below can only come from the constructor.
  Access::MarkDelete(1);
  CtvMap map(reinterpret_cast<HWND>(0x10), 42, "PROJ", "BASE");
  EXPECT_EQ(CtvMap::IsMarkedDelete(), 0);
  EXPECT_EQ(map.UserInstance(), 42u);
  EXPECT_STREQ(map.ProjectName(), "PROJ");
  EXPECT_STREQ(map.ScenarioName(), "BASE");
  EXPECT_EQ(Access::Window(map), reinterpret_cast<HWND>(0x10));
  EXPECT_EQ(Access::MapBasis(map), VRX_MAP_BASIS_SIM_DATA);
  // Neither the constructor nor Init assigns the size flag, so this checks the default value of
  // the member itself.
  EXPECT_EQ(map.GetSizeFlag(), 0);
  EXPECT_EQ(map.IsSilentRun(), 0);
  EXPECT_TRUE(Access::LastMapping(map).empty());
  EXPECT_EQ(Access::UnitOps(map).GetLength(), 0);

  // Null names stay null and do not become empty texts.
  CtvMap unnamed(nullptr, 0, nullptr, nullptr);
  EXPECT_EQ(unnamed.ProjectName(), nullptr);
  unnamed.SetProjectName("P2");
  unnamed.SetScenarioName("S2");
  unnamed.SetUserInstance(9);
  EXPECT_STREQ(unnamed.ProjectName(), "P2");
  EXPECT_STREQ(unnamed.ScenarioName(), "S2");
  EXPECT_EQ(unnamed.UserInstance(), 9u);
}

TEST(CtvMapTest, InitKeepsTheLastMappingAndTheSizeFlag) {
  auto map = RunSession();
  map->Init();
  // The last mapping has to survive with its model, not just its keys.
  EXPECT_EQ(Access::LastMapping(*map).size(), 1u);
  EXPECT_STREQ(Access::LastMapping(*map).at("U-1")->Model(), "STAGECOL");
  EXPECT_EQ(map->GetSizeFlag(), 1);
  EXPECT_TRUE(Access::CurrentMapping(*map).empty());
  EXPECT_EQ(Access::UnitOps(*map).GetLength(), 0);
  EXPECT_EQ(Access::Components(*map).GetLength(), 0);
  EXPECT_EQ(map->ProjectName(), nullptr);
  EXPECT_EQ(map->ScenarioName(), nullptr);
  EXPECT_EQ(Access::Window(*map), nullptr);
  // The user instance survives Init too, unlike the names and the window.
  EXPECT_EQ(map->UserInstance(), 7u);
  EXPECT_EQ(map->IsSilentRun(), 0);
  EXPECT_EQ(map->GetEvaluateFlag(), 0);
  EXPECT_EQ(map->PartialCosting(), 0);
  EXPECT_EQ(map->IsSized(), 0);
  EXPECT_EQ(map->IsEvaluated(), 0);
  EXPECT_EQ(CtvMap::IsMarkedDelete(), 0);
  EXPECT_EQ(Access::MapBasis(*map), VRX_MAP_BASIS_SIM_DATA);
}

TEST(CtvMapTest, UnitOpListsAreCopiedAndTheByValueSetterChangesNothing) {
  CtvMap map(nullptr, 0, "P", "S");
  CStrList blocks;
  blocks.Append("B1");
  blocks.Append("B2");
  map.SetUnitOps(blocks);
  // Appended after the call: a session that shared the caller's list would now show B3.
  blocks.Append("B3");
  EXPECT_EQ(Access::UnitOps(map).Items(), (std::vector<std::string>{"B1", "B2"}));
  // The list now holds B3, so a setter that stored it would change the result below.
  map.SetUnitOpList(blocks);
  EXPECT_EQ(Access::UnitOps(map).Items(), (std::vector<std::string>{"B1", "B2"}));
}

// Expects the literal values set by RunSession, so the two must be changed together. The original
// serves only to show that names and records are separate objects.
void ExpectSameSession(CtvMap& copy, CtvMap& original) {
  EXPECT_STREQ(copy.ProjectName(), "PROJ");
  EXPECT_NE(copy.ProjectName(), original.ProjectName());
  EXPECT_STREQ(copy.ScenarioName(), "BASE");
  EXPECT_EQ(copy.UserInstance(), 7u);
  EXPECT_EQ(Access::Window(copy), reinterpret_cast<HWND>(0x1234));
  EXPECT_EQ(copy.IsSilentRun(), 1);
  EXPECT_EQ(copy.GetSizeFlag(), 1);
  EXPECT_EQ(copy.GetEvaluateFlag(), 1);
  EXPECT_EQ(copy.PartialCosting(), 1);
  EXPECT_EQ(copy.IsSized(), 1);
  EXPECT_EQ(copy.IsEvaluated(), 1);
  EXPECT_EQ(Access::MapBasis(copy), VRX_MAP_BASIS_LAST_MAPPING);
  EXPECT_EQ(Access::UnitOps(copy).Items(), (std::vector<std::string>{"T-1"}));
  EXPECT_EQ(Access::Components(copy).GetLength(), 1);
  // Walks pointers to the two static accessors, so both tables go through the same checks.
  for (auto* table : {&Access::LastMapping, &Access::CurrentMapping}) {
    CtvMap::Table& mine = table(copy);
    CtvMap::Table& theirs = table(original);
    ASSERT_EQ(mine.size(), 1u);
    EXPECT_NE(mine.at("U-1").get(), theirs.at("U-1").get());
    ExpectSameOwnTexts(*mine.at("U-1"), *theirs.at("U-1"));
  }
}

TEST(CtvMapTest, CopiesShareNothingWithTheOriginal) {
  auto original = RunSession();
  CtvMap copied(*original);
  ExpectSameSession(copied, *original);

  // Starts with values unlike the original's and a record under another key, so that leftovers of
  // the old state would be seen.
  CtvMap assigned(nullptr, 1, "OTHER", "OTHER");
  Access::LastMapping(assigned).emplace("U-9", std::make_unique<CtvMapStruct>());
  assigned = *original;
  ExpectSameSession(assigned, *original);
  // The old record is gone because assignment replaces the table.
  EXPECT_EQ(Access::LastMapping(assigned).count("U-9"), 0u);

  // Destroying the original leaves both sessions whole.
  original.reset();
  EXPECT_STREQ(Access::CurrentMapping(copied).at("U-1")->Target(),
               "DTW TRAYED    T-1-tower\nDRB U TUBE    T-1-reb");
  EXPECT_STREQ(Access::LastMapping(assigned).at("U-1")->Config(), "STD");
  EXPECT_STREQ(assigned.ProjectName(), "PROJ");

  CtvMap& self = copied;
  copied = self;
  EXPECT_EQ(Access::LastMapping(copied).size(), 1u);
}

}  // namespace
