/*
 * Reads every job setting raw from the profile, then turns the stored indexes of fonts and sizes
 * into the names or point values a job receives. Sizes come from two ladders of named steps; the
 * title ladder lacks one step, so the same index can mean a different size.
 */
#include "frontend/settings/settings_store.h"

#include "common/app_paths.h"
#include "common/automation_error.h"
#include "common/convert.h"

namespace quillmark::settings {

// clang-format off
const std::array<SizeStep, 15> kSizeLadder15 = {{
  {"初号", 42}, {"小初", 36}, {"一号", 26}, {"小一", 24}, {"二号", 22}, {"小二", 18}, {"三号", 16},
  {"小三", 15}, {"四号", 14}, {"小四", 12}, {"大五", 11}, {"五号", 10}, {"小五", 9}, {"六号", 7},
  {"小六", 6},
}};
const std::array<SizeStep, 14> kSizeLadder14 = {{
  {"初号", 42}, {"小初", 36}, {"一号", 26}, {"小一", 24}, {"二号", 22}, {"小二", 18}, {"三号", 16},
  {"小三", 15}, {"四号", 14}, {"小四", 12}, {"五号", 10}, {"小五", 9}, {"六号", 7}, {"小六", 6},
}};
// clang-format on

namespace {

using S = JobSetting;

// Body and title sizes send 五号 as 10.5, the header size sends the bare 10.
std::string PointsText(int points, bool halfPointFor10) {
  // Only 10 changes: with halfPointFor10, 五号 gives "10.5", otherwise the integer as plain decimal
  // text, so 小四 gives "12".
  return halfPointFor10 && points == 10 ? std::string("10.5") : std::to_string(points);
}

template <std::size_t N>
std::optional<std::string> SizeAt(const std::array<SizeStep, N> &ladder, int index,
                                  bool halfPointFor10) {
  if (index < 0 || index >= static_cast<int>(N))
    return std::nullopt;
  return PointsText(ladder[index].points, halfPointFor10);
}

std::optional<std::string> FontAt(int index) {
  if (index < 0 || index >= static_cast<int>(kFontList.size()))
    return std::nullopt;
  return std::string(kFontList[index]);
}

// Replaces a stored index by what it names. Text that is no number stays as stored;
// an index outside the list takes what the key's default names.
template <typename Lookup> void Replace(JobValues &values, S setting, Lookup lookup) {
  std::optional<int> index = StoredIndex(values[setting]);
  if (!index)
    return;
  if (std::optional<std::string> named = lookup(*index)) {
    values[setting] = *named;
    return;
  }
  // For example, 正文字号 stored as 99 lies outside the 15 steps, so the key's stored default is
  // parsed and looked up; a default that is no index in range is sent as its text.
  std::string fallback(Info(setting).storedDefault);
  std::optional<int> defaultIndex = StoredIndex(fallback);
  std::optional<std::string> named = defaultIndex ? lookup(*defaultIndex) : std::nullopt;
  values[setting] = named ? *named : fallback;
}

} // namespace

std::optional<int> StoredIndex(std::string_view text) {
  try {
    // Any text ToInt32 rejects by throwing becomes nullopt, which Replace sends on unchanged.
    return ToInt32(text);
  } catch (const AutomationError &) {
    return std::nullopt;
  }
}

JobValues LoadJobValues(const ProfileFile &file) {
  JobValues values;
  for (const JobSettingInfo &s : kJobSettings)
    values[s.id] = file.Read(s.section, s.key, s.storedDefault);

  auto font = [](int i) { return FontAt(i); };
  // The header passes false, so its 五号 is sent as 10.
  Replace(values, S::页眉字号, [](int i) { return SizeAt(kSizeLadder15, i, false); });
  Replace(values, S::页眉字体, font);
  Replace(values, S::正文字体, font);
  Replace(values, S::正文字号, [](int i) { return SizeAt(kSizeLadder15, i, true); });
  Replace(values, S::标题字体, font);
  // On the 14-step ladder, index 10 is 五号 and gives 10.5, while the same index on the body ladder
  // is 大五 and gives 11.
  Replace(values, S::标题字号, [](int i) { return SizeAt(kSizeLadder14, i, true); });
  Replace(values, S::水印字体, font);
  return values;
}

std::string DefaultSettingsPath() { return PortableOr(UserConfigFolder()) + "/setup.ini"; }

} // namespace quillmark::settings
