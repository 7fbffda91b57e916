// What quillmark-cli format tells about its runs, on small documents written by the
// tests: steps that stopped at a job value that does not convert (and settings
// --check finding the same values first), an output folder that is a source
// folder, and a worker process killed in the middle of a --jobs run.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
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

const std::string kCli = std::string(QM_BINARY_DIR) + "/bin/quillmark-cli";

// A title, a chapter heading, a numbered heading and a closing: every operation of a
// full run has something to work on.
const std::string kText = "关于开展检查的通知\n第一章 总则\n一、工作要求\n各单位认真落实。\n"
                          "办公室\n2024年3月1日\n";

bool Contains(const std::string &text, const std::string &part) {
  return text.find(part) != std::string::npos;
}

// Today's daily log of the CLI: beside the program when its folder is writable,
// else in the user's state folder.
std::string DailyLogText() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char name[32];
  std::strftime(name, sizeof name, "%Y%m%d.txt", &tm);
  const char *state = std::getenv("XDG_STATE_HOME"), *home = std::getenv("HOME");
  std::string stateFolder = state && state[0] == '/'
                                ? std::string(state)
                                : std::string(home ? home : "/tmp") + "/.local/state";
  return ReadBytes(std::string(QM_BINARY_DIR) + "/bin/" + name) +
         ReadBytes(stateFolder + "/quillmark/" + name);
}

class FormatReportsTest : public ::testing::Test {
protected:
  ProgramResult Cli(std::vector<std::string> args) { return RunProgram(kCli, args, logs.path()); }
  // A document named after the test's own folder, so its log lines are its own.
  std::string Document(const std::string &suffix = "") {
    std::string path = src / (fs::path(src.path()).filename().string() + suffix + ".txt");
    WriteBytes(path, kText);
    return path;
  }

  TempDir src, out, logs;
};

TEST_F(FormatReportsTest, AValueThatDoesNotConvertIsToldAndCheckedBeforehand) {
  struct Case {
    std::vector<std::string> sets;
    const char *operation; // that stops, or null when the value is not converted
    const char *named;     // what the warning names
    const char *checked;   // the line settings --check starts with
  };
  const Case cases[] = {
      {{"上边距=abc"}, "ApplyPageSetup", "上边距 \"abc\" is not a number", "上边距=abc: "},
      {{"下边距=nan"}, "ApplyPageSetup", "下边距 \"nan\" is not a number", "下边距=nan: "},
      {{"页眉边距=1e308"},
       "ApplyPageSetup",
       "页眉边距 \"1e308\" is out of range",
       "页眉边距=1e308: "},
      {{"左缩进="}, "ApplyParagraphFormat", "左缩进 \"\" is not a number", "左缩进=: "},
      {{"行距=1.5倍"}, "ApplyParagraphFormat", "行距 \"1.5倍\" is not a number", "行距=1.5倍: "},
      {{"段后=x"}, "ApplyParagraphFormat", "段后 \"x\" is not a number", "段后=x: "},
      {{"正文字号=1e39"},
       "ApplyBodyFontAndTitle",
       "正文字号 \"1e39\" is out of range",
       "正文字号=1e39: "},
      {{"正文加粗=1e10"},
       "ApplyBodyFontAndTitle",
       "正文加粗 \"1e10\" is out of range",
       "正文加粗=1e10: "},
      {{"一段标题=1", "标题字号=abc"},
       "ApplyBodyFontAndTitle",
       "标题字号 \"abc\" is not a number",
       "标题字号=abc: "},
      {{"一段标题=1", "标题加粗=abc"},
       "ApplyBodyFontAndTitle",
       "标题加粗 \"abc\" is not a number",
       "标题加粗=abc: "},
      {{"使用页眉=1", "页眉字号=abc"},
       "ApplyHeaderFooter",
       "页眉字号 \"abc\" is not a number",
       "页眉字号=abc: "},
      {{"使用页眉=1", "组合页眉=1", "纸张大小=A4"},
       "ApplyHeaderFooter",
       "纸张大小 \"A4\" is not a number",
       "纸张大小=A4: "},
      {{"使用页眉=1", "组合页眉=1", "页方向=横向"},
       "ApplyHeaderFooter",
       "页方向 \"横向\" is not a number",
       "页方向=横向: "},
      // Converted, but the header line's capacity is beyond 16 bits.
      {{"使用页眉=1", "组合页眉=1", "页眉字号=1000"},
       "ApplyHeaderFooter",
       "is out of range for a 16-bit integer",
       "页眉字号=1000, 左边距=2.5, 右边距=2.5: "},
      // Values that these settings leave unread, or that are named choices.
      {{"行距=2"}, nullptr, nullptr, nullptr},
      {{"标题字号=abc"}, nullptr, nullptr, nullptr},
      {{"页眉字号=abc"}, nullptr, nullptr, nullptr},
      {{"纸张大小=A4", "页方向=横向"}, nullptr, nullptr, nullptr},
  };
  const std::string doc = Document();
  const std::string output = out / (fs::path(doc).stem().string() + ".doc");
  for (const Case &c : cases) {
    std::string label;
    std::vector<std::string> format = {"format", "--settings", src / "none.ini"};
    std::vector<std::string> check = {"settings", "--check", "--settings", src / "none.ini"};
    for (const std::string &set : c.sets) {
      label += set + " ";
      for (auto *args : {&format, &check})
        args->insert(args->end(), {"--set", set});
    }
    SCOPED_TRACE(label);
    format.insert(format.end(), {"--out", out.path(), doc});
    fs::remove(output);

    ProgramResult run = Cli(format);
    ProgramResult checked = Cli(check);
    EXPECT_TRUE(fs::exists(output)) << "the document is written all the same";
    if (!c.operation) {
      EXPECT_EQ(run.exitCode, 0) << run.err;
      EXPECT_EQ(run.out,
                "完毕：" + fs::path(doc).filename().string() + "\n1 of 1 documents written\n");
      EXPECT_EQ(checked.exitCode, 0) << checked.out;
      EXPECT_EQ(checked.out, "every job value converts\n");
      continue;
    }
    EXPECT_EQ(run.exitCode, 3) << run.err;
    EXPECT_TRUE(Contains(run.out, "1 of 1 documents written, 1 with skipped steps\n")) << run.out;
    EXPECT_TRUE(Contains(run.err, "warning: " + doc + ": " + c.operation + " stopped: ") &&
                Contains(run.err, c.named))
        << run.err;
    EXPECT_EQ(checked.exitCode, 1);
    EXPECT_EQ(checked.out.rfind(c.checked, 0), 0u) << checked.out;
    EXPECT_TRUE(Contains(checked.out, std::string("(") + c.operation)) << checked.out;
    EXPECT_TRUE(Contains(checked.out, "\n1 job value does not convert\n")) << checked.out;
  }
  // The log tells it too, for whoever looks for the reason later.
  EXPECT_TRUE(Contains(DailyLogText(), "Skipped: " + fs::path(doc).filename().string() +
                                           ": ApplyPageSetup stopped: 上边距 \"abc\""))
      << "no line in the daily log";
}

// Worker processes pass the reason on; a partial run names its one operation.
TEST_F(FormatReportsTest, SkippedStepsOfWorkerProcessesAndPartialRuns) {
  const std::string a = Document("a"), b = Document("b");
  ProgramResult r = Cli({"format", "--mode", "page", "--jobs", "2", "--set", "上边距=2,5", "--out",
                         out.path(), a, b});
  EXPECT_EQ(r.exitCode, 3) << r.err;
  for (const std::string &doc : {a, b})
    EXPECT_TRUE(Contains(r.err, "warning: " + doc +
                                    ": ApplyPageSetup stopped: 上边距 \"2,5\" is not a number\n"))
        << r.err;
  EXPECT_TRUE(Contains(r.out, "2 of 2 documents written, 2 with skipped steps\n")) << r.out;

  // Several values at once, each named.
  r = Cli({"settings", "--check", "--set", "上边距=2,5", "--set", "段前=一行"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(Contains(r.out, "上边距=2,5: ") && Contains(r.out, "\n段前=一行: ") &&
              Contains(r.out, "\n2 job values do not convert\n"))
      << r.out;
}

// What the CLI decides on its own, before any run, goes to the daily log as well.
TEST_F(FormatReportsTest, DocumentsRefusedBeforeTheRunAreLogged) {
  const std::string txt = Document();
  const std::string doc = src / (fs::path(txt).stem().string() + ".doc");
  WriteBytes(doc, kText);
  ProgramResult r = Cli({"format", "--out", out.path(), txt, doc});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(Contains(DailyLogText(), "Not processed: " + doc + ": its output " +
                                           fs::path(doc).filename().string() +
                                           " is already that of " + txt))
      << "no line in the daily log";
}

TEST_F(FormatReportsTest, AnOutputFolderThatIsASourceFolderIsRefusedWithoutInPlace) {
  fs::create_directories(src / "docs");
  fs::create_directories(src / "elsewhere");
  WriteBytes(src / "docs/a.doc", "not formatted");
  WriteBytes(src / "elsewhere/b.txt", kText);
  fs::create_directory_symlink(src / "docs", src / "link");
  fs::create_symlink(src / "elsewhere/b.txt", src / "docs/b.txt");
  struct Case {
    std::string outFolder, source;
  };
  const Case cases[] = {
      {src / "docs", src / "docs/a.doc"},         {src / "docs/", src / "docs/a.doc"},
      {src / "link", src / "docs/a.doc"},      // through a folder symlink
      {src / "docs", src / "link/a.doc"},      // the source named through it
      {src / "elsewhere", src / "docs/b.txt"}, // the source itself a symlink into it
      {src / "docs/../docs", src / "docs/a.doc"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.outFolder + " " + c.source);
    ProgramResult r = Cli({"format", "--out", c.outFolder, out / "other.txt", c.source});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(Contains(r.err, "the output folder " + c.outFolder +
                                    " is the folder of the source " + c.source))
        << r.err;
    EXPECT_TRUE(Contains(r.err, "--in-place")) << r.err;
    EXPECT_EQ(r.out, "");
  }
  EXPECT_EQ(ReadBytes(src / "docs/a.doc"), "not formatted");
  EXPECT_FALSE(fs::exists(src / "elsewhere/b.doc"));

  // Asked for, the source is replaced by its formatted version.
  WriteBytes(src / "docs/a.doc", kText);
  ProgramResult r = Cli({"format", "--in-place", "--out", src / "link", src / "docs/a.doc"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(ReadBytes(src / "docs/a.doc").rfind("\xD0\xCF\x11\xE0", 0), 0u);
}

// The child process of the CLI whose arguments name the file, or 0.
pid_t WorkerNaming(pid_t cli, const std::string &file) {
  for (const auto &entry : fs::directory_iterator("/proc")) {
    const std::string pid = entry.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos)
      continue;
    std::string stat = ReadBytes(entry.path() / "stat"); // "pid (name) state ppid ..."
    std::string::size_type close = stat.rfind(')');
    if (close == std::string::npos || std::stol(stat.substr(stat.find(' ', close + 2) + 1)) != cli)
      continue;
    if (Contains(ReadBytes(entry.path() / "cmdline"), file))
      return std::stoi(pid);
  }
  return 0;
}

// Killed right after it saved a document, before it could report it: that document
// is written (its output is there) and the next one of the same worker is not. The
// kill lands before the worker's report only some of the time, so a few rounds.
TEST_F(FormatReportsTest, AKilledWorkerProcessIsReportedHonestly) {
  const std::string a = Document("a"), c = Document("c"), b = Document("b");
  // c takes long enough that its worker is still there when a is saved.
  std::string longText;
  for (int i = 0; i < 2000; ++i)
    longText += kText;
  WriteBytes(c, longText);
  const std::string aOut = fs::path(a).stem().string() + ".doc";
  const std::string cOut = fs::path(c).stem().string() + ".doc";

  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string folder = out / std::to_string(round);
    fs::create_directories(folder);
    int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, folder.c_str(), IN_MOVED_TO), 0);

    // Three files in two workers: the first takes a and c, the second b.
    std::vector<std::string> argv = {kCli, "format", "--jobs", "2", "--out", folder, a, c, b};
    std::vector<char *> cargv;
    for (std::string &arg : argv)
      cargv.push_back(arg.data());
    cargv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string outFile = logs / "stdout.log", errFile = logs / "stderr.log";
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    pid_t cli = 0;
    ASSERT_EQ(posix_spawn(&cli, kCli.c_str(), &actions, nullptr, cargv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);

    // The moment a's output is renamed into place, its worker is killed.
    pid_t killed = 0;
    alignas(inotify_event) char buffer[4096];
    while (!killed) {
      ssize_t n = ::read(watch, buffer, sizeof buffer);
      ASSERT_GT(n, 0);
      bool saved = false;
      for (char *p = buffer; p < buffer + n;) {
        auto *event = reinterpret_cast<inotify_event *>(p);
        saved = saved || (event->len && std::string(event->name) == aOut);
        p += sizeof(inotify_event) + event->len;
      }
      if (!saved)
        continue;
      killed = WorkerNaming(cli, a);
      if (!killed) {
        ::kill(cli, SIGKILL);
        ::waitpid(cli, nullptr, 0);
        FAIL() << "no worker process names " << a;
      }
      ::kill(killed, SIGKILL);
    }
    ::close(watch);
    int status = 0;
    ::waitpid(cli, &status, 0);
    const std::string stdoutText = ReadBytes(outFile), stderrText = ReadBytes(errFile);

    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << stderrText;
    EXPECT_TRUE(fs::exists(folder + "/" + aOut));
    EXPECT_FALSE(fs::exists(folder + "/" + cOut));
    EXPECT_TRUE(Contains(stdoutText, "2 of 3 documents written")) << stdoutText;
    EXPECT_TRUE(Contains(stderrText, c +
                                         ": not formatted: its worker process was killed by "
                                         "signal " +
                                         std::to_string(SIGKILL)))
        << stderrText;
    EXPECT_FALSE(Contains(stderrText, a + ": not")) << stderrText;
    for (const auto &entry : fs::directory_iterator(folder))
      EXPECT_NE(entry.path().extension(), ".tmp") << "a temporary file is left";
  }
}

} // namespace
