// Floating shapes through a .doc and back: the reader gives the model every
// drawing setting the writer stores (fill, line, rotation, placement, wrapping,
// picture adjustments, text-effect font), so that a document formatted again keeps
// its watermark as it was.
#include <gtest/gtest.h>

#include <iomanip>
#include <sstream>

#include "formats/model_builder.h"
#include "wordproc/formats/doc/reader.h"
#include "wordproc/formats/doc/writer.h"
#include "wordproc/formats/registry.h"

using namespace wordproc;
using wordproc::testing::DocBuilder;
using wordproc::testing::Utf8;

namespace {

// The settings of a shape that a .doc holds, one per line, so that a difference
// shows by name.
std::string Settings(const Shape &s) {
  std::ostringstream o;
  o << std::setprecision(4); // the file stores fractions in 1/65536
  auto place = [](float v) {
    std::ostringstream p;
    p << v;
    return v == kShapeCenter ? std::string("centre") : p.str();
  };
  o << "kind " << static_cast<int>(s.kind) << "\n";
  if (s.kind == ShapeKind::TextEffect) {
    o << "text " << Utf8(s.text) << "\nfont " << Utf8(s.fontName) << " " << s.fontSize
      << (s.fontBold ? " bold" : "") << (s.fontItalic ? " italic" : "") << "\n";
  } else {
    o << "brightness " << s.brightness << "\ncontrast " << s.contrast << "\ncrops " << s.cropLeft
      << " " << s.cropTop << " " << s.cropRight << " " << s.cropBottom << "\n";
  }
  o << "fill " << s.fillVisible;
  if (s.fillVisible)
    o << " " << std::hex << s.fillColor << std::dec << " transparency " << s.fillTransparency;
  o << "\nline " << s.lineVisible;
  if (s.lineVisible)
    o << " " << std::hex << s.lineColor << std::dec << " weight " << s.lineWeight;
  o << "\nrotation " << s.rotation << "\nlock aspect " << s.lockAspectRatio << "\nrelative to "
    << s.relativeHorizontalPosition << " " << s.relativeVerticalPosition << "\nat " << place(s.left)
    << " " << place(s.top) << "\nsize " << s.width << " " << s.height << "\nwrap " << s.wrapType
    << " side " << s.wrapSide << " behind " << s.behindText << "\nin cell " << s.layoutInCell
    << " overlap " << s.allowOverlap << "\ndistances " << s.distanceLeft << " " << s.distanceTop
    << " " << s.distanceRight << " " << s.distanceBottom << "\n";
  return o.str();
}

const std::vector<Shape> &HeaderShapes(const DocumentModel &doc) {
  return doc.sections.at(0).header->shapes;
}

TEST(DocShapeSettings, WatermarksReadBackWithEverySetting) {
  DocBuilder b;
  auto &doc = b.doc();
  doc.pictures.push_back({wordproc::testing::SolidPng(40, 20, 0x3366CC), "png", 600, 300});
  b.paragraph(u"正文");
  auto header = b.story(StoryKind::Header);
  b.paragraph(*header, u"页眉");

  // Each setting away from its default (and from the file format's default).
  Shape text;
  text.kind = ShapeKind::TextEffect;
  text.text = u"内部资料";
  text.fontName = u"黑体";
  text.fontSize = 54;
  text.fontBold = true;
  text.fontItalic = true;
  text.fillColor = 0xFF0000;
  text.fillTransparency = 0.5f;
  text.lineVisible = false;
  text.rotation = 315;
  text.left = text.top = kShapeCenter;
  text.width = 226.8f;
  text.height = 56.7f;
  text.lockAspectRatio = true;
  text.wrapType = 5;
  text.behindText = true;
  text.layoutInCell = false;
  text.distanceLeft = text.distanceRight = 0;

  Shape picture;
  picture.kind = ShapeKind::Picture;
  picture.picture = 0;
  picture.brightness = 0.85f;
  picture.contrast = 0.15f;
  picture.cropLeft = 0.125f;
  picture.cropTop = 0.25f;
  picture.cropRight = 0.0625f;
  picture.cropBottom = 0.5f;
  picture.fillVisible = false;
  picture.lineColor = 0x3366CC;
  picture.lineWeight = 2.25f;
  picture.rotation = 30;
  picture.relativeHorizontalPosition = 1; // page
  picture.relativeVerticalPosition = 1;
  picture.left = 72;
  picture.top = 36.5f;
  picture.width = 150;
  picture.height = 75;
  picture.wrapType = 1; // tight
  picture.wrapSide = 2; // right only
  picture.allowOverlap = false;
  picture.distanceTop = 4.5f;
  picture.distanceBottom = 6;
  header->shapes = {text, picture};
  doc.sections.front().header = header;

  auto back = ReadDoc(WriteDoc(doc));
  const std::vector<Shape> &read = HeaderShapes(*back);
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(Settings(read[0]), Settings(text));
  EXPECT_EQ(Settings(read[1]), Settings(picture));
  ASSERT_LT(read[1].picture, back->pictures.size());
  EXPECT_EQ(back->pictures[read[1].picture].bytes, doc.pictures[0].bytes);

  // A second run writes what it read: the file says the same again.
  auto again = ReadDoc(WriteDoc(*back));
  ASSERT_EQ(HeaderShapes(*again).size(), 2u);
  for (size_t i = 0; i < 2; ++i)
    EXPECT_EQ(Settings(HeaderShapes(*again)[i]), Settings(read[i])) << i;

  // Into a .docx, the shapes are drawn from those settings (the .doc's own bytes are
  // of no use there).
  auto asDocx = ReadDocumentBytes(FindFormatByName("docx")->write(*back));
  ASSERT_EQ(HeaderShapes(*asDocx).size(), 2u);
  const Shape &art = HeaderShapes(*asDocx)[0];
  EXPECT_EQ(art.kind, ShapeKind::TextEffect);
  EXPECT_EQ(art.text, text.text);
  EXPECT_EQ(art.fillColor, text.fillColor);
  EXPECT_FLOAT_EQ(art.rotation, text.rotation);
  EXPECT_EQ(HeaderShapes(*asDocx)[1].kind, ShapeKind::Picture);
}

// A text effect's default look stays the default: no fill or line settings appear
// from nowhere, and a shape relative to the column stays so.
TEST(DocShapeSettings, DefaultsStayDefaults) {
  DocBuilder b;
  auto &doc = b.doc();
  b.paragraph(u"正文");
  auto header = b.story(StoryKind::Header);
  b.paragraph(*header, u"页眉");
  Shape text;
  text.kind = ShapeKind::TextEffect;
  text.text = u"DRAFT";
  text.fontName = u"Arial";
  text.width = 200;
  text.height = 50;
  text.relativeHorizontalPosition = 2;
  text.relativeVerticalPosition = 2;
  header->shapes = {text};
  doc.sections.front().header = header;

  auto back = ReadDoc(WriteDoc(doc));
  ASSERT_EQ(HeaderShapes(*back).size(), 1u);
  EXPECT_EQ(Settings(HeaderShapes(*back)[0]), Settings(text));
}

} // namespace
