#pragma once
// The job record's 46 settings in interface order, with the setup.ini key that
// feeds each one and that key's stored default. Both programs and the CLI use this
// one table: the front end to fill a job, the worker to publish it on D-Bus (each
// setting is a D-Bus property named by its settings key, which is ASCII), the CLI
// to accept settings by their own names.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quillmark {

enum class JobSetting : int {
  纸张大小,
  页方向,
  上边距,
  下边距,
  左边距,
  右边距,
  页眉边距,
  页脚边距,
  装订线位置,
  装订线,
  使用页眉,
  组合页眉,
  使用页码,
  页眉,
  页眉对齐,
  页眉字体,
  页眉字号,
  页码格式,
  页码对齐,
  正文字体,
  正文字号,
  正文加粗,
  标题字体,
  标题字号,
  标题加粗,
  一段标题,
  标题对齐,
  字号加减,
  行距,
  左缩进,
  右缩进,
  段前,
  段后,
  标点,
  空格,
  空行,
  头空格,
  小括号,
  分栏,
  修正句号,
  水印,
  水印图片,
  水印文字,
  水印字体,
  水印样式,
  水印颜色,
};

constexpr std::size_t kJobSettingCount = 46;

struct JobSettingInfo {
  JobSetting id;
  std::string_view name;          // the property's own (Chinese) name, UTF-8
  std::string_view section;       // setup.ini section
  std::string_view key;           // setup.ini key as the loader reads it; the D-Bus property name
  std::string_view writtenKey;    // as the saver writes it (differs only in letter case)
  std::string_view storedDefault; // what setup.ini yields for a missing key
};

extern const std::array<JobSettingInfo, kJobSettingCount> kJobSettings;

inline const JobSettingInfo &Info(JobSetting s) {
  return kJobSettings[static_cast<std::size_t>(s)];
}

// By the property's own name (exact) or by its settings key (any letter case).
std::optional<JobSetting> FindJobSetting(std::string_view nameOrKey);

// The 46 values of one job, indexed by JobSetting. Values are text, never checked
// when stored; each operation converts what it reads when it reads it.
class JobValues {
public:
  const std::string &operator[](JobSetting s) const { return v_[static_cast<std::size_t>(s)]; }
  std::string &operator[](JobSetting s) { return v_[static_cast<std::size_t>(s)]; }
  const std::string &at(std::size_t i) const { return v_.at(i); }
  std::string &at(std::size_t i) { return v_.at(i); }
  bool operator==(const JobValues &) const = default;

private:
  std::array<std::string, kJobSettingCount> v_{};
};

} // namespace quillmark
