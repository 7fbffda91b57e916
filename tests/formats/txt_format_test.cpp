// Text files: encodings, line ends, control characters, and what the writer makes of
// tables, fields and pictures.
#include <gtest/gtest.h>

#include "formats/model_builder.h"
#include "wordproc/formats/txt/txt_format.h"

namespace wordproc {
namespace {

using testing::DocBuilder;
using testing::Paragraphs;

struct ReadCase {
  const char *name;
  std::string bytes;
  std::vector<std::string> paragraphs;
};

TEST(TextReader, EncodingsAndLineEnds) {
  const ReadCase cases[] = {
      {"empty file", "", {""}},
      {"only a line break", "\r\n", {""}},
      {"final line break adds nothing", "a\nb\n", {"a", "b"}},
      {"no final line break", "a\nb", {"a", "b"}},
      {"CRLF counts once", "a\r\nb\r\n", {"a", "b"}},
      {"CR alone", "a\rb", {"a", "b"}},
      {"LF CR is two breaks", "a\n\rb", {"a", "", "b"}},
      {"blank lines kept", "a\n\n\nb", {"a", "", "", "b"}},
      {"spaces and tabs kept", "  a\tb  \n", {"  a\tb  "}},
      {"UTF-8", "\xE4\xB8\xAD\xE6\x96\x87\n", {"中文"}},
      {"UTF-8 BOM", "\xEF\xBB\xBF\xE4\xB8\xAD", {"中"}},
      {"UTF-16LE BOM", std::string("\xFF\xFE\x2D\x4E\x0D\x00\x0A\x00\x41\x00", 10), {"中", "A"}},
      {"UTF-16BE BOM", std::string("\xFE\xFF\x4E\x2D\x00\x0A\x00\x41", 8), {"中", "A"}},
      {"UTF-16 pair kept, unpaired surrogates and odd byte become U+FFFD",
       std::string("\xFF\xFE\x3D\xD8\x00\xDE" // U+1F600 as a pair
                   "\x3D\xD8\x41\x00"         // high surrogate before 'A'
                   "\x00\xDE\x0A\x00"         // low surrogate alone
                   "\x3D\xD8\x41",            // high surrogate last, odd byte
                   17),
       {"\xF0\x9F\x98\x80\xEF\xBF\xBD"
        "A\xEF\xBF\xBD",
        "\xEF\xBF\xBD\xEF\xBF\xBD"}},
      {"GBK", "\xD6\xD0\xCE\xC4\r\n\xB2\xE2\xCA\xD4", {"中文", "测试"}},
      {"damaged GBK still opens", "\xD6\xD0\xFF", {"中\xEF\xBF\xBD"}},
      {"controls become spaces",
       std::string("a\x01\x07\x0B\x0C\x13"
                   "b\0c",
                   9),
       {"a     b c"}},
  };
  for (const ReadCase &c : cases) {
    auto doc = txt::ReadText(c.bytes);
    EXPECT_EQ(Paragraphs(doc->main()), c.paragraphs) << c.name;
  }
}

TEST(TextReader, GivesABlankDocument) {
  auto doc = txt::ReadText("标题\n正文");
  const Story &story = doc->main();
  EXPECT_EQ(doc->sourceFormat, "txt");
  ASSERT_EQ(doc->sections.size(), 1u);
  EXPECT_TRUE(doc->sections[0].header && doc->sections[0].footer);
  EXPECT_EQ(doc->fontName(doc->defaults.fontEastAsia), u"宋体");
  const CharFormat &cf = doc->charFormats[story.charFormatAt(0)];
  EXPECT_EQ(cf.sizeHalfPoints, 21);
  EXPECT_EQ(cf.fontEastAsia, doc->defaults.fontEastAsia);
  EXPECT_EQ(story.paragraphText(1), u"正文\r");
}

TEST(TextWriter, WritesUtf8WithCrlfPerParagraph) {
  DocBuilder b;
  b.paragraph(u"第一段");
  b.paragraph(u"");
  b.paragraph(u"a\tb\vc");
  EXPECT_EQ(txt::WriteText(b.doc()), "\xE7\xAC\xAC\xE4\xB8\x80\xE6\xAE\xB5\r\n\r\na\tb\r\nc\r\n");
}

TEST(TextWriter, TablesFieldsAndPicturesBecomePlainText) {
  DocBuilder b;
  ParaFormat cell;
  cell.tableDepth = 1;
  ParaFormat rowEnd = cell;
  rowEnd.rowEnd = true;
  b.paragraph(u"前", {});
  b.paragraph(u"A1", cell, kCellMark);
  b.paragraph(u"B1 first", cell);
  b.paragraph(u"B1 second", cell, kCellMark);
  b.paragraph(u"", rowEnd, kCellMark);
  b.paragraph(u"A2", cell, kCellMark);
  b.paragraph(u"", cell, kCellMark);
  b.paragraph(u"", rowEnd, kCellMark);
  // A nested field: only results count; a picture and a shape anchor have no text.
  b.paragraph(u"页\x13 PAGE \x14"
              u"3\x15/\x13 NUMPAGES \x13 X \x14x\x15\x14"
              u"9\x15\x01\x08");
  EXPECT_EQ(txt::WriteText(b.doc()), "\xE5\x89\x8D\r\nA1\tB1 first\r\nB1 second\r\nA2\t\r\n"
                                     "\xE9\xA1\xB5"
                                     "3/9\r\n");
}

TEST(TextFormat, RoundTripKeepsTheText) {
  const std::string text = "通知\r\n\r\n  各部门：\t请于 3 月 1 日前上报。\r\n";
  auto doc = txt::ReadText(text);
  EXPECT_EQ(txt::WriteText(*doc), text);

  // A first character U+FEFF (here after a UTF-16 byte-order mark) is text, not a
  // mark, and must not be taken for one when the file is read again.
  auto marked = txt::ReadText(std::string("\xFE\xFF\xFE\xFF\x00\x41", 6));
  ASSERT_EQ(Paragraphs(marked->main()), std::vector<std::string>{"\xEF\xBB\xBF"
                                                                 "A"});
  EXPECT_EQ(Paragraphs(txt::ReadText(txt::WriteText(*marked))->main()), Paragraphs(marked->main()));
}

} // namespace
} // namespace wordproc
