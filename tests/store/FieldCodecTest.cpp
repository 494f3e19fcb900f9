// Field encodings against the bytes Paradox stores, the order they sort
// in, GB2312 cutting, text forms of non-alpha fields and the day numbers.
#include <gtest/gtest.h>

extern "C" {
#include <paradox.h>
}

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "store/internal/FieldCodec.h"

namespace qh {
namespace {

using Bytes = std::vector<uint8_t>;

// The cases differ in type and size alone; the name and the last value are the same for all of
// them.
FieldSpec Field(char type, uint16_t size) {
  return FieldSpec{"F", type, size, 0};
}

TEST(FieldCodec, ShortsAndLongsAsStored) {
  struct Case {
    int16_t value;
    Bytes bytes;
  };
  // Shorts are stored high byte first with the sign bit flipped: 1 is 0x0001 and becomes 80 01, -1
  // is 0xFFFF and becomes 7F FF. Two zero bytes are the blank, which leaves -32767 (00 01) as the
  // lowest real value.
  const Case cases[] = {{0, {0x80, 0x00}},     {1, {0x80, 0x01}},      {-1, {0x7F, 0xFF}},
                        {32767, {0xFF, 0xFF}}, {-32767, {0x00, 0x01}}, {kBlankShort, {0, 0}},
                        {256, {0x81, 0x00}}};
  for (const Case& c : cases) {
    uint8_t bytes[2];
    EncodeShort(bytes, c.value);
    EXPECT_EQ(Bytes(bytes, bytes + 2), c.bytes) << c.value;
    // Decoding starts from the expected bytes, not from the encoder's output, so that matching
    // mistakes in both directions cannot cancel out.
    EXPECT_EQ(DecodeShort(c.bytes.data()), c.value);
  }
  uint8_t date[4];
  // 730000 is 0x000B2390, and the flipped sign bit turns the first byte into 80. Dates and longs
  // both take four bytes, so the buffer also serves for the long below.
  EncodeDate(date, 730000);
  EXPECT_EQ(Bytes(date, date + 4), (Bytes{0x80, 0x0B, 0x23, 0x90}));
  EncodeDate(date, kBlankDate);
  EXPECT_EQ(Bytes(date, date + 4), (Bytes{0, 0, 0, 0}));
  EXPECT_EQ(DecodeDate(date), kBlankDate);
  EncodeLong(date, -2);
  EXPECT_EQ(DecodeLong(date), -2);
}

TEST(FieldCodec, NumbersAsStored) {
  struct Case {
    double value;
    Bytes bytes;
  };
  // A positive double is stored high byte first with its sign bit flipped: 1.0 goes from 3F F0 to
  // BF F0. A negative one has all its bits inverted, so -1.0 goes from BF F0 to 40 0F FF and so
  // on, which makes larger negative amounts sort lower.
  const Case cases[] = {
      {1.0, {0xBF, 0xF0, 0, 0, 0, 0, 0, 0}},
      {-1.0, {0x40, 0x0F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {0.0, {0x80, 0, 0, 0, 0, 0, 0, 0}},
      {-0.0, {0x80, 0, 0, 0, 0, 0, 0, 0}},  // one zero, so that keys cannot differ by it
      {2.5, {0xC0, 0x04, 0, 0, 0, 0, 0, 0}},
      {BlankNumber(), {0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    uint8_t bytes[8];
    EncodeNumber(bytes, c.value);
    EXPECT_EQ(Bytes(bytes, bytes + 8), c.bytes) << c.value;
  }
  // Eight zero bytes mean blank, while 0.0 is stored with 80 in front, so an amount left empty
  // stays distinct from zero.
  uint8_t blank[8] = {};
  EXPECT_TRUE(IsBlankNumber(DecodeNumber(blank)));
  EXPECT_FALSE(IsBlankNumber(0.0));
  for (double value : {3.25, -1e300, 1e-300, 123456789.125, -0.5}) {
    uint8_t bytes[8];
    EncodeNumber(bytes, value);
    // Equality is exact on purpose: storing a number must not round it.
    EXPECT_EQ(DecodeNumber(bytes), value);
  }
}

// Keys and searches compare bytes: the encodings must sort like the values,
// blank first.
TEST(FieldCodec, EncodingsSortLikeValues) {
  // Both lists must stay in ascending order with the blank first, since each entry is compared
  // with the next one.
  const std::vector<double> numbers = {BlankNumber(), -1e10, -2.5, -1,  -1e-9, 0,
                                       1e-9,          1,     2.5,  1e10};
  // 255 and 256 are stored as 80 FF and 81 00, so this pair fails if the low byte is ever compared
  // first.
  const std::vector<int16_t> shorts = {kBlankShort, -32767, -300, -1, 0, 1, 255, 256, 32767};
  const FieldSpec number = Field('N', 8), shortField = Field('S', 2);
  for (size_t i = 0; i + 1 < numbers.size(); ++i) {
    uint8_t a[8], b[8];
    EncodeNumber(a, numbers[i]);
    EncodeNumber(b, numbers[i + 1]);
    EXPECT_LT(CompareField(number, a, b), 0) << numbers[i] << " < " << numbers[i + 1];
  }
  for (size_t i = 0; i + 1 < shorts.size(); ++i) {
    uint8_t a[2], b[2];
    EncodeShort(a, shorts[i]);
    EncodeShort(b, shorts[i + 1]);
    EXPECT_LT(CompareField(shortField, a, b), 0) << shorts[i] << " < " << shorts[i + 1];
  }
  // Alpha: blank, a prefix before its extensions, ASCII before GB2312,
  // GB2312 in code order, capitals before small letters.
  const std::vector<std::string> texts = {"",   "1",  "10", "11", "115", "2",
                                          "AB", "ab", "啊", "阿", "中"};
  // Shorter texts are filled up with zero bytes: "1" is 31 00 and so sorts before "10", which is
  // 31 30.
  const FieldSpec alpha = Field('A', 6);
  for (size_t i = 0; i + 1 < texts.size(); ++i) {
    uint8_t a[6], b[6];
    EncodeAlpha(a, 6, texts[i]);
    EncodeAlpha(b, 6, texts[i + 1]);
    EXPECT_LT(CompareField(alpha, a, b), 0) << i;
  }
}

TEST(FieldCodec, AlphaIsCutOnCharacterBoundaries) {
  struct Case {
    std::string text;
    uint16_t size;
    std::string stored;
  };
  // A Chinese character takes two bytes and is stored whole or not at all. In 3 bytes 中文 keeps 中,
  // and the third byte stays zero instead of holding half of 文.
  const Case cases[] = {
      {"ABC", 5, "ABC"},   {"ABCDEF", 4, "ABCD"}, {"中文", 4, "中文"}, {"中文", 3, "中"},
      {"A中文", 4, "A中"}, {"A中文", 2, "A"},     {"中", 1, ""},       {"", 3, ""},
  };
  for (const Case& c : cases) {
    // The 0xEE filling shows up any byte the encoder leaves unwritten; the rest of the field after
    // the text has to be zero.
    std::vector<uint8_t> bytes(c.size, 0xEE);
    EncodeAlpha(bytes.data(), c.size, c.text);
    EXPECT_EQ(DecodeAlpha(bytes.data(), c.size), c.stored) << c.text << " in " << c.size;
    EXPECT_TRUE(std::all_of(bytes.begin() + static_cast<long>(c.stored.size()), bytes.end(),
                            [](uint8_t b) { return b == 0; }));
  }
  // A field filled to the last byte has no NUL.
  const uint8_t full[3] = {'X', 'Y', 'Z'};
  EXPECT_EQ(DecodeAlpha(full, 3), "XYZ");
  EXPECT_TRUE(FieldBytesBlank(std::vector<uint8_t>(7, 0).data(), 7));
  EXPECT_FALSE(FieldBytesBlank(full, 3));
}

TEST(FieldCodec, TextFormsOfOtherFields) {
  struct Case {
    FieldSpec field;
    std::string text;       // put
    std::string formatted;  // read back
  };
  // The text read back is the field's standard form, not the one typed: blanks around a number go,
  // dates get leading zeros, and "true" comes back as "True". An empty text is stored as the blank
  // and reads back empty.
  const Case cases[] = {
      {Field('S', 2), "-12", "-12"},
      {Field('S', 2), " 300 ", "300"},
      {Field('S', 2), "", ""},
      {Field('N', 8), "1234.5", "1234.5"},
      {Field('N', 8), "0.1", "0.1"},
      {Field('$', 8), "-7", "-7"},
      {Field('N', 8), "1e20", "1e+20"},
      {Field('D', 4), "2/29/1996", "02/29/1996"},
      {Field('D', 4), "12/31/9999", "12/31/9999"},
      {Field('L', 4), "-100000", "-100000"},
      {Field('T', 4), "13:05:09", "13:05:09"},
      {Field('B', 1), "true", "True"},
      {Field('B', 1), "False", "False"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes(c.field.size, 0xEE);
    ASSERT_EQ(ParseFieldText(c.field, c.text.c_str(), bytes.data()), 0) << c.text;
    char out[kFieldTextSize];
    // The return value is the length of the text, or -1 for a type that has no text form, as the
    // '#' field below shows.
    ASSERT_EQ(FormatFieldText(c.field, bytes.data(), out), static_cast<int>(c.formatted.size()));
    EXPECT_EQ(out, c.formatted) << c.field.type << " " << c.text;
  }
  struct Refusal {
    FieldSpec field;
    const char* text;
    ErrorCode error;
  };
  // -32768 is refused although it fits 16 bits, because its stored form would be the blank. A date
  // in the right form that does not exist is an InvalidDate; one written in another form is a
  // TypeMismatch.
  const Refusal refusals[] = {
      {Field('S', 2), "12x", EngineError::TypeMismatch},
      {Field('S', 2), "40000", EngineError::OutOfRange},
      {Field('S', 2), "-32768", EngineError::OutOfRange},
      {Field('N', 8), "abc", EngineError::TypeMismatch},
      {Field('D', 4), "2/29/1995", EngineError::InvalidDate},
      {Field('D', 4), "1996.02.29", EngineError::TypeMismatch},
      {Field('T', 4), "25:00:00", EngineError::TypeMismatch},
      {Field('Y', 4), "AB", EngineError::TypeMismatch},
  };
  for (const Refusal& r : refusals) {
    uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(ParseFieldText(r.field, r.text, bytes), r.error) << r.text;
  }
  uint8_t bytes[17] = {1};
  char out[kFieldTextSize];
  EXPECT_EQ(FormatFieldText(Field('#', 17), bytes, out), -1);
}

TEST(Dates, DayNumbersAsStored) {
  struct Case {
    int16_t month, day, year;
    EngineDate date;
  };
  // Day 1 is 1 January of year 1. From 1 January to 1 March 1900 the number grows by 59 (31 + 28),
  // as 1900 is no leap year, while 29 February 2000 has a number of its own.
  const Case cases[] = {{1, 1, 1, 1},          {12, 31, 1, 365},     {1, 1, 2, 366},
                        {1, 1, 1900, 693596},  {3, 1, 1900, 693655}, {2, 29, 1996, 728718},
                        {2, 29, 2000, 730179}, {3, 1, 2000, 730180}, {12, 31, 9999, 3652059}};
  for (const Case& c : cases) {
    EngineDate date = 0;
    ASSERT_EQ(DateEncode(c.month, c.day, c.year, &date), 0);
    EXPECT_EQ(date, c.date) << c.year << "-" << c.month << "-" << c.day;
    // pxlib counts the same days from its own epoch.
    EXPECT_EQ(date, PX_GregorianToSdn(c.year, c.month, c.day) - 1721425);
  }
}

TEST(Dates, ImpossibleDatesAreRefused) {
  struct Case {
    int16_t month, day, year;
  };
  // 1900 is divisible by 100 but not by 400, so its 29 February is refused along with the year 0
  // and negative years.
  const Case cases[] = {{0, 1, 2000},  {13, 1, 2000}, {1, 0, 2000},  {1, 32, 2000},
                        {4, 31, 2000}, {2, 29, 1995}, {2, 29, 1900}, {2, 30, 2000},
                        {0, 0, 0},     {1, 1, 0},     {1, 1, -5},    {6, 31, 1998}};
  for (const Case& c : cases) {
    EngineDate date = 7;
    EXPECT_EQ(DateEncode(c.month, c.day, c.year, &date), EngineError::InvalidDate)
        << c.year << "-" << c.month << "-" << c.day;
  }
  int16_t month, day, year;
  // 3652060 is one day after 31 December 9999, the last date that can be decoded.
  for (EngineDate date : {0, -1, kBlankDate, 3652060}) {
    EXPECT_EQ(DateDecode(date, &month, &day, &year), EngineError::InvalidDate) << date;
  }
}

TEST(Dates, DecodeIsTheExactInverse) {
  int16_t month = 0, day = 0, year = 0;
  // Dates are visited in calendar order, and each valid one must get exactly the next number,
  // which rules out gaps and repeats.
  EngineDate expected = 1;
  for (int16_t y = 1; y <= 9999; ++y) {
    for (int16_t m = 1; m <= 12; ++m) {
      for (int16_t d = 1; d <= 31; ++d) {
        EngineDate date = 0;
        // Days such as 31 April are skipped without advancing the expected number.
        if (DateEncode(m, d, y, &date) != 0) continue;
        ASSERT_EQ(date, expected) << y << "-" << m << "-" << d;
        ASSERT_EQ(DateDecode(date, &month, &day, &year), 0);
        ASSERT_TRUE(month == m && day == d && year == y) << date;
        ++expected;
      }
    }
  }
  // The final count also catches a refusal of the very last day, which no later date in the loop
  // would reveal.
  EXPECT_EQ(expected, 3652060);
}

}  // namespace
}  // namespace qh
