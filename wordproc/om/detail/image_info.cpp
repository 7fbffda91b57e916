#include "wordproc/om/detail/image_info.h"

#include <algorithm>
#include <cstdint>

namespace wordproc::om::detail {

namespace {

uint32_t Be32(std::string_view b, size_t at) {
  return (uint32_t(uint8_t(b[at])) << 24) | (uint32_t(uint8_t(b[at + 1])) << 16) |
         (uint32_t(uint8_t(b[at + 2])) << 8) | uint32_t(uint8_t(b[at + 3]));
}
uint16_t Be16(std::string_view b, size_t at) {
  return uint16_t((uint8_t(b[at]) << 8) | uint8_t(b[at + 1]));
}
uint16_t Le16(std::string_view b, size_t at) {
  return uint16_t(uint8_t(b[at]) | (uint8_t(b[at + 1]) << 8));
}
uint32_t Le32(std::string_view b, size_t at) {
  return uint32_t(Le16(b, at)) | (uint32_t(Le16(b, at + 2)) << 16);
}

constexpr int32_t kMaxPixels = 1 << 20; // per side; anything larger is not a real picture

bool Plausible(const ImageInfo &i) {
  return i.widthPx > 0 && i.heightPx > 0 && i.widthPx <= kMaxPixels && i.heightPx <= kMaxPixels &&
         i.dpiX >= 1 && i.dpiY >= 1 && i.dpiX <= 100000 && i.dpiY <= 100000;
}

std::optional<ImageInfo> Png(std::string_view b) {
  if (b.size() < 24 || b.substr(12, 4) != "IHDR")
    return std::nullopt;
  ImageInfo info;
  info.type = "png";
  info.widthPx = static_cast<int32_t>(std::min<uint32_t>(Be32(b, 16), 0x7FFFFFFF));
  info.heightPx = static_cast<int32_t>(std::min<uint32_t>(Be32(b, 20), 0x7FFFFFFF));
  // Chunks: length, type, data, CRC. pHYs gives pixels per metre.
  size_t at = 8;
  while (at + 8 <= b.size()) {
    uint32_t length = Be32(b, at);
    std::string_view type = b.substr(at + 4, 4);
    if (type == "IDAT" || type == "IEND")
      break;
    if (length > b.size() - at - 8)
      break;
    if (type == "pHYs" && length >= 9 && uint8_t(b[at + 16]) == 1) {
      uint32_t x = Be32(b, at + 8), y = Be32(b, at + 12);
      if (x > 0 && y > 0) {
        info.dpiX = x * 0.0254;
        info.dpiY = y * 0.0254;
      }
    }
    at += 12 + static_cast<size_t>(length);
  }
  return info;
}

std::optional<ImageInfo> Jpeg(std::string_view b) {
  ImageInfo info;
  info.type = "jpeg";
  size_t at = 2;
  while (at + 4 <= b.size()) {
    if (uint8_t(b[at]) != 0xFF)
      return std::nullopt;
    uint8_t marker = uint8_t(b[at + 1]);
    if (marker == 0xFF) {
      ++at; // fill byte
      continue;
    }
    if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
      at += 2;
      continue;
    }
    uint16_t length = Be16(b, at + 2);
    if (length < 2 || at + 2 + length > b.size())
      return std::nullopt;
    std::string_view seg = b.substr(at + 4, length - 2);
    if (marker == 0xE0 && seg.size() >= 12 && seg.substr(0, 5) == std::string_view("JFIF\0", 5)) {
      uint8_t units = uint8_t(seg[7]);
      uint16_t x = Be16(seg, 8), y = Be16(seg, 10);
      if (x > 0 && y > 0 && (units == 1 || units == 2)) {
        double scale = units == 2 ? 2.54 : 1.0;
        info.dpiX = x * scale;
        info.dpiY = y * scale;
      }
    } else if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
               marker != 0xCC) {
      if (seg.size() < 5)
        return std::nullopt;
      info.heightPx = Be16(seg, 1);
      info.widthPx = Be16(seg, 3);
      return info;
    } else if (marker == 0xD9 || marker == 0xDA) {
      return std::nullopt; // image data before any frame header
    }
    at += 2 + length;
  }
  return std::nullopt;
}

std::optional<ImageInfo> Gif(std::string_view b) {
  if (b.size() < 10)
    return std::nullopt;
  ImageInfo info;
  info.type = "gif";
  info.widthPx = Le16(b, 6);
  info.heightPx = Le16(b, 8);
  return info;
}

std::optional<ImageInfo> Bmp(std::string_view b) {
  if (b.size() < 26)
    return std::nullopt;
  ImageInfo info;
  info.type = "bmp";
  uint32_t header = Le32(b, 14);
  if (header == 12) {
    info.widthPx = Le16(b, 18);
    info.heightPx = Le16(b, 20);
    return info;
  }
  if (header < 40 || b.size() < 46)
    return std::nullopt;
  auto w = static_cast<int32_t>(Le32(b, 18)), h = static_cast<int32_t>(Le32(b, 22));
  if (w == INT32_MIN || h == INT32_MIN)
    return std::nullopt;
  info.widthPx = w < 0 ? -w : w;
  info.heightPx = h < 0 ? -h : h; // top-down bitmaps store a negative height
  uint32_t x = Le32(b, 38), y = Le32(b, 42);
  if (x > 0 && y > 0) {
    info.dpiX = x * 0.0254;
    info.dpiY = y * 0.0254;
  }
  return info;
}

} // namespace

std::optional<ImageInfo> ReadImageInfo(std::string_view b) {
  std::optional<ImageInfo> info;
  if (b.size() >= 8 && b.substr(0, 8) == "\x89PNG\r\n\x1a\n")
    info = Png(b);
  else if (b.size() >= 3 && uint8_t(b[0]) == 0xFF && uint8_t(b[1]) == 0xD8 && uint8_t(b[2]) == 0xFF)
    info = Jpeg(b);
  else if (b.size() >= 6 && (b.substr(0, 6) == "GIF87a" || b.substr(0, 6) == "GIF89a"))
    info = Gif(b);
  else if (b.size() >= 2 && b.substr(0, 2) == "BM")
    info = Bmp(b);
  if (info && !Plausible(*info))
    return std::nullopt;
  return info;
}

} // namespace wordproc::om::detail
