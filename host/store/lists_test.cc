/*
 * Checks the list functions with small tables of cases and with buffers sized to sit on or just
 * beside a limit. Text lists are popped, appended to, counted and searched in place, while the
 * string, string list and pair list tests go through objects or handles. The cases dwell on what
 * callers are likely to confuse: empty items against empty lists, cut copies against refused ones,
 * and exact against case-blind matching. Each test builds its own data, so they can run in any
 * order.
 */
#include "host/lists.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "host/records.h"

namespace {

TEST(TextListTest, PopFirstWalksEveryItemIncludingEmptyOnes) {
  struct Case {
    const char* list;
    std::vector<std::string> items;  // popped in order until the list is empty
  };
  const Case cases[] = {
      {"", {""}},
      {"A", {"A"}},
      {"A\nB", {"A", "B"}},
      {"\nA", {"", "A"}},
      {"A\n\nB", {"A", "", "B"}},
      {"A\n", {"A"}},  // the newline goes with the item; the list is then empty
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    char list[64];
    std::strcpy(list, c.list);
    std::vector<std::string> popped;
    // The body runs before the check because even the empty list yields one pop, an empty item
    // with length 0.
    do {
      char item[16];
      const int len = list_pop_first(list, item);
      EXPECT_EQ(len, static_cast<int>(std::strlen(item)));
      popped.emplace_back(item);
    } while (list[0] != '\0');
    EXPECT_EQ(popped, c.items);
  }
}

TEST(TextListTest, PopFirstCutsALongItemAndReportsItsLength) {
  char list[64] = "ABCDEFGHIJ\nNEXT";
  char item[5];
  // The filler leaves no zero byte in the buffer, so the string comparison passes only if the copy
  // writes its own terminator.
  std::memset(item, 'x', sizeof item);
  EXPECT_EQ(list_pop_first(list, item), 10);
  EXPECT_STREQ(item, "ABCD");
  EXPECT_STREQ(list, "NEXT");
}

TEST(TextListTest, AppendAddsWholeItemsOnly) {
  char list[8] = "";
  EXPECT_EQ(list_append(list, "AB"), 1);
  EXPECT_STREQ(list, "AB");
  EXPECT_EQ(list_append(list, "CD"), 1);
  EXPECT_STREQ(list, "AB\nCD");
  EXPECT_EQ(list_append(list, "E"), 1);  // exactly fills 8 bytes with the terminator
  EXPECT_STREQ(list, "AB\nCD\nE");
  // The item would need 10 bytes, 7 held, a newline, "F" and the terminator, against 8. The list
  // must stay unchanged, without even a dangling newline.
  EXPECT_EQ(list_append(list, "F"), 0);
  EXPECT_STREQ(list, "AB\nCD\nE");
}

TEST(TextListTest, CountsAndMembership) {
  struct Case {
    const char* list;
    int length;     // list_length: every item
    int non_empty;  // _tv_af3_22
  };
  const Case cases[] = {
      {"", 0, 0}, {"A", 1, 1}, {"A\nB", 2, 2}, {"\nA", 2, 1}, {"A\n\nB", 3, 2}, {"\n", 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    // The two counts part on empty items: "\nA" has 2 items, of which 1 is non-empty, and "\n" has
    // 2 and 0.
    EXPECT_EQ(list_length(c.list), c.length);
    EXPECT_EQ(_tv_af3_22(c.list), c.non_empty);
  }
  EXPECT_EQ(_tv_af3_33("ECR JAW\nECR GYR", "ECR GYR"), 1);
  // A match needs the whole item, so the beginning of one does not count, and the next case shows
  // that letter case matters.
  EXPECT_EQ(_tv_af3_33("ECR JAW\nECR GYR", "ECR"), 0);
  EXPECT_EQ(_tv_af3_33("ECR JAW", "ecr jaw"), 0);
  EXPECT_EQ(_tv_af3_33(nullptr, "A"), 0);
}

TEST(TextListTest, FirstItemCopyLeavesTheListAsItWas) {
  const char list[] = "CONFIG A\nTARGET";
  char item[6];
  // The result is the full length of "CONFIG A", 8, though the 6-byte buffer has room for only
  // five characters and the terminator.
  EXPECT_EQ(_tv_af3_25(list, item), 8);
  EXPECT_STREQ(item, "CONFI");
  EXPECT_STREQ(list, "CONFIG A\nTARGET");
}

TEST(StrListTest, AddTextListSkipsEmptyItems) {
  CStrList list;
  EXPECT_EQ(list.AddTextList("\nA\n\nB\n"), 2);
  EXPECT_EQ(list.GetLength(), 2);
  EXPECT_STREQ(list.GetTextAt(0), "A");
  EXPECT_STREQ(list.GetTextAt(1), "B");
  EXPECT_EQ(list.GetTextAt(2), nullptr);
  EXPECT_EQ(list.GetTextAt(-1), nullptr);
  // The second call adds to the items already held, so the list grows from 2 to 4, while the
  // result counts just the new ones.
  EXPECT_EQ(list.AddTextList("C,D", ','), 2);
  EXPECT_EQ(list.GetLength(), 4);
}

TEST(StrListTest, GetTextListNeverWritesAHalfItem) {
  CStrList list;
  list.AddTextList("AAAA\nBBBB\nCCCC");
  struct Case {
    int size;
    const char* text;
    int all;
  };
  // The full text is 14 characters and needs 15 bytes. Two items take 9 characters, so sizes 10 to
  // 14 stop there; size 9 leaves one item, and size 4 cannot hold "AAAA" with its terminator.
  const Case cases[] = {
      {15, "AAAA\nBBBB\nCCCC", 1},
      {14, "AAAA\nBBBB", 0},
      {10, "AAAA\nBBBB", 0},
      {9, "AAAA", 0},
      {4, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    // The buffer is exactly as large as the size passed, so a write beyond it leaves the
    // allocation, where a memory checker can notice it.
    auto out = std::make_unique<char[]>(static_cast<std::size_t>(c.size));
    EXPECT_EQ(list.GetTextList(out.get(), c.size), c.all);
    EXPECT_STREQ(out.get(), c.text);
  }
  char out[32];
  EXPECT_EQ(list.GetTextList(out, sizeof out, ", "), 1);
  EXPECT_STREQ(out, "AAAA, BBBB, CCCC");
}

TEST(StrListTest, FindDeleteAndCopy) {
  CStrList list;
  list.Append("A");
  list.Append("B");
  list.Append("A");
  EXPECT_EQ(list.FindPos("A"), 0);
  EXPECT_EQ(list.FindPos("a"), -1);
  EXPECT_EQ(list.Delete("A"), 1);
  // Only the first "A" went; the later duplicate keeps its place after "B".
  EXPECT_EQ(list.Items(), (std::vector<std::string>{"B", "A"}));
  EXPECT_EQ(list.Delete("Z"), 0);

  CStrList copy = list;
  // Appending a list to itself doubles it once, and the length check on the original below shows
  // that the copy has its own nodes.
  copy.AppendList(copy);
  EXPECT_EQ(copy.Items(), (std::vector<std::string>{"B", "A", "B", "A"}));
  EXPECT_EQ(list.GetLength(), 2);
  EXPECT_STREQ(list.GetAt(1)->Item(), "A");
  list.RemoveAll();
  EXPECT_EQ(list.GetAt(0), nullptr);
}

TEST(StringTest, BlankAndEmpty) {
  struct Case {
    const char* text;
    int blank;
    int empty;
  };
  // Blank and empty differ for " \t ", which is blank but has text. A newline is not blank, as
  // only spaces and tabs count.
  const Case cases[] = {
      {nullptr, 1, 1}, {"", 1, 1}, {" \t ", 1, 0}, {" x ", 0, 0}, {"\n", 0, 0},
  };
  for (const Case& c : cases) {
    const CtvString s(c.text);
    EXPECT_EQ(s.IsBlank(), c.blank) << (c.text ? c.text : "null");
    EXPECT_EQ(s.IsEmpty(), c.empty) << (c.text ? c.text : "null");
  }
  CtvString s("A");
  s = nullptr;
  EXPECT_STREQ(s.Text(), "");
}

TEST(PairListTest, ValuesFollowTheirNames) {
  TvList2* names = list2_create();
  TvList2* values = list2_create();
  for (const char* name : {"CRUSHER", "Filter", "DRYER"}) list2_append(names, name);
  for (const char* value : {"ECR JAW", "EF ROTARY", ""}) list2_append(values, value);

  EXPECT_STREQ(list2_get_slot_value(names, values, "filter", nullptr), "EF ROTARY");
  // DRYER has an empty value and must give "", while the unknown PUMP gives null.
  EXPECT_STREQ(list2_get_slot_value(names, values, "DRYER", nullptr), "");
  EXPECT_EQ(list2_get_slot_value(names, values, "PUMP", nullptr), nullptr);
  EXPECT_EQ(list2_member(names, "Filter"), 1);
  EXPECT_EQ(list2_member(names, "FILTER"), 0);

  EXPECT_EQ(list2_delete_slot(names, values, "FILTER"), 1);
  EXPECT_EQ(list2_delete_slot(names, values, "FILTER"), 0);
  EXPECT_EQ(list2_length(names), 2);
  EXPECT_EQ(list2_length(values), 2);
  // DRYER moved from position 2 to 1, and its empty value must have moved with it.
  EXPECT_STREQ(list2_get_item(names, 1, nullptr), "DRYER");
  EXPECT_STREQ(list2_get_item(values, 1, nullptr), "");
  EXPECT_EQ(list2_get_item(values, 2, nullptr), nullptr);
  EXPECT_EQ(list2_length(nullptr), 0);
  list2_delete(names);
  list2_delete(values);
}

}  // namespace
