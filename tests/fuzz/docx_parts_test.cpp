// The .docx fuzz target's input format and mutator: parts survive the text form,
// a package survives unpacking and packing, and mutations keep within libFuzzer's
// size limit while still giving packages that open.
#include <gtest/gtest.h>

#include "common/automation_error.h"
#include "formats/model_builder.h"
#include "fuzz/docx_parts.h"
#include "wordproc/formats/docx/docx_format.h"

namespace fuzz {
namespace {

using wordproc::testing::DocBuilder;
using wordproc::testing::Paragraphs;

TEST(DocxParts, TextFormatKeepsEveryPart) {
  const std::vector<std::vector<Part>> cases = {
      {},
      {{"word/document.xml", "<w:document/>"}},
      {{"a", ""}, {"b", ""}},                       // empty parts, also the last
      {{"a", "\n"}, {"b", "\n\n"}, {"c", "x\n"}},   // newlines at either end
      {{"a", "x @@part y\n@@partial"}, {"b", "z"}}, // look-alikes of a part line
      {{"word/media/image1.png", std::string("\x89PNG\r\n\x1a\n\0\0", 10)}},
  };
  for (const auto &parts : cases)
    EXPECT_EQ(SplitParts(JoinParts(parts)), parts) << JoinParts(parts);

  // Bytes before the first part line are the main document.
  EXPECT_EQ(SplitParts("<w:document/>"),
            (std::vector<Part>{{"word/document.xml", "<w:document/>"}}));
  EXPECT_EQ(SplitParts("<x/>\n@@part b\ny"),
            (std::vector<Part>{{"word/document.xml", "<x/>"}, {"b", "y"}}));
  EXPECT_EQ(SplitParts("@@part no-newline"), (std::vector<Part>{{"no-newline", ""}}));
}

std::string SamplePackage() {
  DocBuilder b;
  b.paragraph(u"标题");
  b.paragraph(u"正文 text");
  b.doc().pictures.push_back({wordproc::testing::SolidPng(4, 4), "png", 720, 720});
  wordproc::CharFormat picture = b.chars();
  picture.picture = 0;
  b.paragraph(b.doc().main(), {{std::u16string(1, wordproc::kPictureChar), picture}});
  return wordproc::docx::WriteDocx(b.doc());
}

TEST(DocxParts, UnpackAndPackKeepThePackage) {
  const std::string package = SamplePackage();
  const std::vector<Part> parts = UnpackParts(package, 16);
  ASSERT_GE(parts.size(), 4u);
  EXPECT_EQ(parts[0].name, "[Content_Types].xml");
  EXPECT_EQ(parts[1].name, "_rels/.rels");
  EXPECT_EQ(parts[2].name, "word/document.xml");
  EXPECT_EQ(parts.back().name, "word/media/image1.png") << "binary parts come last";
  EXPECT_EQ(parts.back().content.size(), 16u) << "and are cut short";

  auto original = wordproc::docx::ReadDocx(package);
  auto repacked = wordproc::docx::ReadDocx(PackParts(SplitParts(JoinParts(parts))));
  EXPECT_EQ(Paragraphs(repacked->main()), Paragraphs(original->main()));
  EXPECT_TRUE(UnpackParts("not a zip", 16).empty());
}

// A stand-in for libFuzzer's byte mutator: flips a byte or drops the tail.
size_t FlipOrCut(uint8_t *data, size_t size, size_t maxSize) {
  static std::minstd_rand rng(7);
  if (size == 0)
    return 0;
  if (rng() % 2)
    data[rng() % size] ^= static_cast<uint8_t>(1 + rng() % 255);
  else
    size = rng() % size;
  return std::min(size, maxSize);
}

TEST(DocxParts, MutationsKeepWithinTheLimitAndMostStillOpen) {
  const std::string input = JoinParts(UnpackParts(SamplePackage(), 4096));
  const size_t limits[] = {input.size(), input.size() + 200, input.size() * 2};
  for (size_t limit : limits) {
    int opened = 0, runs = 200;
    std::minstd_rand rng(1);
    for (int i = 0; i < runs; ++i) {
      std::string out = MutateParts(input, limit, rng, &FlipOrCut);
      ASSERT_LE(out.size(), limit);
      ASSERT_LE(CrossParts(out, input, limit, rng).size(), limit);
      try {
        opened += wordproc::docx::ReadDocx(PackParts(SplitParts(out))) != nullptr;
      } catch (const quillmark::AutomationError &) {
      }
    }
    // Structure-aware mutation is the point: byte noise on a packed archive
    // would almost never open.
    EXPECT_GT(opened, runs / 4) << "limit " << limit;
  }
}

} // namespace
} // namespace fuzz
