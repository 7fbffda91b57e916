// The compound-file reader on small files built here: streams in the regular and the
// mini stream, path look-up, and hostile structures (loops, indices past the end,
// sizes beyond the file) that must be refused rather than followed.
#include <gtest/gtest.h>

#include <string>

#include "common/automation_error.h"
#include "wordproc/formats/cfb/cfb_reader.h"

using wordproc::cfb::CompoundFile;

namespace {

constexpr uint32_t kEnd = 0xFFFFFFFE, kFree = 0xFFFFFFFF, kFatSect = 0xFFFFFFFD, kNone = 0xFFFFFFFF;

void Put16(std::string &s, size_t at, uint16_t v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>(v >> 8);
}
void Put32(std::string &s, size_t at, uint32_t v) {
  Put16(s, at, static_cast<uint16_t>(v));
  Put16(s, at + 2, static_cast<uint16_t>(v >> 16));
}

// A version 3 file (512-byte sectors): sector 0 the allocation table, 1 the
// directory, 2 the mini allocation table, 3 the mini stream, 4.. the big stream.
// The root holds "Small" (in the mini stream) and storage "Dir" with stream "Big".
struct TestFile {
  std::string bytes;
  static constexpr size_t kBigSectors = 9; // 4608 bytes, above the mini-stream cutoff
  size_t sector(uint32_t n) const { return (n + 1) * 512; }
  size_t fatEntry(uint32_t n) const { return sector(0) + n * 4; }
  size_t dirEntry(uint32_t n) const { return sector(1) + n * 128; }

  TestFile() {
    bytes.assign(512 * (5 + kBigSectors), '\0');
    bytes.replace(0, 8, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    Put16(bytes, 0x18, 0x3E);
    Put16(bytes, 0x1A, 3);
    Put16(bytes, 0x1C, 0xFFFE);
    Put16(bytes, 0x1E, 9);
    Put16(bytes, 0x20, 6);
    Put32(bytes, 0x2C, 1);    // one allocation sector
    Put32(bytes, 0x30, 1);    // directory
    Put32(bytes, 0x38, 4096); // mini cutoff
    Put32(bytes, 0x3C, 2);    // mini allocation table
    Put32(bytes, 0x40, 1);
    Put32(bytes, 0x44, kEnd);
    for (int i = 0; i < 109; ++i)
      Put32(bytes, 0x4C + i * 4, kFree);
    Put32(bytes, 0x4C, 0);
    for (uint32_t i = 0; i < 128; ++i)
      Put32(bytes, fatEntry(i), kFree);
    Put32(bytes, fatEntry(0), kFatSect);
    Put32(bytes, fatEntry(1), kEnd);
    Put32(bytes, fatEntry(2), kEnd);
    Put32(bytes, fatEntry(3), kEnd);
    for (uint32_t i = 0; i < kBigSectors; ++i)
      Put32(bytes, fatEntry(4 + i), i + 1 < kBigSectors ? 4 + i + 1 : kEnd);
    // Mini stream: "Small" takes mini sectors 0 and 1 (100 bytes).
    for (uint32_t i = 0; i < 128; ++i)
      Put32(bytes, sector(2) + i * 4, kFree);
    Put32(bytes, sector(2), 1);
    Put32(bytes, sector(2) + 4, kEnd);
    for (size_t i = 0; i < 100; ++i)
      bytes[sector(3) + i] = static_cast<char>('a' + i % 26);
    for (size_t i = 0; i < kBigSectors * 512; ++i)
      bytes[sector(4) + i] = static_cast<char>(i % 251);
    entry(0, u"Root Entry", 5, kNone, kNone, 1, 3, 128);
    entry(1, u"Small", 2, kNone, 2, kNone, 0, 100);
    entry(2, u"Dir", 1, kNone, kNone, 3, 0, 0);
    entry(3, u"Big", 2, kNone, kNone, kNone, 4, kBigSectors * 512);
  }
  void entry(uint32_t i, std::u16string_view name, uint8_t type, uint32_t left, uint32_t right,
             uint32_t child, uint32_t start, uint32_t size) {
    size_t at = dirEntry(i);
    for (size_t c = 0; c < name.size(); ++c)
      Put16(bytes, at + c * 2, name[c]);
    Put16(bytes, at + 0x40, static_cast<uint16_t>((name.size() + 1) * 2));
    bytes[at + 0x42] = static_cast<char>(type);
    Put32(bytes, at + 0x44, left);
    Put32(bytes, at + 0x48, right);
    Put32(bytes, at + 0x4C, child);
    Put32(bytes, at + 0x74, start);
    Put32(bytes, at + 0x78, size);
  }
};

} // namespace

TEST(CompoundFile, ReadsStreamsFromBothAllocationTables) {
  TestFile f;
  CompoundFile cf = CompoundFile::open(f.bytes);
  auto small = cf.stream("small"); // names compare case-insensitively
  ASSERT_TRUE(small);
  EXPECT_EQ(*small, f.bytes.substr(f.sector(3), 100));
  auto big = cf.stream("Dir/Big");
  ASSERT_TRUE(big);
  EXPECT_EQ(*big, f.bytes.substr(f.sector(4), TestFile::kBigSectors * 512));
  EXPECT_TRUE(cf.has("Dir/Big"));
  EXPECT_FALSE(cf.has("Dir")); // a storage is not a stream
  EXPECT_FALSE(cf.has("Big")); // not at the root
  EXPECT_FALSE(cf.stream("Small/x"));
}

TEST(CompoundFile, RefusesHostileStructures) {
  struct Case {
    const char *what;
    void (*damage)(TestFile &);
  };
  const Case cases[] = {
      {"chain loops back", [](TestFile &f) { Put32(f.bytes, f.fatEntry(8), 5); }},
      {"chain points past the end", [](TestFile &f) { Put32(f.bytes, f.fatEntry(6), 5000); }},
      {"chain ends early", [](TestFile &f) { Put32(f.bytes, f.fatEntry(6), kEnd); }},
      {"size beyond the file",
       [](TestFile &f) { Put32(f.bytes, f.dirEntry(3) + 0x78, 0x7FFFFFFF); }},
      {"directory chain loops", [](TestFile &f) { Put32(f.bytes, f.fatEntry(1), 1); }},
      {"mini chain loops", [](TestFile &f) { Put32(f.bytes, f.sector(2), 0); }},
      {"mini stream shorter than a stream in it",
       [](TestFile &f) { Put32(f.bytes, f.dirEntry(1) + 0x78, 4000); }},
      {"more allocation sectors than sectors",
       [](TestFile &f) { Put32(f.bytes, 0x2C, 0x10000000); }},
      {"DIFAT chain loops",
       [](TestFile &f) {
         Put32(f.bytes, 0x2C, 3);
         Put32(f.bytes, 0x44, 2);
         for (int i = 0; i < 127; ++i)
           Put32(f.bytes, f.sector(2) + i * 4, kFree);
         Put32(f.bytes, f.sector(2) + 508, 2); // the next DIFAT sector is itself
       }},
      {"bad sector size", [](TestFile &f) { Put16(f.bytes, 0x1E, 30); }},
  };
  for (const Case &c : cases) {
    TestFile f;
    c.damage(f);
    EXPECT_THROW(
        {
          CompoundFile cf = CompoundFile::open(f.bytes);
          (void)cf.stream("Dir/Big");
          (void)cf.stream("Small");
        },
        quillmark::AutomationError)
        << c.what;
  }
}

TEST(CompoundFile, RefusesTruncatedOrForeignBytes) {
  TestFile f;
  for (size_t size : {size_t{0}, size_t{100}, size_t{600}, f.bytes.size() / 2}) {
    std::string cut = f.bytes.substr(0, size);
    EXPECT_THROW(
        {
          CompoundFile cf = CompoundFile::open(cut);
          (void)cf.stream("Dir/Big");
        },
        quillmark::AutomationError)
        << size;
  }
  EXPECT_THROW(CompoundFile::open(std::string(1024, 'x')), quillmark::AutomationError);
}

TEST(CompoundFile, DirectoryLoopsEndTheSearch) {
  TestFile f;
  Put32(f.bytes, f.dirEntry(1) + 0x44, 1); // "Small" is its own left sibling
  Put32(f.bytes, f.dirEntry(2) + 0x48, 1); // and "Dir" points back at it
  CompoundFile cf = CompoundFile::open(f.bytes);
  EXPECT_FALSE(cf.has("Missing"));
  EXPECT_TRUE(cf.has("Small"));
}
