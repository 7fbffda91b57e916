#include "common/text.h"

#include <string>

#include <gtest/gtest.h>

namespace quillmark {
namespace {

TEST(TextTest, Utf8RoundTripsThroughUtf16) {
  const char *cases[] = {
      "",
      "plain ASCII",
      "第一章　总则",                      // CJK and an ideographic space
      "\xC2\xA9 \xE2\x82\xAC",             // U+00A9, U+20AC
      "\xF0\x9F\x98\x80 \xF0\xA0\x80\x80", // U+1F600, U+20000 (surrogate pairs)
      "\xEF\xBF\xBF\xF4\x8F\xBF\xBF",      // U+FFFF, U+10FFFF
  };
  for (const char *text : cases) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(IsValidUtf8(text));
    EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(text)), text);
  }
  EXPECT_EQ(Utf8ToUtf16("\xF0\x9F\x98\x80"), std::u16string(u"\xD83D\xDE00"));
  EXPECT_EQ(Utf8ToUtf16("第一"), std::u16string(u"第一"));
  EXPECT_EQ(Utf8ToUtf16(std::string_view("a\0b", 3)), std::u16string(u"a\0b", 3));
}

TEST(TextTest, IllFormedUtf8BecomesOneReplacementPerMaximalSubpart) {
  const struct {
    std::string_view input;
    std::u16string expected;
  } cases[] = {
      {"\x80", u"\uFFFD"}, // stray continuation byte
      {"a\xBF\xBF"
       "b",
       u"a\uFFFD\uFFFDb"},                               // each stray byte on its own
      {"\xC0\xAF", u"\uFFFD\uFFFD"},                     // C0 and C1 never start a sequence
      {"\xE0\x80\x80", u"\uFFFD\uFFFD\uFFFD"},           // overlong three-byte form
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},           // encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"}, // above U+10FFFF
      {"\xF5\x80", u"\uFFFD\uFFFD"},
      {"\xFF", u"\uFFFD"},
      {"\xE4\xB8", u"\uFFFD"}, // truncated at the end: one
      {"\xE4\xB8"
       "x",
       u"\uFFFDx"}, // truncated before ASCII
      {"\xF0\x9F\x98"
       "\xE4\xB8\x80",
       u"\uFFFD\u4E00"}, // truncated before a full one
      {"\xC3"
       "\xC3\xA9",
       u"\uFFFD\u00E9"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.input));
    EXPECT_FALSE(IsValidUtf8(c.input));
    EXPECT_EQ(Utf8ToUtf16(c.input), c.expected);
  }
}

TEST(TextTest, UnpairedSurrogatesBecomeReplacementInUtf8) {
  EXPECT_EQ(Utf16ToUtf8(std::u16string(u"a\xD800"
                                       u"b")),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xDC00))), "\xEF\xBF\xBD");
  EXPECT_EQ(Utf16ToUtf8(std::u16string{char16_t(0xDE00), char16_t(0xD83D)}),
            "\xEF\xBF\xBD\xEF\xBF\xBD");                                    // reversed pair
  EXPECT_EQ(Utf16ToUtf8(std::u16string{char16_t(0xD83D)}), "\xEF\xBF\xBD"); // cut at the end
}

TEST(TextTest, DecodesGb18030) {
  const struct {
    std::string_view gb;
    std::u16string expected;
  } cases[] = {
      {"", u""},
      {"abc 123\r\n", u"abc 123\r\n"},
      {"\xB5\xDA\xD2\xBB\xD5\xC2", u"第一章"},     // GB2312
      {"\xA1\xA1\xA3\xAC\xA1\xA3", u"\u3000，。"}, // ideographic space, full-width marks
      {"\x81\x40", u"\u4E02"},                     // GBK extension
      {"\x81\x30\x81\x30", u"\u0080"},             // four-byte form
      {"\x95\x32\x82\x36", u"\U00020000"},         // outside the BMP: a surrogate pair
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.gb));
    std::optional<std::u16string> decoded = DecodeGb18030(c.gb);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, c.expected);
  }
}

TEST(TextTest, InvalidGb18030IsRefused) {
  for (std::string_view bytes :
       {std::string_view("\xB5"),                                    // truncated pair
        std::string_view("ab\xB5\x20"),                              // bad trail byte
        std::string_view("\xFF"), std::string_view("\x81\x30\x81")}) // truncated four-byte form
    EXPECT_FALSE(DecodeGb18030(bytes).has_value()) << bytes;
}

} // namespace
} // namespace quillmark
