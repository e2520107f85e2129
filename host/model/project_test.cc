// The project model and simulation case as the module reads them.
#include "host/project.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/records.h"
#include "host/simcase.h"
#include "host/units.h"
#include "testing/fixtures.h"

namespace {

using blockmap_testing::kProject;
using blockmap_testing::kScenario;

constexpr char kCompressorCase[] = R"json({
  "blocks": [
    {"name": "K-100", "model": "GASPRES", "unitop_id": "U-0001", "display_name": "Inlet compressor",
     "flowsheet": "GAS PLANT",
     "params": {"DRIVER POWER (SIM)": {"value": -500, "units": "KW"}, "CRUSHER TYPE": "CONE"},
     "ports": {"INLET STREAM": ["S1", "S3"], "EXIT STREAM": ["S2"]}},
    {"name": "E-1", "model": "HEATER"}
  ],
  "hierarchies": [{"name": "H-1", "members": ["K-100", "E-1"], "flowsheet": "GAS PLANT"}],
  "streams": [
    {"name": "S1", "params": {"PRESSURE": {"value": 300, "units": "PSIA"}}},
    {"name": "S2", "params": {"PRESSURE": {"value": 2, "units": "ATM"}}},
    {"name": "S3", "params": {"PRESSURE": {"value": 20, "units": "BAR"}}}
  ]
})json";

class SimCaseTest : public blockmap_testing::ScenarioTest {
 protected:
  void SetUp() override {
    ScenarioTest::SetUp();
    ImportCase(kCompressorCase);
    sim_case_ = std::make_unique<CtvSimCase>(0, "proc", kProject, kScenario, 0, 4);
  }
  std::unique_ptr<CtvSimCase> sim_case_;
};

TEST_F(SimCaseTest, ConnectorsGiveTheirFirstConnectedStream) {
  CtvSimCaseObject block("K-100", kTvClassBlock, sim_case_.get(), 0);
  ASSERT_TRUE(block.IsValid());
  auto connectors = block.GetConnectors(0, 1, nullptr);
  ASSERT_NE(connectors, nullptr);
  ASSERT_EQ(connectors->GetLength(), 2);
  EXPECT_STREQ(connectors->GetAt(0)->Name(), "INLET STREAM");
  EXPECT_STREQ(connectors->GetAt(1)->Name(), "EXIT STREAM");
  EXPECT_EQ(connectors->GetAt(2), nullptr);

  CtvConnectorInfoNode* inlet = connectors->GetAt(0);
  auto connector = inlet->InstantiateConnector(sim_case_.get(), 0);
  ASSERT_NE(connector, nullptr);
  EXPECT_EQ(connector->GetConnectedInfo(inlet), 1);
  EXPECT_STREQ(inlet->ObjectName(), "S1");

  CtvSimCaseObject plain("E-1", kTvClassBlock, sim_case_.get(), 0);
  ASSERT_TRUE(plain.IsValid());
  EXPECT_EQ(plain.GetConnectors(0, 1, nullptr), nullptr);
}

TEST_F(SimCaseTest, InletAndExitSlotsListThePortStreams) {
  CtvSimCaseObject block("K-100", kTvClassBlock, sim_case_.get(), 0);
  CtvSlot inlet;
  ASSERT_TRUE(block.GetValue("Inlet stream", inlet));
  ASSERT_TRUE(inlet.IsList());
  EXPECT_EQ(inlet.List().Items(), (std::vector<std::string>{"S1", "S3"}));
  CtvSlot exit;
  ASSERT_TRUE(block.GetValue("Exit stream", exit));
  EXPECT_EQ(exit.List().Items(), (std::vector<std::string>{"S2"}));
}

TEST_F(SimCaseTest, StreamPressuresConvertThroughUnitsAdjust) {
  struct Case {
    const char* stream;
    double psi;
  } cases[] = {{"S1", 300.0}, {"S2", 2 * 14.695949}, {"S3", 20 * 14.503774}};
  for (const Case& c : cases) {
    CtvSimCaseObject stream(c.stream, kTvClassStream, sim_case_.get(), 0);
    ASSERT_TRUE(stream.IsValid()) << c.stream;
    double pressure = 0;
    CtvString units;
    ASSERT_TRUE(stream.GetValue("PRESSURE", &pressure, &units)) << c.stream;
    ASSERT_TRUE(units_adjust(units, "PSI", &pressure, &pressure, nullptr, "", "b")) << units.Text();
    EXPECT_NEAR(pressure, c.psi, 1e-3) << c.stream;
  }
}

TEST_F(SimCaseTest, ObjectsAreValidOnlyForTheirClass) {
  CtvSimCaseObject as_stream("K-100", kTvClassStream, sim_case_.get(), 0);
  EXPECT_FALSE(as_stream.IsValid());
  EXPECT_TRUE(as_stream.Exists());
  CtvSimCaseObject missing("NOPE", kTvClassBlock, sim_case_.get(), 0);
  EXPECT_FALSE(missing.IsValid());
  EXPECT_FALSE(missing.Exists());

  CStrList all;
  sim_case_->GetUnitOps(all);
  EXPECT_EQ(all.Items(), (std::vector<std::string>{"K-100", "E-1", "H-1"}));
  CtvSimCaseObject hierarchy("H-1", kTvClassHierarchy, sim_case_.get(), 0);
  ASSERT_TRUE(hierarchy.IsValid());
  CStrList members;
  EXPECT_EQ(hierarchy.GetUnitOps(members, 1), 2);
  EXPECT_EQ(members.Items(), (std::vector<std::string>{"K-100", "E-1"}));

  char flowsheet[256];
  CtvSimCaseObject block("K-100", kTvClassBlock, sim_case_.get(), 0);
  EXPECT_TRUE(block.GetParentFlowsheet(flowsheet));
  EXPECT_STREQ(flowsheet, "GAS PLANT");
}

// ---- Components ----------------------------------------------------------------

class ComponentTest : public blockmap_testing::ScenarioTest {
 protected:
  void SetUp() override {
    ScenarioTest::SetUp();
    ImportCase(kCompressorCase);
  }
};

TEST_F(ComponentTest, CreatedInAnAreaReadBackThroughRecordsAndDeleted) {
  CtvProjectObject area("__AREA__GAS PLANT ", kTvClassArea, &project(), 0);
  ASSERT_TRUE(area.IsValid());
  const char kName[] = "DGC CENTRIF   K-100";
  {
    CtvProjectObject component(kName, kTvClassComponent, &area, 1);
    ASSERT_TRUE(component.IsValid());
    EXPECT_TRUE(component.SetValue("Display Name", "Inlet compressor"));
    EXPECT_TRUE(component.SetValue("type", "K-100"));
    EXPECT_EQ(component.Commit(), 1);
    EXPECT_STREQ(component.Model(), "DGC CENTRIF   ");
  }
  char out[512];
  EXPECT_TRUE(_tv_ld_10("proj", kName, "Display Name", out, ""));
  EXPECT_STREQ(out, "Inlet compressor");
  EXPECT_TRUE(_tv_ld_10("proj", kName, "Type", out, ""));
  EXPECT_STREQ(out, "K-100");

  // A second component of the same name cannot be created.
  CtvProjectObject again(kName, kTvClassComponent, &area, 1);
  EXPECT_FALSE(again.IsValid());

  CStrList equipment;
  project().GetEquipment(equipment);
  EXPECT_EQ(equipment.Items(), (std::vector<std::string>{kName}));

  CtvProjectObject opened(kName, kTvClassComponent, &project(), 0);
  ASSERT_TRUE(opened.IsValid());
  EXPECT_EQ(opened.Delete(), 1);
  EXPECT_FALSE(_tv_ld_27("proj", kName));
  CtvProjectObject gone(kName, kTvClassComponent, &project(), 0);
  EXPECT_FALSE(gone.IsValid());
  EXPECT_EQ(gone.Model(), nullptr);
  CStrList after;
  project().GetEquipment(after);
  EXPECT_EQ(after.GetLength(), 0);
}

TEST_F(ComponentTest, CreationNeedsAValidArea) {
  CtvProjectObject no_area("NO SUCH AREA", kTvClassArea, &project(), 0);
  EXPECT_FALSE(no_area.IsValid());
  CtvProjectObject component("DGC CENTRIF   K-100", kTvClassComponent, &no_area, 1);
  EXPECT_FALSE(component.IsValid());
  CtvUCLObject item("LIB ITEM", &no_area, 1);
  EXPECT_FALSE(item.IsValid());
  EXPECT_FALSE(_tv_ld_27("proj", "DGC CENTRIF   K-100"));
}

TEST_F(ComponentTest, UnitOpAndDataShareLinks) {
  CtvProjectObject area("GAS PLANT", kTvClassArea, &project(), 0);
  CtvProjectObject component("DGC CENTRIF   K-100", kTvClassComponent, &area, 1);
  ASSERT_TRUE(component.IsValid());
  EXPECT_FALSE(component.HasDataShareRecord());
  EXPECT_EQ(component.SetValueToDatashareRecord("CpUserTag", "x"), 0);
  EXPECT_TRUE(component.SetUnitOp("K-100"));
  EXPECT_TRUE(component.AddRecordToBrentaDataShare());
  EXPECT_TRUE(component.HasDataShareRecord());
  EXPECT_FALSE(component.HasTopologyChanged());
  CtvString name, id;
  EXPECT_TRUE(component.GetParentUnitOpName(name));
  EXPECT_STREQ(name, "K-100");
  EXPECT_TRUE(component.GetParentUnitOpId(id));
  EXPECT_STREQ(id, "U-0001");
}

// Only the block's port slots make its topology: a port named in another
// letter case counts, a slot that merely sorts next to the ports does not.
TEST_F(ComponentTest, TopologyChangesOnlyWithThePorts) {
  struct Case {
    const char* slot;
    const char* value;
    bool changed;
  };
  const Case cases[] = {
      {"__port__inlet stream", "S1\nS4", true},  // an existing port in lower case
      {"__Port__DRAIN", "S9", true},             // a new port
      {"__PORT__", "S9", false},                 // the prefix alone names no port
      {"__PORT_X", "S9", false},
      {"__PORT_`", "S9", false},  // sorts just after the ports' range
      {"__PORTS__FEED", "S9", false},
      {"__port_", "S9", false},
  };
  for (const Case& c : cases) {
    ImportCase(kCompressorCase);
    CtvProjectObject area("GAS PLANT", kTvClassArea, &project(), 0);
    const std::string name = std::string("DGC CENTRIF   ") + c.slot;
    CtvProjectObject component(name.c_str(), kTvClassComponent, &area, 1);
    ASSERT_TRUE(component.IsValid()) << c.slot;
    ASSERT_TRUE(component.SetUnitOp("K-100"));
    ASSERT_TRUE(component.AddRecordToBrentaDataShare());
    EXPECT_FALSE(component.HasTopologyChanged()) << c.slot;
    ASSERT_TRUE(_tv_ld_13("proc", "K-100", c.slot, c.value));
    EXPECT_EQ(component.HasTopologyChanged() != 0, c.changed) << c.slot;
  }
}

TEST_F(ComponentTest, LibraryItemsAreListedWithTheEquipment) {
  CtvProjectObject area("Miscellaneous Flowsheet Area", kTvClassArea, &project(), 0);
  ASSERT_TRUE(area.IsValid());
  CtvUCLObject item("LIB PIPE RACK  E-1", &area, 1);
  ASSERT_TRUE(item.IsValid());
  EXPECT_TRUE(item.SetValue("Display Name", "rack"));
  EXPECT_EQ(item.Commit(), 1);
  CStrList equipment;
  project().GetEquipment(equipment);
  EXPECT_EQ(equipment.Items(), (std::vector<std::string>{"LIB PIPE RACK  E-1"}));
}

TEST_F(ComponentTest, AReloadThatRenamesABlockKeepsItsComponentsByUnitOpId) {
  CtvProjectObject area("GAS PLANT", kTvClassArea, &project(), 0);
  CtvProjectObject component("DGC CENTRIF   K-100", kTvClassComponent, &area, 1);
  ASSERT_TRUE(component.SetUnitOp("K-100"));
  ASSERT_TRUE(component.AddRecordToBrentaDataShare());
  EXPECT_FALSE(component.HasTopologyChanged());

  // The reloaded case calls the block K-101 and marks its topology changed.
  ImportCase(R"({"blocks": [{"name": "K-101", "model": "GASPRES", "unitop_id": "U-0001",
                             "flowsheet": "GAS PLANT", "topology_changed": true}]})");
  CtvProjectObject reloaded("DGC CENTRIF   K-100", kTvClassComponent, &project(), 0);
  ASSERT_TRUE(reloaded.IsValid());
  CtvString name, id;
  EXPECT_TRUE(reloaded.GetParentUnitOpName(name));
  EXPECT_STREQ(name, "K-101");
  EXPECT_TRUE(reloaded.GetParentUnitOpId(id));
  EXPECT_STREQ(id, "U-0001");
  EXPECT_TRUE(reloaded.HasTopologyChanged());
  EXPECT_TRUE(reloaded.HasDataShareRecord());
}

TEST_F(ComponentTest, ABlockWithoutUnitOpIdIsItsOwnId) {
  CtvProjectObject area("Miscellaneous Flowsheet Area", kTvClassArea, &project(), 0);
  CtvProjectObject component("DHE TEMA EXCH E-1", kTvClassComponent, &area, 1);
  ASSERT_TRUE(component.SetUnitOp("E-1"));
  CtvString id;
  EXPECT_TRUE(component.GetParentUnitOpId(id));
  EXPECT_STREQ(id, "E-1");
  CtvProjectObject unbound("DHE TEMA EXCH E-2", kTvClassComponent, &area, 1);
  EXPECT_FALSE(unbound.GetParentUnitOpName(id));
  EXPECT_FALSE(unbound.GetParentUnitOpId(id));
}

TEST_F(ComponentTest, OpeningInAnAreaFindsOnlyThatAreasComponents) {
  CtvProjectObject plant("__AREA__GAS PLANT ", kTvClassArea, &project(), 0);
  CtvProjectObject misc("__AREA__Miscellaneous Flowsheet Area ", kTvClassArea, &project(), 0);
  ASSERT_TRUE(plant.IsValid());
  ASSERT_TRUE(misc.IsValid());
  ASSERT_TRUE(CtvProjectObject("DGC CENTRIF   K-100", kTvClassComponent, &plant, 1).IsValid());
  EXPECT_TRUE(CtvProjectObject("DGC CENTRIF   K-100", kTvClassComponent, &plant, 0).IsValid());
  EXPECT_FALSE(CtvProjectObject("DGC CENTRIF   K-100", kTvClassComponent, &misc, 0).IsValid());
  // An area is not a component, nor a component an area.
  EXPECT_FALSE(CtvProjectObject("GAS PLANT", kTvClassComponent, &project(), 0).IsValid());
  EXPECT_FALSE(CtvProjectObject("DGC CENTRIF   K-100", kTvClassArea, &project(), 0).IsValid());
}

TEST_F(ComponentTest, AnAreaDesignationDropsOnlyItsOwnBlank) {
  ImportCase(R"({"blocks": [{"name": "B1", "model": "HEATER", "flowsheet": "UNIT 2 "}]})");
  CtvProjectObject area("__AREA__UNIT 2  ", kTvClassArea, &project(), 0);
  ASSERT_TRUE(area.IsValid());
  EXPECT_STREQ(area.ObjectName(), "UNIT 2 ");
  EXPECT_TRUE(CtvProjectObject("DHE TEMA EXCH B1", kTvClassComponent, &area, 1).IsValid());
  EXPECT_FALSE(CtvProjectObject("__AREA__UNIT 2 ", kTvClassArea, &project(), 0).IsValid());
}

TEST_F(ComponentTest, DrawingReferencesAndDataShareValues) {
  CtvProjectObject area("GAS PLANT", kTvClassArea, &project(), 0);
  CtvProjectObject component("DGC CENTRIF   K-100", kTvClassComponent, &area, 1);
  ASSERT_TRUE(component.SetUnitOp("K-100"));
  CtvString ref_class, text;
  EXPECT_EQ(component.GetDwgReferenceObject(1, ref_class, text), 0);
  char reference[512];
  EXPECT_EQ(component.GetRefObject(1, reference, sizeof reference), 1);
  EXPECT_STREQ(reference, "K-100");
  EXPECT_EQ(component.SetDwgReferenceObject(1, reference, 1), 1);
  EXPECT_EQ(component.GetDwgReferenceObject(1, ref_class, text), 1);
  EXPECT_STREQ(text, "K-100");

  ASSERT_TRUE(component.AddRecordToBrentaDataShare());
  EXPECT_EQ(component.SetValueToDatashareRecord("CpUserTag", "Inlet compressor"), 1);
  EXPECT_EQ(component.SetDataShareFlowsheetType("STANDARD COLUMN"), 1);
}

TEST_F(ComponentTest, DisconnectingRemovesTheStreamConnectionsAndResizingIsRecorded) {
  CtvProjectObject area("GAS PLANT", kTvClassArea, &project(), 0);
  CtvProjectObject component("DGC CENTRIF   K-100", kTvClassComponent, &area, 1);
  ASSERT_TRUE(component.SetUnitOp("K-100"));
  ASSERT_TRUE(component.AddRecordToBrentaDataShare());
  char out[256];
  EXPECT_TRUE(_tv_ld_10("proj", "DGC CENTRIF   K-100", "__STREAM_CONNECTIONS__", out, ""));
  EXPECT_STREQ(out, "EXIT STREAM\tS2\nINLET STREAM\tS1\tS3");
  EXPECT_EQ(component.DisconnectStreamsofType(&project(), 0), 1);
  EXPECT_FALSE(_tv_ld_10("proj", "DGC CENTRIF   K-100", "__STREAM_CONNECTIONS__", out, ""));
  // The data-share record keeps the topology of mapping time.
  EXPECT_FALSE(component.HasTopologyChanged());

  EXPECT_EQ(component.ReSize(0), 1);
  EXPECT_EQ(component.ReSize(0), 1);
  EXPECT_TRUE(_tv_ld_10("proj", "Resized Equipments", "DGC CENTRIF   K-100", out, ""));
  EXPECT_STREQ(out, "2");
}

TEST_F(ComponentTest, RecordsWrittenStraightIntoTheFilesAreFoundToo) {
  LoadRecords("proc", R"({"objects": [
    {"name": "B1", "slots": {"ITEM MODEL": "HEATER", "__CLASS_ID__": "405"}},
    {"name": "S1", "slots": {"__CLASS_ID__": "705"}},
    {"name": "H1", "slots": {"ITEM MODEL": "HIERARCHY", "__CLASS_ID__": "205"}}]})");
  CtvSimCase sim_case(0, "proc", kProject, kScenario, 0, 4);
  CStrList blocks;
  sim_case.GetUnitOps(blocks);
  EXPECT_EQ(blocks.Items(), (std::vector<std::string>{"B1", "H1"}));

  LoadRecords("proj", R"({"objects": [
    {"name": "GAS PLANT", "slots": {"__CLASS_ID__": "155"}},
    {"name": "DHE TEMA EXCH B1", "slots": {"__CLASS_ID__": "1705", "Area": "GAS PLANT"}}]})");
  CStrList equipment;
  project().GetEquipment(equipment);
  EXPECT_EQ(equipment.Items(), (std::vector<std::string>{"DHE TEMA EXCH B1"}));
}

// Without the host's index the components are the objects whose class slot
// (any letter case) is the text "1705", in creation order; a class stored
// as a number or a list, or no class at all, does not count. Evaluate
// records the same components.
TEST_F(ComponentTest, EquipmentWithoutTheIndexIsFoundByItsClassText) {
  LoadRecords("proj", R"({"objects": [
    {"name": "Z LAST NAME", "slots": {"__CLASS_ID__": "1705"}},
    {"name": "GAS PLANT", "slots": {"__CLASS_ID__": "155"}},
    {"name": "NUMBER CLASS", "slots": {"__CLASS_ID__": 1705}},
    {"name": "LIST CLASS", "slots": {"__CLASS_ID__": ["1705"]}},
    {"name": "NO CLASS", "slots": {"Area": "GAS PLANT"}},
    {"name": "A LOWER SLOT", "slots": {"Area": "GAS PLANT", "__class_id__": "1705"}}]})");
  const std::vector<std::string> expected = {"Z LAST NAME", "A LOWER SLOT"};
  CStrList equipment;
  EXPECT_EQ(project().GetEquipment(equipment), 1);
  EXPECT_EQ(equipment.Items(), expected);

  EXPECT_EQ(project().Evaluate("estimate.txt", 0, nullptr, nullptr, nullptr), 1);
  CtvGenericObject evaluated(0, "proj", "Evaluated Equipments", 1);
  CStrList slots;
  evaluated.GetSlots(slots);
  EXPECT_EQ(slots.Items(), expected);
}

}  // namespace
