#pragma once
// Pixel size and resolution of a picture file, read from its header.
#include <optional>
#include <string>
#include <string_view>

namespace wordproc::om::detail {

struct ImageInfo {
  std::string type; // "png", "jpeg", "gif", "bmp"
  int32_t widthPx = 0;
  int32_t heightPx = 0;
  double dpiX = 96; // 96 when the file names no resolution
  double dpiY = 96;
};

// nullopt when the bytes are not a PNG, JPEG, GIF or BMP picture we can size.
std::optional<ImageInfo> ReadImageInfo(std::string_view bytes);

} // namespace wordproc::om::detail
