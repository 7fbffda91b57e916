// Writes the starting corpus of a fuzz target into a folder:
//
//   fuzz_seeds docx OUT [FILE...]   packages as parts (docx_parts.h): a few built by
//                                    the engine, then each .docx given (unpacked) and
//                                    each .doc given (read, and saved as .docx)
//   fuzz_seeds txt OUT [FILE...]    text in the encodings the reader tells apart,
//                                    then each file given as it is
//
// Files that cannot be read are skipped with a message; seeds larger than the
// fuzzer's input limit lose their largest optional parts, or are skipped.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "common/automation_error.h"
#include "fuzz/docx_parts.h"
#include "wordproc/formats/doc/reader.h"
#include "wordproc/formats/docx/docx_format.h"

namespace {

namespace fs = std::filesystem;
using wordproc::DocumentModel;

// The fuzz scripts' -max_len for the .docx target.
constexpr size_t kMaxSeedBytes = 512 * 1024;
// Pictures and other binary parts are cut to this: their headers are what readers parse.
constexpr size_t kMaxBinaryPartBytes = 4096;

std::string ReadFile(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteSeed(const fs::path &folder, const std::string &name, const std::string &bytes) {
  std::ofstream(folder / name, std::ios::binary) << bytes;
}

// Drops the largest parts outside the skeleton until the seed fits; empty when the
// skeleton alone is too large.
std::string Fit(std::vector<fuzz::Part> parts) {
  std::string joined = fuzz::JoinParts(parts);
  while (joined.size() > kMaxSeedBytes) {
    auto largest = parts.end();
    for (auto it = parts.begin(); it != parts.end(); ++it) {
      if (it->name == "[Content_Types].xml" || it->name == "_rels/.rels" ||
          it->name == "word/document.xml" || it->name == "word/_rels/document.xml.rels")
        continue;
      if (largest == parts.end() || it->content.size() > largest->content.size())
        largest = it;
    }
    if (largest == parts.end())
      return {};
    parts.erase(largest);
    joined = fuzz::JoinParts(parts);
  }
  return joined;
}

// A 1x1 PNG.
const std::string
    kPng("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0\x1f\x15\xc4\x89\0\0\0\r"
         "IDAT\x78\x9c\x63\0\x01\0\0\x05\0\x01\x0d\x0a\x2d\xb4\0\0\0\0IEND\xae\x42\x60\x82",
         67);

// A document with a little of everything the formats carry: character and
// paragraph formats, a list, a field, a picture, a table, a section break, header
// and footer with a watermark, a bookmark.
std::unique_ptr<DocumentModel> RichDocument() {
  using namespace wordproc;
  auto doc = NewBlankDocument();
  DocumentModel &d = *doc;
  Story &main = d.main();
  main.clear();
  CharFormat plain;
  plain.fontAscii = d.defaults.fontAscii;
  plain.fontEastAsia = d.defaults.fontEastAsia;
  CharFormat title = plain;
  title.fontEastAsia = d.font(u"方正小标宋简体");
  title.sizeHalfPoints = 44;
  title.bold = true;
  title.color = 0xC00000;
  CharFormat pictureChars = plain;
  d.pictures.push_back({kPng, "png", 1440, 720});
  pictureChars.picture = 0;
  const uint32_t plainId = d.charFormats.intern(plain);
  auto add = [&](Story &story, std::u16string text, uint32_t chars, const ParaFormat &pf,
                 bool endsSection = false) {
    auto length = static_cast<int32_t>(text.size());
    story.appendParagraph(std::move(text), {Run{length, chars}}, d.paraFormats.intern(pf),
                          endsSection);
  };

  ParaFormat centred;
  centred.alignment = kAlignCenter;
  centred.spaceAfter = 240;
  add(main, u"关于印发《示例》的通知\r", d.charFormats.intern(title), centred);

  ParaFormat body;
  body.firstLineIndent = 640;
  body.lineRule = kLineSpaceExactly;
  body.lineSpacing = 560;
  add(main,
      u"正文 text\t第\x13 PAGE \x14"
      u"1\x15页\vnext line\r",
      plainId, body);

  d.lists.push_back(ListDefinition{});
  d.lists.back().levels[0].format = NumberFormat::ChineseCounting;
  d.lists.back().levels[0].text = u"%1、";
  ParaFormat item;
  item.list = 1;
  add(main, u"第一项\r", plainId, item);
  add(main, u"第二项\r", plainId, item);

  {
    std::u16string text = u"图 ";
    text.push_back(kPictureChar);
    text.push_back(kParagraphMark);
    std::vector<Run> runs = {{2, plainId}, {1, d.charFormats.intern(pictureChars)}, {1, plainId}};
    main.appendParagraph(std::move(text), std::move(runs), d.paraFormats.intern(centred));
  }

  d.tableRows.push_back({{2000, 3000}, true});
  d.tableRows.push_back({{2000, 3000}, false});
  for (uint32_t row = 1; row <= 2; ++row) {
    ParaFormat cell;
    cell.tableDepth = 1;
    add(main, row == 1 ? u"项目\a" : u"一\a", plainId, cell);
    add(main, row == 1 ? u"说明\a" : u"二\a", plainId, cell);
    ParaFormat rowEnd = cell;
    rowEnd.rowEnd = true;
    rowEnd.tableRow = row;
    add(main, u"\a", plainId, rowEnd);
  }
  add(main, u"第一节末\f", plainId, body, true);
  add(main, u"第二节\r", plainId, body);

  auto bookmark = main.track(0, 5);
  main.bookmarks.push_back({u"_Toc1", bookmark});

  d.sections.resize(2);
  for (size_t i = 0; i < d.sections.size(); ++i) {
    Section &s = d.sections[i];
    s.header = d.newStory(StoryKind::Header);
    s.footer = d.newStory(StoryKind::Footer);
  }
  d.sections[1].format.orientation = 1;
  std::swap(d.sections[1].format.pageWidth, d.sections[1].format.pageHeight);
  d.sections[1].format.columns.count = 2;
  d.sections[1].format.pageNumbers.restartNumbering = true;
  d.sections[1].format.pageNumbers.startingNumber = 5;

  Shape watermark;
  watermark.kind = ShapeKind::TextEffect;
  watermark.name = "PowerPlusWaterMarkObject1";
  watermark.text = u"内部资料";
  watermark.fontName = u"宋体";
  watermark.rotation = 315;
  watermark.width = 400;
  watermark.height = 100;
  d.sections[0].header->shapes.push_back(watermark);

  Shape picture;
  picture.kind = ShapeKind::Picture;
  picture.name = "Picture 1";
  picture.picture = 0;
  picture.width = 72;
  picture.height = 36;
  picture.anchor = 2;
  main.shapes.push_back(picture);

  d.properties.title = u"示例";
  d.properties.author = u"作者";
  return doc;
}

int SeedDocx(const fs::path &out, const std::vector<std::string> &files) {
  int written = 0;
  auto seed = [&](const std::string &name, const std::string &package) {
    std::string joined = Fit(fuzz::UnpackParts(package, kMaxBinaryPartBytes));
    if (joined.empty()) {
      std::cerr << "fuzz_seeds: " << name << ": too large or no package, skipped\n";
      return;
    }
    WriteSeed(out, name + ".parts", joined);
    ++written;
  };
  seed("blank", wordproc::docx::WriteDocx(*wordproc::NewBlankDocument()));
  seed("rich", wordproc::docx::WriteDocx(*RichDocument()));
  for (const std::string &file : files) {
    const fs::path path(file);
    const std::string bytes = ReadFile(path);
    const std::string name = path.filename().string();
    if (wordproc::docx::LooksLikeZip(bytes)) {
      seed(name, bytes);
      continue;
    }
    try {
      auto doc = wordproc::ReadDoc(bytes);
      if (doc)
        seed(name, wordproc::docx::WriteDocx(*doc));
    } catch (const quillmark::AutomationError &e) {
      std::cerr << "fuzz_seeds: " << file << ": " << e.what() << ", skipped\n";
    }
  }
  std::cout << "fuzz_seeds: " << written << " .docx seeds\n";
  return 0;
}

// A string literal with its NUL bytes.
template <size_t N> std::string Bytes(const char (&s)[N]) { return std::string(s, N - 1); }

int SeedText(const fs::path &out, const std::vector<std::string> &files) {
  const std::pair<const char *, std::string> builtIn[] = {
      {"empty", ""},
      {"utf8", "第一行\r\n第二行\nthird\rfourth\r\n\r\n"},
      {"utf8-bom", "\xEF\xBB\xBF标题\r\n\t正文"},
      {"utf16le-bom", Bytes("\xFF\xFE\x2C\x7B\x00\x4E\r\0\n\0a\0\x3D\xD8\x00\xDE")},
      {"utf16be-bom", Bytes("\xFE\xFF\x7B\x2C\x4E\x00\0\r\0\n\xD8\x3D\xDE\x00")},
      {"gb18030", "\xB5\xDA\xD2\xBB\xD0\xD0\r\n\x81\x30\x81\x30\x95\x32\x82\x36"},
      {"gbk-damaged", "\xB5\xDA\xD2\r\n\x81\xFF\x80"},
      {"controls", Bytes("a\0b\x01\x07\x0b\x0c\x13\x14\x15\x1e\x1f\tz\x7f")},
      {"long-line", std::string(70000, 'x') + "\r\n" + std::string(3000, '\t')},
  };
  int written = 0;
  for (const auto &[name, bytes] : builtIn) {
    WriteSeed(out, std::string(name) + ".txt", bytes);
    ++written;
  }
  for (const std::string &file : files) {
    const fs::path path(file);
    WriteSeed(out, path.filename().string(), ReadFile(path));
    ++written;
  }
  std::cout << "fuzz_seeds: " << written << " .txt seeds\n";
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 3) {
    std::cerr << "usage: fuzz_seeds docx|txt OUT [FILE...]\n";
    return 2;
  }
  const std::string kind = argv[1];
  const fs::path out = argv[2];
  fs::create_directories(out);
  std::vector<std::string> files(argv + 3, argv + argc);
  if (kind == "docx")
    return SeedDocx(out, files);
  if (kind == "txt")
    return SeedText(out, files);
  std::cerr << "fuzz_seeds: unknown target " << kind << "\n";
  return 2;
}
