// Runs the built quillmark-cli as a user would and checks exit codes, messages and
// the files it leaves behind.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

// Handed to posix_spawn in Run so the CLI inherits the test's environment.
extern char **environ;

namespace {

namespace fs = std::filesystem;

// QM_BINARY_DIR comes from the build; SetUp asserts the program exists before any test runs it.
const fs::path kCli = fs::path(QM_BINARY_DIR) / "bin" / "quillmark-cli";

// exitCode stays -1 only when the program could not be started; a signal death is reported as 128
// plus the signal number.
struct RunResult {
  int exitCode = -1;
  std::string out, err;
};

std::string ReadFile(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFile(const fs::path &path, const std::string &bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

class CliTest : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(kCli)) << kCli << " is not built";
    const auto *info = testing::UnitTest::GetInstance()->current_test_info();
    // The folder name joins the process id and the test name, so tests and concurrent runs of this
    // binary get separate folders.
    dir_ = fs::temp_directory_path() /
           ("quillmark-cli-test-" + std::to_string(getpid()) + "-" + info->name());
    // Clears anything left in the folder by an earlier process that had the same pid and test
    // name.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs the CLI with args; stdout and stderr go through files in the test folder.
  RunResult Run(const std::vector<std::string> &args) {
    // The logs live in the test folder and are truncated on each Run; the leftover-file check in
    // FailuresNameTheFileAndLeaveNoOutput allows them by their .log suffix.
    const fs::path outFile = dir_ / "stdout.log", errFile = dir_ / "stderr.log";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    std::vector<std::string> argv{kCli.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    // cargv points into the strings of argv, so argv must stay alive and unchanged until
    // posix_spawn returns.
    std::vector<char *> cargv;
    for (std::string &arg : argv)
      cargv.push_back(arg.data());
    cargv.push_back(nullptr);
    pid_t pid;
    RunResult result;
    int rc = posix_spawn(&pid, kCli.c_str(), &actions, nullptr, cargv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
      ADD_FAILURE() << "cannot start " << kCli;
      return result;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // This mirrors the shell's convention: a normal exit keeps its status, and a child killed by
    // SIGKILL (9) gives 128 + 9 = 137.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = ReadFile(outFile);
    result.err = ReadFile(errFile);
    return result;
  }

  fs::path dir_;
};

// Paragraph text of a .txt file, whatever line ends and BOM the writer chose.
std::string NormalisedText(std::string text) {
  // A UTF-8 BOM is dropped, CRLF and lone CR both become LF, and trailing newlines are trimmed.
  // For example, "a\r\nb\rc\n\n" becomes "a\nb\nc".
  if (text.rfind("\xEF\xBB\xBF", 0) == 0)
    text.erase(0, 3);
  std::string out;
  for (size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
      out += text[i] == '\r' ? '\n' : text[i];
  while (!out.empty() && out.back() == '\n')
    out.pop_back();
  return out;
}

TEST_F(CliTest, ConvertsTextToDocxAndBackKeepingTheText) {
  const std::string text = "关于开展安全检查的通知\n各部门：\n请于 5 月 10 日前完成自查。";
  // The trailing newline written here is trimmed away again by NormalisedText, so the round trip
  // compares against text alone.
  WriteFile(dir_ / "in.txt", text + "\n");
  RunResult toDocx = Run({"convert", (dir_ / "in.txt").string(), (dir_ / "mid.docx").string()});
  ASSERT_EQ(toDocx.exitCode, 0) << toDocx.err;
  EXPECT_EQ(toDocx.err, "");
  // A .docx is a zip archive, and every zip starts with the bytes "PK".
  EXPECT_EQ(ReadFile(dir_ / "mid.docx").substr(0, 2), "PK");

  RunResult toText = Run({"convert", (dir_ / "mid.docx").string(), (dir_ / "out.txt").string()});
  ASSERT_EQ(toText.exitCode, 0) << toText.err;
  EXPECT_EQ(NormalisedText(ReadFile(dir_ / "out.txt")), text);
}

TEST_F(CliTest, FailuresNameTheFileAndLeaveNoOutput) {
  WriteFile(dir_ / "in.txt", "正文\n");
  // Each case gives the word the error message must contain: the missing input, or the output
  // folder that does not exist.
  const struct {
    std::string in, out, named;
  } cases[] = {
      {"missing.txt", "out.docx", "missing.txt"},
      {"in.txt", "no-such-folder/out.docx", "no-such-folder"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.in + " -> " + c.out);
    RunResult r = Run({"convert", (dir_ / c.in).string(), (dir_ / c.out).string()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir_ / c.out));
  }
  // Nothing but the input and the captured output is left in the folder.
  for (const auto &entry : fs::directory_iterator(dir_)) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "in.txt" || name.ends_with(".log")) << name;
  }
}

TEST_F(CliTest, DamagedInputLeavesAnExistingOutputAlone) {
  WriteFile(dir_ / "in.txt", "正文\n");
  ASSERT_EQ(Run({"convert", (dir_ / "in.txt").string(), (dir_ / "good.docx").string()}).exitCode,
            0);
  const std::string docx = ReadFile(dir_ / "good.docx");
  // Half of a valid package is a truncated zip, which the reader must reject.
  WriteFile(dir_ / "damaged.docx", docx.substr(0, docx.size() / 2));
  WriteFile(dir_ / "out.txt", "previous");

  RunResult r = Run({"convert", (dir_ / "damaged.docx").string(), (dir_ / "out.txt").string()});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("damaged.docx"), std::string::npos) << r.err;
  // The earlier content must survive, so the CLI may not open the output for writing before its
  // input has been read.
  EXPECT_EQ(ReadFile(dir_ / "out.txt"), "previous");
}

TEST_F(CliTest, UsageErrorsExitWithTwo) {
  // Each case must exit with 2, print "Usage:" on stderr and write nothing to stdout.
  const std::vector<std::string> cases[] = {
      {},
      {"frobnicate"},
      {"convert"},
      {"convert", "a.txt"},
      {"convert", "a.txt", "b.docx", "c.docx"},
      {"convert", "a.txt", "b.xyz"}, // no format has that extension
  };
  for (const auto &args : cases) {
    SCOPED_TRACE(testing::PrintToString(args));
    RunResult r = Run(args);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("Usage:"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

TEST_F(CliTest, HelpListsTheCommands) {
  RunResult top = Run({"--help"});
  EXPECT_EQ(top.exitCode, 0);
  EXPECT_NE(top.out.find("convert"), std::string::npos) << top.out;
  // Help for a subcommand also exits with 0, and its text must show the argument form "IN OUT".
  RunResult convert = Run({"convert", "--help"});
  EXPECT_EQ(convert.exitCode, 0);
  EXPECT_NE(convert.out.find("IN OUT"), std::string::npos) << convert.out;
}

} // namespace
