// Map-list trimming by the name rule and the suffix rule.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "blockmap/configs.h"
#include "testing/mapping_helpers.h"

namespace {

using blockmap_testing::Entry;

// An empty item gives an empty line, and no newline follows the last item; the cases about empty
// entries rely on both.
std::string Join(const std::vector<std::string>& items) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) out += (i > 0 ? "\n" : "") + items[i];
  return out;
}

enum class Fn { kTrim, kDefaults };

// The flag (1 name rule, 0 suffix rule) sets only how entries of `list` are keyed. Items of
// `other` are keyed by the function: by last suffix for kTrim, by name part for kDefaults.
struct TrimCase {
  const char* what;
  Fn fn;
  int flag;
  std::string list;
  std::string other;
  std::string expected;
};

// The zero-filled buffer supplies the terminator that string::copy does not write, so `list` must
// stay below 2048 characters.
std::string Trim(Fn fn, int flag, const std::string& list, const std::string& other) {
  std::vector<char> buf(2048, '\0');
  list.copy(buf.data(), list.size());
  const int result = fn == Fn::kTrim
                         ? map2_trim_map_list2(buf.data(), other.c_str(), flag)
                         : map2_trim_map_list_from_defaults2(buf.data(), other.c_str(), flag);
  EXPECT_EQ(result, 1);
  return buf.data();
}

// The two functions also differ on empty entries: kTrim keeps one in the middle of the list, since
// an empty key matches nothing, while kDefaults skips it. With kDefaults and flag 0, the entry
// "C1-tower" is keyed "tower" and so misses the default "C9-tower", whose name part is compared
// whole.
TEST(MapListTrimmingTest, RemovesEntriesWhoseKeyIsAmongTheOtherListsKeys) {
  const std::string tower = Entry("DTW TRAYED", "C1-tower");
  const std::string reb = Entry("DRB U TUBE", "C1-reb");
  const std::string cond = Entry("DHE TEMA EXCH", "C1-cond");
  const TrimCase cases[] = {
      {"name rule: a component name equal to an existing last suffix goes", Fn::kTrim, 1,
       Join({Entry("DTW TRAYED", "tower"), Entry("DRB U TUBE", "reb")}),
       Entry("DTW TOWER", "C1-tower"), Entry("DRB U TUBE", "reb")},
      {"name rule: a short head item is keyed whole", Fn::kTrim, 1,
       Join({"COLCFG", Entry("DRB U TUBE", "reb")}), "OLD-COLCFG", Entry("DRB U TUBE", "reb")},
      {"name rule: the full name does not match a suffix", Fn::kTrim, 1, tower,
       Entry("DTW TOWER", "C9-tower"), tower},
      {"suffix rule: entries sharing a last suffix all go, whatever their model", Fn::kTrim, 0,
       Join({tower, reb, Entry("DVT CYLINDER", "C2-tower")}), Entry("DTW TOWER", "C9-tower"), reb},
      {"suffix rule: kept entries keep their order", Fn::kTrim, 0, Join({cond, tower, reb}),
       Join({Entry("X", "C1-tower"), "", Entry("Y", "C5-zzz")}), Join({cond, reb})},
      {"an empty second list removes nothing", Fn::kTrim, 0, Join({tower, reb}), "",
       Join({tower, reb})},
      {"an entry with an empty key stays", Fn::kTrim, 0,
       Join({Entry("DTW TRAYED", "C1-"), "", tower}), Entry("DTW TOWER", "C2-"),
       Join({Entry("DTW TRAYED", "C1-"), "", tower})},
      {"letter case counts", Fn::kTrim, 0, tower, Entry("DTW TOWER", "C1-TOWER"), tower},
      {"defaults: keyed by their name part", Fn::kDefaults, 0, Join({tower, reb, cond}),
       Join({"TOWER-REB", Entry("DTW TRAYED", "tower"), Entry("DRB U TUBE", "reb")}), cond},
      {"defaults: the name rule compares the whole name part", Fn::kDefaults, 1,
       Join({tower, Entry("DRB U TUBE", "reb")}), Entry("DTW TRAYED", "reb"), tower},
      {"defaults: a name part with a hyphen is one key", Fn::kDefaults, 0, Join({tower, reb}),
       Entry("DTW TRAYED", "C9-tower"), Join({tower, reb})},
      {"defaults: the name rule matches a hyphenated name part", Fn::kDefaults, 1,
       Join({tower, reb}), Entry("DTW TRAYED", "C1-tower"), reb},
      {"defaults: short items remove nothing", Fn::kDefaults, 0, Join({tower, reb}),
       Join({"tower", "reb", "DTW TRAYED"}), Join({tower, reb})},
      {"defaults: empty entries are dropped", Fn::kDefaults, 0, "\n" + tower + "\n\n" + reb + "\n",
       "", Join({tower, reb})},
  };
  for (const TrimCase& c : cases) {
    EXPECT_EQ(Trim(c.fn, c.flag, c.list, c.other), c.expected) << c.what;
  }
}

// One input separates the rules. Against the existing suffix "tower", the name rule removes the
// entry named "tower" and keeps "C1-tower"; the suffix rule reduces both to "tower" and leaves an
// empty list.
TEST(MapListTrimmingTest, EntryPointsFixTheRule) {
  const std::string list = Join({Entry("DTW TRAYED", "tower"), Entry("DTW TRAYED", "C1-tower")});
  const std::string existing = Entry("DTW TOWER", "C9-tower");
  char by_name[2048];
  char by_suffix[2048];
  list.copy(by_name, list.size());
  by_name[list.size()] = '\0';
  list.copy(by_suffix, list.size());
  by_suffix[list.size()] = '\0';
  EXPECT_EQ(tlm_map_trim_default_map_list2(by_name, existing.c_str()), 1);
  EXPECT_EQ(tlm_map_trim_exist_map_list2(by_suffix, existing.c_str()), 1);
  EXPECT_EQ(std::string(by_name), Entry("DTW TRAYED", "C1-tower"));
  EXPECT_EQ(std::string(by_suffix), "");
}

// Items over 127 characters take no part in matching: an over-long entry
// stays whole (it is never cut down to a shorter entry that would match),
// and an over-long item of the other list removes nothing.
TEST(MapListTrimmingTest, OverLongItemsStayWholeAndNeverMatch) {
  // The name part alone has 180 + 6 = 186 characters, beyond the limit of 127, yet it ends in a
  // suffix that would match if the entry took part.
  const std::string long_entry = Entry("DTW TRAYED", std::string(180, 'x') + "-tower");
  const std::string short_entry = Entry("DRB U TUBE", "C1-reb");
  const std::string list = Join({long_entry, short_entry});

  EXPECT_EQ(Trim(Fn::kTrim, 0, list, Entry("DTW TOWER", "C9-tower")), list);
  // Here the over-long item is in the second list: its suffix "reb" would otherwise remove the
  // short entry.
  EXPECT_EQ(Trim(Fn::kTrim, 0, list, Entry("X", std::string(180, 'y') + "-reb")), list);
  EXPECT_EQ(Trim(Fn::kDefaults, 0, list, Entry("DTW TRAYED", "tower")), list);
  // Both sides carry the same 186-character name part, so even equal names do not match once they
  // are over-long.
  EXPECT_EQ(Trim(Fn::kDefaults, 1, list, Entry("DTW", std::string(180, 'x') + "-tower")), list);
}

// A list longer than its documented 2047 characters is trimmed whole and
// written back within the space it took.
TEST(MapListTrimmingTest, LongListIsTrimmedWholeInPlace) {
  std::vector<std::string> items;
  for (int i = 0; i < 300; ++i) items.push_back(Entry("DTW TRAYED", "C" + std::to_string(i)));
  // The only entry with the suffix "reb" comes last, so its removal shows that trimming reached
  // the end of the long list.
  items.push_back(Entry("DRB U TUBE", "C1-reb"));
  const std::string list = Join(items);
  ASSERT_GT(list.size(), 4000u);
  // The buffer holds exactly the text and its terminator, which leaves no spare room: the
  // write-back has to be bounded by the incoming length and not by a fixed list size.
  std::vector<char> buf(list.begin(), list.end());
  buf.push_back('\0');
  EXPECT_EQ(tlm_map_trim_exist_map_list2(buf.data(), Entry("X", "C7-reb").c_str()), 1);
  items.pop_back();
  EXPECT_EQ(std::string(buf.data()), Join(items));
}

// A null list returns 1 before anything is read or written. A null second list yields no keys, so
// the entries stay as they were.
TEST(MapListTrimmingTest, NullListsAreHarmless) {
  EXPECT_EQ(map2_trim_map_list2(nullptr, "x", 0), 1);
  EXPECT_EQ(map2_trim_map_list_from_defaults2(nullptr, "x", 0), 1);
  char list[2048] = "DTW TRAYED    C1-tower";
  EXPECT_EQ(tlm_map_trim_exist_map_list2(list, nullptr), 1);
  EXPECT_STREQ(list, "DTW TRAYED    C1-tower");
}

}  // namespace
