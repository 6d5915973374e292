// UUID creation, text form and parser.
#include "base/uuid.h"

#include <gtest/gtest.h>

namespace {

// Byte 6 carries version 4 in its high nibble, and byte 8 has its top two bits set to 10. In the
// text form, eight digits, a hyphen, four digits and a hyphen put the digit for byte 6's high
// nibble at index 14.
TEST(Uuid, NewV4HasVersionAndVariantAndDiffers) {
  const auto a = Uuid::new_v4();
  const auto b = Uuid::new_v4();
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);
  EXPECT_EQ(a->bytes[6] >> 4, 4);
  EXPECT_EQ(a->bytes[8] & 0xC0, 0x80);
  const std::string s = a->to_string();
  ASSERT_EQ(s.size(), 36u);
  EXPECT_EQ(s[14], '4');
  EXPECT_EQ(Uuid::parse(s), a);
}

// Upper- and lowercase digits, no hyphens, braces and a urn:uuid prefix in either case are all
// accepted, and every form prints back as lowercase with hyphens.
TEST(Uuid, ParsesEveryStandardForm) {
  const std::string canonical = "0f8fad5b-d9cb-469f-a165-70867728950e";
  const char* forms[] = {
      "0f8fad5b-d9cb-469f-a165-70867728950e",
      "0F8FAD5B-D9CB-469F-A165-70867728950E",
      "0f8fad5bd9cb469fa16570867728950e",
      "{0f8fad5b-d9cb-469f-a165-70867728950e}",
      "urn:uuid:0f8fad5b-d9cb-469f-a165-70867728950e",
      "URN:UUID:0f8fad5b-d9cb-469f-a165-70867728950e",
  };
  for (const char* f : forms) {
    const auto u = Uuid::parse(f);
    ASSERT_TRUE(u) << f;
    EXPECT_EQ(u->to_string(), canonical) << f;
  }
}

// The parser refuses a leading space, parentheses, an unclosed brace, a misplaced hyphen or plus,
// a wrong length, a non-hex digit, and a urn prefix without hyphens.
TEST(Uuid, RefusesOtherTexts) {
  const char* bad[] = {
      "",
      "0f8fad5b-d9cb-469f-a165-70867728950",    // one digit short
      "0f8fad5b-d9cb-469f-a165-70867728950ee",  // one too many
      "0f8fad5bd-9cb-469f-a165-70867728950e",   // hyphen misplaced
      "0f8fad5b-d9cb-469f-a165-70867728950g",   // not hex
      "{0f8fad5b-d9cb-469f-a165-70867728950e",  // unclosed brace
      "(0f8fad5b-d9cb-469f-a165-70867728950e)",
      "urn:uuid:0f8fad5bd9cb469fa16570867728950e",
      " 0f8fad5b-d9cb-469f-a165-70867728950e",
      "0f8fad5b-d9cb-469f-a165+70867728950e",
  };
  for (const char* b : bad) EXPECT_FALSE(Uuid::parse(b)) << b;
}

}  // namespace
