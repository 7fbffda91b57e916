// The front end's installed data files, judged by the tools a Linux desktop uses:
// fontconfig resolves the Windows font names of Chinese documents to installed CJK
// faces through our alias file, the desktop entry passes desktop-file-validate,
// and the help page is self-contained (QTextBrowser shows it offline).
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using quillmark::testing::ProgramResult;
using quillmark::testing::ReadBytes;
using quillmark::testing::RunProgram;
using quillmark::testing::TempDir;

const std::string kResources = std::string(QM_SOURCE_DIR) + "/frontend/resources";

bool Executable(const std::string &path) { return ::access(path.c_str(), X_OK) == 0; }

class FontAliasesTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (!Executable("/usr/bin/fc-match") || !Executable("/usr/bin/fc-list"))
      GTEST_SKIP() << "fontconfig's tools are not installed";
    if (!Installed("Noto Serif CJK SC") || !Installed("Noto Sans CJK SC"))
      GTEST_SKIP() << "fonts-noto-cjk is not installed (scripts/install-deps.sh brings it)";
  }

  // Under the system's own configuration.
  bool Installed(const std::string &family) {
    return !RunProgram("/usr/bin/fc-list", {"-f", "%{family[0]}\n", family}, logs.path())
                .out.empty();
  }

  // The family and style fontconfig picks for a pattern under our alias file.
  ProgramResult Match(const std::string &pattern) {
    ::setenv("FONTCONFIG_FILE", (kResources + "/quillmark-fonts.conf").c_str(), 1);
    ProgramResult r =
        RunProgram("/usr/bin/fc-match", {"-f", "%{family[0]}|%{style[0]}", pattern}, logs.path());
    ::unsetenv("FONTCONFIG_FILE");
    return r;
  }

  TempDir logs;
};

TEST_F(FontAliasesTest, WindowsChineseFontNamesShowInInstalledFacesOfTheirKind) {
  // The Kai names take the first Kai face installed, else the serif face.
  std::string kai = "Noto Serif CJK SC";
  for (const char *face : {"AR PL UKai CN", "AR PL KaitiM GB"})
    if (Installed(face)) {
      kai = face;
      break;
    }
  const struct {
    std::string pattern, family, style;
  } cases[] = {
      {"宋体", "Noto Serif CJK SC", "Regular"},
      {"SimSun", "Noto Serif CJK SC", "Regular"},
      {"仿宋_GB2312", "Noto Serif CJK SC", "Regular"},
      {"黑体", "Noto Sans CJK SC", "Regular"},
      {"黑体:bold", "Noto Sans CJK SC", "Bold"},
      {"微软雅黑", "Noto Sans CJK SC", "Regular"},
      {"楷体_GB2312", kai, ""},
      {"KaiTi", kai, ""},
  };
  for (const auto &c : cases) {
    ProgramResult r = Match(c.pattern);
    // A mistake in the file is reported on stderr and makes fontconfig ignore it.
    EXPECT_EQ(r.err, "") << c.pattern;
    const std::string family = r.out.substr(0, r.out.find('|'));
    EXPECT_EQ(family, c.family) << c.pattern;
    if (!c.style.empty()) {
      EXPECT_EQ(r.out.substr(r.out.find('|') + 1), c.style) << c.pattern;
    }
  }
}

TEST(DesktopEntryTest, PassesDesktopFileValidate) {
  const std::string validate = "/usr/bin/desktop-file-validate";
  if (!Executable(validate))
    GTEST_SKIP() << "desktop-file-validate is not installed (package desktop-file-utils)";
  TempDir logs;
  ProgramResult r = RunProgram(validate, {kResources + "/quillmark.desktop"}, logs.path());
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(r.out + r.err, "");
}

// The help page is shown by QTextBrowser, which runs no scripts and should fetch
// nothing: no script, no remote address, and every link inside the page leads to
// an anchor that is there.
TEST(HelpPageTest, IsSelfContainedAndItsLinksLand) {
  const std::string page = ReadBytes(kResources + "/help/index.html");
  ASSERT_FALSE(page.empty());
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_FALSE(std::regex_search(page, std::regex(R"((src|href)\s*=\s*"(https?:|//|ftp:))")));
  std::set<std::string> anchors;
  const std::regex anchor(R"re((name|id)="([^"]+)")re");
  for (auto it = std::sregex_iterator(page.begin(), page.end(), anchor);
       it != std::sregex_iterator(); ++it)
    anchors.insert((*it)[2]);
  const std::regex link(R"re(href="#([^"]+)")re");
  int links = 0;
  for (auto it = std::sregex_iterator(page.begin(), page.end(), link); it != std::sregex_iterator();
       ++it, ++links)
    EXPECT_TRUE(anchors.count((*it)[1])) << "#" << (*it)[1];
  EXPECT_GT(links, 0);
  // Every pane of the window is explained under its caption.
  for (const char *pane :
       {"欢迎", "1. 选择文件", "2. 输出目录", "3. 页面设置", "4. 页眉与页脚", "5. 字体与字号",
        "6. 段落与缩进", "7. 水印设置", "8. 其他设置", "9. 支持", "10. 工作台", "关闭"})
    EXPECT_NE(page.find(std::string("<h3>") + pane + "</h3>"), std::string::npos) << pane;
}

} // namespace
