// Evaluation against hand-computed values of the published formulas:
// log10 Cp0 = K1 + K2 log10 A + K3 (log10 A)^2, the pressure factors, the
// bare-module factors and the update by the cost index (607.5 / 397 for
// 2019 on the base of 2001).
#include "host/costing.h"

#include <gtest/gtest.h>

#include <string>

#include "estimate_internal.h"
#include "host/sizing.h"

namespace {

using host::AboveRange;
using host::ComponentCost;
using host::ComponentSize;

// A negative `barg` stands for "no pressure in the data", which is different from 0 barg. A vacuum
// therefore cannot be expressed here; the vacuum test calls PressureFactor directly.
ComponentSize Sized(double value, const std::string& units, double barg = -1, double d = 0) {
  ComponentSize s;
  s.status = ComponentSize::Status::kSized;
  s.value = value;
  s.units = units;
  s.diameter_m = d;
  if (barg >= 0) {
    s.has_pressure = true;
    s.pressure_barg = barg;
  }
  return s;
}

// The expectation makes an unreadable data file show up as itself, ahead of the wrong prices that
// would follow from it.
const host::CostData& Data() {
  const host::CostData& data = host::CostTables();
  EXPECT_EQ(data.error, "");
  return data;
}

// The cost with the named correlation, as a catalogue entry names it.
ComponentCost Price(const std::string& correlation, const ComponentSize& size, int year = 2019,
                    AboveRange mode = AboveRange::kParallel) {
  // The entry has neither sizing nor a reason, so only the correlation name decides. The year and
  // mode are passed in, which keeps the stored settings out of the results.
  return host::internal::PriceSize(Data(), {"", correlation, ""}, "CODE", size, year, mode);
}

// Each case takes a different path: fixed module factor, pressure polynomial, vessel wall formula,
// wall formula held at 1, and the tower made of two correlations. The expected costs include the
// update to 2019.
TEST(CostCorrelations, WorkedExamplesPerFamily) {
  // The volume is the cross-section times the height of 20 trays at 0.6096 m each, 3.1416 x 12.192
  // = 38.302. It prices the shell, while the diameter and the tray count price the trays.
  ComponentSize tower = Sized(38.3023, "M3", 5, 2.0);  // pi/4 2^2 x 20 x 0.6096 m
  tower.trays = 20;
  struct Case {
    const char* what;
    const char* correlation;
    ComponentSize size;
    double purchased, pressure_factor, bare_module;
  } cases[] = {
      // Cp0 = 10^(2.2897 + 1.3604 x 3 - 0.1027 x 9) = 279 640; x 1.5302; F_BM 2.8.
      {"compressor 1000 kW", "compressor, centrifugal", Sized(1000, "KW"), 427913, 1.0, 1198157},
      // FP = 10^(-0.3935 + 0.3957 log 20 - 0.00226 (log 20)^2) = 1.3107; B 1.89 + 1.35 FP.
      {"pump 50 kW at 20 barg", "pump, centrifugal", Sized(50, "KW", 20), 12852, 1.3107, 47030},
      // FP = 10^(0.03881 - 0.11272 + 0.08183) = 1.0184; B 1.63 + 1.66 FP.
      {"exchanger 100 m2 at 10 barg", "exchanger, fixed tube sheet", Sized(100, "M2", 10), 36062, 1.0184, 119747},
      // FP = (11 x 1.6 / (2 (850 - 6.6)) + 0.00315) / 0.0063 = 2.1562; B 2.25 + 1.82 FP.
      {"vertical vessel 10 m3 at 10 barg", "vessel, vertical", Sized(10, "M3", 10, 1.6), 17300, 2.1562,
       106817},
      // Thin wall: FP = 1; B 1.49 + 1.52.
      {"horizontal vessel 5 m3 at 2 barg", "vessel, horizontal", Sized(5, "M3", 2, 1.3), 11205, 1.0,
       33726},
      // Shell as a vertical vessel (FP 1.6252) plus 20 sieve trays on 3.1416 m2 (F_BM 1).
      {"tower 2 m x 20 trays at 5 barg", "tower", tower, 109038, 1.6252, 302015},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ComponentCost cost = Price(c.correlation, c.size);
    ASSERT_EQ(cost.status, ComponentCost::Status::kEvaluated) << cost.reason;
    // The tolerance is relative because the costs run from about 11,000 to over a million: one
    // part in ten thousand is roughly 43 on the compressor and 1 on the small vessel. The factors
    // are given to four decimals and get an absolute tolerance.
    EXPECT_NEAR(cost.purchased, c.purchased, c.purchased * 1e-4);
    EXPECT_NEAR(cost.pressure_factor, c.pressure_factor, 1e-4);
    EXPECT_NEAR(cost.bare_module, c.bare_module, c.bare_module * 1e-4);
    EXPECT_EQ(cost.year, 2019);
    EXPECT_DOUBLE_EQ(cost.index, 607.5);
    EXPECT_NE(cost.grade.find("study-grade"), std::string::npos);
  }
}

TEST(CostCorrelations, CostIndexYearUpdatesTheBaseCost) {
  // 2017: 567.5 / 397 instead of 607.5 / 397.
  const ComponentCost cost = Price("compressor, centrifugal", Sized(1000, "KW"), 2017);
  ASSERT_EQ(cost.status, ComponentCost::Status::kEvaluated);
  // Only the index differs between the two years, so the price for 2019 scales by 567.5 / 607.5 to
  // about 399,738.
  EXPECT_NEAR(cost.purchased, 427913 * 567.5 / 607.5, 1);
  // A year without an index is refused. Neither the nearest year nor an interpolated value is
  // used, and the message lists the years that can be chosen, in ascending order.
  const ComponentCost missing = Price("compressor, centrifugal", Sized(1000, "KW"), 2023);
  EXPECT_EQ(missing.status, ComponentCost::Status::kNotEvaluated);
  EXPECT_NE(missing.reason.find("2023 is not in the data (years 2001, 2017, 2019)"),
            std::string::npos);
}

// The same 450 kW is priced in both modes to show how far they part: 71,121.6 for two units
// against 58,674.2 for one scaled unit. The sizes 300 and 600 probe the two limits where a wrong
// comparison or a rounding error would show.
TEST(CostCorrelations, SizesOutsideTheRangeAreScaledOrSplitAndFlagged) {
  struct Case {
    const char* what;
    double kw;
    AboveRange mode;
    double purchased;
    int units;
    const char* range;
  } cases[] = {
      // Cp0(1 kW) x 0.5^0.67.
      {"below", 0.5, AboveRange::kParallel, 2356.5, 1, "below range (1-300 KW): scaled from 1 KW"},
      {"at the upper end", 300, AboveRange::kParallel, 44716.3, 1, "within range (1-300 KW)"},
      // 2 x Cp0(225 kW).
      {"above, parallel", 450, AboveRange::kParallel, 71121.6, 2,
       "above range (1-300 KW): 2 parallel units of 225 KW"},
      // Cp0(300 kW) x 1.5^0.67.
      {"above, scaled", 450, AboveRange::kScale, 58674.2, 1,
       "above range (1-300 KW): scaled from 300 KW with exponent 0.67"},
      // Exactly twice the end: two units, not three.
      {"twice the end", 600, AboveRange::kParallel, 2 * 44716.3, 2,
       "above range (1-300 KW): 2 parallel units of 300 KW"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A pressure of 0 barg is given so that the "no pressure" note stays out of the range text.
    // The purchased cost does not depend on it.
    const ComponentCost cost = Price("pump, centrifugal", Sized(c.kw, "KW", 0), 2019, c.mode);
    ASSERT_EQ(cost.status, ComponentCost::Status::kEvaluated);
    EXPECT_NEAR(cost.purchased, c.purchased, 0.5);
    EXPECT_EQ(cost.units, c.units);
    // rfind with position 0 matches only at the start, so this is a prefix test: the case need not
    // spell out the rest of the text, such as the exponent.
    EXPECT_EQ(cost.range.rfind(c.range, 0), 0u) << cost.range;
  }
}

TEST(CostCorrelations, PressureFactorsAtTheirEnds) {
  const host::CostData& data = Data();
  const host::PressureFactorEntry& tube =
      data.pressure_factors.at("exchangers, fixed tube, U-tube, kettle");
  const host::PressureFactorEntry& vessel = data.pressure_factors.at("vessels");
  std::string note;
  // The diameter of 0 does no harm, since this entry is not a vessel. The empty note afterwards
  // shows that a pressure below the range passes without remark.
  EXPECT_DOUBLE_EQ(host::PressureFactor(tube, 3, 0, &note), 1);  // below Pmin 5 barg
  EXPECT_EQ(note, "");
  EXPECT_NEAR(host::PressureFactor(tube, 200, 0, &note), 1.4921, 1e-4);  // held at 140 barg
  EXPECT_NE(note.find("above the factor's range"), std::string::npos);
  // At -0.7 barg the pressure is under the vacuum limit of -0.5, so the fixed factor replaces the
  // wall formula. The null note checks that callers may do without the text.
  EXPECT_DOUBLE_EQ(host::PressureFactor(vessel, -0.7, 2, nullptr), 1.25);  // vacuum
  // At 0 barg and 0.5 m the formula gives only about 0.55, which is raised to 1.
  EXPECT_DOUBLE_EQ(host::PressureFactor(vessel, 0, 0.5, nullptr), 1);      // never below 1

  // No pressure in the data: factor 1, said in the flags.
  const ComponentCost cost = Price("pump, centrifugal", Sized(50, "KW"));
  // Sized without a pressure leaves has_pressure unset. The component is still evaluated, and the
  // assumption is appended to the range text.
  EXPECT_DOUBLE_EQ(cost.pressure_factor, 1);
  EXPECT_NE(cost.range.find("no pressure in the data"), std::string::npos);
}

// The cases stop at different checks of PriceSize, in the catalogue entry, the correlation name,
// the size status and the units. The data and the year are good throughout, so neither can be the
// cause.
TEST(CostCorrelations, WhatIsNotEvaluatedSaysWhy) {
  ComponentSize unknown;
  unknown.status = ComponentSize::Status::kUnknown;
  unknown.reason = "block E-1 gives no DUTY or AREA";
  ComponentSize left_out;
  left_out.status = ComponentSize::Status::kLeftOut;
  // A complete entry for the cases that must fail because of the size. With an empty correlation
  // they would stop earlier and give the catalogue's reason.
  const host::CodeCosting exchanger{"area", "exchanger, fixed tube sheet", ""};
  struct Case {
    host::CodeCosting entry;
    ComponentSize size;
    const char* reason;
  } cases[] = {
      {{"power", "", "no open correlation for expanders"}, Sized(1000, "KW"),
       "no open correlation for expanders"},
      {{}, Sized(10, "KW"), "the equipment catalogue names no correlation for \"CODE\""},
      {{"area", "exchanger, plate", ""}, Sized(10, "M2"),
       "the correlation \"exchanger, plate\" of \"CODE\" is not in"},
      {exchanger, unknown, "size unknown: block E-1 gives no DUTY or AREA"},
      {exchanger, left_out, "left out of sizing"},
      {exchanger, ComponentSize(), "not sized"},
      {exchanger, Sized(100, "KW"), "the size is in KW, the correlation"},
  };
  for (const auto& c : cases) {
    // Calls PriceSize itself, because the Price helper can set neither an empty entry nor a
    // catalogue reason.
    const ComponentCost cost =
        host::internal::PriceSize(Data(), c.entry, "CODE", c.size, 2019, AboveRange::kParallel);
    EXPECT_EQ(cost.status, ComponentCost::Status::kNotEvaluated) << c.reason;
    // Only the start is compared, since some reasons end in the path of the data file or the units
    // wanted.
    EXPECT_EQ(cost.reason.rfind(c.reason, 0), 0u) << cost.reason;
  }
}

// The three texts fail at different depths: valid JSON of the wrong kind, text that the JSON
// library cannot parse, and a well-formed index whose empty list of years is noticed only after
// the loop.
TEST(CostCorrelations, DamagedDataIsRefusedWithTheReason) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"[1, 2]", "not a JSON object"},
      {"{", "parse error"},
      {R"({"cost index": {"base year": 2001, "base index": 397, "years": {}}})",
       "no years or no base index"},
  };
  for (const auto& c : cases) {
    // The path is only a label here and no file is opened. It has to lead the message so that the
    // user knows which file to look at.
    const host::CostData data = host::ParseCostData(c.text, "costs.json");
    EXPECT_NE(data.error.find(c.error), std::string::npos) << data.error;
    EXPECT_EQ(data.error.rfind("costs.json: ", 0), 0u);
  }
}

}  // namespace
