/*
 * Runs the handle classes CtvGenericObject and CtvODB against record files in the temporary
 * directory the StoreTest fixture makes for each case. The cases write through one handle and read
 * back through another handle, the _tv_ld_ calls or the file checks, so they test what reached the
 * store rather than what a handle remembers. Return codes follow one convention, 1 for done or
 * true and 0 for refused or absent. A step that later lines build on uses ASSERT, the rest EXPECT.
 */
#include "host/store.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/record_store.h"
#include "host/records.h"
#include "store_test_util.h"

namespace {

using StoreHandleTest = host_test::StoreTest;

TEST_F(StoreHandleTest, FlagOneMakesAValidHandleThatCreatesOnFirstWrite) {
  // Built before anything exists and kept to the end of the case, where it must see the object
  // another handle has made by then.
  CtvGenericObject absent(1, "proj", "PUMP-1", 0);
  EXPECT_EQ(absent.IsValid(), 0);
  EXPECT_EQ(absent.Exists(), 0);

  CtvGenericObject writer(1, "proj", "PUMP-1", 1);
  EXPECT_EQ(writer.IsValid(), 1);
  EXPECT_EQ(writer.Exists(), 0);
  // A valid handle alone leaves the disk untouched; the SetValue below makes both the record file
  // and the object.
  EXPECT_FALSE(FileExists("proj.rmq"));
  ASSERT_EQ(writer.SetValue("Type", "Pump"), 1);
  EXPECT_EQ(writer.Exists(), 1);
  // Object names match without regard to case: PUMP-1 was written, pump-1 is found.
  EXPECT_EQ(CtvGenericObject(1, "proj", "pump-1", 0).IsValid(), 1);

  // Create makes an object without slots, which still counts as existing.
  CtvGenericObject empty(1, "proj", "EMPTY", 1);
  ASSERT_EQ(empty.Create(), 1);
  EXPECT_EQ(_tv_ld_27("proj", "empty"), 1);
  CtvString display;
  EXPECT_EQ(empty.BaseDisplayName(display), 1);
  EXPECT_STREQ(display, "EMPTY");                 // no "Display Name" slot: the name
  EXPECT_EQ(absent.BaseDisplayName(display), 1);  // created by the writer meanwhile
}

TEST_F(StoreHandleTest, NumberReadsTakeNumbersAndTextsThatAreWholeNumbers) {
  CtvGenericObject block(1, "proc", "B1", 1);
  ASSERT_EQ(block.SetValue("PRESSURE", 3.5, "BAR"), 1);
  // Blanks around a number are accepted, so this text reads as 1200, while "12 rpm" below is
  // refused for the text after its digits.
  ASSERT_EQ(block.SetValue("SPEED", " 1200 "), 1);
  ASSERT_EQ(block.SetValue("NAME", "12 rpm"), 1);
  CStrList items;
  items.Append("1");
  ASSERT_EQ(block.SetList("LIST", items), 1);
  struct Case {
    const char* slot;
    int result;
    double number;
    const char* units;
  };
  // A number held as text comes back with empty units, replacing the earlier content; a failed
  // read leaves both outputs alone.
  const Case cases[] = {
      {"pressure", 1, 3.5, "BAR"},  {"SPEED", 1, 1200, ""},       {"NAME", 0, -1, "unchanged"},
      {"LIST", 0, -1, "unchanged"}, {"NONE", 0, -1, "unchanged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot);
    // Start values that no successful read here yields, so an output written by a failing call
    // shows up.
    double number = -1;
    CtvString units("unchanged");
    EXPECT_EQ(block.GetValue(c.slot, &number, &units), c.result);
    EXPECT_EQ(number, c.number);
    EXPECT_STREQ(units, c.units);
  }
  // The units output is optional.
  double number = 0;
  EXPECT_EQ(block.GetValue("PRESSURE", &number, nullptr), 1);

  char text[8];
  EXPECT_EQ(block.GetValue("PRESSURE", text), 1);
  EXPECT_STREQ(text, "3.5");
  // A failed read must leave the slot with none of the three kinds; the same slot is then filled
  // by the next read.
  CtvSlot slot;
  EXPECT_EQ(block.GetValue("NONE", slot), 0);
  EXPECT_FALSE(slot.IsText() || slot.IsNumber() || slot.IsList());
  EXPECT_EQ(block.GetValue("NAME", slot), 1);
  EXPECT_TRUE(slot.IsText());
  CtvString value;
  EXPECT_EQ(slot.GetValue(value), 1);
  EXPECT_STREQ(value, "12 rpm");
}

TEST_F(StoreHandleTest, AllSlotsLoadAndUnloadAsParallelLists) {
  CtvGenericObject names_obj(0, "projmap", "Mapped Names (Source-TALVEK)", 1);
  // The line break belongs to the value: it must come back as one list item, or names and values
  // would no longer pair up by index.
  ASSERT_EQ(names_obj.SetValue("B2", "P-1\nP-2"), 1);
  ASSERT_EQ(names_obj.SetValue("B1", "C-1"), 1);
  CStrList names, values;
  ASSERT_EQ(names_obj.LoadAllSlots(names, values), 1);
  // B2 comes first because it was written first; slots keep their insertion order and are not
  // sorted.
  EXPECT_EQ(names.Items(), (std::vector<std::string>{"B2", "B1"}));
  EXPECT_EQ(values.Items(), (std::vector<std::string>{"P-1\nP-2", "C-1"}));

  ASSERT_EQ(names_obj.DeleteSlots(), 1);
  CStrList after;
  ASSERT_EQ(names_obj.GetSlots(after), 1);
  EXPECT_EQ(after.GetLength(), 0);
  EXPECT_EQ(names_obj.Exists(), 1);  // the object stays

  CStrList new_names, new_values;
  // AddTextList splits at line breaks, giving two names and two values that pair as B3 with X-1
  // and B1 with C-1.
  new_names.AddTextList("B3\nB1");
  new_values.AddTextList("X-1\nC-1");
  ASSERT_EQ(names_obj.UnLoadAllSlots(new_names, new_values), 1);
  ASSERT_EQ(names_obj.GetSlots(after), 1);
  EXPECT_EQ(after.Items(), (std::vector<std::string>{"B3", "B1"}));

  CtvGenericObject missing(0, "projmap", "Nothing", 0);
  // The lists still hold the slots loaded above, so the zero length shows that a failed load
  // empties the names.
  EXPECT_EQ(missing.LoadAllSlots(names, values), 0);
  EXPECT_EQ(names.GetLength(), 0);
  EXPECT_EQ(missing.DeleteSlots(), 0);
}

TEST_F(StoreHandleTest, RecordFileHandleOpensClosesAndDeletes) {
  {
    CtvODB odb(0, "MAPPREVW");
    ASSERT_EQ(odb.Open(), 1);
    EXPECT_EQ(host::LoadCount("MAPPREVW"), 1);
    ASSERT_EQ(odb.CreateObject("Simulation Models"), 1);
    ASSERT_EQ(odb.SetValue("Simulation Models", "B1", "x"), 1);
    ASSERT_EQ(odb.AddSlots("Simulation Models", "B2"), 1);
    ASSERT_EQ(odb.AddSlots("Simulation Models", "b1"), 1);  // an existing slot keeps its value
    CtvString value;
    EXPECT_EQ(odb.GetValue("simulation models", "B1", value), 1);
    EXPECT_STREQ(value, "x");
    EXPECT_EQ(odb.GetValue("simulation models", "B2", value), 1);
    EXPECT_STREQ(value, "");
    CStrList slots;
    EXPECT_EQ(odb.GetSlots("Simulation Models", slots), 1);
    // Adding "b1" neither made a third slot nor changed the spelling of the first.
    EXPECT_EQ(slots.Items(), (std::vector<std::string>{"B1", "B2"}));
    // Someone else's load holds the file: no delete.
    ASSERT_EQ(_tv_ld_31("MAPPREVW"), 1);
    EXPECT_EQ(odb.Delete(), 0);
    EXPECT_EQ(_tv_ld_33("MAPPREVW"), 1);
    EXPECT_TRUE(FileExists("MAPPREVW.rmq"));
    EXPECT_EQ(odb.ObjectExists("SIMULATION MODELS"), 1);
    // Its own load does not stand in the way.
    ASSERT_EQ(odb.Open(), 1);
    EXPECT_EQ(odb.Delete(), 1);
    EXPECT_EQ(host::LoadCount("MAPPREVW"), 0);
    EXPECT_FALSE(FileExists("MAPPREVW.rmq"));
    // This name does not end in .rmq, so the fixture looks for a real file on disk instead of
    // asking the store.
    EXPECT_FALSE(FileExists("MAPPREVW.rmq-wal"));
    EXPECT_EQ(odb.ObjectExists("Simulation Models"), 0);
    // Recreated after the delete, without a load: written at once.
    odb.Validate(1);
    ASSERT_EQ(odb.CreateObject("Mapped Areas"), 1);
    // Leaves a load open on purpose, for the destructor to release at the end of this scope.
    ASSERT_EQ(odb.Open(), 1);
  }
  EXPECT_EQ(host::LoadCount("MAPPREVW"), 0);  // the destructor released the load
  EXPECT_EQ(_tv_ld_27("MAPPREVW", "Mapped Areas"), 1);
}

TEST_F(StoreHandleTest, HandlesAllocateThroughTheirBase) {
  // The placement form passes an extra argument to operator new, while unique_ptr releases with a
  // plain delete, so the two must agree on the memory.
  std::unique_ptr<CtvGenericObject> heap(new (0) CtvGenericObject(0, "proj", "X", 1));
  EXPECT_EQ(heap->SetValue("S", "v"), 1);
  // Destroying the handle before the check shows that the written object outlives it.
  heap.reset();
  EXPECT_EQ(_tv_ld_27("proj", "X"), 1);
}

}  // namespace
