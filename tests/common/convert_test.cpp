#include "common/convert.h"

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "common/automation_error.h"

namespace quillmark {
namespace {

struct IntCase {
  const char *text;
  int32_t expected;
};

TEST(ConvertTest, IntegersRoundHalfToEven) {
  const IntCase cases[] = {
      {"0", 0},
      {"42", 42},
      {" 42 ", 42},
      {"\t7\t", 7},
      {"+3", 3},
      {"-3", -3},
      {"-0", 0},
      {"007", 7},
      {"0000000000000000000001.5", 2},
      {"10.5", 10},
      {"11.5", 12},
      {"1.5", 2},
      {"2.5", 2},
      {"-2.5", -2},
      {"-3.5", -4},
      {"0.5", 0},
      {"-0.5", 0},
      {"2.4999", 2},
      {"2.5001", 3},
      {"2.50000000000000000001", 3},
      {".5", 0},
      {"5.", 5},
      {"1e3", 1000},
      {"1.5E1", 15},
      {"25e-1", 2},
      {"35E-1", 4},
      {"0.00001", 0},
      {"123456e-3", 123},
      {"1e-999999999999999", 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ToInt32(c.text), c.expected);
    EXPECT_EQ(ToInt16(c.text), c.expected);
  }
}

TEST(ConvertTest, IntegerLimitsApplyAfterRounding) {
  EXPECT_EQ(ToInt16("32767"), 32767);
  EXPECT_EQ(ToInt16("32767.4"), 32767);
  EXPECT_EQ(ToInt16("-32768"), -32768);
  EXPECT_EQ(ToInt16("-32768.5"), -32768); // ties to the even neighbour, which fits
  EXPECT_EQ(ToInt32("2147483647"), 2147483647);
  EXPECT_EQ(ToInt32("-2147483648"), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(ToInt32("-2147483648.5"), std::numeric_limits<int32_t>::min());
  for (const char *text : {"32767.5", "32768", "-32769", "-32768.6", "1e5", "99999999999999"})
    EXPECT_THROW(ToInt16(text), AutomationError) << text;
  for (const char *text :
       {"2147483647.5", "2147483648", "-2147483649", "1e10", "1e999999999999999"})
    EXPECT_THROW(ToInt32(text), AutomationError) << text;
}

TEST(ConvertTest, FloatingPointValues) {
  const struct {
    const char *text;
    double expected;
  } cases[] = {
      {"2.5", 2.5},   {" -1.25 ", -1.25}, {"+.5", 0.5},   {"3.", 3.0},    {"1e2", 100.0},
      {"1E-2", 0.01}, {"0", 0.0},         {"10.5", 10.5}, {"2.54", 2.54}, {"1e-400", 0.0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ToDouble(c.text), c.expected);
    EXPECT_EQ(ToSingle(c.text), static_cast<float>(c.expected));
  }
  // Single precision rounds the decimal text once, to the nearest float.
  EXPECT_EQ(ToSingle("0.1"), 0.1f);
  EXPECT_EQ(ToSingle("1e-50"), 0.0f); // underflow gives zero, not an error
  EXPECT_EQ(ToDouble("1.7976931348623157e308"), std::numeric_limits<double>::max());
}

TEST(ConvertTest, FloatingPointOverflowThrows) {
  EXPECT_THROW(ToSingle("1e39"), AutomationError);
  EXPECT_THROW(ToSingle("-3.5e38"), AutomationError);
  EXPECT_NO_THROW(ToSingle("3.4e38"));
  EXPECT_THROW(ToDouble("1e309"), AutomationError);
  EXPECT_THROW(ToDouble("1e999999999999999999999"), AutomationError);
}

TEST(ConvertTest, TextThatIsNotANumberThrowsNamingTheValue) {
  const char *cases[] = {"",    "   ", "abc", "宋体", "1,5",   "1.2.3", "1e",   "e3",
                         ".",   "-",   "+-1", "- 1",  "1 2",   "0x10",  "&H10", "1e+",
                         "inf", "nan", "1f",  "１２", "1.5cm", "\xff",  "5%"};
  for (const char *text : cases) {
    SCOPED_TRACE(text);
    for (auto convert : {+[](std::string_view s) { (void)ToSingle(s); },
                         +[](std::string_view s) { (void)ToDouble(s); },
                         +[](std::string_view s) { (void)ToInt16(s); },
                         +[](std::string_view s) { (void)ToInt32(s); }}) {
      try {
        convert(text);
        ADD_FAILURE() << "no error";
      } catch (const ConversionError &e) {
        EXPECT_EQ(std::string(e.what()), "\"" + std::string(text) + "\" is not a number");
        EXPECT_EQ(e.Text(), text) << "the run names the job value by its text";
      }
    }
  }
}

TEST(ConvertTest, OutOfRangeMessageNamesTheValue) {
  try {
    ToInt16("40000");
    FAIL() << "no error";
  } catch (const AutomationError &e) {
    EXPECT_NE(std::string(e.what()).find("\"40000\""), std::string::npos) << e.what();
  }
  // A huge value is named by its beginning only; the error still carries all of it.
  std::string huge(10000, '9');
  try {
    ToInt32(huge);
    FAIL() << "no error";
  } catch (const ConversionError &e) {
    EXPECT_LT(std::string(e.what()).size(), 200u);
    EXPECT_EQ(e.Text(), huge);
  }
  for (auto convert : {+[](std::string_view s) { (void)ToSingle(s); },
                       +[](std::string_view s) { (void)ToDouble(s); }}) {
    try {
      convert(" 1e999");
      ADD_FAILURE() << "no error";
    } catch (const ConversionError &e) {
      EXPECT_EQ(e.Text(), " 1e999");
    }
  }
}

TEST(ConvertTest, RoundHalfEvenToInt16) {
  const struct {
    double value;
    int16_t expected;
  } cases[] = {
      {0.0, 0},    {0.5, 0},         {1.5, 2},           {2.5, 2},
      {-2.5, -2},  {-1.5, -2},       {2.4999, 2},        {2.5001, 3},
      {-0.4, 0},   {32767.4, 32767}, {-32768.5, -32768}, {353.35689045936397, 353},
      {1e-300, 0},
  };
  for (const auto &c : cases)
    EXPECT_EQ(RoundHalfEvenToInt16(c.value), c.expected) << c.value;
  for (double value :
       {32767.5, 32768.0, -32768.51, -40000.0, 1e300, std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::quiet_NaN()})
    EXPECT_THROW(RoundHalfEvenToInt16(value), AutomationError) << value;
}

} // namespace
} // namespace quillmark
