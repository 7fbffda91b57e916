#include "frontend/settings/settings_store.h"

#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "frontend/settings/profile_file.h"
#include "support/temp_dir.h"

namespace quillmark::settings {
namespace {

using quillmark::testing::ReadBytes;
using quillmark::testing::TempDir;
using quillmark::testing::WriteBytes;
using S = JobSetting;

TEST(SettingsStoreTest, MissingFileGivesTheDefaultJob) {
  TempDir dir;
  JobValues v = LoadJobValues(ProfileFile(dir / "setup.ini"));
  const std::pair<S, const char *> expected[] = {
      {S::纸张大小, "0"},
      {S::页方向, "0"},
      {S::上边距, "3"},
      {S::下边距, "3"},
      {S::左边距, "2.5"},
      {S::右边距, "2.5"},
      {S::装订线, "0"},
      {S::装订线位置, "0"},
      {S::页眉边距, "1.5"},
      {S::页脚边距, "1.75"},
      {S::正文字体, "宋体"},
      {S::标题字体, "宋体"},
      {S::水印字体, "宋体"},
      {S::页眉字体, "宋体"},
      // 10.5 rounds to index 10: 大五 on the 15-step ladder, 五号 on the 14-step one.
      {S::正文字号, "11"},
      {S::标题字号, "10.5"},
      {S::页眉字号, "11"},
      {S::右缩进, "0"},
      {S::页眉, ""},
      {S::使用页眉, "0"},
      {S::标点, "0"},
      {S::修正句号, "0"},
      {S::水印, "0"},
      {S::水印文字, "Vantrel"},
      {S::水印图片, ""},
      {S::行距, "0"},
  };
  for (const auto &[setting, value] : expected)
    EXPECT_EQ(v[setting], value) << Info(setting).name;
  EXPECT_FALSE(std::filesystem::exists(dir / "setup.ini")) << "loading never writes";
}

TEST(SettingsStoreTest, StoredValuesBecomeJobValues) {
  struct Case {
    const char *section, *key, *stored;
    S setting;
    const char *sent;
  };
  const Case cases[] = {
      {"font", "fontsizezw", "11", S::正文字号, "10.5"},           // 五号 on the body ladder
      {"headerfooter", "headerfontsize", "11", S::页眉字号, "10"}, // bare on the header ladder
      {"font", "fontsizebt", "10", S::标题字号, "10.5"},           // 五号 on the 14-step ladder
      {"font", "fontsizezw", "10", S::正文字号, "11"},             // 大五
      {"font", "fontsizebt", "13", S::标题字号, "6"},              // last of 14
      {"font", "fontsizezw", "14", S::正文字号, "6"},              // last of 15
      {"font", "fontsizezw", "0", S::正文字号, "42"},
      {"font", "fontsizezw", "2.5", S::正文字号, "26"}, // half to even: index 2
      {"font", "fontnamezw", "2", S::正文字体, "仿宋_GB2312"},
      {"font", "fontnamebt", "3", S::标题字体, "楷体_GB2312"},
      {"shuiyin", "txtfontname", "1", S::水印字体, "黑体"},
      {"headerfooter", "headerfontname", "1", S::页眉字体, "黑体"},
      {"font", "fontnamezw", "微软雅黑", S::正文字体, "微软雅黑"}, // no index: sent as stored
      {"font", "fontsizezw", "小四", S::正文字号, "小四"},
      // An index outside its list sends what the key's default names.
      {"font", "fontnamezw", "4", S::正文字体, "宋体"},
      {"font", "fontsizezw", "-1", S::正文字号, "11"},
      {"font", "fontsizebt", "14", S::标题字号, "10.5"},
      {"headerfooter", "headerfontsize", "15", S::页眉字号, "11"},
      // Raw values go out exactly as stored.
      {"paragraph", "LineSpacingRule", "1.5", S::行距, "1.5"},
      {"paragraph", "LineSpacingRule", "28", S::行距, "28"},
      {"shuiyin", "op", "7", S::水印, "7"},
      {"pageinfo", "TopMargin", "", S::上边距, ""},
      {"pageinfo", "LeftMargin", " 2.5cm ", S::左边距, " 2.5cm "},
      {"headerfooter", "header", "内部 资料=机密", S::页眉, "内部 资料=机密"},
      {"shuiyin", "jpg", "/home/用户/图片/水印.png", S::水印图片, "/home/用户/图片/水印.png"},
  };
  for (const Case &c : cases) {
    TempDir dir;
    ProfileFile file(dir / "setup.ini");
    ASSERT_TRUE(file.Write(c.section, c.key, c.stored));
    EXPECT_EQ(LoadJobValues(file)[c.setting], c.sent) << c.key << "=" << c.stored;
  }
}

TEST(ProfileFileTest, NamesMatchWithoutRegardToCase) {
  TempDir dir;
  ProfileFile file(dir / "setup.ini");
  ASSERT_TRUE(file.Write("tool", "BiaoDian", "1"));
  EXPECT_EQ(file.Read("TOOL", "biaodian", "0"), "1");
  EXPECT_EQ(LoadJobValues(file)[S::标点], "1");
  // Writing under the other spelling updates the same entry.
  ASSERT_TRUE(file.Write("Tool", "biaodian", "0"));
  EXPECT_EQ(ReadBytes(file.Path()), "[tool]\r\nBiaoDian=0\r\n");
}

TEST(ProfileFileTest, MissingSectionOrKeyGivesTheFallback) {
  TempDir dir;
  ProfileFile file(dir / "setup.ini");
  WriteBytes(file.Path(), "[font]\nfontsizezw=3\n[tool]\n");
  EXPECT_EQ(file.Read("font", "fontnamezw", "宋体"), "宋体");
  EXPECT_EQ(file.Read("tool", "biaodian", "0"), "0");
  EXPECT_EQ(file.Read("pageinfo", "TopMargin", "3"), "3");
  EXPECT_EQ(file.Read("font", "fontsizezw", "x"), "3");
  // A key of another section is not found.
  EXPECT_EQ(file.Read("tool", "fontsizezw", "none"), "none");
}

TEST(ProfileFileTest, LongValuesAreNotCut) {
  TempDir dir;
  ProfileFile file(dir / "setup.ini");
  std::string text;
  for (int i = 0; i < 300; ++i)
    text += "页";
  ASSERT_TRUE(file.Write("headerfooter", "header", text));
  EXPECT_EQ(file.Read("headerfooter", "header", ""), text);
}

TEST(ProfileFileTest, WritesAddToAndKeepTheRestOfTheFile) {
  TempDir dir;
  ProfileFile file(dir / "setup.ini");
  WriteBytes(file.Path(), "; my notes\n[sys]\ndocpath=/home/a\n\n[font]\nfontsizezw=3\nfontJJ=1\n");
  ASSERT_TRUE(file.Write("font", "fontnamezw", "1"));
  ASSERT_TRUE(file.Write("sys", "outpath", "/home/a/out"));
  ASSERT_TRUE(file.Write("tool", "KongHang", "1"));
  EXPECT_EQ(ReadBytes(file.Path()),
            "; my notes\r\n[sys]\r\ndocpath=/home/a\r\noutpath=/home/a/out\r\n\r\n"
            "[font]\r\nfontsizezw=3\r\nfontJJ=1\r\nfontnamezw=1\r\n"
            "[tool]\r\nKongHang=1\r\n");
}

TEST(ProfileFileTest, ALineBreakInAValueCannotForgeAnEntry) {
  TempDir dir;
  ProfileFile file(dir / "setup.ini");
  ASSERT_TRUE(file.Write("headerfooter", "header", "a\r\n[tool]\nbiaodian=1"));
  EXPECT_EQ(file.Read("tool", "biaodian", "0"), "0");
  EXPECT_EQ(file.Read("headerfooter", "header", ""), "a  [tool] biaodian=1");
}

TEST(ProfileFileTest, LegacyGbkFileIsReadAndRewrittenAsUtf8) {
  TempDir dir;
  ProfileFile file(dir / "setup.ini");
  // 内部资料 and 页眉 in GBK.
  WriteBytes(file.Path(), "[shuiyin]\r\ntxt=\xC4\xDA\xB2\xBF\xD7\xCA\xC1\xCF\r\n[headerfooter]"
                          "\r\nheader=\xD2\xB3\xC3\xBC\r\n");
  EXPECT_EQ(LoadJobValues(file)[S::水印文字], "内部资料");
  ASSERT_TRUE(file.Write("tool", "FenLan", "1"));
  EXPECT_EQ(ReadBytes(file.Path()),
            "[shuiyin]\r\ntxt=内部资料\r\n[headerfooter]\r\nheader=页眉\r\n[tool]\r\nFenLan=1\r\n");
}

TEST(ProfileFileTest, FailedWriteIsReportedAndChangesNothing) {
  TempDir dir;
  ProfileFile missingFolder(dir / "no/such/setup.ini");
  EXPECT_FALSE(missingFolder.Write("tool", "FenLan", "1"));
  // Read-only by its mode, for root as well.
  ProfileFile file(dir / "setup.ini");
  ASSERT_TRUE(file.Write("tool", "FenLan", "1"));
  std::filesystem::permissions(file.Path(), std::filesystem::perms::owner_read);
  EXPECT_FALSE(file.Write("tool", "FenLan", "0"));
  EXPECT_EQ(file.Read("tool", "fenlan", ""), "1");
}

// A pipe, a device or a folder named as the settings file gives the defaults at once
// (reading a pipe would wait for a writer for ever) and is never replaced.
TEST(ProfileFileTest, OnlyARegularFileIsReadOrReplaced) {
  TempDir dir;
  const std::string fifo = dir / "setup.ini";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  for (const std::string &path : {fifo, std::string("/dev/zero"), dir.path()}) {
    SCOPED_TRACE(path);
    ProfileFile file(path);
    EXPECT_EQ(file.Read("tool", "FenLan", "fallback"), "fallback");
    EXPECT_FALSE(file.Write("tool", "FenLan", "1"));
  }
  struct stat st {};
  ASSERT_EQ(::stat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

} // namespace
} // namespace quillmark::settings
