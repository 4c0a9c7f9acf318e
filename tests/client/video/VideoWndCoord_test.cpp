// The pane rectangles of the twelve layouts: the worked example of a 1007 x 768 area at (10, 20), areas that do
// not divide (pixels left empty at the right and bottom, widths of 0, negative heights truncated toward zero),
// and counts that are no layout, which write nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "client/video/VideoWndCoord.h"

namespace {

struct R {
  int x, y, w, h;
};

// Calculate returns 0 even for a count that is no layout, so the sign of that is a null from
// Rects, which gives an empty vector here.
std::vector<R> Layout(RECT source, int count) {
  CVideoWndCoord coord;
  coord.m_rcSource = source;
  coord.m_nCount = count;
  EXPECT_EQ(coord.Calculate(), 0);
  std::vector<R> out;
  const VideoRect* rects = coord.Rects(count);
  for (int i = 0; rects != nullptr && i < count; ++i) out.push_back({rects[i].x, rects[i].y, rects[i].width, rects[i].height});
  return out;
}

// ASSERT_LT leaves the function at once, so a result that is too short is not read past its end.
void ExpectPane(const std::vector<R>& panes, int i, R expected) {
  SCOPED_TRACE(i);
  ASSERT_LT(static_cast<size_t>(i), panes.size());
  EXPECT_EQ(panes[i].x, expected.x);
  EXPECT_EQ(panes[i].y, expected.y);
  EXPECT_EQ(panes[i].w, expected.w);
  EXPECT_EQ(panes[i].h, expected.h);
}

// A RECT holds edges, not sizes: 1017 - 10 = 1007 wide and 788 - 20 = 768 high.
const RECT kExample{10, 20, 1017, 788};

// Panes are whole multiples of a cell whose sides are rounded down. For 6 panes the cell is 1007 /
// 3 = 335 by 768 / 3 = 256, so pane 0 with 2 x 2 cells is 670 x 512, and the small panes run down
// the right side, then leftwards along the bottom. For 64 panes 1007 / 8 = 125 puts pane 63 at 10
// + 7 * 125 = 885.
TEST(VideoWndCoordTest, WorkedExample) {
  struct Case {
    int count;
    std::vector<std::pair<int, R>> panes;
  } cases[] = {
      {1, {{0, {10, 20, 1007, 768}}}},
      {4, {{0, {10, 20, 503, 384}}, {1, {513, 20, 503, 384}}, {2, {10, 404, 503, 384}}, {3, {513, 404, 503, 384}}}},
      {6,
       {{0, {10, 20, 670, 512}},
        {1, {680, 20, 335, 256}},
        {2, {680, 276, 335, 256}},
        {3, {680, 532, 335, 256}},
        {4, {345, 532, 335, 256}},
        {5, {10, 532, 335, 256}}}},
      {8,
       {{0, {10, 20, 753, 576}},
        {1, {763, 20, 251, 192}},
        {2, {763, 212, 251, 192}},
        {3, {763, 404, 251, 192}},
        {4, {763, 596, 251, 192}},
        {5, {512, 596, 251, 192}},
        {6, {261, 596, 251, 192}},
        {7, {10, 596, 251, 192}}}},
      {10,
       {{0, {10, 20, 502, 256}},
        {1, {512, 20, 502, 256}},
        {2, {10, 276, 251, 256}},
        {5, {763, 276, 251, 256}},
        {6, {10, 532, 251, 256}},
        {9, {763, 532, 251, 256}}}},
      {13,
       {{0, {10, 20, 251, 192}},
        {3, {763, 20, 251, 192}},
        {4, {10, 212, 251, 192}},
        {5, {261, 212, 502, 384}},
        {6, {763, 212, 251, 192}},
        {7, {10, 404, 251, 192}},
        {8, {763, 404, 251, 192}},
        {9, {10, 596, 251, 192}},
        {12, {763, 596, 251, 192}}}},
      {25, {{24, {814, 632, 201, 153}}}},
      {64, {{63, {885, 692, 125, 96}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    const std::vector<R> panes = Layout(kExample, c.count);
    ASSERT_EQ(panes.size(), static_cast<size_t>(c.count));
    for (const auto& [index, rect] : c.panes) ExpectPane(panes, index, rect);
  }
}

TEST(VideoWndCoordTest, AreasThatDoNotDivide) {
  // W = 5 in 9 panes: widths 0; H = -37: h = -12 (toward zero).
  std::vector<R> narrow = Layout(RECT{0, 0, 5, -37}, 9);
  // Pane 8 is in column 2 of row 2: 5 / 3 = 1 gives x = 2 and width 1, and -37 / 3 = -12 gives y =
  // -24.
  ExpectPane(narrow, 8, {2, -24, 1, -12});
  narrow = Layout(RECT{0, 0, 2, 30}, 9);
  // 2 / 3 = 0, so the columns all start at x = 0 with no width, while the rows still get 30 / 3 =
  // 10.
  ExpectPane(narrow, 4, {0, 10, 0, 10});
  // 1000 x 800 in 64 panes leaves nothing over; 1919 wide in 16 leaves the last 3 pixels.
  std::vector<R> exact = Layout(RECT{0, 0, 1000, 800}, 64);
  ExpectPane(exact, 63, {875, 700, 125, 100});
  std::vector<R> sixteen = Layout(RECT{0, 0, 1919, 400}, 16);
  EXPECT_EQ(sixteen[15].x + sixteen[15].w, 1916);
}

TEST(VideoWndCoordTest, CountsThatAreNoLayoutWriteNothing) {
  for (int count : {0, 2, 3, 5, 7, 12, 100, -1}) {
    SCOPED_TRACE(count);
    CVideoWndCoord coord;
    // Fills the arrays with a known byte, so that a write by Calculate would show: four bytes of
    // 0x5A read back as the int 0x5A5A5A5A.
    std::memset(static_cast<void*>(coord.m_rc64), 0x5A, sizeof(coord.m_rc64));
    std::memset(static_cast<void*>(coord.m_rc4), 0x5A, sizeof(coord.m_rc4));
    coord.m_rcSource = kExample;
    coord.m_nCount = count;
    EXPECT_EQ(coord.Calculate(), 0);
    EXPECT_EQ(coord.Rects(count), nullptr);
    EXPECT_EQ(coord.m_rc64[0].x, 0x5A5A5A5A);
    EXPECT_EQ(coord.m_rc4[3].height, 0x5A5A5A5A);
  }
}

}  // namespace
