#pragma once
// ZIP containers of Office Open XML packages. Reading goes through libzip with hard
// bounds, because a package is untrusted input: the number of entries, each part's
// expanded size (absolutely and relative to its compressed size) and the total
// expanded size are limited, and part names that leave the package are refused.
// Writing is a small deflate-only writer of our own: the packages we write are a
// dozen parts built in memory, and that needs no temporary files or seeking.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "wordproc/formats/memory_budget.h"

namespace wordproc::docx {

struct ZipLimits {
  size_t maxEntries = 20000;
  uint64_t maxPartBytes = 256ull << 20;
  uint64_t maxTotalBytes = 1ull << 30;
  // Deflate cannot expand more than about 1032:1; larger claims are forged.
  uint64_t maxRatio = 1100;
};

class ZipReader {
public:
  // Opens the archive held by bytes (which must outlive the reader). Throws
  // AutomationError when it is no readable ZIP archive or breaks the limits.
  explicit ZipReader(std::string_view bytes, ZipLimits limits = {});
  ZipReader(std::string &&, ZipLimits = {}) = delete; // would dangle
  ~ZipReader();
  ZipReader(const ZipReader &) = delete;
  ZipReader &operator=(const ZipReader &) = delete;

  // Part names compare case-insensitively, without a leading '/'.
  bool contains(std::string_view name) const;
  // The expanded part; throws AutomationError when it is missing, damaged,
  // encrypted or too large.
  std::string read(std::string_view name);
  // Like read, but an empty optional-like result (false) when the part is missing.
  // With a budget, the part's size is taken from it before the part is expanded.
  bool tryRead(std::string_view name, std::string &out, MemoryBudget *budget = nullptr);

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

class ZipWriter {
public:
  // level: zlib compression level; small parts are stored when deflate does not help.
  explicit ZipWriter(int level = 6);
  ~ZipWriter();
  ZipWriter(const ZipWriter &) = delete;
  ZipWriter &operator=(const ZipWriter &) = delete;
  // Room for about this many bytes of output, to spare regrowing.
  void reserve(size_t bytes) { out_.reserve(bytes); }
  void add(std::string_view name, std::string_view data);
  // The finished archive; the writer is spent afterwards.
  std::string finish();

private:
  struct Entry {
    std::string name;
    uint32_t crc = 0;
    uint64_t compressedSize = 0;
    uint64_t size = 0;
    uint64_t offset = 0;
    uint16_t method = 0;
  };
  int level_;
  void *stream_ = nullptr; // one deflate state for all entries: its set-up is costly
  std::string out_;
  std::vector<Entry> entries_;
};

// Lower-cases ASCII letters (part names are case-insensitive).
std::string LowerAscii(std::string_view s);

} // namespace wordproc::docx
