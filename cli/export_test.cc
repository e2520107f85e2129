// The mapping export: CSV fields read back through an RFC 4180 reader, and
// the command's CSV and JSON on a case whose names hold commas, quotes and
// non-ASCII text.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli/csv.h"
#include "cli/output_file.h"
#include "cli/test_runner.h"

namespace {

using blockmap_cli_test::ReadFile;
using blockmap_cli_test::RunResult;
using Records = std::vector<std::vector<std::string>>;

// A strict RFC 4180 reader: records end in CRLF; a quoted field may hold
// commas, CRLF and doubled quotes. Fails the test on anything else.
Records ReadCsv(const std::string& text) {
  Records records;
  std::vector<std::string> record;
  std::string field;
  std::size_t i = 0;
  bool quoted = false, was_quoted = false;
  while (i < text.size()) {
    const char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        i += 2;
      } else if (c == '"') {
        quoted = false;
        ++i;
      } else {
        field += c;
        ++i;
      }
      continue;
    }
    if (c == '"') {
      EXPECT_TRUE(field.empty() && !was_quoted) << "quote inside a field at " << i;
      quoted = was_quoted = true;
      ++i;
    } else if (c == ',') {
      record.push_back(field);
      field.clear();
      was_quoted = false;
      ++i;
    } else if (c == '\r') {
      EXPECT_EQ(text.substr(i, 2), "\r\n") << "bare CR at " << i;
      record.push_back(field);
      records.push_back(record);
      record.clear();
      field.clear();
      was_quoted = false;
      i += 2;
    } else {
      EXPECT_NE(c, '\n') << "bare LF at " << i;
      EXPECT_FALSE(was_quoted) << "text after a closing quote at " << i;
      field += c;
      ++i;
    }
  }
  EXPECT_FALSE(quoted) << "unterminated quote";
  EXPECT_TRUE(record.empty() && field.empty()) << "last record not ended by CRLF";
  return records;
}

TEST(Csv, FieldsReadBackAsWritten) {
  const std::vector<std::string> fields = {
      "",           "plain",    "a,b",      "say \"hi\"",        "\"",
      "two\nlines", "cr\r\nlf", " padded ", "Kühler Ø-3 冷却器", ",\",\n",
  };
  const Records back = ReadCsv(blockmap_cli::CsvLine(fields) + blockmap_cli::CsvLine({"x"}));
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0], fields);
  EXPECT_EQ(back[1], std::vector<std::string>{"x"});
}

TEST(Csv, FieldsASpreadsheetWouldRunAreGuardedUnlessRaw) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},
      {"+1", "'+1"},
      {"-tower", "'-tower"},
      {"@SUM(A1)", "'@SUM(A1)"},
      {"\tTAB", "'\tTAB"},
      {"T-100=A", "T-100=A"},  // only a leading character counts
      {"", ""},
  };
  for (const auto& [field, guarded] : cases) {
    EXPECT_EQ(blockmap_cli::CsvLine({field}), guarded + "\r\n") << field;
    const Records raw = ReadCsv(blockmap_cli::CsvLine({field}, blockmap_cli::CsvFormulas::kRaw));
    ASSERT_EQ(raw.size(), 1u);
    EXPECT_EQ(raw[0], std::vector<std::string>{field});
  }
}

TEST(Csv, BytesThatAreNotUtf8BecomeReplacementCharacters) {
  const std::string replacement = "\xEF\xBF\xBD";
  EXPECT_EQ(blockmap_cli::ValidUtf8("ok \xC3\xA9"), "ok \xC3\xA9");
  EXPECT_EQ(blockmap_cli::ValidUtf8("a\xFF"
                                    "b"),
            "a" + replacement + "b");
  EXPECT_EQ(blockmap_cli::ValidUtf8("\xC3"), replacement);                    // cut short
  EXPECT_EQ(blockmap_cli::ValidUtf8("\xC0\xAF"), replacement + replacement);  // overlong
  EXPECT_EQ(blockmap_cli::ValidUtf8("\xED\xA0\x80"), replacement + replacement + replacement);
  EXPECT_EQ(blockmap_cli::ValidUtf8("\xF0\x9F\x98\x80"), "\xF0\x9F\x98\x80");
}

class ExportTest : public blockmap_cli_test::CommandTest {};

constexpr char kAwkwardCase[] = R"json({
  "blocks": [
    {"name": "K-1", "model": "GASPRES", "display_name": "Compressor, \"main\"",
     "flowsheet": "Süd, Anlage",
     "params": {"DRIVER POWER (SIM)": {"value": 10, "units": "KW"}}},
    {"name": "ÉCHANGEUR-1", "model": "EXCHGR", "display_name": "Échangeur \"froid\", 冷却",
     "flowsheet": "Süd, Anlage",
     "params": {"QhxProgram": "RIVAIR"}},
    {"name": "V,1", "model": "VALVE", "display_name": "Valve \"1\""},
    {"name": "V-2", "model": "VALVE", "display_name": "=2+3"}
  ]
})json";

TEST_F(ExportTest, CsvRoundTripsTheMappingOfAwkwardNames) {
  std::ofstream(root_ / "awkward.json") << kAwkwardCase;
  ASSERT_EQ(Run({"init", "ws", "--case", "awkward.json"}).status, 0);
  ASSERT_EQ(Run({"map", "ws"}).status, 0);

  const RunResult csv = Run({"export", "ws", "--format", "csv", "-o", "out.csv"});
  ASSERT_EQ(csv.status, 0) << csv.err;
  EXPECT_EQ(csv.out, "");
  const Records records = ReadCsv(ReadFile(root_ / "out.csv"));
  // A block without components says why (here: the valves are pipework).
  const std::string pipework =
      "VALVE has no equipment of its own (pipework such as valves, mixers and splitters, or a "
      "calculation block)";
  const Records expected = {
      {"Block", "Display Name", "Simulator Model", "Configuration", "Area", "Component",
       "Equipment Model", "Component Display Name", "Status", "Reason"},
      {"K-1", "Compressor, \"main\"", "GASPRES", "", "Süd, Anlage", "DGC CENTRIF   K-1",
       "DGC CENTRIF", "Compressor, \"main\"", "mapped", ""},
      {"ÉCHANGEUR-1", "Échangeur \"froid\", 冷却", "EXCHGR", "", "Süd, Anlage",
       "DHE AIR COOLERÉCHANGEUR-1", "DHE AIR COOLER", "Échangeur \"froid\", 冷却", "mapped", ""},
      {"V,1", "Valve \"1\"", "VALVE", "", "Miscellaneous Flowsheet Area", "", "", "", "pipework",
       pipework},
      {"V-2", "=2+3", "VALVE", "", "Miscellaneous Flowsheet Area", "", "", "", "pipework",
       pipework},
  };
  // By default a field that a spreadsheet would run as a formula is shown
  // as text; --raw writes it as it stands.
  Records guarded = expected;
  guarded.back()[1] = "'=2+3";
  EXPECT_EQ(records, guarded);
  ASSERT_EQ(Run({"export", "ws", "--format", "csv", "--raw", "-o", "raw.csv"}).status, 0);
  EXPECT_EQ(ReadCsv(ReadFile(root_ / "raw.csv")), expected);

  // The JSON rows carry the same values under the names `show --json` uses.
  const RunResult json = Run({"export", "ws", "--format", "json"});
  ASSERT_EQ(json.status, 0) << json.err;
  const nlohmann::json rows = nlohmann::json::parse(json.out).at("rows");
  ASSERT_EQ(rows.size(), expected.size() - 1);
  const nlohmann::json shown = nlohmann::json::parse(Run({"show", "ws", "--json"}).out);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Records::value_type& want = expected[i + 1];
    EXPECT_EQ(rows[i].at("name"), want[0]);
    EXPECT_EQ(rows[i].at("display_name"), want[1]);
    EXPECT_EQ(rows[i].at("area"), want[4]);
    EXPECT_EQ(rows[i].at("status"), want[8]);
    const nlohmann::json& block = shown.at("blocks")[i];
    if (want[5].empty()) {
      EXPECT_TRUE(rows[i].at("component").is_null());
      EXPECT_TRUE(block.at("components").empty());
    } else {
      EXPECT_EQ(rows[i].at("component"), block.at("components")[0]);
      EXPECT_EQ(rows[i].at("component").at("model"), want[6]);
    }
  }
}

TEST_F(ExportTest, FailedWritesAreReportedAndLeaveNoFile) {
  ASSERT_EQ(Run({"init", "ws", "--case", Example("gas_plant.json")}).status, 0);
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"export", "ws", "--format", "csv", "-o", "missing/out.csv"},
       "cannot write 'missing/out.csv'"},
      {{"export", "ws", "--format", "xml"}, "--format"},
      {{"export", "nowhere", "--format", "csv"}, "no workspace 'nowhere'"},
  };
  for (const Case& c : cases) {
    const RunResult r = Run(c.args);
    EXPECT_NE(r.status, 0) << c.args.back();
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  EXPECT_FALSE(std::filesystem::exists(root_ / "missing"));
  // A full standard output is a failure too.
  const RunResult full = Run({"export", "ws", "--format", "csv"}, "/dev/full");
  EXPECT_EQ(full.status, 1);
  EXPECT_NE(full.err.find("cannot write"), std::string::npos) << full.err;
}

}  // namespace
