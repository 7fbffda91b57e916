#include <gtest/gtest.h>

#include <optional>
#include <ostream>

#include "common/automation_error.h"
#include "wordproc/model/document.h"

using namespace wordproc;

namespace wordproc {
void PrintTo(const TableSpan &t, std::ostream *os) { *os << "table " << t.first << ".." << t.last; }
} // namespace wordproc

namespace {

// A blank document whose main story holds the given paragraphs (marks added).
std::unique_ptr<DocumentModel> Doc(std::initializer_list<std::u16string> paragraphs) {
  auto doc = NewBlankDocument();
  doc->main().clear();
  uint32_t cf = doc->defaultCharFormat();
  for (const auto &p : paragraphs) {
    std::u16string text = p + u"\r";
    doc->main().appendParagraph(text, {{static_cast<int32_t>(text.size()), cf}}, 0);
  }
  return doc;
}

std::vector<std::u16string> Paragraphs(const Story &s) {
  std::vector<std::u16string> out;
  for (int32_t i = 0; i < s.paragraphCount(); ++i)
    out.push_back(s.paragraphText(i));
  return out;
}

} // namespace

TEST(Story, LooksUpParagraphsByIndexAndPosition) {
  auto doc = Doc({u"一二", u"", u"abc"});
  Story &s = doc->main();
  EXPECT_EQ(s.length(), 3 + 1 + 4);
  EXPECT_EQ(s.paragraphCount(), 3);
  ParagraphSpan p = s.paragraph(2);
  EXPECT_EQ(p.start, 4);
  EXPECT_EQ(p.end, 8);
  EXPECT_EQ(s.paragraphAt(3).index, 1);
  EXPECT_EQ(s.paragraphAt(4).index, 2);
  EXPECT_EQ(s.paragraphAt(8).index, 2); // the end belongs to the last paragraph
  EXPECT_EQ(s.text(1, 6), u"二\r\rab");
  EXPECT_THROW(s.paragraph(3), quillmark::AutomationError);
  EXPECT_THROW(s.paragraph(-1), quillmark::AutomationError);
}

TEST(Story, ReplaceSplitsAndJoinsParagraphs) {
  struct Case {
    int32_t start, end;
    std::u16string text;
    std::vector<std::u16string> expected;
  } cases[] = {
      {1, 1, u"x", {u"axb\r", u"cd\r"}},
      {1, 1, u"\r", {u"a\r", u"b\r", u"cd\r"}},
      {2, 3, u"", {u"abcd\r"}},                    // the mark goes: paragraphs join
      {0, 3, u"新段落\r", {u"新段落\r", u"cd\r"}}, // text ending in the mark keeps the count
      {0, 6, u"", {u"\r"}},                        // the final mark survives
      {0, 6, u"x\r", {u"x\r"}},                    // unless new text brings its own
      {6, 6, u"y", {u"ab\r", u"cdy\r"}},           // at the end: before the final mark
      {1, 4, u"1\r2\r3", {u"a1\r", u"2\r", u"3d\r"}},
  };
  for (const auto &c : cases) {
    auto doc = Doc({u"ab", u"cd"});
    doc->main().replace(c.start, c.end, c.text);
    EXPECT_EQ(Paragraphs(doc->main()), c.expected) << c.start << "-" << c.end;
  }
}

TEST(Story, JoinedParagraphKeepsTheLaterMarksFormat) {
  auto doc = Doc({u"ab", u"cd"});
  ParaFormat centred;
  centred.alignment = kAlignCenter;
  doc->main().setParaFormatId(1, doc->paraFormats.intern(centred));
  doc->main().replace(2, 3, u"");
  EXPECT_EQ(doc->main().paraFormat(0).alignment, kAlignCenter);
  // A split gives both halves the format of the paragraph split.
  doc->main().replace(1, 1, u"\r");
  EXPECT_EQ(doc->main().paraFormat(0).alignment, kAlignCenter);
  EXPECT_EQ(doc->main().paraFormat(1).alignment, kAlignCenter);
}

TEST(Story, TrackedRangesFollowEdits) {
  auto doc = Doc({u"one", u"two", u"three"});
  Story &s = doc->main();
  auto second = s.track(4, 8); // "two\r"
  auto third = s.track(8, 14); // "three\r"
  s.replace(0, 0, u"前");      // before both
  EXPECT_EQ(s.text(second->start, second->end), u"two\r");
  s.replace(second->start, second->end, u"　　two\r"); // rewrite the second paragraph
  EXPECT_EQ(s.text(third->start, third->end), u"three\r");
  EXPECT_EQ(s.text(second->start, second->end), u"　　two\r");
  s.replace(0, second->end, u""); // delete everything before the third
  EXPECT_EQ(third->start, 0);
  EXPECT_EQ(s.text(third->start, third->end), u"three\r");
}

TEST(Story, CharacterFormatsFollowTextAndSplitRuns) {
  auto doc = Doc({u"abcdef"});
  Story &s = doc->main();
  s.updateCharFormats(2, 4, [](CharFormat &f) { f.bold = true; });
  std::vector<std::pair<int32_t, bool>> runs;
  s.forEachRun(0, s.length(), [&](const RunSpan &r) {
    runs.push_back({r.end - r.start, doc->charFormats[r.format].bold});
  });
  EXPECT_EQ(runs, (std::vector<std::pair<int32_t, bool>>{{2, false}, {2, true}, {3, false}}));
  // Inserted text takes the format of the character before it.
  s.replace(4, 4, u"X");
  EXPECT_TRUE(doc->charFormats[s.charFormatAt(4)].bold);
  EXPECT_FALSE(doc->charFormats[s.charFormatAt(5)].bold);
}

TEST(Story, SectionBreaksSplitAndMergeSections) {
  auto doc = Doc({u"title", u"body", u"more"});
  Story &s = doc->main();
  doc->sections[0].format.columns.count = 1;
  EXPECT_EQ(s.insertSectionBreak(6), 1);
  ASSERT_EQ(doc->sections.size(), 2u);
  EXPECT_EQ(s.paragraphText(1), u"\f");
  EXPECT_TRUE(s.endsSection(1));
  EXPECT_EQ(s.sectionIndexAt(0), 0);
  EXPECT_EQ(s.sectionIndexAt(7), 1);
  ParagraphSpan second = s.sectionBounds(1);
  EXPECT_EQ(s.text(second.start, second.end), u"body\rmore\r");
  doc->sections[1].format.columns.count = 2;
  // Removing the break merges the sections; the later one's settings win.
  s.replace(6, 7, u"");
  ASSERT_EQ(doc->sections.size(), 1u);
  EXPECT_EQ(doc->sections[0].format.columns.count, 2);
}

TEST(Story, LargeStoriesStayBalanced) {
  auto doc = NewBlankDocument();
  Story &s = doc->main();
  s.clear();
  for (int i = 0; i < 50000; ++i)
    s.appendParagraph(u"段落文字内容\r", {}, 0);
  EXPECT_EQ(s.paragraphCount(), 50000);
  for (int i = s.paragraphCount() - 1; i >= 0; i -= 7) {
    ParagraphSpan p = s.paragraph(i);
    s.replace(p.start, p.end, u"　　" + s.paragraphText(i));
  }
  EXPECT_EQ(s.paragraphText(49999).substr(0, 2), u"　　");
  EXPECT_EQ(s.paragraphAt(s.paragraph(25000).start + 3).index, 25000);
}

// Look-ups remember where they were, so a loop stepping through the paragraphs
// does not descend from the root each time. Checked against the plain text after
// every edit, with look-ups stepping forward, backward and jumping in between.
TEST(Story, LookUpsStayRightThroughEditsAndSteps) {
  auto doc = Doc({u"甲", u"乙乙", u"丙丙丙", u"", u"丁"});
  Story &s = doc->main();
  uint64_t seed = 12345;
  auto next = [&](int32_t bound) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<int32_t>((seed >> 33) % static_cast<uint64_t>(bound));
  };
  auto check = [&](const std::u16string &text) {
    // Paragraph starts of the plain text.
    std::vector<int32_t> starts{0};
    for (int32_t i = 0; i + 1 < static_cast<int32_t>(text.size()); ++i)
      if (text[i] == u'\r')
        starts.push_back(i + 1);
    ASSERT_EQ(s.paragraphCount(), static_cast<int32_t>(starts.size()));
    auto expectAt = [&](int32_t index) {
      int32_t start = starts[index];
      int32_t end = index + 1 < static_cast<int32_t>(starts.size())
                        ? starts[index + 1]
                        : static_cast<int32_t>(text.size());
      ParagraphSpan p = s.paragraph(index);
      ASSERT_EQ(p.start, start) << index;
      ASSERT_EQ(p.end, end) << index;
      int32_t cp = start + next(end - start);
      ASSERT_EQ(s.paragraphAt(cp).index, index) << cp;
    };
    const int32_t count = s.paragraphCount();
    for (int32_t i = 0; i < count; ++i)
      expectAt(i);
    for (int32_t i = count - 1; i >= 0; --i)
      expectAt(i);
    for (int k = 0; k < 5; ++k)
      expectAt(next(count));
    ASSERT_EQ(s.text(), text);
  };
  std::u16string text = s.text();
  const std::u16string pieces[] = {u"", u"字", u"两字", u"\r", u"前\r后", u"\r\r"};
  for (int round = 0; round < 400; ++round) {
    int32_t len = s.length();
    int32_t a = next(len), b = a + next(std::min(len - a, 6));
    // Walk to a random paragraph first, so the edit meets a remembered one.
    s.paragraph(next(s.paragraphCount()));
    std::u16string piece = pieces[next(6)];
    s.replace(a, b, piece);
    // The story keeps its final mark.
    if (b == len && (piece.empty() || piece.back() != u'\r'))
      b = len - 1, a = std::min(a, b);
    text.replace(a, b - a, piece);
    ASSERT_NO_FATAL_FAILURE(check(text)) << "round " << round;
  }
}

namespace {

// The tables of a story as a plain walk over the paragraphs' formats finds them: for
// each paragraph, the run of table paragraphs that holds it.
std::vector<std::optional<TableSpan>> WalkTables(const Story &s) {
  const int32_t count = s.paragraphCount();
  std::vector<std::optional<TableSpan>> out(count);
  for (int32_t i = 0; i < count; ++i) {
    if (s.paraFormat(i).tableDepth == 0)
      continue;
    int32_t last = i;
    while (last + 1 < count && s.paraFormat(last + 1).tableDepth > 0)
      ++last;
    for (int32_t k = i; k <= last; ++k)
      out[k] = TableSpan{i, last};
    i = last;
  }
  return out;
}

} // namespace

// The story's index of table paragraphs against the plain walk, through random
// edits: rows inserted and deleted, text typed and paragraphs split or joined before
// and inside tables, nested tables, formats set one by one and over ranges, and
// section breaks.
TEST(Story, TableLookUpsStayRightThroughEdits) {
  auto doc = NewBlankDocument();
  Story &s = doc->main();
  s.clear();
  uint32_t formats[4];
  for (uint8_t depth = 0; depth < 3; ++depth) {
    ParaFormat pf;
    pf.tableDepth = depth;
    formats[depth] = doc->paraFormats.intern(pf);
  }
  ParaFormat rowEnd;
  rowEnd.tableDepth = 1;
  rowEnd.rowEnd = true;
  formats[3] = doc->paraFormats.intern(rowEnd);
  auto inTable = [&](uint32_t id) { return id != formats[0]; };

  uint64_t seed = 777;
  auto next = [&](int32_t bound) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<int32_t>((seed >> 33) % static_cast<uint64_t>(bound));
  };
  // Text, a table with a nested one in its first cell, text, a second table.
  for (int i = 0; i < 40; ++i) {
    uint32_t pf = formats[0];
    if (i >= 5 && i < 20)
      pf = (i >= 6 && i < 9) ? formats[2] : (i % 3 == 0 ? formats[3] : formats[1]);
    else if (i >= 28 && i < 36)
      pf = i % 2 ? formats[3] : formats[1];
    s.appendParagraph(inTable(pf) ? u"格\a" : u"段落\r", {}, pf);
  }

  auto check = [&] {
    auto expected = WalkTables(s);
    const int32_t count = s.paragraphCount();
    ASSERT_EQ(static_cast<int32_t>(expected.size()), count);
    for (int32_t i = 0; i < count; ++i)
      ASSERT_EQ(s.tableAt(i), expected[i]) << "paragraph " << i;
    // From the end back, so the expected "first table from here" is the one found last.
    std::optional<TableSpan> from;
    for (int32_t i = count - 1; i >= 0; --i) {
      if (expected[i])
        from = expected[i];
      ASSERT_EQ(s.tableFrom(i), from) << "paragraph " << i;
    }
    for (int32_t k = 0; k < 5; ++k) {
      int32_t i = next(count);
      ASSERT_EQ(s.tableAt(i), expected[i]) << "jump to paragraph " << i;
    }
    EXPECT_EQ(s.tableAt(-1), std::nullopt);
    EXPECT_EQ(s.tableAt(count), std::nullopt);
    EXPECT_EQ(s.tableFrom(count), std::nullopt);
  };
  ASSERT_NO_FATAL_FAILURE(check());

  const std::u16string pieces[] = {u"", u"字", u"两字", u"\r", u"前\r后", u"\r\r"};
  for (int round = 0; round < 600; ++round) {
    // Walk to a random paragraph first, so the edit meets a remembered one.
    s.paragraph(next(s.paragraphCount()));
    const int32_t count = s.paragraphCount();
    switch (next(7)) {
    case 0: { // a row of two cells inserted before a paragraph
      int32_t at = next(count);
      s.replace(s.paragraph(at).start, s.paragraph(at).start, u"格\r格\r\r");
      s.setParaFormatId(at, formats[1]);
      s.setParaFormatId(at + 1, formats[next(2) + 1]); // sometimes a nested cell
      s.setParaFormatId(at + 2, formats[3]);
      break;
    }
    case 1: { // paragraphs (rows, or text around tables) deleted whole
      int32_t first = next(count);
      int32_t last = std::min(first + next(4), count - 2);
      if (first <= last)
        s.replace(s.paragraph(first).start, s.paragraph(last).end, u"");
      break;
    }
    case 2:
    case 3: { // text typed, split or joined anywhere
      int32_t len = s.length();
      int32_t a = next(len), b = a + next(std::min(len - a, 6));
      s.replace(a, b, pieces[next(6)]);
      break;
    }
    case 4: // one paragraph moved into or out of a table
      s.setParaFormatId(next(count), formats[next(4)]);
      break;
    case 5: { // a stretch of paragraphs given another table depth
      int32_t first = next(count), last = std::min(first + next(8), count - 1);
      uint8_t depth = static_cast<uint8_t>(next(3));
      s.updateParaFormats(first, last, [depth](ParaFormat &pf) { pf.tableDepth = depth; });
      break;
    }
    case 6:
      s.insertSectionBreak(next(s.length()));
      break;
    }
    // Keep the story small enough for the walk to check every paragraph.
    while (s.paragraphCount() > 200)
      s.replace(0, s.paragraph(50).start, u"");
    ASSERT_NO_FATAL_FAILURE(check()) << "round " << round;
  }
}

// A long table: the look-ups find its ends from any paragraph in it, and a
// paragraph inserted in the middle of it, or taken out of it, changes it.
TEST(Story, TableLookUpsInALongTable) {
  auto doc = NewBlankDocument();
  Story &s = doc->main();
  s.clear();
  ParaFormat cell;
  cell.tableDepth = 1;
  const uint32_t cellId = doc->paraFormats.intern(cell);
  s.appendParagraph(u"前\r", {}, 0);
  for (int i = 0; i < 30000; ++i)
    s.appendParagraph(u"格\a", {}, cellId);
  s.appendParagraph(u"后\r", {}, 0);
  for (int32_t i : {1, 2, 15000, 29999, 30000})
    EXPECT_EQ(s.tableAt(i), (TableSpan{1, 30000})) << i;
  EXPECT_EQ(s.tableAt(0), std::nullopt);
  EXPECT_EQ(s.tableAt(30001), std::nullopt);
  EXPECT_EQ(s.tableFrom(0), (TableSpan{1, 30000}));
  EXPECT_EQ(s.tableFrom(30001), std::nullopt);

  // Splitting a cell adds a paragraph to the table.
  ParagraphSpan mid = s.paragraph(15000);
  s.replace(mid.start + 1, mid.start + 1, u"\r");
  EXPECT_EQ(s.tableAt(15000), (TableSpan{1, 30001}));
  // A paragraph taken out of it splits the table in two.
  s.setParaFormatId(20000, 0);
  EXPECT_EQ(s.tableAt(19999), (TableSpan{1, 19999}));
  EXPECT_EQ(s.tableAt(20000), std::nullopt);
  EXPECT_EQ(s.tableFrom(20000), (TableSpan{20001, 30001}));
}
