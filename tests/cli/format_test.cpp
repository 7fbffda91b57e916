// quillmark-cli format and settings, run as a user would on the shared samples.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using quillmark::testing::ProgramResult;
using quillmark::testing::ReadBytes;
using quillmark::testing::RunProgram;
using quillmark::testing::TempDir;
using quillmark::testing::WriteBytes;

// Path of the command-line program under the build tree; every test runs this binary.
const std::string kCli = std::string(QM_BINARY_DIR) + "/bin/quillmark-cli";
// Relative to the working directory; SetUp skips a test when the samples are not found here.
const std::string kSamples = "../shared/samples";

// True when the file's first eight bytes equal this fixed signature; a missing output counts as
// not a Word document only if ReadBytes returns short data for it.
bool IsWordDocument(const std::string &path) {
  return ReadBytes(path).rfind("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 0) == 0;
}

// Splits on '\n' and sorts, so two outputs compare equal whatever order their lines came in; text
// after the last newline is dropped.
std::vector<std::string> SortedLines(const std::string &text) {
  std::vector<std::string> lines;
  std::string::size_type from = 0, nl;
  while ((nl = text.find('\n', from)) != std::string::npos) {
    lines.push_back(text.substr(from, nl - from));
    from = nl + 1;
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

class FormatCommandTest : public ::testing::Test {
protected:
  // Each test gets fresh source, output and log folders; the sources are copies, so tests can
  // check the samples were not changed.
  void SetUp() override {
    if (!fs::exists(kSamples + "/notice.doc"))
      GTEST_SKIP() << kSamples << " is missing";
    fs::create_directories(src / "");
    for (const char *name : {"notice.doc", "table-picture.doc", "notice.gbk.txt"})
      fs::copy_file(kSamples + "/" + name, src / name);
    // A damaged document: the first 3000 bytes of a good one.
    WriteBytes(src / "damaged.doc", ReadBytes(kSamples + "/regulations.doc").substr(0, 3000));
  }
  // Every run passes the log folder to RunProgram, keeping logs out of the output folder.
  ProgramResult Cli(std::vector<std::string> args) { return RunProgram(kCli, args, logs.path()); }

  TempDir src, out, logs;
};

TEST_F(FormatCommandTest, DamagedDocumentIsReportedAndTheOthersAreWritten) {
  // The same batch with one worker and with two must give the same result.
  for (const char *jobs : {"1", "2"}) {
    // Clears the previous iteration's output, so the count of files below is per run.
    fs::remove_all(out / "result");
    const std::vector<std::string> files = {src / "notice.doc", src / "damaged.doc",
                                            src / "table-picture.doc", src / "notice.gbk.txt"};
    std::vector<std::string> before;
    for (const std::string &f : files)
      before.push_back(ReadBytes(f));
    // none.ini is never created, which is why a warning naming it is expected on stderr.
    std::vector<std::string> args = {"format",         "--jobs", jobs,          "--settings",
                                     src / "none.ini", "--out",  out / "result"};
    args.insert(args.end(), files.begin(), files.end());
    ProgramResult r = Cli(args);

    // One unwritten document makes the whole run exit with 1 while the other three are still
    // written.
    EXPECT_EQ(r.exitCode, 1) << r.err;
    // Worker processes report as they go, so their lines may interleave.
    EXPECT_EQ(SortedLines(r.out),
              SortedLines("完毕：notice.doc\n完毕：damaged.doc\n有表格文档:table-picture.doc\n"
                          "有图片文档:table-picture.doc\n完毕：table-picture.doc\n"
                          "完毕：notice.gbk.txt\n3 of 4 documents written, 1 not written\n"))
        << "--jobs " << jobs;
    EXPECT_NE(r.err.find("warning: " + src / "none.ini"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(src / "damaged.doc" + ": "), std::string::npos) << r.err;
    // The .txt source's output takes the .doc extension, so notice.gbk.txt becomes notice.gbk.doc.
    for (const char *name : {"notice.doc", "table-picture.doc", "notice.gbk.doc"})
      EXPECT_TRUE(IsWordDocument(out / "result/" + name)) << name;
    EXPECT_FALSE(fs::exists(out / "result/damaged.doc"));
    // Exactly three entries means nothing was left for the damaged document and no temporary files
    // remain.
    EXPECT_EQ(std::distance(fs::directory_iterator(out / "result"), fs::directory_iterator()), 3)
        << "no temporary files are left";
    // The sources are compared byte for byte with their contents before the run.
    for (std::size_t i = 0; i < files.size(); ++i)
      EXPECT_EQ(ReadBytes(files[i]), before[i]) << files[i] << " was changed";
  }
}

// The output folder may be given relative to the working directory.
TEST_F(FormatCommandTest, RelativeOutputFolder) {
  // The folder is expressed relative to the current directory, so the program must resolve it the
  // same way.
  const fs::path relative = fs::relative(out / "rel", fs::current_path());
  ASSERT_TRUE(relative.is_relative());
  ProgramResult r = Cli({"format", "--out", relative.string(), src / "notice.doc"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(IsWordDocument(out / "rel/notice.doc"));
}

// With --mode header, the output order follows the order of the arguments rather than the order of
// names.
TEST_F(FormatCommandTest, ModesAndOrderFollowTheCommandLine) {
  ProgramResult r = Cli({"format", "--mode", "header", "--out", out.path(),
                         src / "table-picture.doc", src / "notice.doc"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // A partial run does not report tables or pictures.
  EXPECT_EQ(r.out, "完毕：table-picture.doc\n完毕：notice.doc\n2 of 2 documents written\n");
  EXPECT_TRUE(IsWordDocument(out / "notice.doc"));
}

TEST_F(FormatCommandTest, DocumentsThatWouldOverwriteEachOtherAreRefused) {
  fs::create_directories(src / "other");
  // table-picture.txt would be written as table-picture.doc, and other/notice.doc as notice.doc,
  // so each pair collides in the one output folder.
  fs::copy_file(src / "notice.gbk.txt", src / "table-picture.txt");
  fs::copy_file(src / "notice.doc", src / "other/notice.doc");
  ProgramResult r = Cli({"format", "--jobs", "2", "--out", out.path(), src / "table-picture.doc",
                         src / "notice.doc", src / "table-picture.txt", src / "other/notice.doc"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find(src / "table-picture.txt: its output table-picture.doc is already that of"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find(src / "other/notice.doc: its output notice.doc"), std::string::npos)
      << r.err;
  EXPECT_NE(r.out.find("2 of 4 documents written, 2 not written"), std::string::npos) << r.out;
  // The first of each name is the one written.
  EXPECT_NE(r.out.find("有表格文档:table-picture.doc"), std::string::npos);
}

// Each case is expected to be refused as a usage error, with exit code 2 and the usage text.
TEST_F(FormatCommandTest, UsageErrors) {
  const std::vector<std::vector<std::string>> cases = {
      {"format", src / "notice.doc"},
      {"format", "--out", out.path()},
      {"format", "--mode", "all", "--out", out.path(), src / "notice.doc"},
      {"format", "--set", "标点", "--out", out.path(), src / "notice.doc"},
      {"format", "--set", "标点符号=1", "--out", out.path(), src / "notice.doc"},
      {"format", "--jobs", "0", "--out", out.path(), src / "notice.doc"},
      {"format", "--colour", "--out", out.path(), src / "notice.doc"},
      {"settings", "extra"},
  };
  for (const auto &args : cases) {
    ProgramResult r = Cli(args);
    EXPECT_EQ(r.exitCode, 2) << args[1];
    EXPECT_NE(r.err.find("Usage:"), std::string::npos) << r.err;
  }
  // No usage error writes anything into the output folder.
  EXPECT_TRUE(fs::is_empty(out.path()));
}

TEST_F(FormatCommandTest, SettingsPrintsTheJobValuesAfterTheSets) {
  // CRLF line ends and lower-case keys; the --set TXT below must replace the file's txt value.
  WriteBytes(src / "setup.ini", "[font]\r\nfontsizezw=11\r\n[shuiyin]\r\ntxt=机密\r\n");
  ProgramResult r = Cli(
      {"settings", "--settings", src / "setup.ini", "--set", "标点=1", "--set", "TXT=内部资料"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // The settings listing is expected to have 46 lines, each ending in a newline.
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 46);
  // The listing must begin with this line; the finds below look for whole lines by their
  // surrounding newlines.
  EXPECT_EQ(r.out.rfind("纸张大小=0\n", 0), 0u) << r.out;
  for (const char *line :
       {"\n正文字号=10.5\n", "\n标点=1\n", "\n水印文字=内部资料\n", "\n标题字号=10.5\n"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line;
}

} // namespace
