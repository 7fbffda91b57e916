// Reading within a memory budget: the bound of a parse tree, the model's own cost of
// a paragraph, each reader's refusal past its budget, the .docx writer's bound, and
// hostile files (built here, never stored) refused by name with the process staying
// well below 1 GB.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <malloc.h>
#include <pugixml.hpp>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/automation_error.h"
#include "formats/model_builder.h"
#include "support/temp_dir.h"
#include "wordproc/formats/cfb/cfb_reader.h"
#include "wordproc/formats/cfb/cfb_writer.h"
#include "wordproc/formats/doc/reader.h"
#include "wordproc/formats/doc/writer.h"
#include "wordproc/formats/docx/docx_format.h"
#include "wordproc/formats/docx/xml_util.h"
#include "wordproc/formats/docx/zip_package.h"
#include "wordproc/formats/memory_budget.h"
#include "wordproc/formats/registry.h"
#include "wordproc/formats/txt/txt_format.h"

#if defined(__SANITIZE_ADDRESS__)
#define QM_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QM_ASAN 1
#endif
#endif

namespace wordproc {
namespace {

using quillmark::AutomationError;
using quillmark::testing::TempDir;
using quillmark::testing::WriteBytes;

// pugixml's allocations in this program, counted: the trees' true cost.
std::atomic<int64_t> gXmlBytes{0};
constexpr size_t kHeader = 16;
void *CountedAllocate(size_t size) {
  auto *block = static_cast<char *>(std::malloc(size + kHeader));
  if (!block)
    return nullptr;
  std::memcpy(block, &size, sizeof size);
  gXmlBytes += static_cast<int64_t>(size);
  return block + kHeader;
}
void CountedDeallocate(void *ptr) {
  if (!ptr)
    return;
  char *block = static_cast<char *>(ptr) - kHeader;
  size_t size;
  std::memcpy(&size, block, sizeof size);
  gXmlBytes -= static_cast<int64_t>(size);
  std::free(block);
}
// Before any tree exists, so that every block goes through the pair.
const bool kCounting =
    (pugi::set_memory_management_functions(CountedAllocate, CountedDeallocate), true);

constexpr char kW[] = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";

std::string Repeat(std::string_view piece, size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (size_t i = 0; i < times; ++i)
    out += piece;
  return out;
}

std::string Body(const std::string &blocks) {
  return std::string("<w:document ") + kW + "><w:body>" + blocks + "</w:body></w:document>";
}

std::string Utf16Le(const std::string &ascii) {
  std::string out = "\xFF\xFE";
  for (char c : ascii) {
    out.push_back(c);
    out.push_back('\0');
  }
  return out;
}

// The estimate taken before a part is parsed is never below what the parse takes,
// whatever the markup does to hide nodes from a quick scan; and for the markup Word
// writes it stays close enough not to refuse documents that would fit.
TEST(XmlTreeBytes, BoundsTheParsersTree) {
  ASSERT_TRUE(kCounting);
  struct Case {
    const char *name;
    std::string xml;
    double atMost; // estimate / true cost, for the shapes real documents have
  };
  const std::string para = "<w:p><w:r><w:t>a</w:t></w:r></w:p>";
  const Case cases[] = {
      {"short paragraphs", Body(Repeat(para, 20000)), 1.6},
      {"attributes",
       Body(Repeat("<w:p w:rsidR=\"00A1\" w:rsidRDefault=\"00B2\"><w:pPr><w:jc "
                   "w:val=\"center\"/></w:pPr></w:p>",
                   20000)),
       1.6},
      {"white space alone", Body(Repeat("<w:t> </w:t>", 20000)), 0},
      {"text and empty elements", Body("<w:t>" + Repeat("x<w:tab/>", 20000) + "</w:t>"), 0},
      {"'>' inside values",
       Body(Repeat("<w:b a=\">\" b=\"1\" c=\"2\" d=\"3\" e='>' f=\"4\"/>", 20000)), 0},
      {"quote in a comment", Body("<!-- \" -->" + Repeat(para, 20000) + "<!-- \" -->"), 0},
      {"markup in CDATA", Body("<w:t><![CDATA[<a b=\"c\">]]></w:t>" + Repeat(para, 20000)), 0},
      {"indented", Body(Repeat("\n  <w:p>\n    <w:r><w:t>a</w:t></w:r>\n  </w:p>", 20000)), 0},
      {"UTF-16", Utf16Le(Body(Repeat(para, 20000))), 0},
  };
  for (const Case &c : cases) {
    const uint64_t estimate = docx::XmlTreeBytes(c.xml);
    std::string buffer = c.xml;
    const int64_t before = gXmlBytes;
    int64_t taken = 0;
    {
      pugi::xml_document doc;
      docx::ParseXml(doc, buffer, "part.xml");
      taken = gXmlBytes - before;
    }
    EXPECT_GT(taken, 0) << c.name;
    EXPECT_GE(estimate, static_cast<uint64_t>(taken)) << c.name;
    if (c.atMost > 0) {
      EXPECT_LE(static_cast<double>(estimate), c.atMost * static_cast<double>(taken)) << c.name;
    }
  }
}

// The model's own cost: measured on paragraphs of several lengths, it stays within
// the bound the readers count with. Printed, since it is a figure worth knowing.
TEST(ModelMemory, ParagraphCostStaysWithinTheCountedBound) {
#if defined(QM_ASAN)
  GTEST_SKIP() << "AddressSanitizer's allocator keeps its own books (red zones, quarantine)";
#else
  for (size_t length : {0, 1, 6, 7, 8, 40, 500}) {
    const size_t kParagraphs = std::min<size_t>(100000, 10000000 / (length + 1));
    std::string line = Repeat("字", length) + "\n";
    std::string bytes = Repeat(line, kParagraphs);
    malloc_trim(0);
    const struct mallinfo2 before = mallinfo2();
    std::unique_ptr<DocumentModel> doc = txt::ReadText(bytes);
    malloc_trim(0);
    const struct mallinfo2 after = mallinfo2();
    ASSERT_EQ(doc->main().paragraphCount(), static_cast<int32_t>(kParagraphs));
    const double used =
        static_cast<double>((after.uordblks + after.hblkhd) - (before.uordblks + before.hblkhd));
    const double perParagraph = used / kParagraphs;
    std::printf("paragraphs of %3zu characters: %6.1f bytes a paragraph, %6.2f a character\n",
                length, perParagraph, perParagraph / static_cast<double>(length + 1));
    EXPECT_LE(perParagraph, static_cast<double>(ParagraphModelBytes(length + 1, 1)))
        << length << " characters";
  }
#endif
}

std::string Refusal(const std::function<void()> &read) {
  try {
    read();
  } catch (const AutomationError &e) {
    return e.what();
  }
  return "(read)";
}

// Every reader counts what it builds: the same document that reads within the usual
// budget is refused, with the reason, within one half of what it took.
TEST(MemoryBudget, EachReaderRefusesPastItsBudget) {
  testing::DocBuilder b;
  for (int i = 0; i < 3000; ++i)
    b.paragraph(u"第" + quillmark::Utf8ToUtf16(std::to_string(i)) + u"段：通知正文");
  struct Case {
    const char *format;
    std::string bytes;
    std::function<std::unique_ptr<DocumentModel>(std::string_view, MemoryBudget &)> read;
  };
  const Case cases[] = {
      {"docx", docx::WriteDocx(b.doc()),
       [](std::string_view s, MemoryBudget &m) { return docx::ReadDocx(s, m); }},
      {"doc", WriteDoc(b.doc()), [](std::string_view s, MemoryBudget &m) { return ReadDoc(s, m); }},
      {"txt", txt::WriteText(b.doc()),
       [](std::string_view s, MemoryBudget &m) { return txt::ReadText(s, m); }},
  };
  for (const Case &c : cases) {
    MemoryBudget usual;
    std::unique_ptr<DocumentModel> doc = c.read(c.bytes, usual);
    EXPECT_EQ(doc->main().paragraphCount(), 3000) << c.format;
    // At least the file and the paragraphs are counted.
    EXPECT_GE(usual.used(), c.bytes.size() + 3000 * ParagraphModelBytes(9, 1)) << c.format;

    MemoryBudget half(usual.used() / 2);
    EXPECT_EQ(Refusal([&] { c.read(c.bytes, half); }).rfind("the document is too large to open", 0),
              0u)
        << c.format;
  }
}

// Runs of one character with alternating formats cost the model a few bytes each and
// the .docx XML hundreds: saving stops at the XML's budget instead of growing on.
TEST(MemoryBudget, DocxXmlIsBoundedWhenSaving) {
  testing::DocBuilder b;
  CharFormat plain = b.chars(), bold = b.chars();
  bold.bold = true;
  const uint32_t formats[2] = {b.doc().charFormats.intern(plain), b.doc().charFormats.intern(bold)};
  const size_t runs = kSaveXmlBudget / 200; // more than 200 bytes of XML a run
  std::u16string text(runs, u'字');
  text.push_back(kParagraphMark);
  std::vector<wordproc::Run> pieces;
  for (size_t i = 0; i <= runs; ++i)
    pieces.push_back({1, formats[i % 2]});
  b.doc().main().appendParagraph(std::move(text), std::move(pieces), 0);
  EXPECT_EQ(Refusal([&] { docx::WriteDocx(b.doc()); }),
            "the document is too large to save as .docx (its XML would take more than " +
                std::to_string(kSaveXmlBudget >> 20) + " MiB)");
}

struct ChildOutcome {
  std::string message;
  long peakKb = 0;
};

// Runs what in a child process: its result (or its refusal) and its peak resident size.
ChildOutcome InChild(const std::function<std::string()> &what) {
  int fds[2];
  if (::pipe(fds) != 0)
    return {"(no pipe)"};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    std::string message;
    try {
      message = what();
    } catch (const std::exception &e) {
      message = e.what();
    }
    size_t done = 0;
    while (done < message.size()) {
      ssize_t n = ::write(fds[1], message.data() + done, message.size() - done);
      if (n <= 0)
        break;
      done += static_cast<size_t>(n);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  ChildOutcome out;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0)
    out.message.append(buffer, static_cast<size_t>(n));
  ::close(fds[0]);
  int status = 0;
  struct rusage usage {};
  ::wait4(pid, &status, 0, &usage);
  if (!WIFEXITED(status))
    out.message += " (the child died with signal " + std::to_string(WTERMSIG(status)) + ")";
  out.peakKb = usage.ru_maxrss;
  return out;
}

std::string Rels(const std::string &body) {
  return "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
         body + "</Relationships>";
}

std::string Relationship(const std::string &id, const std::string &type,
                         const std::string &target) {
  return "<Relationship Id=\"" + id +
         "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/" + type +
         "\" Target=\"" + target + "\"/>";
}

// A .docx whose main part holds `paragraphs` one-character paragraphs, and with
// `headers` header parts of as many again, each in a section of its own.
std::string ShortParagraphPackage(size_t paragraphs, int headers = 0) {
  const std::string para = "<w:p><w:r><w:t>a</w:t></w:r></w:p>";
  docx::ZipWriter zip(1);
  zip.add("_rels/.rels", Rels(Relationship("rId1", "officeDocument", "word/document.xml")));
  std::string rels, sections;
  for (int h = 1; h <= headers; ++h) {
    const std::string id = "rIdH" + std::to_string(h);
    rels += Relationship(id, "header", "header" + std::to_string(h) + ".xml");
    sections += "<w:p><w:pPr><w:sectPr><w:headerReference w:type=\"default\" r:id=\"" + id +
                "\"/></w:sectPr></w:pPr></w:p>";
    std::string header = std::string("<w:hdr ") + kW + ">";
    header += Repeat(para, paragraphs);
    header += "</w:hdr>";
    zip.add("word/header" + std::to_string(h) + ".xml", header);
  }
  zip.add("word/_rels/document.xml.rels", Rels(rels));
  std::string main = std::string("<w:document ") + kW +
                     " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                     "relationships\"><w:body>";
  main += sections;
  main += Repeat(para, paragraphs);
  main += "</w:body></w:document>";
  zip.add("word/document.xml", main);
  return zip.finish();
}

uint32_t U32(const std::string &b, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i)
    v = (v << 8) | static_cast<unsigned char>(b[at + i]);
  return v;
}
void PutU32(std::string &b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    b[at + i] = static_cast<char>(v >> (8 * i));
}
void AppendU32(std::string &b, uint32_t v) {
  b.append(4, '\0');
  PutU32(b, b.size() - 4, v);
}

// A .doc whose piece table repeats the one piece of its text `copies` times: pieces
// may share their bytes, so a small file holds a long text of many paragraphs.
std::string RepeatedPieceDoc(size_t paragraphs, uint32_t copies) {
  testing::DocBuilder b;
  for (size_t i = 0; i < paragraphs; ++i)
    b.paragraph(u"x");
  const std::string source = WriteDoc(b.doc());
  cfb::CompoundFile file = cfb::CompoundFile::open(source);
  std::string word = *file.stream("WordDocument"), table = *file.stream("1Table");
  // The file information block: its counts of characters and its table of places.
  size_t at = 32;
  at += 2 + 2 * size_t{static_cast<unsigned char>(word[at])};
  const size_t lw = at + 2;
  at = lw + 4 * size_t{static_cast<unsigned char>(word[at])};
  const size_t fcLcb = at + 2, clxAt = fcLcb + 33 * 8;
  const std::string clx = table.substr(U32(word, clxAt), U32(word, clxAt + 4));
  // One piece: 0x02, its size, two character positions, one descriptor.
  const uint32_t length = U32(clx, 9);
  const std::string descriptor = clx.substr(13, 8);
  std::string plc;
  for (uint32_t i = 0; i <= copies; ++i)
    AppendU32(plc, i * length);
  for (uint32_t i = 0; i < copies; ++i)
    plc += descriptor;
  std::string repeated = "\x02";
  AppendU32(repeated, static_cast<uint32_t>(plc.size()));
  repeated += plc;
  PutU32(word, clxAt, static_cast<uint32_t>(table.size()));
  PutU32(word, clxAt + 4, static_cast<uint32_t>(repeated.size()));
  table += repeated;
  PutU32(word, lw + 3 * 4, copies * length); // the main text; no other stories
  for (int story = 4; story <= 9; ++story)
    PutU32(word, lw + story * 4, 0);
  cfb::CfbWriter out;
  for (const std::string &name : file.rootNames())
    out.addStream(quillmark::Utf8ToUtf16(name), name == "WordDocument" ? word
                                                : name == "1Table"     ? table
                                                                       : *file.stream(name));
  return out.finish();
}

// Files that expand to far more than they are, read as the worker reads a document:
// each is refused by name before the process nears 1 GB, or read and saved within it.
// AddressSanitizer adds its shadow and red zones to the resident size, which the
// limit leaves room for.
TEST(MemoryBudget, ExpandingFilesStayWellBelowOneGigabyte) {
  TempDir dir;
  struct Case {
    const char *name;
    std::string file;
    const char *outcome;
  };
  std::vector<Case> cases;
  // 250 MB of one-character paragraphs in a package of under 1 MB.
  cases.push_back({"short paragraphs", dir / "short.docx", "too large to open"});
  WriteBytes(cases.back().file, ShortParagraphPackage(7400000));
  // Parts each within the budget, too much together, as each one's tree is kept.
  cases.push_back({"many parts", dir / "parts.docx", "too large to open"});
  WriteBytes(cases.back().file, ShortParagraphPackage(450000, 4));
  // A text file of empty lines: a paragraph every byte.
  cases.push_back({"empty lines", dir / "lines.txt", "too large to open"});
  WriteBytes(cases.back().file, std::string(64u << 20, '\n'));
  // One paragraph of 250 million characters, in a package and as a line of text.
  cases.push_back({"one paragraph", dir / "paragraph.docx", "too large to open"});
  {
    docx::ZipWriter zip(1);
    zip.add("_rels/.rels", Rels(Relationship("rId1", "officeDocument", "word/document.xml")));
    zip.add("word/document.xml",
            Body("<w:p><w:r><w:t>" + std::string(250u << 20, 'a') + "</w:t></w:r></w:p>"));
    WriteBytes(cases.back().file, zip.finish());
  }
  cases.push_back({"one line", dir / "line.txt", "too large to open"});
  WriteBytes(cases.back().file, std::string(120u << 20, 'a'));
  // 100 million characters of one-character paragraphs from a .doc of a few MB
  // (each copy of the piece is its text once more).
  ASSERT_EQ(ReadDocumentBytes(RepeatedPieceDoc(10, 3))->main().paragraphCount(),
            3 * ReadDocumentBytes(RepeatedPieceDoc(10, 1))->main().paragraphCount());
  cases.push_back({"repeated pieces", dir / "pieces.doc", "too large to open"});
  WriteBytes(cases.back().file, RepeatedPieceDoc(1000, 50000));
  // A large document that fits is read and saved.
  cases.push_back({"fits", dir / "fits.docx", "saved"});
  WriteBytes(cases.back().file, ShortParagraphPackage(200000));
  // A long text near the budget: saving it as .doc copies the text several times.
  cases.push_back({"long lines", dir / "long.txt", "saved"});
  WriteBytes(cases.back().file, Repeat(Repeat("abcdefghij", 100) + "\n", 30000));

  for (const Case &c : cases) {
    ChildOutcome out = InChild([&] {
      std::unique_ptr<DocumentModel> doc = ReadDocumentFile(c.file);
      const bool text = c.file.ends_with(".txt");
      WriteDocumentFile(*doc, c.file + (text ? ".saved.doc" : ".saved.docx"),
                        text ? "doc" : "docx");
      return std::string("saved");
    });
    std::printf("%-16s peak %5ld MB: %s\n", c.name, out.peakKb >> 10, out.message.c_str());
    if (std::string_view(c.outcome) == "saved") {
      EXPECT_EQ(out.message, "saved") << c.name;
    } else {
      EXPECT_EQ(out.message.rfind(c.file + ": the document is " + c.outcome, 0), 0u)
          << c.name << ": " << out.message;
    }
    EXPECT_LT(out.peakKb, 1000L * 1024) << c.name;
  }
}

} // namespace
} // namespace wordproc
