// Watermarks in a .docx header as Word writes them (VML): the reader gives the model
// their settings, so they survive into a .doc and show through the object model,
// and a .docx written again still holds the shapes as they came.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "common/text.h"
#include "formats/model_builder.h"
#include "wordproc/formats/docx/zip_package.h"
#include "wordproc/formats/registry.h"

namespace wordproc {
namespace {

constexpr const char *kNs =
    "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
    "xmlns:v=\"urn:schemas-microsoft-com:vml\" "
    "xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
    "xmlns:w10=\"urn:schemas-microsoft-com:office:word\"";

std::string Rel(const std::string &id, const std::string &type, const std::string &target) {
  return "<Relationship Id=\"" + id +
         "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/" + type +
         "\" Target=\"" + target + "\"/>";
}

std::string Rels(const std::string &body) {
  return "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
         body + "</Relationships>";
}

// A document whose header holds Word's two kinds of watermark: silver diagonal text
// at half transparency behind the text, and a washed-out picture.
std::string WatermarkedDocx() {
  const std::string header =
      std::string("<w:hdr ") + kNs +
      "><w:p><w:r><w:pict>"
      "<v:shapetype id=\"_x0000_t136\" coordsize=\"21600,21600\" o:spt=\"136\" adj=\"10800\" "
      "path=\"m@7,l@8,m@5,21600l@6,21600e\"><v:path textpathok=\"t\" o:connecttype=\"custom\"/>"
      "<v:textpath on=\"t\" fitshape=\"t\"/></v:shapetype>"
      "<v:shape id=\"PowerPlusWaterMarkObject1\" o:spid=\"_x0000_s2049\" type=\"#_x0000_t136\" "
      "style=\"position:absolute;margin-left:0;margin-top:0;width:412.4pt;height:103.1pt;"
      "rotation:315;z-index:-251657216;mso-position-horizontal:center;"
      "mso-position-horizontal-relative:margin;mso-position-vertical:center;"
      "mso-position-vertical-relative:margin\" o:allowincell=\"f\" fillcolor=\"silver\" "
      "stroked=\"f\"><v:fill opacity=\".5\"/>"
      "<v:textpath style=\"font-family:&quot;宋体&quot;;font-size:1pt;font-weight:bold\" "
      "string=\"机密\"/><w10:wrap anchorx=\"margin\" anchory=\"margin\"/></v:shape>"
      "</w:pict></w:r><w:r><w:pict>"
      "<v:shapetype id=\"_x0000_t75\" coordsize=\"21600,21600\" o:spt=\"75\" "
      "o:preferrelative=\"t\" path=\"m@4@5l@4@11@9@11@9@5xe\" filled=\"f\" stroked=\"f\">"
      "<v:stroke joinstyle=\"miter\"/><o:lock v:ext=\"edit\" aspectratio=\"t\"/></v:shapetype>"
      "<v:shape id=\"WordPictureWatermark1\" o:spid=\"_x0000_s2050\" type=\"#_x0000_t75\" "
      "style=\"position:absolute;margin-left:12pt;margin-top:-6.5pt;width:30pt;height:15pt;"
      "z-index:-251656192;mso-position-horizontal-relative:page\" o:allowincell=\"f\">"
      "<v:imagedata r:id=\"rId1\" o:title=\"\" gain=\"19661f\" blacklevel=\"22938f\"/></v:shape>"
      "</w:pict></w:r><w:r><w:t>页眉</w:t></w:r></w:p></w:hdr>";
  const std::string document =
      std::string("<w:document ") + kNs +
      "><w:body><w:p><w:r><w:t>正文</w:t></w:r></w:p>"
      "<w:sectPr><w:headerReference w:type=\"default\" r:id=\"rId1\"/></w:sectPr>"
      "</w:body></w:document>";
  std::map<std::string, std::string> parts = {
      {"_rels/.rels", Rels(Rel("rId1", "officeDocument", "word/document.xml"))},
      {"word/document.xml", document},
      {"word/_rels/document.xml.rels", Rels(Rel("rId1", "header", "header1.xml"))},
      {"word/header1.xml", header},
      {"word/_rels/header1.xml.rels", Rels(Rel("rId1", "image", "media/image1.png"))},
      {"word/media/image1.png", testing::SolidPng(40, 20, 0x3366CC)},
  };
  docx::ZipWriter zip;
  for (auto &[name, data] : parts)
    zip.add(name, data);
  return zip.finish();
}

const std::vector<Shape> &HeaderShapes(const DocumentModel &doc) {
  return doc.sections.at(0).header->shapes;
}

TEST(DocxVmlShapes, WatermarksReadWithTheirSettings) {
  auto doc = ReadDocumentBytes(WatermarkedDocx());
  const std::vector<Shape> &shapes = HeaderShapes(*doc);
  ASSERT_EQ(shapes.size(), 2u);

  const Shape &text = shapes[0];
  EXPECT_EQ(text.kind, ShapeKind::TextEffect);
  EXPECT_EQ(quillmark::Utf16ToUtf8(text.text), "机密");
  EXPECT_EQ(quillmark::Utf16ToUtf8(text.fontName), "宋体");
  EXPECT_TRUE(text.fontBold);
  EXPECT_FALSE(text.fontItalic);
  EXPECT_TRUE(text.fillVisible);
  EXPECT_EQ(text.fillColor, 0xC0C0C0);
  EXPECT_FLOAT_EQ(text.fillTransparency, 0.5f);
  EXPECT_FALSE(text.lineVisible);
  EXPECT_FLOAT_EQ(text.rotation, 315);
  EXPECT_EQ(text.left, kShapeCenter);
  EXPECT_EQ(text.top, kShapeCenter);
  EXPECT_EQ(text.relativeHorizontalPosition, 0);
  EXPECT_NEAR(text.width, 412.4f, 0.05f);
  EXPECT_NEAR(text.height, 103.1f, 0.05f);
  EXPECT_TRUE(text.behindText);
  EXPECT_FALSE(text.layoutInCell);
  EXPECT_FALSE(text.lockAspectRatio);

  const Shape &picture = shapes[1];
  EXPECT_EQ(picture.kind, ShapeKind::Picture);
  ASSERT_LT(picture.picture, doc->pictures.size());
  EXPECT_EQ(doc->pictures[picture.picture].type, "png");
  // Word's washout: brightness 0.85, contrast 0.15.
  EXPECT_NEAR(picture.brightness, 0.85f, 0.001f);
  EXPECT_NEAR(picture.contrast, 0.15f, 0.001f);
  // Neither filled nor outlined, aspect locked: what the shape leaves out comes from
  // Word's picture shape type.
  EXPECT_FALSE(picture.fillVisible);
  EXPECT_FALSE(picture.lineVisible);
  EXPECT_TRUE(picture.lockAspectRatio);
  EXPECT_FLOAT_EQ(picture.left, 12);
  EXPECT_FLOAT_EQ(picture.top, -6.5f);
  EXPECT_EQ(picture.relativeHorizontalPosition, 1);
  EXPECT_EQ(picture.relativeVerticalPosition, 2); // unsaid: the paragraph
  EXPECT_FLOAT_EQ(picture.width, 30);
  EXPECT_EQ(picture.wrapType, 5); // behind the text
}

TEST(DocxVmlShapes, WatermarksSurviveIntoADocAndBackIntoADocx) {
  auto doc = ReadDocumentBytes(WatermarkedDocx());
  // Into a .doc: the shapes were dropped when the reader knew nothing of them.
  auto asDoc = ReadDocumentBytes(FindFormatByName("doc")->write(*doc));
  ASSERT_EQ(HeaderShapes(*asDoc).size(), 2u);
  EXPECT_EQ(HeaderShapes(*asDoc)[0].kind, ShapeKind::TextEffect);
  const Shape &text = HeaderShapes(*asDoc)[0];
  EXPECT_EQ(quillmark::Utf16ToUtf8(text.text), "机密");
  EXPECT_EQ(text.fillColor, 0xC0C0C0);
  EXPECT_FLOAT_EQ(text.fillTransparency, 0.5f);
  EXPECT_FALSE(text.lineVisible);
  EXPECT_FLOAT_EQ(text.rotation, 315);
  EXPECT_EQ(text.left, kShapeCenter);
  EXPECT_TRUE(text.behindText);
  const Shape &picture = HeaderShapes(*asDoc)[1];
  EXPECT_EQ(picture.kind, ShapeKind::Picture);
  EXPECT_NEAR(picture.brightness, 0.85f, 0.001f);
  EXPECT_FALSE(picture.fillVisible);
  // Into a .docx: as they came.
  std::string again = FindFormatByName("docx")->write(*doc);
  docx::ZipReader zip(again);
  std::string header;
  for (const char *name : {"word/header1.xml", "word/header2.xml"})
    if (zip.contains(name))
      header += zip.read(name);
  EXPECT_NE(header.find("PowerPlusWaterMarkObject1"), std::string::npos) << header;
  EXPECT_NE(header.find("gain=\"19661f\""), std::string::npos) << header;
}

} // namespace
} // namespace wordproc
