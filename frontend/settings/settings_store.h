#pragma once
// The job values from setup.ini: the six option groups read from the file and
// turned into the 46 strings a job receives. Plain C++, shared by the front end and
// the CLI.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "common/job_settings.h"
#include "frontend/settings/profile_file.h"

namespace quillmark::settings {

// The font list of the font choices, index 0 first.
inline constexpr std::array<std::string_view, 4> kFontList = {"宋体", "黑体", "仿宋_GB2312",
                                                              "楷体_GB2312"};

struct SizeStep {
  std::string_view name;
  int points;
};
// The size ladders: 15 steps for the body and header sizes, 14 (no 大五) for the title.
extern const std::array<SizeStep, 15> kSizeLadder15;
extern const std::array<SizeStep, 14> kSizeLadder14;

// A stored index as the front end reads it: a decimal number rounded to the nearest
// integer, ties to even; nullopt for text that is no number.
std::optional<int> StoredIndex(std::string_view text);

// The 46 job values from the file: every key read raw (its default when missing),
// then the font names and sizes looked up in their lists. A stored value that is
// no number is sent as stored; a number outside its list is sent as the key's
// default would be.
JobValues LoadJobValues(const ProfileFile &file);

// The front end's setup.ini: beside the executables when that folder is writable,
// else in the user's XDG config folder.
std::string DefaultSettingsPath();

} // namespace quillmark::settings
