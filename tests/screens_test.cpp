// What the screens share: the screens' colour and its dimmed form for outlines.
#include "app/screens.h"

#include <gtest/gtest.h>

#include "support/screens_fixture.h"

using namespace screens_fixture;

namespace {

TEST(ScreenColour, DimmedChannels) {
  EXPECT_EQ(dimmed_colour(0xFFFFFF), 0x8C8C8Cu);
  EXPECT_EQ(dimmed_colour(0xB5F23A), (0xB5u * 140 / 255) << 16 | (0xF2u * 140 / 255) << 8 | (0x3Au * 140 / 255));
  const Theme t = Theme::for_season(Season::christmas);
  EXPECT_EQ(screen_colour(Season::none, t), GREEN);
  EXPECT_EQ(screen_colour(Season::christmas, t), t.title());
}

}  // namespace
