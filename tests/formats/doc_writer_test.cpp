// The compound-file writer and the .doc writer: containers that read back, a
// valid directory tree, file structures that cover all text, and documents that
// come back through our reader with their text, formats, sections, headers,
// fields, pictures and shapes.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <stdexcept>

#include "formats/model_builder.h"
#include "wordproc/formats/cfb/cfb_reader.h"
#include "wordproc/formats/cfb/cfb_writer.h"
#include "wordproc/formats/doc/field_kinds.h"
#include "wordproc/formats/doc/reader.h"
#include "wordproc/formats/doc/writer.h"

using namespace wordproc;
using wordproc::testing::DocBuilder;
using wordproc::testing::Paragraphs;
using wordproc::testing::Utf8;

namespace {

// Reads four bytes at `at` as a little-endian unsigned value. For example, bytes 01 02 03 04 give
// 0x04030201. It throws out_of_range instead of reading past the end, so a truncated stream fails
// the test with an exception rather than running into undefined behaviour.
uint32_t U32(std::string_view s, size_t at) {
  if (at + 4 > s.size())
    throw std::out_of_range("read past the end");
  auto b = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(s[at + i])); };
  return b(0) | (b(1) << 8) | (b(2) << 16) | (b(3) << 24);
}
// Reads a little-endian 16-bit value at `at`, with the same bounds check as U32.
uint16_t U16(std::string_view s, size_t at) {
  if (at + 2 > s.size())
    throw std::out_of_range("read past the end");
  return static_cast<uint16_t>(static_cast<unsigned char>(s[at]) |
                               (static_cast<unsigned char>(s[at + 1]) << 8));
}

// ---- Compound files ---------------------------------------------------------

TEST(CfbWriter, EntryNamesOrderByLengthThenUpperCase) {
  // Each case gives two entry names and the expected sign of their comparison: -1 when `a` sorts
  // first, 0 when the two are equal, 1 when `b` sorts first.
  struct Case {
    std::u16string a, b;
    int sign;
  } cases[] = {
      {u"Data", u"1Table", -1},
      {u"1Table", u"Data", 1},
      {u"data", u"DATA", 0},
      {u"abc", u"ABD", -1},
      {u"WordDocument", u"\x05SummaryInformation", -1},
      {u"\x01"
       u"Table",
       u"1Table", -1}, // '\x01' sorts before '1'
  };
  // The result of CompareEntryNames is reduced to -1, 0 or 1 so that only its sign is checked, not
  // its size.
  for (const Case &c : cases) {
    int r = cfb::CompareEntryNames(c.a, c.b);
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << Utf8(c.a) << " vs " << Utf8(c.b);
  }
}

TEST(CfbWriter, StreamsOfEverySizeReadBack) {
  cfb::CfbWriter w;
  std::map<std::string, std::string> streams;
  // Around the mini-stream cutoff and the sector sizes, and enough entries to
  // fill several directory and mini-FAT sectors.
  const size_t sizes[] = {0, 1, 63, 64, 65, 511, 512, 4095, 4096, 4097, 70000};
  // Forty streams cycle through the eleven sizes, so each size appears three or four times. The
  // name "S" plus the index keeps every name unique.
  for (size_t i = 0; i < 40; ++i) {
    size_t size = sizes[i % std::size(sizes)];
    std::string name = "S" + std::to_string(i);
    std::string data(size, '\0');
    // The byte pattern depends on the stream index `i`, so two streams of the same size still
    // differ. A stream read back from another stream's sectors would therefore fail the
    // comparison.
    for (size_t k = 0; k < size; ++k)
      data[k] = static_cast<char>((k * 31 + i) & 0xFF);
    w.addStream(std::u16string(name.begin(), name.end()), data);
    streams[name] = data;
  }
  // finish() serializes the whole container. Each compound file is made of whole 512-byte sectors
  // after the 512-byte header, so the total length must be a multiple of 512.
  std::string file = w.finish();
  EXPECT_EQ(file.size() % 512, 0u);
  auto cf = cfb::CompoundFile::open(file);
  for (const auto &[name, data] : streams) {
    auto got = cf.stream(name);
    ASSERT_TRUE(got) << name;
    EXPECT_EQ(*got, data) << name;
  }
}

// Walks the directory of a file we wrote: the children of the root must form a
// binary search tree in the required order that is a valid red-black tree.
void CheckDirectoryTree(const std::string &file, size_t expectedChildren) {
  // Offset 48 of the compound-file header holds the first directory sector, and offset 44 holds
  // the number of FAT sectors. The header itself lists at most 109 FAT sector numbers, starting at
  // offset 76.
  const uint32_t dirStart = U32(file, 48);
  std::vector<uint32_t> fat;
  // Rebuilds the FAT from the sectors listed in the header. Each 512-byte sector holds 128
  // four-byte entries, and sector s starts at byte 512*(1+s) because the header takes the first
  // 512 bytes.
  for (uint32_t k = 0; k < U32(file, 44) && k < 109; ++k) {
    uint32_t sector = U32(file, 76 + 4 * k);
    for (uint32_t e = 0; e < 128; ++e)
      fat.push_back(U32(file, 512 * (1 + size_t(sector)) + 4 * e));
  }
  std::string dir;
  // Follows the directory's FAT chain and stops at the end-of-chain markers (values of 0xFFFFFFFA
  // and above). The guard ends the loop after 1000 sectors, so a chain that loops on itself cannot
  // hang the test.
  for (uint32_t s = dirStart, guard = 0; s < 0xFFFFFFFA && guard < 1000; s = fat.at(s), ++guard)
    dir += file.substr(512 * (1 + size_t(s)), 512);
  // Each directory entry is 128 bytes long. Its name is UTF-16 in the first 64 bytes, and the
  // 16-bit value at 64 is the name's byte length including the terminating null. For "Data" that
  // length is 10, so `i` takes the values 0, 2, 4 and 6, and four characters are read.
  auto name = [&](uint32_t id) {
    std::u16string n;
    for (size_t i = 0; i + 2 < U16(dir, id * 128 + 64); i += 2)
      n.push_back(U16(dir, id * 128 + i));
    return n;
  };
  const uint32_t kNone = 0xFFFFFFFF;
  std::vector<std::u16string> inOrder;
  // Visits the tree in order and returns the black height below `id`, counting an empty link as 1.
  // Byte 67 holds the colour (0 is red), and bytes 68 and 72 hold the left and right sibling ids.
  // Red children of a red parent, and unequal heights on the two sides, are reported as they are
  // found.
  std::function<int(uint32_t, bool)> walk = [&](uint32_t id, bool parentRed) -> int {
    if (id == kNone)
      return 1;
    const bool red = dir[id * 128 + 67] == 0;
    EXPECT_FALSE(red && parentRed) << "two red entries in a row";
    int left = walk(U32(dir, id * 128 + 68), red);
    inOrder.push_back(name(id));
    int right = walk(U32(dir, id * 128 + 72), red);
    EXPECT_EQ(left, right) << "unequal black heights under " << Utf8(name(id));
    return left + (red ? 0 : 1);
  };
  // Entry 0 is the root storage; the four bytes at 76 are its child link, which is the top of the
  // tree of its children.
  const uint32_t root = U32(dir, 76);
  ASSERT_NE(root, kNone);
  EXPECT_EQ(dir[root * 128 + 67], 1) << "the tree's root must be black";
  walk(root, false);
  ASSERT_EQ(inOrder.size(), expectedChildren);
  for (size_t i = 1; i < inOrder.size(); ++i)
    EXPECT_LT(cfb::CompareEntryNames(inOrder[i - 1], inOrder[i]), 0) << Utf8(inOrder[i]);
}

TEST(CfbWriter, DirectoryIsAValidRedBlackTreeInOrder) {
  // These counts include 1, the small trees 2 to 8, and sizes on either side of 16. Together they
  // cover trees whose balancing needs different shapes.
  for (size_t n : {1, 2, 3, 4, 5, 6, 7, 8, 12, 15, 16, 31}) {
    SCOPED_TRACE(n);
    cfb::CfbWriter w;
    // The name is a run of one to five copies of a letter, followed by n-i. The suffix keeps every
    // name unique even when upper and lower case are ignored. For n=3 and i=1 the run has length
    // 1+7%5=3 with letter 'b', giving "bbb2".
    for (size_t i = 0; i < n; ++i) {
      // Names of mixed length and case, added out of order.
      std::string name = std::string(1 + (i * 7) % 5,
                                     static_cast<char>(i % 2 ? 'a' + i % 26 : 'A' + (i * 3) % 26)) +
                         std::to_string(n - i);
      w.addStream(std::u16string(name.begin(), name.end()), "x");
    }
    CheckDirectoryTree(w.finish(), n);
  }
}

TEST(CfbWriter, LargeFilesGetDifatSectors) {
  // More than 109 FAT sectors: the header's allocation list overflows into DIFAT.
  const size_t size = 109 * 128 * 512 + 4096 * 3;
  // 109 FAT sectors map 109*128 sectors of 512 bytes. Three more 4096-byte blocks on top of that
  // need a FAT longer than the header's 109 slots.
  std::string big(size, '\0');
  // The first byte of each 4096-byte block gets a distinct value (wrapping at 256). Blocks read
  // back in the wrong order would then differ from `big`.
  for (size_t i = 0; i < size; i += 4096)
    big[i] = static_cast<char>(i / 4096);
  cfb::CfbWriter w;
  w.addStream(u"Big", big);
  w.addStream(u"Small", "tiny");
  std::string file = w.finish();
  // The four bytes at 72 of the header hold the number of DIFAT sectors.
  EXPECT_GE(U32(file, 72), 1u) << "no DIFAT sector";
  auto cf = cfb::CompoundFile::open(file);
  EXPECT_EQ(cf.stream("Big"), big);
  EXPECT_EQ(cf.stream("Small"), "tiny");
}

TEST(CfbWriter, RefusesBadNames) {
  cfb::CfbWriter w;
  w.addStream(u"Data", "1");
  // Names are compared without case, so "DATA" is a duplicate of "Data". The names that follow are
  // rejected in turn: 32 characters (one more than the 31 that fit beside the terminator in the
  // 64-byte name field), an empty name, and a name with '/'.
  EXPECT_THROW(w.addStream(u"DATA", "2"), std::invalid_argument);
  EXPECT_THROW(w.addStream(std::u16string(32, u'x'), "3"), std::invalid_argument);
  EXPECT_THROW(w.addStream(u"", "4"), std::invalid_argument);
  EXPECT_THROW(w.addStream(u"a/b", "5"), std::invalid_argument);
}

// ---- Word documents: the file's own structures ---------------------------------

struct DocFile {
  // The three streams of a written .doc and the whole container. A stream missing from the file is
  // left empty.
  std::string wordDocument, table, data, file;
  // Each table part has a pair of four-byte values in WordDocument, starting at byte 154 and 8
  // bytes apart. fc(i) is where part i starts in the table stream and lcb(i) is its length, so
  // tablePart(i) is the slice of `table` between the two.
  uint32_t fc(int index) const { return U32(wordDocument, 154 + 8 * index); }
  uint32_t lcb(int index) const { return U32(wordDocument, 158 + 8 * index); }
  std::string_view tablePart(int index) const {
    return std::string_view(table).substr(fc(index), lcb(index));
  }
  // Character counts stored after cbMac at 64. The main text count is at 76 and the header-story
  // count is at 84.
  uint32_t ccpText() const { return U32(wordDocument, 64 + 12); }
  uint32_t ccpHdd() const { return U32(wordDocument, 64 + 20); }
};

// Writes `doc`, opens the result as a compound file and keeps the three streams it needs. Each
// later check reads these copies.
DocFile Open(const DocumentModel &doc) {
  DocFile f;
  f.file = WriteDoc(doc);
  auto cf = cfb::CompoundFile::open(f.file);
  f.wordDocument = cf.stream("WordDocument").value_or("");
  f.table = cf.stream("1Table").value_or("");
  f.data = cf.stream("Data").value_or("");
  return f;
}

// The one piece of text: offset in WordDocument and number of characters.
std::pair<uint32_t, uint32_t> Piece(const DocFile &f) {
  // The piece table of a single piece is 21 bytes: the type byte 0x02, a four-byte length, two
  // character positions at 5 and 9, and one eight-byte piece descriptor. That descriptor's file
  // offset is at 15.
  std::string_view clx = f.tablePart(33);
  EXPECT_EQ(clx.size(), 21u);
  EXPECT_EQ(clx[0], 0x02);
  uint32_t fc = U32(clx, 15);
  EXPECT_EQ(fc & 0x40000000u, 0u) << "the text must be stored as UTF-16";
  // The number of characters is the difference between the piece's two character positions.
  return {fc, U32(clx, 9) - U32(clx, 5)};
}

// Checks the pages of character (paragraph) properties: they follow one another
// without gaps and cover the whole text, and every entry stays inside its page.
void CheckPages(const DocFile &f, int plcIndex, bool paragraphs, uint32_t textFc,
                uint32_t textBytes) {
  // The page table holds pages+1 text offsets followed by `pages` page numbers, four bytes each.
  // Its size is therefore 8*pages+4; a size of 12 means one page, and 12 is the least a non-empty
  // text can have.
  std::string_view plc = f.tablePart(plcIndex);
  ASSERT_GE(plc.size(), 12u);
  const size_t pages = (plc.size() - 4) / 8;
  uint32_t expect = textFc;
  for (size_t p = 0; p < pages; ++p) {
    // Only the low 22 bits are taken as the page number. Page pn sits at byte 512*pn of
    // WordDocument.
    uint32_t pn = U32(plc, 4 * (pages + 1) + 4 * p) & 0x3FFFFF;
    std::string_view page = std::string_view(f.wordDocument).substr(size_t(pn) * 512, 512);
    ASSERT_EQ(page.size(), 512u);
    // The last byte of a 512-byte page counts its runs. Before the entries, the page starts with
    // count+1 text offsets. Each offset must continue from the previous run and grow strictly, so
    // the pages together cover the text without gaps or overlap.
    const uint8_t count = static_cast<uint8_t>(page[511]);
    ASSERT_GT(count, 0);
    EXPECT_EQ(U32(page, 0), U32(plc, 4 * p));
    for (uint8_t i = 0; i < count; ++i) {
      EXPECT_EQ(U32(page, 4 * i), expect);
      expect = U32(page, 4 * (i + 1));
      EXPECT_GT(expect, U32(page, 4 * i));
      // Entries follow the offsets: one byte per run on a character page, thirteen on a paragraph
      // page. The first byte of each entry is the position of the run's properties, counted in
      // two-byte words. Zero means a run with no character properties, which is allowed only on
      // character pages.
      const size_t entry = 4 * (count + 1) + (paragraphs ? 13 : 1) * i;
      const size_t offset = 2 * static_cast<uint8_t>(page[entry]);
      if (offset == 0) {
        EXPECT_FALSE(paragraphs) << "every paragraph needs its style";
        continue;
      }
      // The properties must lie past the offsets and entries. For a paragraph page with 3 runs
      // these take 4*4+13*3 = 55 bytes, so no offset below 55 is allowed.
      EXPECT_GE(offset, 4u * (count + 1) + (paragraphs ? 13 : 1) * count);
      // A paragraph page stores its length as a count of two-byte words. A nonzero first byte cb
      // gives 2*cb-1 bytes after it. A zero first byte leaves the count in the next byte, giving
      // 2*cb+1 bytes. A character page stores its length in bytes directly.
      size_t length = paragraphs ? (page[offset] ? 2 * static_cast<uint8_t>(page[offset]) - 1
                                                 : 2 * static_cast<uint8_t>(page[offset + 1]) + 1)
                                 : static_cast<uint8_t>(page[offset]);
      // The properties must end before byte 511, which holds the run count.
      EXPECT_LE(offset + 1 + length, 511u);
    }
  }
  // After the last run the offsets must have reached the end of the text, and the page table's
  // final offset must say the same.
  EXPECT_EQ(expect, textFc + textBytes);
  EXPECT_EQ(U32(plc, 4 * pages), textFc + textBytes);
}

// Builds `count` paragraphs of two runs each. The first run's bold, size and East Asian font
// change with i, and so do the paragraph's alignment, indent and space after. This gives many
// distinct property sets, spread over many pages when the count is large.
std::unique_ptr<DocumentModel> ManyParagraphs(int count) {
  DocBuilder b;
  auto &doc = b.doc();
  for (int i = 0; i < count; ++i) {
    CharFormat cf = b.chars();
    cf.bold = i % 3 == 0;
    cf.sizeHalfPoints = static_cast<uint16_t>(20 + i % 7 * 2);
    cf.fontEastAsia = doc.font(i % 2 ? u"黑体" : u"仿宋");
    ParaFormat pf;
    pf.alignment = static_cast<int8_t>(i % 4);
    pf.firstLineIndent = (i % 5) * 100;
    pf.spaceAfter = i % 11;
    b.paragraph(
        doc.main(),
        {{u"第" + std::u16string(1, static_cast<char16_t>(u'一' + i % 9)) + u"段，", cf},
         {u"正文内容 text " + std::u16string(static_cast<size_t>(i % 40), u'字'), b.chars()}},
        pf);
  }
  return b.take();
}

TEST(DocWriter, PropertyPagesCoverAllText) {
  // One paragraph, a few, and enough paragraphs to need several pages of character and paragraph
  // properties.
  for (int count : {1, 3, 200, 2000}) {
    SCOPED_TRACE(count);
    auto doc = ManyParagraphs(count);
    DocFile f = Open(*doc);
    // The first bytes of WordDocument are checked against the values Word's format gives: the
    // identifier, the version, and the flag that puts the properties in the 1Table stream.
    EXPECT_EQ(U16(f.wordDocument, 0), 0xA5EC);
    EXPECT_EQ(U16(f.wordDocument, 2), 0x00C1);
    EXPECT_NE(U16(f.wordDocument, 10) & 0x0200, 0) << "properties live in 1Table";
    EXPECT_EQ(U32(f.wordDocument, 64), f.wordDocument.size()) << "cbMac";
    auto [fc, chars] = Piece(f);
    // The piece covers the main text and the header stories. When header text is present, one
    // extra character is stored after them.
    EXPECT_EQ(chars, f.ccpText() + f.ccpHdd() + (f.ccpHdd() ? 1 : 0));
    EXPECT_EQ(f.ccpText(), static_cast<uint32_t>(doc->main().length()));
    EXPECT_EQ(
        std::string_view(f.wordDocument).substr(fc, 2 * f.ccpText()),
        std::string(reinterpret_cast<const char *>(doc->main().text().data()), 2 * f.ccpText()));
    // Character properties are checked with table part 12 and paragraph properties with part 13.
    // The range is in bytes, two per character, because the text is UTF-16.
    CheckPages(f, 12, false, fc, 2 * chars);
    CheckPages(f, 13, true, fc, 2 * chars);
    auto back = ReadDoc(f.file);
    EXPECT_EQ(back->main().text(), doc->main().text());
  }
}

// ---- Word documents through our reader ----------------------------------------

const CharFormat &FormatOf(const DocumentModel &doc, const Story &s, const std::u16string &text) {
  // If the text is missing the test has already failed, and position 0 is used so that the lookup
  // stays in range.
  auto at = s.text().find(text);
  EXPECT_NE(at, std::u16string::npos) << Utf8(text);
  return doc.charFormats[s.charFormatAt(static_cast<int32_t>(at == std::u16string::npos ? 0 : at))];
}

TEST(DocWriter, TextAndFormatsComeBack) {
  DocBuilder b;
  auto &doc = b.doc();
  CharFormat title = b.chars();
  title.fontEastAsia = doc.font(u"方正小标宋简体");
  title.sizeHalfPoints = 44;
  title.bold = true;
  CharFormat styled = b.chars();
  styled.fontAscii = doc.font(u"Arial");
  styled.italic = true;
  styled.underline = 1;
  styled.strike = true;
  styled.hidden = true;
  styled.color = 0x123456;
  CharFormat sup = b.chars();
  sup.vertAlign = 1;
  ParaFormat centred;
  centred.alignment = kAlignCenter;
  centred.outlineLevel = 1;
  centred.keepWithNext = true;
  b.paragraph(doc.main(), {{u"标题", title}}, centred);
  ParaFormat body;
  body.alignment = kAlignJustify;
  body.charFirstLineIndent = 200;
  body.firstLineIndent = 640;
  body.leftIndent = 100;
  body.rightIndent = 200;
  body.lineRule = kLineSpaceExactly;
  body.lineSpacing = 560;
  body.spaceBefore = 120;
  body.lineUnitAfter = 50;
  body.widowControl = false;
  body.farEastLineBreakControl = false;
  body.borders[kBorderBottom] = Border{1, 6, kAutoColor, 1};
  b.paragraph(doc.main(), {{u"正文", b.chars()}, {u"Styled", styled}, {u"2", sup}}, body);
  ParaFormat multiple;
  multiple.lineRule = kLineSpaceMultiple;
  multiple.lineSpacing = 288;
  multiple.alignment = kAlignDistribute;
  b.paragraph(u"分散对齐", multiple);

  // Each expectation below reads the format back from the written file; none is taken from the
  // builder's model.
  auto back = ReadDoc(WriteDoc(doc));
  EXPECT_EQ(Paragraphs(back->main()),
            (std::vector<std::string>{"标题", "正文Styled2", "分散对齐"}));
  const CharFormat &t = FormatOf(*back, back->main(), u"标题");
  EXPECT_EQ(back->fontName(t.fontEastAsia), u"方正小标宋简体");
  // The title set only an East Asian font, so the Latin font reads back as the reader's value for
  // a font that was not set.
  EXPECT_EQ(back->fontName(t.fontAscii), u"Times New Roman");
  EXPECT_EQ(t.sizeHalfPoints, 44);
  EXPECT_TRUE(t.bold);
  const CharFormat &plain = FormatOf(*back, back->main(), u"正文");
  EXPECT_EQ(back->fontName(plain.fontEastAsia), u"宋体");
  EXPECT_EQ(plain.sizeHalfPoints, 21);
  EXPECT_FALSE(plain.bold);
  const CharFormat &s = FormatOf(*back, back->main(), u"Styled");
  EXPECT_EQ(back->fontName(s.fontAscii), u"Arial");
  EXPECT_TRUE(s.italic);
  EXPECT_EQ(s.underline, 1);
  EXPECT_TRUE(s.strike);
  EXPECT_TRUE(s.hidden);
  EXPECT_FALSE(plain.hidden);
  EXPECT_EQ(s.color, 0x123456);
  EXPECT_EQ(FormatOf(*back, back->main(), u"2").vertAlign, 1);

  const ParaFormat &p0 = back->main().paraFormat(0);
  EXPECT_EQ(p0.alignment, kAlignCenter);
  EXPECT_EQ(p0.outlineLevel, 1);
  EXPECT_TRUE(p0.keepWithNext);
  const ParaFormat &p1 = back->main().paraFormat(1);
  EXPECT_EQ(p1.alignment, kAlignJustify);
  EXPECT_EQ(p1.charFirstLineIndent, 200);
  EXPECT_EQ(p1.firstLineIndent, 640);
  EXPECT_EQ(p1.leftIndent, 100);
  EXPECT_EQ(p1.rightIndent, 200);
  EXPECT_EQ(p1.lineRule, kLineSpaceExactly);
  EXPECT_EQ(p1.lineSpacing, 560);
  EXPECT_EQ(p1.spaceBefore, 120);
  EXPECT_EQ(p1.lineUnitAfter, 50);
  EXPECT_FALSE(p1.widowControl);
  EXPECT_FALSE(p1.farEastLineBreakControl);
  EXPECT_TRUE(p1.wordWrap);
  EXPECT_EQ(p1.borders[kBorderBottom].lineStyle, 1);
  EXPECT_EQ(p1.borders[kBorderBottom].widthEighths, 6);
  EXPECT_EQ(p1.borders[kBorderTop].lineStyle, 0);
  const ParaFormat &p2 = back->main().paraFormat(2);
  EXPECT_EQ(p2.alignment, kAlignDistribute);
  EXPECT_EQ(p2.lineRule, kLineSpaceMultiple);
  EXPECT_EQ(p2.lineSpacing, 288);
  EXPECT_TRUE(p2.widowControl);
}

TEST(DocWriter, SectionsHeadersFootersAndFieldsComeBack) {
  DocBuilder b;
  auto &doc = b.doc();
  Section &first = doc.sections.front();
  first.format.orientation = 1;
  first.format.pageWidth = 16838;
  first.format.pageHeight = 11906;
  first.format.topMargin = 2098;
  first.format.leftMargin = 1587;
  first.format.gutter = 283;
  first.format.gutterPos = 2;
  first.format.layoutMode = 2;
  first.format.linePitch = 579;
  first.format.pageNumbers.numberStyle = 57;
  first.header = b.story(StoryKind::Header);
  b.paragraph(*first.header, u"第一节页眉");
  first.footer = b.story(StoryKind::Footer);
  b.paragraph(*first.footer, std::u16string(u"\x13 PAGE \x14"
                                            u"1\x15"));
  // This paragraph ends with a section break, so it closes the first section. The next paragraph
  // starts the second section, whose format is pushed after it.
  b.paragraph(u"标题", {}, kSectionBreak);
  Section second = first;
  second.format.start = kSectionContinuous;
  second.format.columns.count = 2;
  second.format.columns.spacing = 425;
  second.header = b.story(StoryKind::Header); // its own header; the footer stays shared
  b.paragraph(*second.header, u"第二节页眉");
  doc.sections.push_back(second);
  b.paragraph(u"正文");

  DocFile f = Open(doc);
  // Six separator stories, six stories per section, then the two closing positions.
  EXPECT_EQ(f.lcb(11), 4u * (6 + 12 + 2));
  // The PAGE field in the footer: begin (type 33), separator, end with a result.
  std::string_view fields = f.tablePart(17);
  // Table part 17 holds the footer's fields. Three marks take four character positions (one per
  // mark plus the end) and three two-byte descriptors, giving 22 bytes. The descriptors start at
  // byte 16; the first byte of each is the mark and the second is the field kind or flags.
  ASSERT_EQ(fields.size(), 4u * 4 + 3 * 2);
  EXPECT_EQ(fields[16], 0x13);
  EXPECT_EQ(fields[17], 33);
  EXPECT_EQ(fields[18], 0x14);
  EXPECT_EQ(fields[20], 0x15);
  EXPECT_EQ(static_cast<uint8_t>(fields[21]) & 0x80, 0x80);

  auto back = ReadDoc(f.file);
  ASSERT_EQ(back->sections.size(), 2u);
  const SectionFormat &s0 = back->sections[0].format, &s1 = back->sections[1].format;
  EXPECT_EQ(s0.orientation, 1);
  EXPECT_EQ(s0.pageWidth, 16838);
  EXPECT_EQ(s0.pageHeight, 11906);
  EXPECT_EQ(s0.topMargin, 2098);
  EXPECT_EQ(s0.leftMargin, 1587);
  EXPECT_EQ(s0.gutter, 283);
  EXPECT_EQ(s0.gutterPos, 2);
  EXPECT_EQ(s0.layoutMode, 2);
  EXPECT_EQ(s0.linePitch, 579);
  EXPECT_EQ(s0.pageNumbers.numberStyle, 57);
  EXPECT_EQ(s0.columns.count, 1);
  EXPECT_EQ(s0.start, kSectionNewPage);
  EXPECT_EQ(s1.start, kSectionContinuous);
  EXPECT_EQ(s1.columns.count, 2);
  EXPECT_EQ(s1.columns.spacing, 425);
  EXPECT_TRUE(s1.columns.evenlySpaced);
  // The second section copies the first section's footer pointer, so its footer is the same story.
  // That shared footer must come back with the field codes unchanged.
  EXPECT_EQ(Paragraphs(*back->sections[0].header), std::vector<std::string>{"第一节页眉"});
  EXPECT_EQ(Paragraphs(*back->sections[1].header), std::vector<std::string>{"第二节页眉"});
  EXPECT_EQ(Paragraphs(*back->sections[1].footer), std::vector<std::string>{"\x13 PAGE \x14"
                                                                            "1\x15"});
  EXPECT_EQ(Paragraphs(back->main()), (std::vector<std::string>{"标题", "正文"}));
}

// A gutter at the top is the document's flag, not a section's; the column spacing
// of a one-column section is stored too (readers assume 720 twips otherwise).
TEST(DocWriter, GutterAtTopAndOneColumnSpacingComeBack) {
  // All three gutter positions must come back the same on both sections.
  for (int32_t gutterPos : {0, 1, 2}) {
    SCOPED_TRACE(gutterPos);
    DocBuilder b;
    auto &doc = b.doc();
    doc.sections.front().format.gutter = 567;
    doc.sections.front().format.gutterPos = gutterPos;
    doc.sections.front().format.columns.spacing = 425;
    b.paragraph(u"第一节", {}, kSectionBreak);
    doc.sections.push_back(doc.sections.front());
    b.paragraph(u"第二节");
    auto back = ReadDoc(Open(doc).file);
    ASSERT_EQ(back->sections.size(), 2u);
    for (const Section &s : back->sections) {
      EXPECT_EQ(s.format.gutterPos, gutterPos);
      EXPECT_EQ(s.format.columns.count, 1);
      EXPECT_EQ(s.format.columns.spacing, 425);
    }
  }
}

TEST(DocWriter, UnclosedFieldsAndStrayMarksDoNotCorruptTheFile) {
  DocBuilder b;
  auto &doc = b.doc();
  b.paragraph(std::u16string(u"c\x15"
                             u"d\x14"
                             u"e")); // ends and separators of nothing
  b.paragraph(std::u16string(u"\x13 DATE \x14"
                             u"x\x15")); // a good one stays
  b.paragraph(std::u16string(u"a\x13 PAGE \x14"
                             u"1") +
              u"b"); // never closed
  DocFile f = Open(doc);
  // Table part 16 holds the fields of the main text. Only the DATE field is complete, so its three
  // marks are all that appear.
  std::string_view fields = f.tablePart(16);
  ASSERT_EQ(fields.size(), 4u * 4 + 3 * 2) << "only the complete field is recorded";
  EXPECT_EQ(fields[17], 31);
  auto back = ReadDoc(f.file);
  // Stray end and separator marks are dropped from the text. The unclosed field's begin and
  // separator marks become spaces, which is why "a  PAGE  1b" has two spaces on each side of PAGE.
  EXPECT_EQ(Paragraphs(back->main()),
            (std::vector<std::string>{"cde", "\x13 DATE \x14x\x15", "a  PAGE  1b"}));
}

TEST(DocWriter, TablesComeBack) {
  DocBuilder b;
  auto &doc = b.doc();
  // A row definition with three cell widths. The second value gives its flag; the end-of-row
  // paragraph refers to this row by index plus one.
  doc.tableRows.push_back({{1500, 2500, 3000}, true});
  ParaFormat cell;
  cell.tableDepth = 1;
  ParaFormat rowEnd = cell;
  rowEnd.rowEnd = true;
  rowEnd.tableRow = 1;
  for (const char16_t *t : {u"一", u"二", u"三"})
    b.paragraph(t, cell, kCellMark);
  // The empty paragraph ends the row and points at tableRows[0] through tableRow = 1.
  b.paragraph(u"", rowEnd, kCellMark);
  b.paragraph(u"之后");
  auto back = ReadDoc(WriteDoc(doc));
  ASSERT_EQ(back->main().paragraphCount(), 5);
  EXPECT_EQ(back->main().paraFormat(0).tableDepth, 1);
  const ParaFormat &end = back->main().paraFormat(3);
  EXPECT_TRUE(end.rowEnd);
  ASSERT_GT(end.tableRow, 0u);
  EXPECT_EQ(back->tableRows.at(end.tableRow - 1).cellWidths,
            (std::vector<int32_t>{1500, 2500, 3000}));
  EXPECT_EQ(back->main().paraFormat(4).tableDepth, 0);
}

// Word ends the cells and rows of a nested table with paragraph marks that their
// properties call cell and row ends; the model ends every cell with a cell mark.
TEST(DocWriter, NestedTablesComeBack) {
  DocBuilder b;
  auto &doc = b.doc();
  doc.tableRows.push_back({{3000}, false});
  doc.tableRows.push_back({{1000, 1000}, false});
  ParaFormat outer;
  outer.tableDepth = 1;
  ParaFormat inner = outer;
  inner.tableDepth = 2;
  ParaFormat outerRow = outer, innerRow = inner;
  outerRow.rowEnd = innerRow.rowEnd = true;
  outerRow.tableRow = 1;
  innerRow.tableRow = 2;
  b.paragraph(u"外", outer);
  b.paragraph(u"甲", inner, kCellMark);
  b.paragraph(u"乙", inner, kCellMark);
  b.paragraph(u"", innerRow, kCellMark);
  b.paragraph(u"", outer, kCellMark);
  b.paragraph(u"", outerRow, kCellMark);
  b.paragraph(u"之后");
  DocFile f = Open(doc);
  auto [fc, count] = Piece(f);
  std::u16string stored;
  for (uint32_t i = 0; i < count; ++i)
    stored.push_back(static_cast<char16_t>(U16(f.wordDocument, fc + 2 * i)));
  // The inner table's cells end in paragraph marks, and only the outer table's cells end in cell
  // marks ('\a'). The model's text, compared just after, keeps cell marks everywhere.
  EXPECT_EQ(stored.substr(0, f.ccpText()), u"外\r甲\r乙\r\r\a\a之后\r");

  auto back = ReadDoc(f.file);
  const Story &main = back->main();
  ASSERT_EQ(main.paragraphCount(), 7);
  EXPECT_EQ(main.text(), doc.main().text());
  // Outer cell, three inner paragraphs (the last ends the inner row), then the outer cell and row
  // ends, and the text after the table.
  const int depths[] = {1, 2, 2, 2, 1, 1, 0};
  const bool rowEnds[] = {false, false, false, true, false, true, false};
  for (int p = 0; p < 7; ++p) {
    EXPECT_EQ(main.paraFormat(p).tableDepth, depths[p]) << p;
    EXPECT_EQ(main.paraFormat(p).rowEnd, rowEnds[p]) << p;
  }
  EXPECT_EQ(back->tableRows.at(main.paraFormat(3).tableRow - 1).cellWidths,
            (std::vector<int32_t>{1000, 1000}));
}

TEST(DocWriter, ListsComeBack) {
  DocBuilder b;
  auto &doc = b.doc();
  ListDefinition chinese;
  chinese.abstractId = 7;
  chinese.levels[0].format = NumberFormat::ChineseCounting;
  chinese.levels[0].text = u"%1、";
  chinese.levels[0].suffix = 0;
  chinese.levels[0].indent = 420;
  chinese.levels[0].hanging = 420;
  chinese.levels[1].format = NumberFormat::DecimalEnclosedCircle;
  chinese.levels[1].text = u"(%1.%2)";
  chinese.levels[1].restartAfter = 0;
  doc.lists.push_back(chinese);
  ListDefinition again = chinese; // the same list, numbering from 5
  again.startOverride[0] = 5;
  doc.lists.push_back(again);
  ParaFormat item;
  item.list = 1;
  b.paragraph(u"第一项", item);
  item.listLevel = 1;
  b.paragraph(u"子项", item);
  ParaFormat other;
  other.list = 2;
  b.paragraph(u"第五项", other);
  b.paragraph(u"正文");

  // Both lists keep their own entry, and they share one abstract definition.
  auto back = ReadDoc(WriteDoc(doc));
  ASSERT_EQ(back->lists.size(), 2u);
  const ParaFormat &p0 = back->main().paraFormat(0), &p1 = back->main().paraFormat(1);
  const ParaFormat &p2 = back->main().paraFormat(2), &p3 = back->main().paraFormat(3);
  ASSERT_GT(p0.list, 0u);
  EXPECT_EQ(p0.listLevel, 0);
  EXPECT_EQ(p1.list, p0.list);
  EXPECT_EQ(p1.listLevel, 1);
  EXPECT_EQ(p3.list, 0u);
  const ListDefinition &l0 = back->lists.at(p0.list - 1), &l2 = back->lists.at(p2.list - 1);
  // Because the two lists share one abstract definition, their numbers count on together; only the
  // override of the second list differs.
  EXPECT_EQ(l0.abstractId, l2.abstractId) << "both count together";
  EXPECT_EQ(l0.levels[0].format, NumberFormat::ChineseCounting);
  EXPECT_EQ(l0.levels[0].text, u"%1、");
  EXPECT_EQ(l0.levels[0].suffix, 0);
  EXPECT_EQ(l0.levels[0].indent, 420);
  EXPECT_EQ(l0.levels[0].hanging, 420);
  EXPECT_EQ(l0.levels[1].format, NumberFormat::DecimalEnclosedCircle);
  EXPECT_EQ(l0.levels[1].text, u"(%1.%2)");
  EXPECT_EQ(l0.levels[1].restartAfter, 0);
  // -1 stands for no start override on that level.
  EXPECT_EQ(l0.startOverride[0], -1);
  EXPECT_EQ(l2.startOverride[0], 5);
}

// A 63-cell row needs more room than a page of paragraph properties has.
TEST(DocWriter, WideTableRowsMoveToTheDataStream) {
  DocBuilder b;
  auto &doc = b.doc();
  // A single row with 63 cells of 150 twips each.
  doc.tableRows.push_back({std::vector<int32_t>(63, 150), false});
  ParaFormat cell;
  cell.tableDepth = 1;
  ParaFormat rowEnd = cell;
  rowEnd.rowEnd = true;
  rowEnd.tableRow = 1;
  for (int i = 0; i < 63; ++i)
    b.paragraph(u"x", cell, kCellMark);
  b.paragraph(u"", rowEnd, kCellMark);
  b.paragraph(u"end");
  DocFile f = Open(doc);
  // The row's properties go to the Data stream, so that stream must exist. The page check below
  // shows that every paragraph page still keeps its entries within 511 bytes.
  EXPECT_FALSE(f.data.empty());
  auto [fc, chars] = Piece(f);
  CheckPages(f, 13, true, fc, 2 * chars);
  auto back = ReadDoc(f.file);
  EXPECT_EQ(back->main().text(), doc.main().text());
}

TEST(DocWriter, PicturesAndHeaderShapes) {
  DocBuilder b;
  auto &doc = b.doc();
  doc.pictures.push_back({wordproc::testing::SolidPng(4, 3), "png", 600, 450});
  doc.pictures.push_back({"GIF89a...", "gif", 300, 300});
  CharFormat png = b.chars(), gif = b.chars();
  png.picture = 0;
  gif.picture = 1;
  // Two pictures inline between text. The GIF is at position 3.
  b.paragraph(
      doc.main(),
      {{u"前", b.chars()}, {u"\x01", png}, {u"中", b.chars()}, {u"\x01", gif}, {u"后", b.chars()}});
  auto header = b.story(StoryKind::Header);
  b.paragraph(*header, u"页眉");
  Shape text;
  text.kind = ShapeKind::TextEffect;
  text.text = u"机密";
  text.fontName = u"黑体";
  text.fontSize = 96;
  text.rotation = 315;
  text.fillColor = 0xFF0000;
  text.fillTransparency = 0.5f;
  text.lineVisible = false;
  text.left = text.top = kShapeCenter;
  text.width = 226.8f;
  Shape picture;
  picture.kind = ShapeKind::Picture;
  picture.picture = 0;
  picture.brightness = 0.75f;
  picture.contrast = 0.25f;
  picture.fillVisible = false;
  picture.lineVisible = false;
  Shape unknown; // nothing the writer knows how to draw
  header->shapes = {text, picture, unknown};
  doc.sections.front().header = header;

  DocFile f = Open(doc);
  auto back = ReadDoc(f.file);
  // The GIF cannot be stored in a Word file: it goes together with its character.
  EXPECT_EQ(Paragraphs(back->main()), std::vector<std::string>{"前\x01中后"});
  // Position 1 holds the PNG's character after the round trip; the GIF's character was removed.
  const CharFormat &pic = back->charFormats[back->main().charFormatAt(1)];
  ASSERT_NE(pic.picture, kNoPicture);
  EXPECT_EQ(back->pictures.at(pic.picture).bytes, doc.pictures[0].bytes);
  EXPECT_EQ(back->pictures.at(pic.picture).type, "png");

  // Two anchors in the header, each on its own U+0008, and their drawing.
  std::string_view anchors = f.tablePart(41);
  // Table part 41 is the header's shape anchors: three character positions and two 26-byte
  // entries. The unknown shape gets no anchor.
  ASSERT_EQ(anchors.size(), 3u * 4 + 2 * 26);
  // Each anchor gets a U+0008 character at the start of the header's text.
  EXPECT_EQ(Paragraphs(*back->sections[0].header), std::vector<std::string>{"\x08\x08页眉"});
  EXPECT_EQ(back->sections[0].header->shapes.size(), 2u);
  std::string_view art = f.tablePart(50);
  ASSERT_FALSE(art.empty());
  // Looks for a byte sequence anywhere in the drawing part (table part 50). The checks below need
  // no full parse of the drawing records.
  auto has = [&art](std::initializer_list<int> bytes) {
    std::string s;
    for (int v : bytes)
      s.push_back(static_cast<char>(v));
    return art.find(s) != std::string_view::npos;
  };
  EXPECT_TRUE(has({0x04, 0x00, 0x00, 0x00, 0x3B, 0x01})) << "rotation 315 degrees";
  EXPECT_TRUE(has({0x82, 0x01, 0x00, 0x80, 0x00, 0x00})) << "fill opacity 50 %";
  EXPECT_TRUE(has({0x08, 0x01, 0x00, 0x80, 0x00, 0x00})) << "contrast 0.25";
  EXPECT_TRUE(has({0x09, 0x01, 0x00, 0x40, 0x00, 0x00})) << "brightness 0.75";
  EXPECT_TRUE(has({0x04, 0x41, 0x01, 0x00, 0x00, 0x00})) << "the picture's blip";
  EXPECT_TRUE(has({0x8F, 0x03, 0x02, 0x00, 0x00, 0x00})) << "centred across";
  EXPECT_TRUE(has({0x3A, 0x67, 0xC6, 0x5B})) << "the text 机密";
}

// Metafiles are stored deflated, as Word stores them: readers such as LibreOffice
// inflate every metafile and show nothing for one stored as it is. An embedded
// object's field is written as its picture alone, as the model holds no object
// for the field to show.
// A damaged metafile header may hold bounds far apart; their extent is worked out
// without overflow (the sanitizer build reports one) and the picture is kept.
TEST(DocWriter, MetafileWithBoundsFarApart) {
  DocBuilder b;
  auto &doc = b.doc();
  // A metafile of 256 bytes whose first record is the header, with the bounds written at bytes 8
  // to 23.
  std::string emf(256, '\0');
  emf[0] = 1;   // EMR_HEADER
  emf[4] = 108; // its size
  auto put = [&emf](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
      emf[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  // Right minus left is about 4.29e9, beyond the range of a 32-bit int.
  put(8, 0x80000001u);  // left, far below zero
  put(12, 0x7FFFFFFFu); // top, far above
  put(16, 0x7FFFFFFFu); // right
  put(20, 0x80000001u); // bottom
  doc.pictures.push_back({emf, "emf", 1440, 720});
  CharFormat object = b.chars();
  object.picture = 0;
  b.paragraph(doc.main(), {{u"\x01", object}});
  auto back = ReadDoc(WriteDoc(doc));
  const CharFormat &pic = back->charFormats[back->main().charFormatAt(0)];
  ASSERT_NE(pic.picture, kNoPicture);
  // The picture comes back with every byte unchanged.
  EXPECT_EQ(back->pictures.at(pic.picture).bytes, emf);
}

TEST(DocWriter, MetafilesAreDeflatedAndEmbeddedObjectsKeepTheirPicture) {
  DocBuilder b;
  auto &doc = b.doc();
  std::string emf(4096, '\0');
  emf[0] = 1;   // EMR_HEADER
  emf[4] = 108; // its size
  for (size_t i = 108; i < emf.size(); ++i)
    emf[i] = static_cast<char>(i % 7);
  doc.pictures.push_back({emf, "emf", 1440, 720});
  CharFormat object = b.chars();
  object.picture = 0;
  b.paragraph(doc.main(), {{u"前\x13 EMBED Equation.3 \x14", b.chars()},
                           {u"\x01", object},
                           {u"\x15后\x13 PAGE \x14"
                            u"1\x15",
                            b.chars()}});
  DocFile f = Open(doc);

  // The first match of the record type locates the metafile record in the Data stream.
  size_t record = f.data.find("\x1A\xF0");
  ASSERT_NE(record, std::string::npos) << "an EMF blip in the Data stream";
  const size_t header = record + 6 + 16; // record length, then the blip's identifier
  // In the metafile header, the uncompressed size is at offset 0, the stored size is at 28 and the
  // compression byte is at 32. A stored size below the full size and a compression byte of 0 show
  // that the bytes were deflated.
  const uint32_t size = U32(f.data, header), saved = U32(f.data, header + 28);
  EXPECT_EQ(size, emf.size());
  EXPECT_LT(saved, size);
  EXPECT_EQ(f.data[header + 32], 0) << "deflated";

  auto back = ReadDoc(f.file);
  // The EMBED field's codes and marks are gone, and only the picture character is left between the
  // two runs of text. The PAGE field stays as it was.
  EXPECT_EQ(Paragraphs(back->main()), std::vector<std::string>{"前\x01后\x13 PAGE \x14"
                                                               "1\x15"});
  const CharFormat &pic = back->charFormats[back->main().charFormatAt(1)];
  ASSERT_NE(pic.picture, kNoPicture);
  EXPECT_EQ(back->pictures.at(pic.picture).bytes, emf);
  std::string_view fields = f.tablePart(16);
  // EMBED writes no field, so the single field here is PAGE (kind 33).
  ASSERT_EQ(fields.size(), 4u * 4 + 3 * 2) << "only the PAGE field is recorded";
  EXPECT_EQ(fields[16], 0x13);
  EXPECT_EQ(fields[17], 33);
}

// Bookmarks (the targets of cross-references and of a table of contents) keep
// their names and the text they cover, in the main text and in headers, also where
// the writer drops characters before them.
TEST(DocWriter, BookmarksComeBack) {
  DocBuilder b;
  auto &doc = b.doc();
  CharFormat gif = b.chars();
  doc.pictures.push_back({"GIF89a...", "gif", 300, 300}); // cannot be stored: dropped
  gif.picture = 0;
  b.paragraph(doc.main(), {{u"前", b.chars()}, {u"\x01", gif}, {u"第一章", b.chars()}});
  b.paragraph(u"见第 \x13 PAGEREF _Toc1 \\h \x14"
              u"1\x15 页");
  Story &main = doc.main();
  // Positions count from the start of the main text: 前 0, picture 1, 第一章 2 to 4. The GIF's
  // character at 1 is dropped on writing, so the range must move back one place with it.
  main.bookmarks.push_back({u"_Toc1", main.track(2, 5)});
  // An empty bookmark at position 7, inside the second paragraph.
  main.bookmarks.push_back({u"here", main.track(7, 7)});
  auto header = b.story(StoryKind::Header);
  b.paragraph(*header, u"页眉文字");
  // Characters 2 to 4 of the header are 文字.
  header->bookmarks.push_back({u"head", header->track(2, 4)});
  doc.sections.front().header = header;

  auto back = ReadDoc(WriteDoc(doc));
  const Story &m = back->main();
  ASSERT_EQ(m.bookmarks.size(), 2u);
  std::map<std::u16string, std::u16string> texts;
  for (const Bookmark &bm : m.bookmarks)
    texts[bm.name] = m.text(bm.range->start, bm.range->end);
  EXPECT_EQ(texts[u"_Toc1"], u"第一章");
  EXPECT_EQ(texts.count(u"here"), 1u);
  EXPECT_EQ(texts[u"here"], u"");
  const Story &h = *back->sections.front().header;
  ASSERT_EQ(h.bookmarks.size(), 1u);
  EXPECT_EQ(h.bookmarks[0].name, u"head");
  EXPECT_EQ(h.text(h.bookmarks[0].range->start, h.bookmarks[0].range->end), u"文字");
}

// A field kind is found by the English name that starts the code; for other first
// words (a localized Word's "TM" for a table of contents) the writer uses the kinds
// the source file gave them.
TEST(DocWriter, FieldsOfLocalizedCodesKeepTheKindTheFileGaveThem) {
  for (bool known : {false, true}) {
    SCOPED_TRACE(known);
    DocBuilder b;
    auto &doc = b.doc();
    b.paragraph(u"\x13 TM \\o \"1-3\" \x14目录\x15\x13 PAGE \x14"
                u"1\x15");
    if (known)
      doc.preservedParts[doc::kFieldKindsPart] = doc::FormatFieldKinds({{u"TM", 13}});
    DocFile f = Open(doc);
    std::string_view fields = f.tablePart(16);
    ASSERT_EQ(fields.size(), 7u * 4 + 6 * 2);
    // Two fields give six descriptors, which start at byte 28 after the seven positions. Byte 29
    // is the kind of the first begin mark and byte 35 the kind of the second. The unknown name
    // "TM" gets kind 1 unless the preserved part gives it 13.
    EXPECT_EQ(fields[28 + 1], known ? 13 : 1);
    EXPECT_EQ(fields[28 + 6 + 1], 33) << "PAGE goes by its name";
  }
}

TEST(DocWriter, CompoundFileCarriesWordsStreams) {
  auto doc = NewBlankDocument();
  doc->properties.title = u"测试标题";
  DocFile f = Open(*doc);
  auto cf = cfb::CompoundFile::open(f.file);
  for (const char *name : {"WordDocument", "1Table",
                           "\x01"
                           "CompObj",
                           "\x05SummaryInformation",
                           "\x05"
                           "DocumentSummaryInformation"})
    EXPECT_TRUE(cf.has(name)) << name;
  // The Data stream is written only when there is something to store in it.
  EXPECT_FALSE(cf.has("Data")) << "no pictures, no Data stream";
  std::string compObj = cf.stream("\x01"
                                  "CompObj")
                            .value_or("");
  EXPECT_NE(compObj.find("MSWordDoc"), std::string::npos);
  EXPECT_NE(compObj.find("Word.Document.8"), std::string::npos);
  // The title in UTF-16 under code page 1200.
  std::string summary = cf.stream("\x05SummaryInformation").value_or("");
  EXPECT_NE(summary.find(std::string("\x02\x00\x00\x00\xB0\x04", 6)), std::string::npos);
  EXPECT_NE(summary.find(std::string("\x4B\x6D\xD5\x8B\x07\x68\x98\x98", 8)), std::string::npos);
  EXPECT_GE(f.wordDocument.size(), 4096u);
  // The root entry's tree holds the five streams listed above.
  CheckDirectoryTree(f.file, 5);
}

TEST(DocWriter, TwentyPagesWriteFast) {
  auto doc = ManyParagraphs(400); // about twenty pages of text
  // One untimed write first, so that one-off startup work is kept out of the measured rounds.
  WriteDoc(*doc);
  auto start = std::chrono::steady_clock::now();
  constexpr int kRounds = 20;
  size_t bytes = 0;
  for (int i = 0; i < kRounds; ++i)
    bytes += WriteDoc(*doc).size();
  double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
      kRounds;
  EXPECT_GT(bytes, 0u);
  std::cout << "one write: " << ms << " ms\n";
  // Loose enough for debug and sanitizer builds; an optimised build takes well under 1 ms.
  EXPECT_LT(ms, 50.0);
}

// Word stores no text for an empty header or footer, and readers make room on the
// page for one that is stored. It is kept where it ends the previous section's, or
// draws a rule.
// A damaged shape anchor may hold corners far apart; its size is worked out in 64
// bits, never as an overflowing int.
TEST(DocReader, ShapeAnchorWithCornersFarApart) {
  DocBuilder b;
  auto &doc = b.doc();
  auto header = b.story(StoryKind::Header);
  b.paragraph(*header, u"页眉");
  Shape text;
  text.kind = ShapeKind::TextEffect;
  text.text = u"机密";
  // The positions are in points; the anchor holds them in twips, at 20 per point. Left 10 becomes
  // 200, top 20 becomes 400, right 10+30 becomes 800 and bottom 20+40 becomes 1200.
  text.left = 10, text.top = 20, text.width = 30, text.height = 40;
  header->shapes = {text};
  doc.sections.front().header = header;
  std::string file = Open(doc).file;
  // The anchor's corners in twips: left, top, right, bottom.
  std::string corners;
  for (int32_t v : {200, 400, 800, 1200})
    for (int i = 0; i < 4; ++i)
      corners.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  size_t at = file.find(corners);
  ASSERT_NE(at, std::string::npos);
  // The corners must occur exactly once in the file, so that the patch below changes the anchor
  // and nothing else.
  ASSERT_EQ(file.find(corners, at + 1), std::string::npos);
  auto put = [&](size_t offset, int32_t v) {
    for (int i = 0; i < 4; ++i)
      file[at + offset + i] = static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
  };
  // The left corner becomes -2e9 and the right corner +2e9, so the width is 4e9 twips, which does
  // not fit an int32. The expected width is 4e9/20 = 2e8 points.
  put(0, -2000000000);
  put(8, 2000000000);
  auto back = ReadDoc(file);
  ASSERT_EQ(back->sections[0].header->shapes.size(), 1u);
  EXPECT_FLOAT_EQ(back->sections[0].header->shapes[0].width, 4e9f / 20);
}

TEST(DocWriter, EmptyHeadersAndFootersAreNotStoredUnlessTheyEndOrDrawSomething) {
  // The header-story table (part 11) holds character positions; the length of story n is the
  // difference between entries n+1 and n.
  auto StoryLength = [](const DocFile &f, size_t story) {
    std::string_view hdd = f.tablePart(11);
    return U32(hdd, 4 * (story + 1)) - U32(hdd, 4 * story);
  };
  auto blank = NewBlankDocument();
  DocFile plain = Open(*blank);
  // Stories 0 to 5 are the separator stories, and 6 to 11 are the first section's. A blank
  // document stores no text for any of the six.
  for (size_t story = 6; story < 12; ++story)
    EXPECT_EQ(StoryLength(plain, story), 0u) << story;

  DocBuilder b;
  auto &doc = b.doc();
  Section &first = doc.sections.front();
  first.header = b.story(StoryKind::Header);
  b.paragraph(*first.header, u"第一节页眉");
  first.footer = b.story(StoryKind::Footer);
  ParaFormat rule;
  rule.borders[kBorderTop] = Border{1, 6, kAutoColor, 1};
  b.paragraph(*first.footer, u"", rule);
  b.paragraph(u"第一节", {}, kSectionBreak);
  Section second = first;
  second.header = b.story(StoryKind::Header);
  b.paragraph(*second.header, u"");
  doc.sections.push_back(second);
  b.paragraph(u"第二节");
  DocFile f = Open(doc);
  // Index 6+3 is the first section's footer, which holds only an empty paragraph with a top
  // border.
  EXPECT_GT(StoryLength(f, 6 + 3), 0u) << "the footer with a rule";
  // Index 12+1 is the second section's own empty header, which follows the first section's header
  // with text.
  EXPECT_GT(StoryLength(f, 12 + 1), 0u) << "the empty header after a full one";
  auto back = ReadDoc(f.file);
  ASSERT_EQ(back->sections.size(), 2u);
  EXPECT_EQ(Paragraphs(*back->sections[1].header), std::vector<std::string>{""});
  EXPECT_EQ(back->sections[0].footer->paraFormat(0).borders[kBorderTop].lineStyle, 1);
}

} // namespace
