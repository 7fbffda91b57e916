#include "om_fixture.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "wordproc/formats/registry.h"

using namespace omtest;

namespace {

class ApplicationTest : public ::testing::Test {
protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() / ("om_app_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::string Path(const std::string &name) { return (dir / name).string(); }
  std::string Read(const std::string &name) {
    std::ifstream in(Path(name), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }

  Application app;
  std::filesystem::path dir;
};

TEST_F(ApplicationTest, CentimetersToPoints) {
  EXPECT_FLOAT_EQ(app.CentimetersToPoints(2.54f), 72.0f);
  EXPECT_FLOAT_EQ(app.CentimetersToPoints(2.5f), 70.866142f);
  EXPECT_FLOAT_EQ(app.CentimetersToPoints(0), 0.0f);
  EXPECT_FLOAT_EQ(app.CentimetersToPoints(21), 595.27557f);
}

TEST_F(ApplicationTest, EveryFailureIsAnAutomationErrorWithAMessage) {
  auto expectError = [](auto call, const char *fragment) {
    try {
      call();
      ADD_FAILURE() << "no error for " << fragment;
    } catch (const AutomationError &e) {
      EXPECT_NE(std::string(e.what()).find(fragment), std::string::npos) << e.what();
    }
  };
  expectError([&] { app.ActiveDocument(); }, "No document");
  expectError([&] { app.Documents().Open(Path("nowhere.doc")); }, "nowhere.doc");
  expectError([&] { app.ChangeFileOpenDirectory(Path("no-such-folder")); }, "no-such-folder");
  Document doc = app.Documents().Add();
  expectError([&] { doc.Paragraphs().Item(2); }, "paragraph 2");
  expectError([&] { doc.Content().ParagraphFormat().Alignment(7); }, "Alignment");
  expectError([&] { app.PrintOut(false); }, "Printing");
  expectError([&] { doc.SaveAs(Path("x.doc"), 99); }, "99");
  expectError([&] { doc.SaveAs(Path("x.doc"), wdFormatDocument, false, u"secret"); }, "password");
  app.Quit(false);
  expectError([&] { app.Documents().Close(); }, "quit");
  expectError([&] { doc.Content(); }, "closed");
}

TEST_F(ApplicationTest, SaveAsWithABareNameLandsInTheCurrentFolderAndOpensAgain) {
  Document doc = app.Documents().Add();
  doc.Content().Text(u"第一段\r第二段");
  doc.Paragraphs().Item(2).Alignment(wdAlignParagraphCenter);
  app.ChangeFileOpenDirectory(dir.string());
  doc.SaveAs("out.docx", wdFormatXMLDocument);
  EXPECT_EQ(doc.FullName(), Path("out.docx"));
  EXPECT_EQ(doc.Name(), "out.docx");
  doc.SaveAs("plain.txt", wdFormatText);
  doc.Close();
  EXPECT_EQ(app.Documents().Count(), 0);

  Document again = app.Documents().Open("out.docx");
  EXPECT_EQ(app.ActiveDocument().FullName(), again.FullName());
  EXPECT_EQ(again.Paragraphs().Count(), 2);
  EXPECT_EQ(again.Paragraphs().Item(2).Range().Text(), u"第二段\r");
  EXPECT_EQ(again.Paragraphs().Item(2).Alignment(), wdAlignParagraphCenter);
  // Opening the same file again activates the open document.
  Document text = app.Documents().Open(Path("plain.txt"));
  EXPECT_EQ(text.Content().Text(), u"第一段\r第二段\r");
  app.Documents().Open(Path("out.docx"));
  EXPECT_EQ(app.Documents().Count(), 2);
  EXPECT_EQ(app.ActiveDocument().Name(), "out.docx");
}

TEST_F(ApplicationTest, SaveAsWritesTheFormatAskedFor) {
  Document doc = app.Documents().Add();
  doc.Content().Text(u"text");
  // FileFormat decides, not the extension: a text file named .docx is text.
  doc.SaveAs(Path("named.docx"), wdFormatText);
  EXPECT_EQ(wordproc::DetectFormat(Read("named.docx")).name, "txt");
  // Omitted, it follows the name.
  doc.SaveAs(Path("auto.docx"));
  EXPECT_EQ(wordproc::DetectFormat(Read("auto.docx")).name, "docx");
}

// Documents, inserted files and pictures are read from regular files only: a pipe
// (which would stall the run until a writer comes), a device or a folder is refused
// at once, by name.
TEST_F(ApplicationTest, FilesAreReadFromRegularFilesOnly) {
  const std::string fifo = Path("pipe.docx");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_directory(Path("folder.png"));
  ::alarm(60); // a stalled open ends the program instead of the suite's time
  Document target = app.Documents().Add();
  Selection sel = app.Selection();
  Shapes shapes = target.Sections().Item(1).Headers(wdHeaderFooterPrimary).Shapes();
  const std::pair<const char *, std::function<void(const std::string &)>> readers[] = {
      {"Documents.Open", [&](const std::string &p) { app.Documents().Open(p); }},
      {"InsertFile", [&](const std::string &p) { sel.InsertFile(p); }},
      {"AddPicture", [&](const std::string &p) { shapes.AddPicture(p, false, true); }},
  };
  const std::pair<std::string, const char *> files[] = {
      {fifo, "not a regular file (a pipe)"},
      {"/dev/zero", "not a regular file (a device)"},
      {Path("folder.png"), "is a folder, not a file"},
  };
  for (auto &[reader, read] : readers)
    for (auto &[path, reason] : files) {
      try {
        read(path);
        ADD_FAILURE() << reader << " read " << path;
      } catch (const AutomationError &e) {
        EXPECT_NE(std::string(e.what()).find(path + ": " + reason), std::string::npos)
            << reader << ": " << e.what();
      }
    }
  ::alarm(0);
  EXPECT_EQ(app.Documents().Count(), 1);
  EXPECT_TRUE(target.model()->pictures.empty());
}

TEST_F(ApplicationTest, MergeByInsertFileAtTheSelection) {
  for (int i = 1; i <= 2; ++i) {
    Document part = app.Documents().Add();
    part.Content().Text(i == 1 ? u"甲一\r甲二" : u"乙一");
    part.Paragraphs().Item(1).Alignment(i == 1 ? wdAlignParagraphRight : wdAlignParagraphCenter);
    part.SaveAs(Path("part" + std::to_string(i) + ".docx"));
    part.Close();
  }
  app.Visible(false);
  Document merged = app.Documents().Add();
  Selection sel = app.Selection();
  sel.InsertFile(Path("part1.docx"));
  sel.InsertFile(Path("part2.docx"));
  EXPECT_THROW(sel.InsertFile(Path("missing.docx")), AutomationError);
  EXPECT_EQ(StoryParagraphs(merged.model()->main()),
            (std::vector<std::u16string>{u"甲一\r", u"甲二\r", u"乙一\r", u"\r"}));
  EXPECT_EQ(merged.Paragraphs().Item(1).Alignment(), wdAlignParagraphRight);
  EXPECT_EQ(merged.Paragraphs().Item(3).Alignment(), wdAlignParagraphCenter);
  EXPECT_EQ(sel.Start(), merged.model()->main().length() - 1);
}

TEST_F(ApplicationTest, DocumentsAndWindowsBelongTogether) {
  Document a = app.Documents().Add();
  Document b = app.Documents().Add();
  EXPECT_EQ(app.Documents().Count(), 2);
  EXPECT_EQ(app.ActiveDocument().Name(), b.Name());
  a.Activate();
  a.Content().Text(u"in a");
  app.Selection().WholeStory();
  EXPECT_EQ(app.Selection().Text(), u"in a\r");
  app.ActiveWindow().View().Type(wdOutlineView);
  EXPECT_EQ(b.ActiveWindow().View().Type(), wdPrintView); // each window has its own view
  app.Documents().Close();
  EXPECT_EQ(app.Documents().Count(), 0);
  EXPECT_THROW(app.Documents().Item(1), AutomationError);
}

} // namespace
