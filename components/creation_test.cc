// Component creation: naming, record-name counters, component texts and
// what gets recorded in the block's current mapping.
#include <string>
#include <utility>
#include <vector>

#include "blockmap/bounded_copy.h"
#include "blockmap/components.h"
#include "blockmap/deletion.h"
#include "blockmap/records.h"
#include "blockmap/text.h"
#include "host/project.h"
#include "host/records.h"
#include "host/services.h"
#include "testing/fixtures.h"
#include "testing/mapping_helpers.h"

namespace {

using blockmap_testing::Entry;
using blockmap_testing::SlotText;

// The tests create components through MapToTvComp4, wrapped by Create, or directly through
// AddEquipProjectObject3, then compare the output buffers, the stored slots and the block's
// mapping. Kind "PROJ" makes a real project component, while "ALT" with the record file ALTREC
// writes a plain record object, which lets the numbering be seen apart from the project. P-100 has
// a display name and P-101 has none, and the remark tests depend on that difference. Tests that
// use ALTREC must load it before creating.
constexpr char kCase[] = R"({"blocks": [
  {"name": "P-100", "model": "PUMP", "flowsheet": "GAS PLANT", "display_name": "Feed pump"},
  {"name": "P-101", "model": "PUMP", "flowsheet": "GAS PLANT"}
]})";
constexpr char kArea[] = "GAS PLANT";

// Returns the names as one newline-separated text. The buffer starts zeroed, so a lookup that
// writes nothing reads as an empty mapping.
std::string MappedNames(const char* block) {
  char out[4096] = {};
  GetMappedNames2(block, out);
  return out;
}

class CreationTest : public blockmap_testing::ScenarioTest {
 protected:
  void SetUp() override {
    ScenarioTest::SetUp();
    ImportCase(kCase);
  }

  // Calls MapToTvComp4 as the single-block road does; the outputs land in
  // the members below.
  int Create(const std::string& entry, const std::string& display_in = "",
             const char* kind = "PROJ", const char* record_file = "proj", const char* area = kArea,
             const char* block_key = "P-100") {
    std::string block(block_key);
    // The three buffers are refilled on each call because creation overwrites them: the model
    // becomes the final name's first 14 characters and the display text is shortened. Left alone,
    // a second call would take the first one's output as input. The model is only tested for being
    // non-empty.
    blockmap::CopyBounded(model_, sizeof model_, "PUMP");
    blockmap::CopyBounded(display_, sizeof display_, display_in);
    // Creation returns before it touches this buffer when the entry, area or model is missing, so
    // an old name would otherwise survive such a call.
    blockmap::CopyBounded(component_, sizeof component_, "");
    return MapToTvComp4(kind, area, block.data(), model_, display_, component_, entry.c_str(), area,
                        1, &project(), record_file, 1);
  }

  char model_[512] = {};
  char display_[512] = {};
  // Holds 127 characters and the NUL, the length to which component names are cut.
  char component_[128] = {};
};

TEST_F(CreationTest, CreatesTheEntrysComponentWithItsTextsAndRecordsIt) {
  // Empties the host's selection first, because the last check compares the entire list.
  ProjectSelection().cleanSelectedProjectComponentList();
  const std::string entry = Entry("DCP CENTRIF", "P-100");
  ASSERT_EQ(1, Create(entry));

  EXPECT_EQ(entry, component_);
  // The model field is 14 characters wide: "DCP CENTRIF" has 11, so three blanks follow.
  EXPECT_EQ("DCP CENTRIF   ", std::string(model_));
  // No display text was given, so the free component name serves as one, and the output is what
  // follows its first 14 characters.
  EXPECT_EQ("P-100", std::string(display_));
  EXPECT_EQ(entry, SlotText("proj", entry, "Display Name"));
  EXPECT_EQ("P-100", SlotText("proj", entry, "CpItemDescription"));
  EXPECT_EQ("P-100", SlotText("proj", entry, "CpUserTag"));
  // The remark quotes the block's display name, while the type slot below stores its key.
  EXPECT_EQ("Equipment mapped from 'Feed pump'.", SlotText("proj", entry, "CpRemarks1"));
  EXPECT_EQ("P-100", SlotText("proj", entry, "Type"));
  EXPECT_EQ(entry, MappedNames("P-100"));

  char block[4096] = {};
  // Looks the mapping up in the other direction, from the component name to its block.
  EXPECT_NE(0, GetSimBlockName(entry.c_str(), block));
  EXPECT_STREQ("P-100", block);

  // Bound to its block and registered in the simulator data share.
  CtvProjectObject created(entry.c_str(), kTvClassComponent, &project(), 0);
  ASSERT_TRUE(created.IsValid());
  EXPECT_NE(0, created.HasDataShareRecord());
  CtvString parent;
  created.GetParentUnitOpName(parent);
  EXPECT_STREQ("P-100", parent.Text());

  // In the host's selected components with its display text, the free name.
  EXPECT_EQ((std::vector<std::pair<std::string, std::string>>{{entry, entry}}),
            host::SelectedProjectComponents());
}

TEST_F(CreationTest, SecondComponentOfOneEntryGetsAFreshName) {
  const std::string entry = Entry("DCP CENTRIF", "P-100");
  ASSERT_EQ(1, Create(entry));
  ASSERT_EQ(1, Create(entry));
  // The name generator finds the component name in use and appends "_2". That name is free in the
  // record file too, so it is kept without a counter.
  EXPECT_EQ(entry + "_2", std::string(component_));
  EXPECT_EQ(entry + "\n" + entry + "_2", MappedNames("P-100"));
}

TEST_F(CreationTest, EntryOfFourteenCharactersIsThePaddedModelFieldAlone) {
  const std::string entry = Entry("DCP CENTRIF", "");
  ASSERT_EQ(14u, entry.size());
  ASSERT_EQ(1, Create(entry));
  EXPECT_EQ(entry, component_);
  // Its display text is the name itself, 14 characters: nothing is left
  // after the model field.
  EXPECT_EQ("", std::string(display_));
  EXPECT_EQ(entry, SlotText("proj", entry, "Display Name"));
  // The description is shortened only when the text is longer than 14 characters, so this one
  // stays whole. The display output is already shortened at 14, which leaves it empty.
  EXPECT_EQ(entry, SlotText("proj", entry, "CpItemDescription"));
  EXPECT_EQ(entry, MappedNames("P-100"));
}

// Record names are settled against the record file the caller names; a
// record file other than the project's shows the numbering.
TEST_F(CreationTest, RecordNameTakesTheFirstFreeCounterWithoutStackingCounters) {
  struct Case {
    // The part of the entry after its 14-character model field.
    const char* name_part;
    std::vector<std::string> taken;  // name parts already in the record file
    const char* expected;
  };
  // A free name is kept; a taken one gets the first free counter. "#2#P-100" is first stripped to
  // "P-100", so it becomes "#1#P-100", or "#3#P-100" when 1 and 2 are both taken, rather than
  // "#1##2#P-100". Only a positive number between two hashes counts as a carried counter: "#x#",
  // "#0#" and the single hash of "#7P-100" stay in the name. "A#B" stays too, as name parts of
  // three characters or fewer are not examined.
  const Case cases[] = {
      {"P-100", {}, "P-100"},
      {"P-100", {"P-100"}, "#1#P-100"},
      {"P-100", {"P-100", "#1#P-100", "#2#P-100"}, "#3#P-100"},
      {"#2#P-100", {"#2#P-100"}, "#1#P-100"},
      {"#2#P-100", {"#2#P-100", "#1#P-100"}, "#3#P-100"},
      {"#x#P-100", {"#x#P-100"}, "#1##x#P-100"},
      {"#0#P-100", {"#0#P-100"}, "#1##0#P-100"},
      {"#7P-100", {"#7P-100"}, "#1##7P-100"},
      {"A#B", {"A#B"}, "#1#A#B"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name_part);
    // A first object that no row refers to lets each taken name be appended with a leading comma,
    // also when the row has none.
    std::string json = R"({"objects": [{"name": "SENTINEL"})";
    for (const std::string& part : c.taken) {
      json += R"(, {"name": ")" + Entry("DCP CENTRIF", part) +
              R"(", "slots": {"Display Name": "kept"}})";
    }
    // The load has to replace the earlier content: the second row creates "#1#P-100", and the
    // fourth expects that name to be free.
    LoadRecords("ALTREC", json + "]}");

    ASSERT_EQ(1, Create(Entry("DCP CENTRIF", c.name_part), "", "ALT", "ALTREC"));
    const std::string expected = Entry("DCP CENTRIF", c.expected);
    EXPECT_EQ(expected, component_);
    EXPECT_NE(0, _tv_ld_27("ALTREC", expected.c_str()));
    const auto names = blockmap::SplitList(MappedNames("P-100"));
    ASSERT_FALSE(names.empty());
    // The rows share one block and its mapping keeps growing, so only the newest name, at the end,
    // belongs to this row.
    EXPECT_EQ(expected, names.back());
    for (const std::string& part : c.taken) {
      // The marker text shows that a taken record was left alone rather than overwritten by the
      // new component.
      EXPECT_EQ("kept", SlotText("ALTREC", Entry("DCP CENTRIF", part), "Display Name"));
    }
  }
}

TEST_F(CreationTest, NoFreeCounterLeftCreatesAndRecordsNothing) {
  std::string json = R"({"objects": [{"name": ")" + Entry("DCP CENTRIF", "P-100") + R"("})";
  // Takes the plain name and the counters 1 to 9999, the full range that the search tries.
  for (int counter = 1; counter <= 9999; ++counter) {
    json += R"(, {"name": ")" + Entry("DCP CENTRIF", "#" + std::to_string(counter) + "#P-100") +
            R"(", "attribute": "OTHER", "slots": {"Display Name": "kept"}})";
  }
  LoadRecords("ALTREC", json + "]}");

  EXPECT_EQ(0, Create(Entry("DCP CENTRIF", "P-100"), "", "ALT", "ALTREC"));
  // Creation writes the proposed name here early and clears it again when no free name is found,
  // so a caller cannot mistake it for a created component.
  EXPECT_STREQ("", component_);
  EXPECT_EQ(0, IsMapped2("P-100"));
  const std::string last = Entry("DCP CENTRIF", "#9999#P-100");
  // The last candidate must not serve as a fallback, since that would overwrite its record.
  EXPECT_EQ("kept", SlotText("ALTREC", last, "Display Name"));
}

// The component name is cut to 127 characters; the record name is settled
// on that cut form, so a long name never lands on another record.
TEST_F(CreationTest, LongNameIsSettledAsItIsStored) {
  const std::string entry = Entry("DCP CENTRIF", "P-100-" + std::string(200, 'x'));
  // The entry has 14 + 6 + 200 = 220 characters. Tested at full length it would seem free, yet its
  // stored form would hit this existing 127-character record.
  const std::string stored = entry.substr(0, 127);
  LoadRecords("ALTREC", R"({"objects": [{"name": ")" + stored +
                            R"(", "attribute": "OTHER", "slots": {"Display Name": "kept"}}]})");

  ASSERT_EQ(1, Create(entry, "Feed pump", "ALT", "ALTREC"));
  const std::string expected = Entry("DCP CENTRIF", "#1#P-100-" + std::string(200, 'x'));
  // The counter takes three characters from the tail: 14 for the model field, 3 for "#1#", 6 for
  // "P-100-" and 104 of the x's make 127.
  EXPECT_EQ(expected.substr(0, 127), std::string(component_));
  EXPECT_EQ("kept", SlotText("ALTREC", stored, "Display Name"));
  EXPECT_EQ("Feed pump", SlotText("ALTREC", component_, "Display Name"));
  EXPECT_EQ(std::vector<std::string>{component_}, blockmap::SplitList(MappedNames("P-100")));
}

TEST_F(CreationTest, RecordObjectOfAnotherKindCarriesBlockAndDisplayName) {
  LoadRecords("ALTREC", R"({"objects": []})");
  const std::string entry = Entry("DCP CENTRIF", "P-100");
  ASSERT_EQ(1, Create(entry, "Feed pump", "ALT", "ALTREC"));
  EXPECT_NE(0, _tv_ld_27("ALTREC", entry.c_str()));
  EXPECT_EQ("Feed pump", SlotText("ALTREC", entry, "Display Name"));
  // The record object counts as created, so the name enters the block's mapping even though the
  // project has no such component.
  EXPECT_EQ(entry, MappedNames("P-100"));
  CtvProjectObject component(entry.c_str(), kTvClassComponent, &project(), 0);
  EXPECT_FALSE(component.IsValid());
}

TEST_F(CreationTest, DisplayOutputDropsTheFirstFourteenCharactersOfLongTexts) {
  struct Case {
    const char* display_in;
    const char* display_out;
  };
  // The output is shortened from 14 characters on, purely by length. The first text has 23 and
  // keeps its last 9; the second loses everything, although it does not start with a model field.
  // The third is below the limit, so the buffer keeps the input.
  const Case cases[] = {
      {"DCP CENTRIF   Feed pump", "Feed pump"},
      {"Feed pump (22)", ""},              // 14 characters
      {"Feed pump (2)", "Feed pump (2)"},  // 13 characters stay
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.display_in);
    ASSERT_EQ(1, Create(Entry("DCP CENTRIF", "P-100"), c.display_in));
    EXPECT_STREQ(c.display_out, display_);
  }
}

TEST_F(CreationTest, StoredDisplayNameCarriesTheModelFieldOnlyForEquipment) {
  struct Case {
    const char* component;
    const char* display;
    const char* display_name;
    const char* description;
    const char* remark;
  };
  // Equipment gets its model field put before the display text unless the text already starts with
  // it, so the first two rows store the same name. The third text is the field alone: at 14
  // characters it is not shortened, and the description equals it. Library items keep their text
  // as given, and their description drops the first 14 characters only when the text is longer, as
  // in "LIB PIPE      rack". The component names differ because this function uses the name it is
  // given and generates no fresh one.
  const Case cases[] = {
      {"DCP CENTRIF   P-100", "DCP CENTRIF   Feed pump", "DCP CENTRIF   Feed pump", "Feed pump",
       "Equipment mapped from 'Feed pump'."},
      {"DCP CENTRIF   P-100a", "Feed pump", "DCP CENTRIF   Feed pump", "Feed pump",
       "Equipment mapped from 'Feed pump'."},
      {"DCP CENTRIF   P-100b", "DCP CENTRIF   ", "DCP CENTRIF   ", "DCP CENTRIF   ",
       "Equipment mapped from 'Feed pump'."},
      {"LIB PIPE      P-100", "Pipe rack", "Pipe rack", "Pipe rack",
       "UCL item mapped from 'P-100'."},
      {"LIB PIPE      P-100a", "LIB PIPE      rack", "LIB PIPE      rack", "rack",
       "UCL item mapped from 'P-100'."},
      // "LIB" in another letter case names equipment.
      {"lib pipe      P-100c", "Pipe rack", "lib pipe      Pipe rack", "Pipe rack",
       "Equipment mapped from 'Feed pump'."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.component) + " / " + c.display);
    ASSERT_EQ(1, AddEquipProjectObject3(&project(), kArea, c.component, c.display, "P-100"));
    EXPECT_EQ(c.display_name, SlotText("proj", c.component, "Display Name"));
    EXPECT_EQ(c.description, SlotText("proj", c.component, "CpItemDescription"));
    EXPECT_EQ(c.description, SlotText("proj", c.component, "CpUserTag"));
    EXPECT_EQ(c.remark, SlotText("proj", c.component, "CpRemarks1"));
    EXPECT_EQ("P-100", SlotText("proj", c.component, "Type"));
  }
}

TEST_F(CreationTest, EquipmentDisplayNameIsRegisteredForTheComponent) {
  ASSERT_EQ(1,
            AddEquipProjectObject3(&project(), kArea, "DCP CENTRIF   P-100", "Feed pump", "P-100"));
  char registered[512] = {};
  // The text is registered under the component name with the model field included, in the same
  // registry that supplies block display names for remarks.
  ASSERT_NE(0, DisplayMapper::GetNodeData("DCP CENTRIF   P-100", registered));
  EXPECT_STREQ("DCP CENTRIF   Feed pump", registered);
}

TEST_F(CreationTest, WithoutDisplayTextOnlyRemarkAndBlockAreWritten) {
  const char name[] = "DCP CENTRIF   P-101";
  ASSERT_EQ(1, AddEquipProjectObject3(&project(), kArea, name, nullptr, "P-101"));
  // With a null display text the description and user tag are not written at all; an empty text is
  // handled alike.
  EXPECT_EQ("", SlotText("proj", name, "CpItemDescription"));
  EXPECT_EQ("", SlotText("proj", name, "CpUserTag"));
  // P-101 has no registered display name: the remark names the block key.
  EXPECT_EQ("Equipment mapped from 'P-101'.", SlotText("proj", name, "CpRemarks1"));
  EXPECT_EQ("P-101", SlotText("proj", name, "Type"));
}

TEST_F(CreationTest, RemarkIsCutAfterSeventyCharacters) {
  const std::string long_display(100, 'x');
  // Registering a name for the block key is enough to change the remark, which looks the key up
  // when the component is created.
  DisplayMapper::AddNode("P-101", long_display.c_str());
  const char name[] = "DCP CENTRIF   P-101";
  ASSERT_EQ(1, AddEquipProjectObject3(&project(), kArea, name, "Spare pump", "P-101"));
  const std::string remark = SlotText("proj", name, "CpRemarks1");
  EXPECT_EQ(70u, remark.size());
  // The lead-in up to the opening quote takes 23 characters, so 47 of the 100 x's remain and the
  // closing quote and full stop are lost.
  EXPECT_EQ(("Equipment mapped from '" + long_display).substr(0, 70), remark);
}

TEST_F(CreationTest, MissingArgumentsCreateNothing) {
  const std::string entry = Entry("DCP CENTRIF", "P-100");
  EXPECT_EQ(0, Create(""));
  EXPECT_EQ(0, Create(entry, "", "PROJ", "proj", ""));
  std::string block = "P-100";
  char empty_model[512] = {};
  // Called directly because Create fills in a model on each call.
  EXPECT_EQ(0, MapToTvComp4("PROJ", kArea, block.data(), empty_model, display_, component_,
                            entry.c_str(), kArea, 1, &project(), "proj", 1));
  // The calls above returned before changing the model buffer, so it still holds "PUMP" and the
  // null project is the only thing missing.
  EXPECT_EQ(0, MapToTvComp4("PROJ", kArea, block.data(), model_, display_, component_,
                            entry.c_str(), kArea, 1, nullptr, "proj", 1));

  EXPECT_EQ(0, AddEquipProjectObject3(&project(), "", entry.c_str(), "x", "P-100"));
  EXPECT_EQ(0, AddEquipProjectObject3(&project(), nullptr, entry.c_str(), "x", "P-100"));
  EXPECT_EQ(0, AddEquipProjectObject3(&project(), kArea, "", "x", "P-100"));
  // An area that the project does not have gives 0 here, while MapToTvComp4 still returns 1 in
  // that case.
  EXPECT_EQ(0, AddEquipProjectObject3(&project(), "NO SUCH AREA", entry.c_str(), "x", "P-100"));
  EXPECT_EQ(0, AddEquipProjectObject3(nullptr, kArea, entry.c_str(), "x", "P-100"));

  CStrList equipment;
  project().GetEquipment(equipment, nullptr, 1);
  // Counts the project's equipment as a whole, so a component created under an unexpected name
  // would show up as well.
  EXPECT_EQ(0, equipment.GetLength());
  EXPECT_EQ(0, IsMapped2("P-100"));
}

// A component that could not be created is not recorded: the mapping never
// names a component that does not exist, so the block stays unmapped.
TEST_F(CreationTest, ComponentThatCouldNotBeCreatedIsNotRecorded) {
  ProjectSelection().cleanSelectedProjectComponentList();
  const std::string entry = Entry("DCP CENTRIF", "P-100");
  // The result is 1 although nothing was created: it tells that the arguments were usable and a
  // free name was found. Whether the component exists must be checked separately.
  EXPECT_EQ(1, Create(entry, "", "PROJ", "proj", "NO SUCH AREA"));
  CtvProjectObject component(entry.c_str(), kTvClassComponent, &project(), 0);
  EXPECT_FALSE(component.IsValid());
  EXPECT_EQ(0, IsMapped2("P-100"));
  // The selection is filled in the same step as the mapping, after a successful creation, so it
  // stays empty too.
  EXPECT_TRUE(host::SelectedProjectComponents().empty());

  char kind[] = "PROJ";
  // With no mapping recorded there is nothing to delete, and the call reports failure through its
  // result and a message.
  EXPECT_EQ(0, DeleteAllMappings_for_SimBlock(&project(), "P-100", "", kind));
  EXPECT_EQ(std::vector<std::string>{"Could not delete mappings succesfully."}, messages_);
}

}  // namespace
