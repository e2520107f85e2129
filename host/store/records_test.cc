#include "host/records.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "host/record_store.h"
#include "host/records_json.h"
#include "host/store.h"
#include "host/units.h"
#include "record_file.h"
#include "records_json_internal.h"
#include "store_failure.h"
#include "store_test_util.h"

namespace {

using host_test::StoreTest;

// Reads a slot with _tv_ld_10 into a 256-character buffer.
struct SlotRead {
  int result;
  std::string text;
};
SlotRead Read(const char* type, const char* object, const char* slot, const char* qualifier = "") {
  char out[256];
  std::memset(out, 'x', sizeof out);
  const int result = _tv_ld_10(type, object, slot, out, qualifier);
  return {result, out};
}

// Runs `body` in a child process that is then killed with SIGKILL, so it
// cannot exit cleanly. Returns once the child is gone.
void RunInKilledChild(const std::function<void()>& body) {
  host::CloseAllRecordFiles();  // no connection may be shared across fork
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    body();
    raise(SIGKILL);
    _exit(3);  // not reached
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status));
  ASSERT_EQ(WTERMSIG(status), SIGKILL);
}

using RecordsTest = StoreTest;

TEST_F(RecordsTest, ObjectsAndSlotsSurviveAReopenInAnyLetterCase) {
  ASSERT_EQ(_tv_ld_32("proj"), 1);
  ASSERT_EQ(_tv_ld_20("proj", "ECR JAW-1", "CR-101"), 1);
  ASSERT_EQ(_tv_ld_13("proj", "ECR JAW-1", "Type", "Crusher"), 1);
  ASSERT_EQ(_tv_ld_13("proj", "ecr jaw-1", "Display Name", "Jaw crusher"), 1);
  ASSERT_EQ(_tv_ld_14("proj", "ECR JAW-1", "Notes", "first"), 1);
  ASSERT_EQ(_tv_ld_14("proj", "ECR JAW-1", "NOTES", "second"), 1);
  ASSERT_EQ(_tv_ld_13("proj", "ECR JAW-1", "TYPE", "Jaw crusher"), 1);  // keeps its place
  CtvGenericObject handle(0, "proj", "ECR JAW-1", 0);
  ASSERT_EQ(handle.SetValue("Area", 12.5, "SQFT"), 1);
  CStrList items;
  items.AddTextList("ECR JAW\nECR GYR");
  ASSERT_EQ(handle.SetList("Models", items), 1);
  ASSERT_EQ(_tv_ld_34("proj"), 1);
  host::CloseAllRecordFiles();

  struct Case {
    const char* object;
    const char* slot;
    int result;
    const char* text;
  };
  const Case cases[] = {
      {"ecr jaw-1", "type", 1, "Jaw crusher"}, {"ECR JAW-1", "Notes", 1, "first\nsecond"},
      {"Ecr Jaw-1", "AREA", 1, "12.5"},        {"ECR JAW-1", "models", 1, "ECR JAW\nECR GYR"},
      {"ECR JAW-1", "Missing", 0, ""},         {"ECR JAW-2", "Type", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.object) + "/" + c.slot);
    const SlotRead r = Read("proj", c.object, c.slot);
    EXPECT_EQ(r.result, c.result);
    EXPECT_EQ(r.text, c.text);
  }
  char names[256];
  ASSERT_EQ(_tv_ld_6("proj", "ecr jaw-1", names, sizeof names), 1);
  EXPECT_STREQ(names, "Type\nDisplay Name\nNotes\nArea\nModels");

  CtvGenericObject reopened(0, "proj", "ecr jaw-1", 0);
  CtvSlot area;
  ASSERT_EQ(reopened.GetValue("area", area), 1);
  EXPECT_TRUE(area.IsNumber());
  EXPECT_EQ(area.Number(), 12.5);
  EXPECT_STREQ(area.Units(), "SQFT");
  CtvSlot models;
  ASSERT_EQ(reopened.GetValue("MODELS", models), 1);
  EXPECT_TRUE(models.IsList());
  EXPECT_EQ(models.List().Items(), (std::vector<std::string>{"ECR JAW", "ECR GYR"}));
  CtvString display;
  EXPECT_EQ(reopened.BaseDisplayName(display), 1);
  EXPECT_STREQ(display, "Jaw crusher");
  EXPECT_STREQ(reopened.ObjectName(), "ecr jaw-1");
}

TEST_F(RecordsTest, AnEmptyValueStillCountsAsFound) {
  ASSERT_EQ(_tv_ld_13("map", "Mapped Models (Source-TALVEK)", "FLASH2", ""), 1);
  EXPECT_EQ(Read("map", "Mapped Models (Source-TALVEK)", "flash2").result, 1);
  EXPECT_EQ(Read("map", "Mapped Models (Source-TALVEK)", "FLASH3").result, 0);
  char out[16];
  double number = 7;
  EXPECT_EQ(_tv_af3_9("map", "Mapped Models (Source-TALVEK)", "FLASH2", out, &number, 1), 1);
  EXPECT_EQ(number, 7);  // a text slot leaves the number alone
  EXPECT_EQ(CtvGenericSlot(0, "map", "Mapped Models (Source-TALVEK)", "Flash2").Exists(), 1);
}

TEST_F(RecordsTest, ReadsAreBoundedByTheBuffer) {
  ASSERT_EQ(_tv_ld_13("proc", "B1", "LONG", "0123456789"), 1);
  char out[5];
  EXPECT_EQ(_tv_ld_10("proc", "B1", "LONG", out, ""), 1);
  EXPECT_STREQ(out, "0123");
  for (const char* slot : {"SECOND SLOT", "THIRD"}) ASSERT_EQ(_tv_ld_13("proc", "B1", slot, ""), 1);
  char names[17];  // "LONG\nSECOND SLOT" fits with its terminator, "THIRD" does not
  EXPECT_EQ(_tv_ld_6("proc", "B1", names, sizeof names), 1);
  EXPECT_STREQ(names, "LONG\nSECOND SLOT");
  EXPECT_EQ(_tv_ld_6("proc", "B2", names, sizeof names), 0);
  EXPECT_STREQ(names, "");
}

TEST_F(RecordsTest, ATextListThatDoesNotFitIsCutAfterAWholeItem) {
  ASSERT_EQ(_tv_ld_13("map", "Configurations", "CFG", "CFG AAAA\nCFG BBBB\nCFG CCCC"), 1);
  CtvGenericObject object(0, "map", "Configurations", 0);
  CStrList items;
  items.AddTextList("ECR JAW\nECR GYR");
  ASSERT_EQ(object.SetList("LIST", items), 1);
  struct Case {
    const char* slot;
    std::size_t cap;
    const char* text;
  };
  const Case cases[] = {
      {"CFG", 27, "CFG AAAA\nCFG BBBB\nCFG CCCC"},  // fits exactly
      {"CFG", 26, "CFG AAAA\nCFG BBBB"},
      {"CFG", 17, "CFG AAAA"},
      {"CFG", 8, ""},  // not even the first item fits
      {"LIST", 12, "ECR JAW"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.slot) + " in " + std::to_string(c.cap));
    std::vector<char> out(c.cap, 'x');
    EXPECT_EQ(_tv_ld_10("map", "Configurations", c.slot, out.data(), "", c.cap), 1);
    EXPECT_STREQ(out.data(), c.text);
    std::fill(out.begin(), out.end(), 'x');
    double number = 0;
    EXPECT_EQ(_tv_af3_9("map", "Configurations", c.slot, out.data(), &number, 1, c.cap), 1);
    EXPECT_STREQ(out.data(), c.text);
    std::fill(out.begin(), out.end(), 'x');
    EXPECT_EQ(object.GetValue(c.slot, out.data(), c.cap), 1);
    EXPECT_STREQ(out.data(), c.text);
    std::fill(out.begin(), out.end(), 'x');
    EXPECT_EQ(CtvODB(0, "map").GetValue("configurations", c.slot, out.data(), c.cap, 0), 1);
    EXPECT_STREQ(out.data(), c.text);
  }
}

TEST_F(RecordsTest, InheritedReadsFollowTheAttributeAndStopAtACycle) {
  ASSERT_EQ(_tv_ld_20("proc", "CHILD", "PARENT"), 1);
  ASSERT_EQ(_tv_ld_20("proc", "PARENT", "GRANDPARENT"), 1);
  ASSERT_EQ(_tv_ld_20("proc", "GRANDPARENT", "child"), 1);  // a cycle back to CHILD
  ASSERT_EQ(_tv_ld_13("proc", "GRANDPARENT", "FRACTION", "0.25"), 1);
  ASSERT_EQ(_tv_ld_13("proc", "PARENT", "OWN", "parent's"), 1);
  ASSERT_EQ(_tv_ld_13("proc", "CHILD", "OWN", "child's"), 1);
  // An existing object keeps its slots and its attribute.
  ASSERT_EQ(_tv_ld_20("proc", "CHILD", "OTHER"), 1);
  EXPECT_EQ(Read("proc", "CHILD", "OWN").text, "child's");

  EXPECT_EQ(Read("proc", "child", "fraction", "inherit").text, "0.25");
  EXPECT_EQ(Read("proc", "CHILD", "FRACTION", "").result, 0);
  EXPECT_EQ(Read("proc", "CHILD", "OWN", "inherit").text, "child's");
  EXPECT_EQ(Read("proc", "CHILD", "NOWHERE", "inherit").result, 0);

  CtvGenericObject child(1, "proc", "CHILD", 0);
  double fraction = 0;
  CtvString units("x");
  EXPECT_EQ(child.GetValueWithInheritance("FRACTION", &fraction, &units), 1);
  EXPECT_EQ(fraction, 0.25);
  EXPECT_STREQ(units, "");
}

// Inside one transaction the store keeps the slots it read; every kind of
// write must show in the next read of the same transaction, never the value
// read before it.
TEST_F(RecordsTest, AReadAfterAWriteInTheSameTransactionSeesTheWrite) {
  auto replace_slots = [] {
    TvList2* names = list2_create();
    TvList2* values = list2_create();
    list2_append(names, "S");
    list2_append(values, "pairs");
    const int ok = lo_unload_list2_all("proc", "C", names, values);
    list2_delete(names);
    list2_delete(values);
    return ok;
  };
  auto load_json = [](const char* json) {
    std::string error;
    return host::LoadRecordsJson("proc", json, "test", false, &error) ? 1 : 0;
  };
  struct Case {
    const char* what;
    std::function<int()> write;
    const char* slot;
    const char* qualifier;
    int found;
    const char* text;
  };
  const std::vector<Case> cases = {
      {"replace", [] { return _tv_ld_13("proc", "C", "S", "new"); }, "S", "", 1, "new"},
      {"replace in another letter case", [] { return _tv_ld_13("proc", "c", "s", "new"); }, "S",
       "", 1, "new"},
      {"replace an existing object's slot", [] { return _tv_ld_17("proc", "C", "S", "new"); },
       "S", "", 1, "new"},
      {"append", [] { return _tv_ld_14("proc", "C", "S", "more"); }, "S", "", 1, "old\nmore"},
      {"a number", [] { return CtvGenericObject(0, "proc", "C", 0).SetValue("S", 2.5, "M"); },
       "S", "", 1, "2.5"},
      {"a slot read as absent, then written", [] { return _tv_ld_13("proc", "C", "T", "t"); },
       "T", "", 1, "t"},
      {"delete the slot", [] { return _tv_ld_24("proc", "C", "S"); }, "S", "", 0, ""},
      {"delete and recreate the object",
       [] { return _tv_ld_25("proc", "C") * _tv_ld_20("proc", "C", ""); }, "S", "", 0, ""},
      {"replace every slot", replace_slots, "S", "", 1, "pairs"},
      {"replace every slot, the other gone", replace_slots, "U", "", 0, ""},
      {"load objects",
       [&] { return load_json(R"({"objects": [{"name": "C", "slots": {"S": "json"}}]})"); }, "S",
       "", 1, "json"},
      {"a new parent, inherited",
       [&] {
         return load_json(R"({"objects": [{"name": "C", "attribute": "Q", "slots": {}},
                                          {"name": "Q", "slots": {"INH": "q"}}]})");
       },
       "INH", "inherit", 1, "q"},
      {"the parent's slot, inherited", [] { return _tv_ld_13("proc", "P", "INH", "p2"); }, "INH",
       "inherit", 1, "p2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(_tv_ld_32("proc"), 1);
    ASSERT_EQ(_tv_ld_20("proc", "P", ""), 1);
    ASSERT_EQ(_tv_ld_13("proc", "P", "INH", "p"), 1);
    ASSERT_EQ(_tv_ld_20("proc", "C", "P"), 1);
    ASSERT_EQ(_tv_ld_13("proc", "C", "S", "old"), 1);
    ASSERT_EQ(_tv_ld_13("proc", "C", "U", "u"), 1);
    ASSERT_EQ(_tv_ld_34("proc"), 1);

    ASSERT_EQ(_tv_ld_32("proc"), 1);
    // Read once (the store keeps them), then written, then read again.
    EXPECT_EQ(Read("proc", "C", "S").text, "old");
    EXPECT_EQ(Read("proc", "C", "T").result, 0);
    EXPECT_EQ(Read("proc", "C", "INH", "inherit").text, "p");
    EXPECT_EQ(Read("proc", "P", "INH").text, "p");
    ASSERT_NE(c.write(), 0);
    const SlotRead after = Read("proc", "C", c.slot, c.qualifier);
    EXPECT_EQ(after.result, c.found);
    if (c.found != 0) EXPECT_EQ(after.text, c.text);
    ASSERT_EQ(_tv_ld_34("proc"), 1);
    // And so it was committed.
    const SlotRead committed = Read("proc", "C", c.slot, c.qualifier);
    EXPECT_EQ(committed.result, c.found);
    if (c.found != 0) EXPECT_EQ(committed.text, c.text);
    host::CloseAllRecordFiles();
    ASSERT_TRUE(host::RemoveRecordFile("proc"));
  }
  EXPECT_TRUE(host::StoreFailure().empty()) << host::StoreFailure();
}

// A block's ports are read by a prefix of their names: from the kept slots
// inside a transaction, in the order and spelling the file gives outside one.
TEST_F(RecordsTest, SlotsByPrefixReadTheSameInsideATransactionAndOutside) {
  ASSERT_EQ(_tv_ld_13("proc", "B1", "PORT b", "s2"), 1);
  ASSERT_EQ(_tv_ld_13("proc", "B1", "Port A", "s1"), 1);
  ASSERT_EQ(_tv_ld_13("proc", "B1", "PORTX", "s3"), 1);
  ASSERT_EQ(_tv_ld_13("proc", "B1", "OTHER", "o"), 1);
  auto ports = [] {
    std::vector<std::string> texts;
    for (const auto& slot : host::rf::ReadSlotsWithPrefix("proc", "B1", "port ").value_or(
             std::vector<host::rf::Slot>{})) {
      texts.push_back(slot.name + "=" + slot.value.AsText());
    }
    return texts;
  };
  ASSERT_EQ(ports(), (std::vector<std::string>{"Port A=s1", "PORT b=s2"}));
  ASSERT_EQ(_tv_ld_32("proc"), 1);
  EXPECT_EQ(Read("proc", "B1", "OTHER").text, "o");  // the object is kept whole
  EXPECT_EQ(ports(), (std::vector<std::string>{"Port A=s1", "PORT b=s2"}));
  ASSERT_EQ(_tv_ld_13("proc", "B1", "port a", "s1'"), 1);  // keeps its spelling
  ASSERT_EQ(_tv_ld_13("proc", "B1", "PORT 0", "s0"), 1);
  ASSERT_EQ(_tv_ld_24("proc", "B1", "PORT b"), 1);
  const std::vector<std::string> inside = ports();
  EXPECT_EQ(inside, (std::vector<std::string>{"PORT 0=s0", "Port A=s1'"}));
  ASSERT_EQ(_tv_ld_34("proc"), 1);
  EXPECT_EQ(ports(), inside);
}

// Objects read ahead read as the file holds them, and as written after:
// found ones with their slots, absent ones as absent until created.
TEST_F(RecordsTest, ObjectsReadAheadReadAsTheFileHoldsThem) {
  ASSERT_EQ(_tv_ld_20("proc", "B1", "PARENT"), 1);
  ASSERT_EQ(_tv_ld_13("proc", "B1", "MODEL", "PUMP"), 1);
  ASSERT_EQ(_tv_ld_13("proc", "B2", "MODEL", "HEATX"), 1);
  ASSERT_EQ(_tv_ld_13("proc", "PARENT", "FLOWSHEET", "AREA"), 1);
  // Without a load nothing is kept, and nothing changes.
  RecordPrefetch("proc", {"B1", "B2"});
  EXPECT_EQ(Read("proc", "B1", "MODEL").text, "PUMP");

  ASSERT_EQ(_tv_ld_32("proc"), 1);
  std::vector<std::string> names = {"b1", "B2", "B3", "B1", ""};
  for (int i = 0; i < 60; ++i) names.push_back("X" + std::to_string(i));  // past the group
  RecordPrefetch("proc", names);
  EXPECT_EQ(Read("proc", "B1", "MODEL").text, "PUMP");
  EXPECT_EQ(Read("proc", "B1", "FLOWSHEET", "inherit").text, "AREA");
  EXPECT_EQ(Read("proc", "B2", "MODEL").text, "HEATX");
  EXPECT_EQ(Read("proc", "B2", "OTHER").result, 0);
  EXPECT_EQ(_tv_ld_27("proc", "B3"), 0);
  ASSERT_EQ(_tv_ld_13("proc", "B3", "MODEL", "VALVE"), 1);
  ASSERT_EQ(_tv_ld_13("proc", "B2", "MODEL", "COOLER"), 1);
  EXPECT_EQ(Read("proc", "B3", "MODEL").text, "VALVE");
  EXPECT_EQ(Read("proc", "B2", "MODEL").text, "COOLER");
  ASSERT_EQ(_tv_ld_34("proc"), 1);
  EXPECT_EQ(Read("proc", "B3", "MODEL").text, "VALVE");
  EXPECT_EQ(Read("proc", "B2", "MODEL").text, "COOLER");
}

// One object read ahead (a host mapping one block per call reads its block
// so) reads as the file holds it: with its slots and parent, absent, or too
// large to keep; a slot deleted after it reads as absent, in the
// transaction and after it.
TEST_F(RecordsTest, OneObjectReadAheadReadsAsTheFileHoldsIt) {
  ASSERT_EQ(_tv_ld_20("proc", "B1", "PARENT"), 1);
  ASSERT_EQ(_tv_ld_13("proc", "B1", "MODEL", "PUMP"), 1);
  ASSERT_EQ(_tv_ld_13("proc", "B1", "PORT", "S1"), 1);
  ASSERT_EQ(_tv_ld_13("proc", "PARENT", "FLOWSHEET", "AREA"), 1);
  for (int i = 0; i < 100; ++i) {
    const std::string n = std::to_string(i);
    ASSERT_EQ(_tv_ld_13("proc", "LARGE", ("S" + n).c_str(), ("v" + n).c_str()), 1);
  }
  struct Case {
    const char* object;
    const char* slot;
    const char* qualifier;
    int result;
    const char* text;
  };
  const std::vector<Case> cases = {
      {"b1", "model", "", 1, "PUMP"},      {"B1", "FLOWSHEET", "inherit", 1, "AREA"},
      {"B1", "OTHER", "", 0, ""},          {"NONE", "MODEL", "", 0, ""},
      {"LARGE", "S99", "", 1, "v99"},      {"LARGE", "S100", "", 0, ""},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(_tv_ld_32("proc"), 1);
    RecordPrefetch("proc", {c.object});
    const SlotRead read = Read("proc", c.object, c.slot, c.qualifier);
    EXPECT_EQ(read.result, c.result) << c.object << " " << c.slot;
    EXPECT_EQ(read.text, c.text) << c.object << " " << c.slot;
    ASSERT_EQ(_tv_ld_34("proc"), 1);
  }
  ASSERT_EQ(_tv_ld_32("proc"), 1);
  RecordPrefetch("proc", {"B1"});
  ASSERT_EQ(_tv_ld_24("proc", "B1", "PORT"), 1);
  ASSERT_EQ(_tv_ld_24("proc", "B1", "PORT"), 1);  // known absent: nothing to delete
  EXPECT_EQ(Read("proc", "B1", "PORT").result, 0);
  ASSERT_EQ(_tv_ld_13("proc", "B1", "PORT", "S2"), 1);
  EXPECT_EQ(Read("proc", "B1", "PORT").text, "S2");
  ASSERT_EQ(_tv_ld_24("proc", "B1", "PORT"), 1);
  ASSERT_EQ(_tv_ld_34("proc"), 1);
  EXPECT_EQ(Read("proc", "B1", "PORT").result, 0);
  EXPECT_EQ(Read("proc", "B1", "MODEL").text, "PUMP");
}

// An object of many slots (an index of a whole case) is read slot by slot,
// and reads as written.
TEST_F(RecordsTest, AnObjectOfManySlotsReadsAsWrittenInOneTransaction) {
  ASSERT_EQ(_tv_ld_32("map"), 1);
  for (int i = 0; i < 200; ++i) {
    const std::string n = std::to_string(i);
    ASSERT_EQ(_tv_ld_13("map", "Index", ("B" + n).c_str(), ("v" + n).c_str()), 1);
  }
  ASSERT_EQ(_tv_ld_34("map"), 1);
  ASSERT_EQ(_tv_ld_32("map"), 1);
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 200; i += 7) {
      const std::string n = std::to_string(i);
      EXPECT_EQ(Read("map", "Index", ("b" + n).c_str()).text, (round == 0 ? "v" : "w") + n);
      ASSERT_EQ(_tv_ld_13("map", "Index", ("B" + n).c_str(), ("w" + n).c_str()), 1);
      EXPECT_EQ(Read("map", "Index", ("B" + n).c_str()).text, "w" + n);
    }
  }
  ASSERT_EQ(_tv_ld_24("map", "Index", "B7"), 1);
  EXPECT_EQ(Read("map", "Index", "B7").result, 0);
  EXPECT_EQ(Read("map", "Index", "B8").text, "v8");
  ASSERT_EQ(_tv_ld_34("map"), 1);
}

// What another connection commits between two transactions is read by the
// second: nothing read in the first is kept past its end.
TEST_F(RecordsTest, ANewTransactionReadsWhatAnotherConnectionCommitted) {
  ASSERT_EQ(_tv_ld_13("proc", "B1", "MODEL", "old"), 1);
  ASSERT_EQ(_tv_ld_32("proc"), 1);
  EXPECT_EQ(Read("proc", "B1", "MODEL").text, "old");
  ASSERT_EQ(_tv_ld_34("proc"), 1);
  // The store's connection stays open, idle; another one changes the slot.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(Path("records.db").c_str(), &other), SQLITE_OK);
  const char* update =
      "UPDATE p1_slots SET text = 'new' WHERE object_id = "
      "(SELECT id FROM p1_objects WHERE name = 'B1') AND name = 'MODEL'";
  ASSERT_EQ(sqlite3_exec(other, "SELECT name FROM parts WHERE id = 1 AND name = 'proc'", nullptr,
                         nullptr, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, update, nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_EQ(sqlite3_changes(other), 1);
  sqlite3_close(other);
  ASSERT_EQ(_tv_ld_32("proc"), 1);
  EXPECT_EQ(Read("proc", "B1", "MODEL").text, "new");
  ASSERT_EQ(_tv_ld_34("proc"), 1);
}

TEST_F(RecordsTest, ALoadLastsUntilItsLastReleaseWhicheverReleaseIsUsed) {
  using Release = int (*)(const char*);
  const Release releases[] = {_tv_ld_33, _tv_ld_34, _tv_af3_4, _tv_af3_5};
  int n = 0;
  for (Release release : releases) {
    const std::string type = "file" + std::to_string(n++);
    SCOPED_TRACE(type);
    ASSERT_EQ(_tv_ld_32(type.c_str()), 1);
    ASSERT_EQ(_tv_af3_3(type.c_str()), 1);
    EXPECT_EQ(host::LoadCount(type), 2);
    ASSERT_EQ(_tv_ld_13(type.c_str(), "O", "S", "v"), 1);
    EXPECT_EQ(release(type.c_str()), 1);
    EXPECT_EQ(_tv_ld_57(type.c_str()), 1);
    EXPECT_EQ(release(type.c_str()), 1);
    EXPECT_EQ(_tv_ld_57(type.c_str()), 0);
    EXPECT_EQ(release(type.c_str()), 0);  // not loaded: a harmless no-op
  }
  host::CloseAllRecordFiles();
  for (int i = 0; i < n; ++i) {
    EXPECT_EQ(Read(("file" + std::to_string(i)).c_str(), "O", "S").text, "v");
  }
  EXPECT_EQ(_tv_ld_31(""), 0);
  EXPECT_EQ(_tv_ld_32(nullptr), 0);
}

TEST_F(RecordsTest, AMissingFileLoadedForReadingIsCreatedOnlyByAWrite) {
  ASSERT_EQ(_tv_ld_31("vrxproc"), 1);
  EXPECT_EQ(Read("vrxproc", "PREMAP#B1-configure", "configure").result, 0);
  EXPECT_FALSE(FileExists("vrxproc.rmq"));
  EXPECT_EQ(_tv_ld_33("vrxproc"), 1);
  EXPECT_FALSE(FileExists("vrxproc.rmq"));

  ASSERT_EQ(_tv_af3_3("vrxproc"), 1);
  ASSERT_EQ(_tv_ld_13("vrxproc", "PREMAP#B1-configure", "configure", "CFG"), 1);
  EXPECT_TRUE(FileExists("vrxproc.rmq"));
  EXPECT_EQ(_tv_af3_5("vrxproc"), 1);
  host::CloseAllRecordFiles();
  EXPECT_EQ(Read("vrxproc", "PREMAP#B1-CONFIGURE", "Configure").text, "CFG");
}

TEST_F(RecordsTest, AnUpdateLoadCreatesTheFileButNotItsFolder) {
  ASSERT_EQ(_tv_ld_32("projmap"), 1);
  EXPECT_TRUE(FileExists("projmap.rmq"));
  EXPECT_EQ(_tv_ld_34("projmap"), 1);

  const std::string missing = dir_ + "/no/such/folder/cat";
  EXPECT_EQ(_tv_ld_32(missing.c_str()), 0);
  EXPECT_EQ(host::LoadCount(missing), 0);
  EXPECT_EQ(_tv_ld_13(missing.c_str(), "O", "S", "v"), 0);

  // A type with '\' is a path too; a relative one resolves in the store directory.
  std::filesystem::create_directory(Path("sub"));
  ASSERT_EQ(_tv_ld_13("sub\\MAP_CFG", "Configurations", "CFG", "x"), 1);
  EXPECT_TRUE(FileExists("sub/MAP_CFG.rmq"));
  EXPECT_EQ(Read((dir_ + "/sub/MAP_CFG").c_str(), "configurations", "cfg").text, "x");
}

// An object created inside a held transaction gets its slots in the same
// order and with the same values as one whose every write commits alone.
TEST_F(RecordsTest, SlotOrderOfANewObjectIsTheSameHeldOrNot) {
  using Ops = std::vector<std::string>;  // "w NAME VALUE", "a NAME ITEM", "d NAME", "clear", "drop"
  std::vector<Ops> cases = {
      {"w A 1", "w B 2", "w a 3", "w C 4"},
      {"w A 1", "w B 2", "d B", "w C 3"},
      {"w A 1", "w B 2", "d A", "w A 3"},
      {"w A 1", "w B 2", "clear", "w C 3", "w A 4"},
      {"a A x", "a a y", "w B 1", "a B z"},
      {"w A 1", "drop", "w B 2", "w A 3"},
  };
  // An object that gets many slots in one transaction, some deleted and
  // written again on the way.
  Ops many;
  for (int i = 0; i < 150; ++i) {
    many.push_back("w S" + std::to_string(i) + " " + std::to_string(i));
    if (i % 40 == 39) many.push_back("d S" + std::to_string(i - 1));
    if (i % 50 == 49) many.push_back("w S" + std::to_string(i - 1) + " again");
  }
  cases.push_back(many);
  auto apply = [](const char* object, const std::string& op) {
    char verb = 0;
    char name[16] = "";
    char value[16] = "";
    std::sscanf(op.c_str(), "%c %15s %15s", &verb, name, value);
    CtvGenericObject handle(0, "projmap", object, 1);
    switch (verb) {
      case 'w': return _tv_ld_13("projmap", object, name, value);
      case 'a': return _tv_ld_14("projmap", object, name, value);
      case 'd': return _tv_ld_24("projmap", object, name);
      case 'c': return handle.DeleteSlots();
      default: return _tv_ld_25("projmap", object);
    }
  };
  auto slots_of = [](const char* object) {
    std::vector<std::string> slots;
    TvList2* names = nullptr;
    TvList2* values = nullptr;
    lo_load_list2_all("projmap", object, &names, &values);
    for (int i = 0; i < list2_length(names); ++i) {
      slots.push_back(std::string(list2_get_item(names, i, nullptr)) + "=" +
                      list2_get_item(values, i, nullptr));
    }
    list2_delete(names);
    list2_delete(values);
    return slots;
  };
  for (const Ops& ops : cases) {
    _tv_ld_25("projmap", "ALONE");
    _tv_ld_25("projmap", "HELD");
    for (const std::string& op : ops) apply("ALONE", op);
    ASSERT_EQ(_tv_ld_32("projmap"), 1);
    for (const std::string& op : ops) apply("HELD", op);
    ASSERT_EQ(_tv_ld_33("projmap"), 1);
    EXPECT_EQ(slots_of("HELD"), slots_of("ALONE")) << ops.front() << " ... " << ops.back();
  }
}

// A new slot goes after every slot of its object whoever wrote them: another
// connection to the same database (here through a link to the folder), a
// transaction rolled back in between.
TEST_F(RecordsTest, NewSlotsGoLastAcrossConnectionsAndRollbacks) {
  std::filesystem::create_directory_symlink(".", Path("link"));
  const std::string other = Path("link/map");
  auto names = [] {
    char out[64] = "";
    _tv_ld_6("map", "O", out, sizeof out);
    return std::string(out);
  };
  ASSERT_EQ(_tv_ld_13("map", "O", "A", "1"), 1);
  ASSERT_EQ(_tv_ld_13(other.c_str(), "O", "B", "2"), 1);
  ASSERT_EQ(_tv_ld_13("map", "O", "C", "3"), 1);
  ASSERT_EQ(_tv_ld_32("map"), 1);
  ASSERT_EQ(_tv_ld_13("map", "O", "D", "rolled back"), 1);
  host::rf::FailOpenTransaction("map");
  EXPECT_EQ(_tv_ld_34("map"), 0);
  ASSERT_EQ(_tv_ld_32(other.c_str()), 1);
  ASSERT_EQ(_tv_ld_13(other.c_str(), "O", "E", "5"), 1);
  ASSERT_EQ(_tv_ld_34(other.c_str()), 1);
  ASSERT_EQ(_tv_ld_13("map", "O", "F", "6"), 1);
  ASSERT_EQ(_tv_ld_13(other.c_str(), "O", "G", "7"), 1);
  EXPECT_EQ(names(), "A\nB\nC\nE\nF\nG");
}

// The log's writes of a commit are gathered and written at its last frame:
// once the release has returned, the commit is in the files, for another
// connection and after a kill, whether it fits in one gathered write or
// needs several.
TEST_F(RecordsTest, ACommittedTransactionIsOnDiskWhenItsReleaseReturns) {
  std::filesystem::create_directory_symlink(".", Path("link"));
  const std::string other = Path("link/map");
  auto write = [](const std::string& object, int slots) {
    _tv_ld_32("map");
    for (int i = 0; i < slots; ++i) {
      const std::string name = "S" + std::to_string(i);
      _tv_ld_13("map", object.c_str(), name.c_str(), "a value of some length");
    }
    _tv_ld_34("map");
    _tv_ld_13("map", object.c_str(), "LAST", "alone");  // a commit of its own
  };
  for (const int slots : {3, 3000}) {
    SCOPED_TRACE(slots);
    const std::string last = "S" + std::to_string(slots - 1);
    // Read through another connection while the writer's is open ...
    const std::string seen = "SEEN" + std::to_string(slots);
    write(seen, slots);
    EXPECT_EQ(Read(other.c_str(), seen.c_str(), last.c_str()).text, "a value of some length");
    EXPECT_EQ(Read(other.c_str(), seen.c_str(), "LAST").text, "alone");
    // ... and after the writer was killed.
    const std::string killed = "KILLED" + std::to_string(slots);
    RunInKilledChild([&] { write(killed, slots); });
    EXPECT_EQ(Read("map", killed.c_str(), last.c_str()).text, "a value of some length");
    EXPECT_EQ(Read("map", killed.c_str(), "LAST").text, "alone");
  }
}

// A connection keeps the object rows it used across its own writing
// transactions only while nothing else changed the database: another connection's changes to the
// objects and slots it read (an object made anew with another id, a new
// attribute, a slot's value) are seen by its next transaction.
TEST_F(RecordsTest, RowsKeptAcrossTransactionsSeeAnotherWritersChanges) {
  std::filesystem::create_directory_symlink(".", Path("link"));
  const std::string other = Path("link/map");
  // A transaction that writes (only those pass their rows on) and reads.
  auto held_read = [](const char* type, const char* object, const char* slot) {
    _tv_ld_32(type);
    _tv_ld_13(type, "WRITER", "N", "x");
    const std::string text = Read(type, object, slot, "inherit").text;
    _tv_ld_34(type);
    return text;
  };
  ASSERT_EQ(_tv_ld_20("map", "PARENT", ""), 1);
  ASSERT_EQ(_tv_ld_13("map", "PARENT", "P", "from the parent"), 1);
  ASSERT_EQ(_tv_ld_20("map", "O", "PARENT"), 1);
  ASSERT_EQ(_tv_ld_13("map", "O", "S", "first"), 1);
  EXPECT_EQ(held_read("map", "O", "S"), "first");
  EXPECT_EQ(held_read("map", "O", "P"), "from the parent");
  EXPECT_EQ(held_read("map", "O", "S"), "first");  // kept: nothing changed

  ASSERT_EQ(_tv_ld_13(other.c_str(), "O", "S", "second"), 1);
  EXPECT_EQ(held_read("map", "O", "S"), "second");
  ASSERT_EQ(_tv_ld_25(other.c_str(), "O"), 1);  // made anew without a parent
  ASSERT_EQ(_tv_ld_20(other.c_str(), "O", ""), 1);
  ASSERT_EQ(_tv_ld_13(other.c_str(), "O", "S", "third"), 1);
  EXPECT_EQ(held_read("map", "O", "S"), "third");
  EXPECT_EQ(held_read("map", "O", "P"), "");

  // A transaction of this connection rolled back keeps nothing of it.
  ASSERT_EQ(_tv_ld_32("map"), 1);
  ASSERT_EQ(_tv_ld_13("map", "O", "S", "rolled back"), 1);
  host::rf::FailOpenTransaction("map");
  EXPECT_EQ(_tv_ld_34("map"), 0);
  EXPECT_EQ(held_read("map", "O", "S"), "third");
}

// A connection's slot counter runs on in memory from one of its writing
// transactions to the next only while nothing else wrote the database: a
// new slot goes after every slot another connection added meanwhile, in a
// transaction of its own or a held one.
TEST_F(RecordsTest, NewSlotsGoAfterAnotherWritersSlots) {
  std::filesystem::create_directory_symlink(".", Path("link"));
  const std::string other = Path("link/map");
  auto held_write = [](const char* type, const char* slot) {
    _tv_ld_32(type);
    _tv_ld_13(type, "O", slot, "x");
    return _tv_ld_34(type);
  };
  ASSERT_EQ(held_write("map", "A"), 1);
  ASSERT_EQ(held_write("map", "B"), 1);
  ASSERT_EQ(_tv_ld_13(other.c_str(), "O", "C", "x"), 1);
  ASSERT_EQ(held_write("map", "D"), 1);
  ASSERT_EQ(held_write(other.c_str(), "E"), 1);
  ASSERT_EQ(held_write("map", "F"), 1);
  // A rolled-back transaction leaves nothing to carry either.
  ASSERT_EQ(_tv_ld_32("map"), 1);
  ASSERT_EQ(_tv_ld_13("map", "O", "G", "x"), 1);
  host::rf::FailOpenTransaction("map");
  EXPECT_EQ(_tv_ld_34("map"), 0);
  ASSERT_EQ(held_write(other.c_str(), "H"), 1);
  ASSERT_EQ(held_write("map", "I"), 1);
  char names[64];
  ASSERT_EQ(_tv_ld_6("map", "O", names, sizeof names), 1);
  EXPECT_STREQ(names, "A\nB\nC\nD\nE\nF\nH\nI");
  host::CloseAllRecordFiles();
  ASSERT_EQ(_tv_ld_6("map", "O", names, sizeof names), 1);
  EXPECT_STREQ(names, "A\nB\nC\nD\nE\nF\nH\nI");
}

// A transaction whose snapshot comes after its first writes (a load of a
// folder whose database a write then creates, then a load of another of its
// files) keeps counting new slots' places where it was: they go last, in
// the order written.
TEST_F(RecordsTest, ASnapshotTakenAfterTheFirstWritesKeepsTheSlotOrder) {
  ASSERT_EQ(_tv_ld_31("map"), 1);  // no database yet: nothing to read
  ASSERT_EQ(_tv_ld_13("map", "O", "B", "1"), 1);
  ASSERT_EQ(_tv_ld_31("proj"), 1);
  ASSERT_EQ(_tv_ld_13("map", "O", "A", "2"), 1);
  ASSERT_EQ(_tv_ld_33("proj"), 1);
  ASSERT_EQ(_tv_ld_34("map"), 1);
  ASSERT_EQ(_tv_ld_13("map", "O", "C", "3"), 1);
  char names[64];
  ASSERT_EQ(_tv_ld_6("map", "O", names, sizeof names), 1);
  EXPECT_STREQ(names, "B\nA\nC");
}

// What a read-only transaction kept carries on only while nothing else
// wrote: another connection's commit made while its snapshot was open (so
// that it read an older state) is seen by the next transaction, and so is
// one made between two read-only transactions.
TEST_F(RecordsTest, ReadOnlyTransactionsPassOnNothingAnotherWriterChanged) {
  std::filesystem::create_directory_symlink(".", Path("link"));
  const std::string other = Path("link/map");
  auto held_read = [](const char* slot) {
    _tv_ld_31("map");
    const std::string text = Read("map", "O", slot).text;
    _tv_ld_33("map");
    return text;
  };
  ASSERT_EQ(_tv_ld_13("map", "O", "S", "first"), 1);
  ASSERT_EQ(_tv_ld_13("map", "O", "T", "first"), 1);
  EXPECT_EQ(held_read("S"), "first");
  EXPECT_EQ(held_read("T"), "first");  // the object is then read whole

  ASSERT_EQ(_tv_ld_31("map"), 1);
  EXPECT_EQ(Read("map", "O", "S").text, "first");
  ASSERT_EQ(_tv_ld_13(other.c_str(), "O", "S", "second"), 1);
  EXPECT_EQ(Read("map", "O", "S").text, "first");  // the snapshot's
  ASSERT_EQ(_tv_ld_33("map"), 1);
  EXPECT_EQ(held_read("S"), "second");

  ASSERT_EQ(_tv_ld_13(other.c_str(), "O", "T", "second"), 1);
  EXPECT_EQ(held_read("T"), "second");
  ASSERT_EQ(_tv_ld_25(other.c_str(), "O"), 1);
  EXPECT_EQ(held_read("S"), "");
}

// Writes made with nothing loaded are transactions of their own: each one
// finds the objects as the database holds them then, after another
// connection deleted and made one anew (with another id).
TEST_F(RecordsTest, UnheldWritesSeeObjectsMadeAnewByAnotherWriter) {
  std::filesystem::create_directory_symlink(".", Path("link"));
  const std::string other = Path("link/map");
  ASSERT_EQ(_tv_ld_13(other.c_str(), "Q", "S", "1"), 1);
  ASSERT_EQ(_tv_ld_13(other.c_str(), "R", "S", "1"), 1);
  ASSERT_EQ(_tv_ld_25("map", "Q"), 1);
  ASSERT_EQ(_tv_ld_13("map", "Q", "S", "2"), 1);
  ASSERT_EQ(_tv_ld_13(other.c_str(), "Q", "T", "3"), 1);
  EXPECT_EQ(Read("map", "Q", "S").text, "2");
  EXPECT_EQ(Read("map", "Q", "T").text, "3");
}

TEST_F(RecordsTest, DeletesOfAbsentThingsAreNoErrors) {
  ASSERT_EQ(_tv_ld_13("map", "O", "A", "1"), 1);
  ASSERT_EQ(_tv_ld_13("map", "O", "B", "2"), 1);
  EXPECT_EQ(_tv_ld_24("map", "o", "a"), 1);
  EXPECT_EQ(_tv_ld_24("map", "O", "A"), 1);
  EXPECT_EQ(_tv_ld_24("map", "NONE", "A"), 1);
  EXPECT_EQ(_tv_ld_17("map", "NONE", "A", "x"), 0);  // only an existing object
  EXPECT_EQ(_tv_ld_27("map", "NONE"), 0);
  EXPECT_EQ(_tv_ld_13("map", "O", "A", "again"), 1);  // a recreated slot goes last
  char names[64];
  _tv_ld_6("map", "O", names, sizeof names);
  EXPECT_STREQ(names, "B\nA");
  EXPECT_EQ(_tv_af3_16("map", "o"), 1);
  EXPECT_EQ(_tv_af3_32("map", "O"), 0);
  EXPECT_EQ(_tv_ld_25("map", "O"), 1);
  EXPECT_EQ(_tv_ld_25("absent-file", "O"), 1);
  EXPECT_EQ(_tv_ld_24("absent-file", "O", "A"), 1);
  EXPECT_EQ(_tv_ld_17("absent-file", "O", "A", "x"), 0);  // no object, so no file either
  EXPECT_FALSE(FileExists("absent-file.rmq"));
}

TEST_F(RecordsTest, PairListsReadAndReplaceAllSlots) {
  ASSERT_EQ(_tv_ld_13("projmap", "Mapped Areas", "B1", "A1"), 1);
  CtvGenericObject(0, "projmap", "Mapped Areas", 1).SetValue("B2", 3.0, "M");
  TvList2* names = nullptr;
  TvList2* values = nullptr;
  ASSERT_EQ(lo_load_list2_all("projmap", "Mapped Areas", &names, &values), 1);
  ASSERT_EQ(list2_length(names), 2);
  EXPECT_STREQ(list2_get_item(names, 1, nullptr), "B2");
  EXPECT_STREQ(list2_get_item(values, 1, nullptr), "3");

  list2_delete_slot(names, values, "b1");
  list2_append(names, "B3");
  list2_append(values, "A3");
  ASSERT_EQ(lo_unload_list2_all("projmap", "Mapped Areas", names, values), 1);
  // Existing handles are emptied and filled again.
  ASSERT_EQ(lo_load_list2_all("projmap", "mapped areas", &names, &values), 1);
  EXPECT_EQ(list2_length(names), 2);
  EXPECT_STREQ(list2_get_item(names, 0, nullptr), "B2");
  EXPECT_STREQ(list2_get_item(values, 1, nullptr), "A3");
  EXPECT_EQ(lo_load_list2_all("projmap", "Nothing", &names, &values), 0);
  EXPECT_EQ(list2_length(names), 0);
  list2_delete(names);
  list2_delete(values);

  ASSERT_EQ(lo_unload_list2_all("projmap", "New Object", nullptr, nullptr), 1);
  EXPECT_EQ(_tv_ld_27("projmap", "New Object"), 1);

  TvList2* items = lo_load_list2("projmap", "Mapped Areas");
  ASSERT_NE(items, nullptr);
  EXPECT_EQ(list2_length(items), 2);
  EXPECT_STREQ(list2_get_item(items, 0, nullptr), "3");
  list2_delete(items);
  EXPECT_EQ(lo_load_list2("projmap", "Nothing"), nullptr);
}

// Both kinds of pair list write a name whose value is missing (a shorter
// value list, no value list at all) as a slot with an empty text.
TEST_F(RecordsTest, PairListsWriteAMissingValueAsAnEmptyText) {
  using Slots = std::vector<std::pair<std::string, std::string>>;
  const auto slots_of = [](const char* object) {
    CStrList names, values;
    CtvGenericObject(0, "projmap", object, 0).LoadAllSlots(names, values);
    Slots slots;
    for (int i = 0; i < names.GetLength(); ++i) {
      slots.emplace_back(names.GetTextAt(i), values.GetTextAt(i));
    }
    return slots;
  };
  struct Case {
    const char* name;
    std::function<int(const char* object)> write;
    Slots expected;
  };
  const Case cases[] = {
      {"pair lists, one value short",
       [](const char* object) {
         TvList2* names = list2_create();
         TvList2* values = list2_create();
         list2_append(names, "B1");
         list2_append(names, "B2");
         list2_append(values, "A1");
         const int result = lo_unload_list2_all("projmap", object, names, values);
         list2_delete(names);
         list2_delete(values);
         return result;
       },
       {{"B1", "A1"}, {"B2", ""}}},
      {"pair lists, no value list",
       [](const char* object) {
         TvList2* names = list2_create();
         list2_append(names, "B1");
         const int result = lo_unload_list2_all("projmap", object, names, nullptr);
         list2_delete(names);
         return result;
       },
       {{"B1", ""}}},
      {"string lists, one value short",
       [](const char* object) {
         CStrList names, values;
         names.AddTextList("B1\nB2");
         values.AddTextList("A1");
         return CtvGenericObject(0, "projmap", object, 1).UnLoadAllSlots(names, values);
       },
       {{"B1", "A1"}, {"B2", ""}}},
      {"string lists, no values",
       [](const char* object) {
         CStrList names, values;
         names.AddTextList("B1");
         return CtvGenericObject(0, "projmap", object, 1).UnLoadAllSlots(names, values);
       },
       {{"B1", ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(_tv_ld_13("projmap", c.name, "OLD", "dropped"), 1);
    EXPECT_EQ(c.write(c.name), 1);
    EXPECT_EQ(slots_of(c.name), c.expected);
  }
}

// ---- Durability ----------------------------------------------------------------

TEST_F(RecordsTest, CommittedWritesSurviveAKilledProcess) {
  RunInKilledChild([] {
    _tv_ld_32("proj");
    _tv_ld_13("proj", "RELEASED", "S", "committed at the last release");
    _tv_ld_32("proj");
    _tv_ld_33("proj");
    _tv_ld_34("proj");
    _tv_ld_13("proj", "UNLOADED", "S", "committed at once");
    _tv_ld_32("proj");
    _tv_ld_32("proj");
    _tv_ld_13("proj", "PENDING", "S", "an inner release commits nothing");
    _tv_ld_34("proj");
  });
  EXPECT_EQ(Read("proj", "RELEASED", "S").text, "committed at the last release");
  EXPECT_EQ(Read("proj", "UNLOADED", "S").text, "committed at once");
  EXPECT_EQ(Read("proj", "PENDING", "S").result, 0);
}

// ---- Files that are not record files ---------------------------------------------

void WriteForeignSqlite(const std::string& path) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE objects(x); INSERT INTO objects VALUES (1);", nullptr,
                         nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
}

TEST_F(RecordsTest, AFileThatIsNotARecordFileIsReportedAndNeverChanged) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> make;
  };
  const Case cases[] = {
      {"random",
       [](const std::string& p) {
         WriteBytes(p, std::string("\x01\x9f garbage\n", 11) + std::string(5000, '\xee'));
       }},
      {"foreign", WriteForeignSqlite},
      {"truncated", [](const std::string& p) { WriteBytes(p, "SQLite format 3"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Path(std::string(c.name) + ".rmq");
    c.make(path);
    const std::string before = ReadBytes(path);
    messages_.clear();

    EXPECT_EQ(_tv_ld_27(c.name, "objects"), 0);
    EXPECT_EQ(Read(c.name, "objects", "x").result, 0);
    EXPECT_EQ(_tv_ld_31(c.name), 1);  // reads as empty, and counts as a load
    EXPECT_EQ(_tv_ld_13(c.name, "O", "S", "v"), 0);
    EXPECT_EQ(_tv_ld_33(c.name), 0);  // the failed write fails the load's transaction
    EXPECT_EQ(_tv_ld_32(c.name), 0);
    EXPECT_EQ(host::LoadCount(c.name), 0);
    EXPECT_EQ(_tv_ld_13(c.name, "O", "S", "v"), 0);
    EXPECT_EQ(CtvODB(0, c.name).Delete(), 0);
    std::string json, error;
    EXPECT_FALSE(host::DumpRecordsJson(c.name, &json, &error));
    EXPECT_NE(error.find(path), std::string::npos) << error;
    host::CloseAllRecordFiles();

    EXPECT_EQ(ReadBytes(path), before);
    EXPECT_FALSE(std::filesystem::exists(path + "-wal"));
    ASSERT_EQ(messages_.size(), 1u);  // once per file
    EXPECT_NE(messages_[0].find(path), std::string::npos) << messages_[0];
  }
}

TEST_F(RecordsTest, AnEmptyFileIsTakenAsAnEmptyRecordFile) {
  // An empty record file of the older layout, and an empty database.
  for (const char* file : {"empty.rmq", "records.db"}) {
    SCOPED_TRACE(file);
    host::CloseAllRecordFiles();
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
      std::filesystem::remove(entry.path(), ec);
    }
    messages_.clear();
    WriteBytes(Path(file), "");
    EXPECT_EQ(_tv_ld_27("empty", "O"), 0);
    ASSERT_EQ(_tv_ld_13("empty", "O", "S", "v"), 1);
    host::CloseAllRecordFiles();
    EXPECT_EQ(Read("empty", "O", "S").text, "v");
    for (const std::string& m : messages_) EXPECT_EQ(m.rfind("Converted 1 record file", 0), 0u) << m;
  }
}

// ---- Write failures ------------------------------------------------------------------

TEST_F(RecordsTest, AWriteIntoAReadOnlyFolderFails) {
  ASSERT_EQ(_tv_ld_13("proj", "KEPT", "S", "before"), 1);
  host::CloseAllRecordFiles();
  std::filesystem::permissions(
      dir_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  if (std::ofstream(Path("probe")).good()) {
    GTEST_SKIP() << "permission bits do not stop this user's writes";
  }
  EXPECT_EQ(_tv_ld_32("new"), 0);
  EXPECT_EQ(_tv_ld_13("new", "O", "S", "v"), 0);
  _tv_ld_13("proj", "KEPT", "S", "after");  // may fail; must not crash
  std::filesystem::permissions(dir_, std::filesystem::perms::owner_all);
  host::CloseAllRecordFiles();
  const std::string kept = Read("proj", "KEPT", "S").text;
  EXPECT_TRUE(kept == "before" || kept == "after") << kept;
}

TEST_F(RecordsTest, AFullDiskFailsTheWriteAndKeepsEarlierData) {
  ASSERT_EQ(_tv_ld_13("proj", "KEPT", "S", "before"), 1);
  // A file-size limit in a child process stands in for a full disk (it
  // stops root too). The child reports each result in its exit code.
  host::CloseAllRecordFiles();
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    const std::string big(4 << 20, 'x');
    int code = 0;
    if (_tv_ld_13("proj", "KEPT", "S", "changed") != 1) code |= 1;  // small: fits
    const rlimit limit{256 << 10, 256 << 10};
    setrlimit(RLIMIT_FSIZE, &limit);
    if (_tv_ld_13("proj", "BIG", "S", big.c_str()) != 0) code |= 2;
    // Inside a load the failure shows at the write or, when the pages
    // only reach the disk at commit, at the last release.
    if (_tv_ld_32("proj") != 1) code |= 4;
    const int wrote = _tv_ld_13("proj", "BIG2", "S", big.c_str());
    if (_tv_ld_34("proj") == 1 && wrote == 1) code |= 8;
    _exit(code);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(Read("proj", "KEPT", "S").text, "changed");
  EXPECT_EQ(_tv_ld_27("proj", "BIG"), 0);
  EXPECT_EQ(_tv_ld_27("proj", "BIG2"), 0);
}

// ---- JSON ----------------------------------------------------------------------------

constexpr char kGoodJson[] = R"j({"objects": [
  {"name": "Mapped Models (Source-TALVEK)", "attribute": "",
   "slots": {"CRUSHER": ["ECR JAW", "ECR GYR"], "AREA": {"value": 100, "units": "SQFT"},
             "NOTE": "text", "N": 2, "EMPTY": []}},
  {"name": "CR-101", "slots": {"ITEM MODEL": "CRUSHER"}}
]})j";

TEST_F(RecordsTest, RecordJsonLoadsInOrderAndDumpsBack) {
  std::string error;
  ASSERT_TRUE(host::LoadRecordsJson("map", kGoodJson, "map.json", false, &error)) << error;
  host::CloseAllRecordFiles();
  char names[128];
  ASSERT_EQ(_tv_ld_6("map", "MAPPED MODELS (SOURCE-TALVEK)", names, sizeof names), 1);
  EXPECT_STREQ(names, "CRUSHER\nAREA\nNOTE\nN\nEMPTY");
  EXPECT_EQ(Read("map", "Mapped Models (Source-TALVEK)", "crusher").text, "ECR JAW\nECR GYR");
  double area = 0;
  EXPECT_EQ(ob_get_and_adjust("map", "Mapped Models (Source-TALVEK)", "AREA", &area, "M2"), 1);
  EXPECT_NEAR(area, 9.290304, 1e-12);

  std::string json;
  ASSERT_TRUE(host::DumpRecordsJson("map", &json, &error)) << error;
  ASSERT_TRUE(host::LoadRecordsJson("copy", json, "dump", false, &error)) << error;
  std::string copy;
  ASSERT_TRUE(host::DumpRecordsJson("copy", &copy, &error)) << error;
  EXPECT_EQ(copy, json);
  EXPECT_NE(json.find(R"("AREA": {
          "value": 100,
          "units": "SQFT")"),
            std::string::npos)
      << json;
}

TEST_F(RecordsTest, BadRecordJsonIsNamedAndWritesNothing) {
  std::string error;
  ASSERT_TRUE(host::LoadRecordsJson("map", R"({"objects": [{"name": "KEPT", "slots": {}}]})",
                                    "seed", false, &error));
  struct Case {
    const char* json;
    const char* message;  // expected in the error
  };
  const Case cases[] = {
      {"{\"objects\": [\n  {\"name\": \"A\",, }]}", "bad.json: line 2, column 16"},
      {"{\"objects\": [{\"name\": \"NEW\", \"slots\": {\"X\": \"ok\", \"P\": true}}]}",
       "bad.json: object \"NEW\", slot \"P\""},
      {"{\"objects\": [{\"name\": \"NEW\", \"slots\": {\"L\": [\"a\", 1]}}]}",
       "object \"NEW\", slot \"L\": list items must be texts"},
      {"{\"objects\": [{\"name\": \"NEW\", \"slots\": {\"A\": {\"value\": \"1\"}}}]}",
       "object \"NEW\", slot \"A\": \"value\" must be a number"},
      {"{\"objects\": [{\"name\": \"NEW\"}, {\"name\": \"new\"}]}",
       "object \"new\": appears twice"},
      {"{\"objects\": [{\"name\": \"NEW\", \"slots\": {\"X\": \"1\", \"X\": \"2\"}}]}",
       "bad.json: key \"X\" appears twice"},
      {"{\"objects\": [{\"name\": \"NEW\", \"name\": \"KEPT\"}]}", "key \"name\" appears twice"},
      {"{\"objects\": [{\"slots\": {}}]}", "object 1: \"name\""},
      {"[]", "\"objects\""},
      {"{\"objects\": [{\"name\": \"NEW\", \"slots\": {\"BIG\": 1e999}}]}",
       "bad.json: number overflow"},
      // Items are read as they are parsed: a syntax error or a bad top level
      // after a bad item still counts first, and items keep their numbers.
      {"{\"objects\": [{\"name\": \"NEW\", \"slots\": {\"P\": true}}]]",
       "bad.json: line 1, column 52"},
      {"{\"objects\": [{\"name\": \"NEW\", \"slots\": {\"P\": true}}], \"more\": 1}",
       "bad.json: unknown key \"more\" at the top level"},
      {"{\"objects\": [{\"name\": \"NEW\"}, {\"name\": \"\"}]}", "object 2: \"name\""},
      {"{\"objects\": {\"name\": \"NEW\"}}", "\"objects\" must be a list"},
      {"{\"objects\": [], \"objects\": [{\"name\": \"NEW\"}]}", "key \"objects\" appears twice"},
      {"{\"objects\": [{\"name\": \"NEW\", \"slots\": {\"A\": {\"value\": 1, \"value\": 2}}}]}",
       "key \"value\" appears twice"},
      {"{\"objects\": [{\"name\": \"NEW\", \"slots\": {\"X\": \"1\", \"Y\": \"2\", \"X\": "
       "\"3\"}}]}",
       "key \"X\" appears twice"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    for (bool replace : {false, true}) {
      error.clear();
      EXPECT_FALSE(host::LoadRecordsJson("map", c.json, "bad.json", replace, &error));
      EXPECT_NE(error.find(c.message), std::string::npos) << error;
      EXPECT_EQ(_tv_ld_27("map", "KEPT"), 1);
      EXPECT_EQ(_tv_ld_27("map", "NEW"), 0);
    }
  }
}

// The object lists of the case importer pass the checks of the JSON loader.
TEST_F(RecordsTest, WrittenObjectListsAreCheckedWhole) {
  using host::rf::Object;
  using host::rf::Slot;
  using host::rf::SlotValue;
  std::string error;
  ASSERT_TRUE(host::internal::WriteRecordObjects(
      "map",
      {Object{"KEPT", "", {Slot{"B", SlotValue::Text("b")}, Slot{"A", SlotValue::Text("a")}}}},
      "seed", false, &error))
      << error;
  char names[64];
  ASSERT_EQ(_tv_ld_6("map", "KEPT", names, sizeof names), 1);
  EXPECT_STREQ(names, "B\nA");
  struct Case {
    std::vector<Object> objects;
    const char* message;
  };
  const Case cases[] = {
      {{Object{"NEW", "", {}}, Object{"", "", {}}}, "src: object 2: \"name\" must be"},
      {{Object{"NEW", "", {}}, Object{"new", "", {}}}, "src: object \"new\": appears twice"},
      {{Object{"NEW", "", {Slot{"", SlotValue::Text("x")}}}},
       "src: object \"NEW\": a slot name cannot be empty"},
      {{Object{"NEW", "", {Slot{"S", SlotValue::Text("1")}, Slot{"s", SlotValue::Text("2")}}}},
       "src: object \"NEW\", slot \"s\": appears twice"},
      {{Object{"NEW", "", {Slot{"L", SlotValue::List({"a", "b\nc"})}}}},
       "src: object \"NEW\", slot \"L\": a list item cannot hold a newline"},
      {{Object{"NEW", "", {Slot{"N", SlotValue::Number(std::nan(""), "M")}}}},
       "src: object \"NEW\", slot \"N\": the number is out of range"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    for (bool replace : {false, true}) {
      error.clear();
      EXPECT_FALSE(host::internal::WriteRecordObjects("map", c.objects, "src", replace, &error));
      EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
      EXPECT_EQ(_tv_ld_27("map", "KEPT"), 1);
      EXPECT_EQ(_tv_ld_27("map", "NEW"), 0);
    }
  }
}

// Record paths are remembered per store directory: after a change of
// directory a type names the file of the new directory.
TEST_F(RecordsTest, ATypeResolvesInTheCurrentStoreDirectory) {
  ASSERT_EQ(_tv_ld_13("t", "IN FIRST", "S", "1"), 1);
  EXPECT_EQ(host::RecordFilePath("t"), Path("t.rmq"));
  const std::string second = Path("second");
  std::filesystem::create_directory(second);
  host::SetStoreDirectory(second);
  EXPECT_EQ(host::RecordFilePath("t"), second + "/t.rmq");
  EXPECT_EQ(_tv_ld_27("t", "IN FIRST"), 0);
  ASSERT_EQ(_tv_ld_13("t", "IN SECOND", "S", "1"), 1);
  host::SetStoreDirectory(dir_);
  EXPECT_EQ(_tv_ld_27("t", "IN FIRST"), 1);
  EXPECT_EQ(_tv_ld_27("t", "IN SECOND"), 0);
}

// A loaded type's file is found again quickly between calls; a new store
// directory still sends the type to that directory's file at once.
TEST_F(RecordsTest, ALoadedTypeResolvesInTheCurrentStoreDirectory) {
  ASSERT_EQ(_tv_ld_32("t"), 1);
  ASSERT_EQ(_tv_ld_13("t", "IN FIRST", "S", "1"), 1);
  EXPECT_EQ(_tv_ld_27("t", "IN FIRST"), 1);
  const std::string second = Path("second");
  std::filesystem::create_directory(second);
  host::SetStoreDirectory(second);
  EXPECT_EQ(_tv_ld_27("t", "IN FIRST"), 0);
  ASSERT_EQ(_tv_ld_13("t", "IN SECOND", "S", "1"), 1);
  EXPECT_EQ(_tv_ld_27("t", "IN SECOND"), 1);
  host::SetStoreDirectory(dir_);
  EXPECT_EQ(_tv_ld_27("t", "IN FIRST"), 1);
  EXPECT_EQ(_tv_ld_27("t", "IN SECOND"), 0);
  ASSERT_EQ(_tv_ld_33("t"), 1);
  host::CloseAllRecordFiles();
  EXPECT_EQ(_tv_ld_27("t", "IN FIRST"), 1);
  host::SetStoreDirectory(second);
  EXPECT_EQ(_tv_ld_27("t", "IN SECOND"), 1);
  host::SetStoreDirectory(dir_);
}

// ---- Units ----------------------------------------------------------------------------

TEST(UnitsTest, ConvertsWithinAQuantityOnly) {
  struct Case {
    const char* from;
    const char* to;
    double in;
    int result;
    double out;
  };
  const Case cases[] = {
      {"ATM", "PSI", 1.0, 1, 14.695948775513449},
      {" psia ", "atm", 14.695948775513449, 1, 1.0},
      {"BAR", "KPA", 2.0, 1, 200.0},
      {"MPA", "PA", 1.5, 1, 1.5e6},
      {"MMHG", "PA", 2.0, 1, 266.64477483},
      {"M2", "SF", 1.0, 1, 10.763910416709722},
      {"SQFT", "sf", 3.0, 1, 3.0},
      {"CFM", "M3/H", 1.0, 1, 1.6990107955},
      {"L/MIN", "M3/MIN", 1000.0, 1, 1.0},
      {"M3/S", "M3/H", 1.0, 1, 3600.0},
      {"FT", "M", 10.0, 1, 3.048},
      {"IN", "MM", 1.0, 1, 25.4},
      {"M", "FEET", 0.3048, 1, 1.0},
      {"KG", "KG", 5.0, 1, 5.0},
      {"FURLONG", "M", 5.0, 0, 5.0},
      {"PSI", "M2", 5.0, 0, 5.0},
      {"", "FEET", 5.0, 0, 5.0},
      {"PSIG", "PSI", 5.0, 0, 5.0},
      // Temperatures have a zero of their own.
      {"K", "C", 273.15, 1, 0.0},
      {"C", "F", 100.0, 1, 212.0},
      {"F", "K", -40.0, 1, 233.15},
      {"R", "F", 0.0, 1, -459.67},
      {"K", "R", 300.0, 1, 540.0},
      {"K", "PA", 300.0, 0, 300.0},
      {"KW", "HP", 745.69987158227022, 1, 1000.0},
      {"MMBTU/HR", "KW", 1.0, 1, 293.07107017222},
      {"MW", "W", 2.5, 1, 2.5e6},
      {"KG/S", "LB/HR", 1.0, 1, 7936.641438},
      {"T/H", "KG/S", 36.0, 1, 10.0},
      {"KG/H", "KW", 1.0, 0, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
    double value = c.in;
    EXPECT_EQ(units_adjust(c.from, c.to, &value, &value, nullptr, "", "b"), c.result);
    EXPECT_NEAR(value, c.out, 1e-9 * std::fabs(c.out));
  }
  double in = 1.0;
  double out = -1.0;
  EXPECT_EQ(units_adjust("BAR", "M", &in, &out, nullptr, "", "b"), 0);
  EXPECT_EQ(out, -1.0);
}

TEST_F(RecordsTest, GetAndAdjustNeedsANumberWithKnownUnits) {
  CtvGenericObject block(0, "proc", "B1", 1);
  ASSERT_EQ(block.SetValue("DIAMETER", 2000.0, "MM"), 1);
  ASSERT_EQ(block.SetValue("COUNT", 3.0, ""), 1);
  ASSERT_EQ(block.SetValue("TEXT", "2000"), 1);
  struct Case {
    const char* slot;
    int result;
    double value;
  };
  const Case cases[] = {
      {"diameter", 1, 6.561679790026247}, {"COUNT", 0, -1}, {"TEXT", 0, -1}, {"NONE", 0, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot);
    double value = -1;
    EXPECT_EQ(ob_get_and_adjust("proc", "B1", c.slot, &value, "FEET"), c.result);
    EXPECT_NEAR(value, c.value, 1e-12);
  }
}

}  // namespace
