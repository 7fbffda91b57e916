#include <gtest/gtest.h>

#include "common/automation_error.h"
#include "wordproc/model/document.h"

using namespace wordproc;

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
