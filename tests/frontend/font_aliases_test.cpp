// The font-list names reach installed faces through the program's own fontconfig
// rules, loaded into this process only.
#include <QFont>
#include <QFontInfo>
#include <QGuiApplication>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "frontend/resources.h"
#include "support/temp_dir.h"

namespace {

using quillmark::testing::TempDir;
using quillmark::testing::WriteBytes;

bool FaceInstalled(const char *family) {
  return std::system(("fc-list -q \"" + std::string(family) + "\"").c_str()) == 0;
}

TEST(FontAliasesTest, ChineseFontNamesResolveToTheAliasedFace) {
  // A face that no default rule would pick for these names.
  const char *face = "Noto Sans Mono CJK SC";
  if (std::system("command -v fc-list >/dev/null 2>&1") != 0 || !FaceInstalled(face))
    GTEST_SKIP() << face << " is not installed (fonts-noto-cjk)";
  TempDir dir;
  const std::string conf = dir / "fonts.conf";
  WriteBytes(conf,
             std::string("<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
                         "<fontconfig>\n"
                         "  <alias binding=\"same\"><family>楷体_GB2312</family>"
                         "<prefer><family>") +
                 face +
                 "</family></prefer></alias>\n"
                 "</fontconfig>\n");
  EXPECT_FALSE(quillmark::frontend::LoadFontAliases(QString::fromStdString(dir / "missing.conf")));
  ASSERT_TRUE(quillmark::frontend::LoadFontAliases(QString::fromStdString(conf)));

  qputenv("QT_QPA_PLATFORM", "offscreen");
  int argc = 1;
  char name[] = "font_aliases_test";
  char *argv[] = {name, nullptr};
  QGuiApplication app(argc, argv);
  EXPECT_EQ(QFontInfo(QFont(QStringLiteral("楷体_GB2312"))).family(), QString::fromUtf8(face));
  EXPECT_NE(QFontInfo(QFont(QStringLiteral("黑体"))).family(), QString::fromUtf8(face));
}

} // namespace
