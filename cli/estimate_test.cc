// Sizing and evaluation as a person meets them: `map --size --evaluate` on
// the gas plant and a DWSIM sample (figures in bands per family: study
// grade, not exact), show and export with the new columns, a case without
// data, and the sizing review on a pseudo-terminal.
#include <nlohmann/json.hpp>
#include <string>

#include "cli/test_runner.h"

namespace {

using blockmap_cli_test::CommandTest;
using blockmap_cli_test::RunResult;
namespace fs = std::filesystem;
using Json = nlohmann::json;

// Fixture that drives the command line as separate runs on one workspace, "ws". A test calls Init
// first, since the later commands work on the workspace it creates, and what one run stores is
// there for the next. The estimate helper turns the JSON report into a map keyed by component
// name, so tests can look components up without depending on report order.
class EstimateTest : public CommandTest {
 protected:
  // Returns void because ASSERT_EQ can be used only in such functions; a failure ends this helper
  // and is recorded against the test.
  void Init(const std::string& case_file) {
    const RunResult init = Run({"init", "ws", "--case", case_file});
    ASSERT_EQ(init.status, 0) << init.err;
  }

  // The estimate of `map --yes --size --evaluate --json`, by component name.
  std::map<std::string, Json> MapAndEstimate(Json* totals) {
    const RunResult r = Run({"map", "ws", "--yes", "--size", "--evaluate", "--json"});
    // EXPECT rather than ASSERT, because this function returns a value. After a failed run the
    // parse below throws if the output is not JSON, which also fails the test.
    EXPECT_EQ(r.status, 0) << r.err;
    const Json report = Json::parse(r.out);
    std::map<std::string, Json> by_name;
    // Keyed by name, so if a name came twice the later entry would replace the earlier one.
    for (const Json& c : report.at("estimate").at("components")) by_name[c.at("name")] = c;
    *totals = report.at("estimate").at("totals");
    return by_name;
  }

  // Gives the terminal run an editor that exits with success at once and leaves the file it is
  // given unchanged.
  std::string Editor() {
    const fs::path path = root_ / "keep.sh";
    // The temporary stream closes at the end of this statement, so the script is fully written
    // before it is made executable and run.
    std::ofstream(path) << "#!/bin/sh\nexit 0\n";
    fs::permissions(path, fs::perms::owner_all);
    return path.string();
  }
};

// Within a band: study-grade figures are checked for their order of magnitude.
void ExpectIn(const Json& value, double low, double high, const std::string& what) {
  // Checked first because get<double> throws on a null or a string. Both ends of the band are
  // allowed values.
  ASSERT_TRUE(value.is_number()) << what << ": " << value;
  EXPECT_GE(value.get<double>(), low) << what;
  EXPECT_LE(value.get<double>(), high) << what;
}

// Goes through the whole chain on one workspace: a JSON run at the default cost year, a second run
// at 2017, then show and export. The second run replaces the stored costs, so the order of the
// runs decides which year each check expects.
TEST_F(EstimateTest, GasPlantGivesSizesCostsSourcesAndATotal) {
  Init(Example("gas_plant.json"));
  Json totals;
  const std::map<std::string, Json> e = MapAndEstimate(&totals);
  struct Band {
    const char* component;
    double size_low, size_high;
    const char* units;
    double cost_low, cost_high;  // purchased, USD
  } bands[] = {
      {"DGC CENTRIF   K-100", 3000, 3300, "KW", 3e5, 3e6},
      {"DGC CENTRIF   K-200", 1000, 2000, "KW", 2e5, 2e6},
      {"DGC CENTRIF   K-101", 1000, 2000, "KW", 2e5, 2e6},
      {"DCP CENTRIF   P-100", 40, 50, "KW", 5e3, 5e4},
      {"DCP CENTRIF   P-200", 50, 70, "KW", 5e3, 5e4},
      {"DHE TEMA EXCH E-101", 50, 2000, "M2", 2e4, 5e5},
      {"DRB U TUBE    E-102", 50, 2000, "M2", 2e4, 5e5},
  };
  // The names must match the report's keys exactly, inner spaces included. An ASSERT failing here
  // ends the whole test, and SCOPED_TRACE names the component it happened on.
  for (const Band& b : bands) {
    SCOPED_TRACE(b.component);
    // The map is const, so lookups use at(), which throws on a missing name; counting first gives
    // a readable failure instead.
    ASSERT_EQ(e.count(b.component), 1u);
    const Json& c = e.at(b.component);
    ASSERT_EQ(c.at("size").at("status"), "sized") << c.dump();
    EXPECT_EQ(c.at("size").at("units"), b.units);
    EXPECT_FALSE(c.at("size").at("source").get<std::string>().empty());
    ExpectIn(c.at("size").at("value"), b.size_low, b.size_high, "size");
    ASSERT_EQ(c.at("cost").at("status"), "evaluated") << c.dump();
    ExpectIn(c.at("cost").at("purchased"), b.cost_low, b.cost_high, "purchased");
    const double ratio = c.at("cost").at("bare_module").get<double>() /
                         c.at("cost").at("purchased").get<double>();
    EXPECT_GT(ratio, 2.0);  // bare module over purchased: 2.8 compressors, 3+ pumps, exchangers
    EXPECT_LT(ratio, 6.0);
    // No --cost-year was passed to this run, so 2019 is the default year.
    EXPECT_EQ(c.at("cost").at("year"), 2019);
  }
  // K-100's 3150 kW is above the compressor range: two parallel units.
  EXPECT_EQ(e.at("DGC CENTRIF   K-100").at("cost").at("parallel_units"), 2);
  // What the data do not give is unknown, with the reason, never a number.
  const Json& cooler = e.at("DHE TEMA EXCH E-202");
  EXPECT_EQ(cooler.at("size").at("status"), "unknown");
  EXPECT_NE(cooler.at("size").at("reason").get<std::string>().find("one stream side"),
            std::string::npos);
  // The key itself must be absent, so that a reader of the JSON cannot take a zero or a null for a
  // size.
  EXPECT_FALSE(cooler.at("size").contains("value"));
  EXPECT_EQ(cooler.at("cost").at("status"), "not evaluated");
  EXPECT_EQ(e.at("DTURTURBOEXP  KT-100").at("cost").at("status"), "not evaluated");

  // Seven is the number of rows in the table above, so a further component gaining a cost also
  // fails here.
  EXPECT_EQ(totals.at("evaluated"), 7);
  ExpectIn(totals.at("purchased"), 1e6, 1e7, "total purchased");
  // The total module cost is 18 % above the bare module cost, compared to within one dollar.
  EXPECT_NEAR(totals.at("total_module").get<double>(), 1.18 * totals.at("bare_module").get<double>(),
              1);
  EXPECT_NE(totals.at("grade").get<std::string>().find("study-grade"), std::string::npos);
  EXPECT_NE(totals.at("grade").get<std::string>().find("USD of 2019"), std::string::npos);

  // The text report of a run (kept components are sized again) ends with
  // the figures, their sources and flags, and the total.
  const RunResult text = Run({"map", "ws", "--yes", "--size", "--evaluate", "--cost-year", "2017"});
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_NE(text.out.find("Sizes and costs (study-grade (about -30 % to +50 %), USD of 2017 "
                          "(CEPCI 567.5)):"),
            std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find("from DRIVER POWER (SIM) of block K-100\n"), std::string::npos);
  // The 3150 kW exceeds the upper limit of 3000, so it is split in two: 3150 / 2 = 1575 kW each,
  // which lies inside 450-3000. The text does not start with "within", so the report prints it as
  // flagged.
  EXPECT_NE(text.out.find("flagged: above range (450-3000 KW): 2 parallel units of 1575 KW"),
            std::string::npos);
  EXPECT_NE(text.out.find("\nTotal (study-grade"), std::string::npos);

  // show and export carry the columns.
  const RunResult show = Run({"show", "ws"});
  ASSERT_EQ(show.status, 0) << show.err;
  EXPECT_NE(show.out.find("SIZE"), std::string::npos);
  EXPECT_NE(show.out.find("fluid power 3150 kW"), std::string::npos);
  EXPECT_NE(show.out.find("Sizes and costs are study-grade"), std::string::npos);
  const RunResult csv = Run({"export", "ws", "--format", "csv"});
  ASSERT_EQ(csv.status, 0) << csv.err;
  // The leading comma and the closing line end pin these as the last columns of the header row, in
  // this order.
  EXPECT_NE(csv.out.find(",Size Status,Size,Size Units,Size Basis,Size Source or Reason,"
                         "Cost Status,Purchased Cost USD,Bare Module Cost USD,Cost Year,Cost Grade\r\n"),
            std::string::npos)
      << csv.out.substr(0, 400);
  // The same order as the header: status, size, units, basis, source, cost status. The figures
  // after that are left open.
  EXPECT_NE(csv.out.find(",sized,3150,KW,fluid power,DRIVER POWER (SIM) of block K-100,evaluated,"),
            std::string::npos);
  const RunResult json = Run({"export", "ws", "--format", "json"});
  ASSERT_EQ(json.status, 0) << json.err;
  // Without this flag the loop would pass even if the export had no row for the pump.
  bool found = false;
  const Json exported = Json::parse(json.out);
  for (const Json& row : exported.at("rows")) {
    // A row's component can be null, and at("name") on null throws, so the null test has to come
    // first.
    if (row.at("component").is_null() || row.at("component").at("name") != "DCP CENTRIF   P-100") {
      continue;
    }
    found = true;
    // The export shows the costs of the second map run, made with --cost-year 2017, not the 2019
    // figures of the first.
    EXPECT_EQ(row.at("component").at("cost").at("year"), 2017);
    EXPECT_EQ(row.at("component").at("size").at("basis"), "shaft power");
  }
  EXPECT_TRUE(found);
}

TEST_F(EstimateTest, DwsimSampleIsSizedAndEvaluated) {
  const fs::path sample =
      fs::path(BLOCKMAP_DWSIM_SAMPLES_DIR) / "compression_and_expansion.dwxmz";
  // The sample lies outside the test's own directory and may be absent; the test is then reported
  // as skipped, not failed.
  if (!fs::exists(sample)) GTEST_SKIP() << "no DWSIM sample " << sample;
  Init(sample.string());
  Json totals;
  const std::map<std::string, Json> e = MapAndEstimate(&totals);
  for (const char* name : {"DGC CENTRIF   COMP-02", "DGC CENTRIF   COMP-03", "DGC CENTRIF   COMP-04"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(e.count(name), 1u);
    ASSERT_EQ(e.at(name).at("cost").at("status"), "evaluated") << e.at(name).dump();
    ExpectIn(e.at(name).at("size").at("value"), 100, 2000, "fluid power");
    ExpectIn(e.at(name).at("cost").at("purchased"), 5e4, 2e6, "purchased");
  }
  // A compressor that does no work has no size.
  EXPECT_EQ(e.at("DGC CENTRIF   COMP-01").at("size").at("reason"),
            "DRIVER POWER (SIM) of block COMP-01 is 0 kW");
  // Just the three compressors checked above; COMP-01, with 0 kW, adds nothing to the count.
  EXPECT_EQ(totals.at("evaluated"), 3);
}

// Covers three kinds of equipment in one case, each sized on its own basis: a vessel by volume, a
// pump by shaft power and a compressor by fluid power.
TEST_F(EstimateTest, DwsimGasPlantSizesVesselsPumpsAndCompressors) {
  const fs::path sample =
      fs::path(BLOCKMAP_DWSIM_SAMPLES_DIR) / "Natural_Gas_Processing_Unit.dwxmz";
  if (!fs::exists(sample)) GTEST_SKIP() << "no DWSIM sample " << sample;
  Init(sample.string());
  Json totals;
  const std::map<std::string, Json> e = MapAndEstimate(&totals);
  struct Band {
    const char* component;
    const char* basis;
    double size_low, size_high, cost_low, cost_high;
  } bands[] = {
      {"DVT CYLINDER  SEP-001", "volume", 0.1, 100, 2e3, 1e5},  // from its liquid outflow
      {"DCP CENTRIF   BB-000", "shaft power", 1, 50, 2e3, 5e4},
      {"DGC CENTRIF   COMP-000", "fluid power", 10, 450, 1e4, 5e5},  // below range, scaled
  };
  for (const Band& b : bands) {
    SCOPED_TRACE(b.component);
    ASSERT_EQ(e.count(b.component), 1u);
    const Json& c = e.at(b.component);
    ASSERT_EQ(c.at("size").at("status"), "sized") << c.dump();
    // The basis is checked along with the number, because a value in the band could otherwise come
    // from the wrong quantity.
    EXPECT_EQ(c.at("size").at("basis"), b.basis);
    ExpectIn(c.at("size").at("value"), b.size_low, b.size_high, "size");
    ASSERT_EQ(c.at("cost").at("status"), "evaluated") << c.dump();
    ExpectIn(c.at("cost").at("purchased"), b.cost_low, b.cost_high, "purchased");
  }
  // A column's condenser has its duty but no utility temperatures.
  EXPECT_NE(e.at("DHE TEMA EXCH DEBUTANIZER-cond")
                .at("size")
                .at("reason")
                .get<std::string>()
                .find("but not the temperatures of the utility side"),
            std::string::npos);
}

// Missing data is a normal outcome: the run succeeds, gives a reason for each block and prints no
// total. An unknown cost year, by contrast, makes the command fail.
TEST_F(EstimateTest, SizingWithoutDataSaysWhyAndPricesNothing) {
  const fs::path case_file = root_ / "bare.json";
  // A right-to-left override in a name is shown escaped, never as it is.
  std::ofstream(case_file) << R"({"blocks": [{"name": "P-1", "model": "PUMP"},
                                             {"name": "E-1", "model": "HEATER"},
                                             {"name": "P-\u202e2", "model": "PUMP"}]})";
  Init(case_file.string());
  const RunResult r = Run({"map", "ws", "--yes", "--size", "--evaluate"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("unknown: block P-1 gives no driver power"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("unknown: block E-1 gives no DUTY or AREA"), std::string::npos);
  // Three blocks give three components, each of unknown size, so the remaining counts are zero.
  EXPECT_NE(r.out.find("0 sized, 3 size unknown, 0 left out; 0 evaluated."), std::string::npos);
  // These three bytes are U+202E in UTF-8. The next check looks for the escaped spelling, so the
  // name must be shown and not merely dropped.
  EXPECT_EQ(r.out.find("\xE2\x80\xAE"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("unknown: block P-\\u202e2 gives no driver power"), std::string::npos)
      << r.out;
  // The total line is printed only when at least one component was evaluated.
  EXPECT_EQ(r.out.find("Total ("), std::string::npos);

  const RunResult year = Run({"map", "ws", "--yes", "--size", "--evaluate", "--cost-year", "1990"});
  EXPECT_EQ(year.status, 1);
  EXPECT_NE(year.err.find("cost-index year 1990 is not in the cost data (years 2001, 2017, 2019)"),
            std::string::npos)
      << year.err;
}

// Follows a choice made at the review from the screen into the stored workspace.
TEST_F(EstimateTest, TheReviewLeavesAComponentOutOfSizing) {
  Init(Example("gas_plant.json"));
  // Enter at the options; at the review a wrong number, then K-100 (the
  // second component) left out, then Enter.
  const RunResult r = RunOnTerminal({"map", "ws", "--size", "--evaluate", "--review"}, Editor(),
                                    "\n99\n2\n\n");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Sizing review: the components and their study-grade sizes"),
            std::string::npos)
      << r.out;
  // The number in front of the row is what the user types, so this ties the "2" in the input to
  // K-100, which is still marked for sizing at this point.
  EXPECT_NE(r.out.find("2  [size]      DGC CENTRIF   K-100        fluid power 3150 kW"),
            std::string::npos)
      << r.out;
  // The wrong number does not end the review: the "2" typed after it still takes effect, as the
  // next check shows.
  EXPECT_NE(r.out.find("Unknown choice '99': numbers from 1 to 23, a or n."), std::string::npos);
  EXPECT_NE(r.out.find("[left out]  DGC CENTRIF   K-100"), std::string::npos);
  EXPECT_NE(r.out.find("left out: left out at the selection review"), std::string::npos);

  // A separate run reads the workspace, which shows that the choice was stored and not just
  // displayed.
  const RunResult shown = Run({"show", "ws", "--json"});
  ASSERT_EQ(shown.status, 0);
  const Json document = Json::parse(shown.out);
  for (const Json& b : document.at("blocks")) {
    for (const Json& c : b.at("components")) {
      if (c.at("name") == "DGC CENTRIF   K-100") {
        EXPECT_EQ(c.at("size").at("status"), "left out");
        // The cost follows from the size: a component left out of sizing has no cost, and its
        // reason says so.
        EXPECT_EQ(c.at("cost").at("reason"), "left out of sizing");
      } else if (c.at("name") == "DGC CENTRIF   K-200") {
        // K-200 is the counter-check that leaving out one compressor does not touch another.
        EXPECT_EQ(c.at("size").at("status"), "sized");
      }
    }
  }
}

}  // namespace
