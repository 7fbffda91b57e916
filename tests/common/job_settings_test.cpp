#include "common/job_settings.h"

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "common/dbus_interface.h"

namespace quillmark {
namespace {

TEST(JobSettingsTest, TableIsInInterfaceOrderWithUniqueAsciiKeys) {
  std::set<std::string> keys;
  for (std::size_t i = 0; i < kJobSettings.size(); ++i) {
    const JobSettingInfo &s = kJobSettings[i];
    EXPECT_EQ(static_cast<std::size_t>(s.id), i) << s.name;
    // Each key is a D-Bus property name: ASCII letters, digits and "_", no leading digit.
    ASSERT_FALSE(s.key.empty());
    EXPECT_FALSE(s.key[0] >= '0' && s.key[0] <= '9');
    for (char c : s.key)
      EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '_')
          << s.key;
    std::string lower;
    for (char c : s.key)
      lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_TRUE(keys.insert(lower).second) << "duplicate key " << s.key;
  }
  EXPECT_EQ(kJobSettings.front().name, "纸张大小");
  EXPECT_EQ(kJobSettings[20].name, "正文字号");
  EXPECT_EQ(kJobSettings.back().name, "水印颜色");
}

TEST(JobSettingsTest, FoundByOwnNameOrByKeyInAnyCase) {
  EXPECT_EQ(FindJobSetting("标点"), JobSetting::标点);
  EXPECT_EQ(FindJobSetting("biaodian"), JobSetting::标点);
  EXPECT_EQ(FindJobSetting("BiaoDian"), JobSetting::标点);
  EXPECT_EQ(FindJobSetting("txt"), JobSetting::水印文字);
  EXPECT_EQ(FindJobSetting("fontsizezw"), JobSetting::正文字号);
  EXPECT_FALSE(FindJobSetting("DocPath"));
  EXPECT_FALSE(FindJobSetting(""));
  EXPECT_FALSE(FindJobSetting("标"));
}

TEST(JobSettingsTest, JobInterfacePublishesEverySettingByKey) {
  std::string xml = dbus::JobInterfaceXml();
  for (const JobSettingInfo &s : kJobSettings)
    EXPECT_NE(xml.find("<property name=\"" + std::string(s.key) + "\" type=\"s\""),
              std::string::npos)
        << s.key;
  for (const char *member :
       {"\"DocPath\"", "\"DocFileName\"", "\"DocOutLocation\"", "\"Callback\"", "\"Execute\""})
    EXPECT_NE(xml.find(member), std::string::npos) << member;
}

} // namespace
} // namespace quillmark
