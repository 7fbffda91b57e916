#include "om_fixture.h"

#include <filesystem>
#include <fstream>

using namespace omtest;

namespace {

std::string Be32(uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }

// A PNG header: IHDR and, when dpi > 0, a pHYs chunk (CRCs are not checked here).
std::string Png(uint32_t w, uint32_t h, double dpi) {
  std::string s = "\x89PNG\r\n\x1a\n";
  s += Be32(13) + "IHDR" + Be32(w) + Be32(h) + std::string("\x08\x06\0\0\0", 5) + Be32(0);
  if (dpi > 0) {
    uint32_t ppm = static_cast<uint32_t>(dpi / 0.0254 + 0.5);
    s += Be32(9) + "pHYs" + Be32(ppm) + Be32(ppm) + "\x01" + Be32(0);
  }
  s += Be32(0) + "IEND" + Be32(0);
  return s;
}

// A JPEG header: JFIF density in dots per inch, then a baseline frame header.
std::string Jpeg(uint16_t w, uint16_t h, uint16_t dpi) {
  std::string s = "\xFF\xD8";
  s += std::string("\xFF\xE0\x00\x10JFIF\0\x01\x01\x01", 12);
  s += {char(dpi >> 8), char(dpi), char(dpi >> 8), char(dpi), 0, 0};
  s += std::string("\xFF\xC0\x00\x11\x08", 5);
  s += {char(h >> 8), char(h), char(w >> 8), char(w)};
  s += std::string("\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01", 10);
  s += "\xFF\xD9";
  return s;
}

class ShapesTest : public DocTest {
protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() / ("om_shapes_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::string Write(const std::string &name, const std::string &bytes) {
    std::ofstream(dir / name, std::ios::binary) << bytes;
    return (dir / name).string();
  }
  std::filesystem::path dir;
};

TEST_F(ShapesTest, TextWatermarkSettings) {
  View v = app.ActiveWindow().ActivePane().View();
  v.SeekView(wdSeekCurrentPageHeader);
  auto sel = app.Selection();
  Shape s = sel.HeaderFooter().Shapes().AddTextEffect(msoTextEffect1, u"机密文件", u"宋体", 96,
                                                      false, false, 0, 0);
  s.Select();
  ShapeRange r = sel.ShapeRange();
  ASSERT_EQ(r.Count(), 1);
  r.Fill().Visible(true);
  r.Fill().Solid();
  r.Fill().ForeColor().RGB(150 + 150 * 256 + 150 * 65536);
  r.Fill().Transparency(0.5f);
  r.Line().Visible(false);
  r.LockAspectRatio(true);
  r.Rotation(315);
  r.RelativeHorizontalPosition(0);
  r.RelativeVerticalPosition(0);
  r.Left(wdShapeCenter);
  r.Top(wdShapeCenter);
  r.WrapFormat().Type(wdWrapNone);
  r.WrapFormat().DistanceLeft(app.CentimetersToPoints(0.32f));
  r.ZOrder(msoBringInFrontOfText);
  r.TextEffect().PresetShape(msoTextEffectShapePlainText);
  float ratio = r.Height() / r.Width();
  r.Width(app.CentimetersToPoints(8));
  EXPECT_NEAR(r.Height() / r.Width(), ratio, 1e-4); // the height follows the width

  const auto &shape = doc.model()->sections[0].header->shapes.at(0);
  EXPECT_EQ(shape.kind, wordproc::ShapeKind::TextEffect);
  EXPECT_EQ(shape.text, u"机密文件");
  EXPECT_EQ(shape.fillColor, 0x969696);
  EXPECT_EQ(shape.rotation, 315.0f);
  EXPECT_EQ(shape.left, wordproc::kShapeCenter);
  EXPECT_EQ(shape.anchor, 0);
  EXPECT_NEAR(shape.width, 226.77f, 0.01f);
  EXPECT_THROW(r.Fill().Transparency(1.5f), AutomationError);
  EXPECT_THROW(r.PictureFormat().Brightness(0.5f), AutomationError); // not a picture
}

TEST_F(ShapesTest, PicturesComeInAtTheirOwnSize) {
  struct Case {
    std::string name, bytes;
    float width, height;
  } cases[] = {
      {"a.png", Png(200, 100, 0), 150, 75},  // no resolution: 96 dpi
      {"b.png", Png(300, 150, 300), 72, 36}, // 300 dpi
      {"c.jpg", Jpeg(96, 48, 72), 96, 48},   // 72 dpi: a pixel a point
  };
  app.ActiveWindow().View().SeekView(wdSeekCurrentPageHeader);
  Shapes shapes = app.Selection().HeaderFooter().Shapes();
  for (const Case &c : cases) {
    Shape s = shapes.AddPicture(Write(c.name, c.bytes), false, true);
    EXPECT_NEAR(s.Width(), c.width, 0.01f) << c.name;
    EXPECT_NEAR(s.Height(), c.height, 0.01f) << c.name;
    EXPECT_EQ(s.Type(), 13);
  }
  // The bytes are stored in the document: the file may go away.
  std::filesystem::remove_all(dir);
  EXPECT_EQ(doc.model()->pictures.size(), 3u);
  EXPECT_EQ(doc.model()->pictures[2].type, "jpeg");

  std::filesystem::create_directories(dir);
  EXPECT_THROW(shapes.AddPicture((dir / "missing.png").string()), AutomationError);
  EXPECT_THROW(shapes.AddPicture(Write("bad.png", "not a picture")), AutomationError);
  EXPECT_THROW(shapes.AddPicture(Write("trunc.jpg", Jpeg(10, 10, 72).substr(0, 12))),
               AutomationError);
  try {
    shapes.AddPicture((dir / "missing.png").string());
  } catch (const AutomationError &e) {
    EXPECT_NE(std::string(e.what()).find("missing.png"), std::string::npos);
  }
}

TEST_F(ShapesTest, ShapeRangeAtTheStartOfTheHeaderFindsTheWatermark) {
  View v = app.ActiveWindow().ActivePane().View();
  v.SeekView(wdSeekCurrentPageHeader);
  app.Selection().HeaderFooter().Shapes().AddTextEffect(0, u"草稿", u"宋体", 96, 0, 0, 0, 0);
  v.SeekView(wdSeekMainDocument);
  // A later run: enter the header again; the selection is at its start.
  v.SeekView(wdSeekCurrentPageHeader);
  ShapeRange r = app.Selection().ShapeRange();
  ASSERT_EQ(r.Count(), 1);
  r.Delete();
  EXPECT_EQ(app.Selection().ShapeRange().Count(), 0);
  EXPECT_TRUE(doc.model()->sections[0].header->shapes.empty());
}

} // namespace
