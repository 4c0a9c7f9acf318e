/*
 * Divides the source rectangle into the panes of one layout and stores them as left, top, width
 * and height in the array of that layout. Square grids share one helper; the four uneven layouts
 * are laid out by hand on a grid of equal cells. The index order matters, since rectangle i
 * belongs to pane i.
 */
#include "client/video/VideoWndCoord.h"

int CVideoWndCoord::Calculate() {
  const int L = m_rcSource.left;
  const int T = m_rcSource.top;
  const int W = m_rcSource.right - m_rcSource.left;
  const int H = m_rcSource.bottom - m_rcSource.top;
  switch (m_nCount) {
    case 1: m_rc1[0] = {L, T, W, H}; break;
    case 4: Square(m_rc4, 2); break;
    case 9: Square(m_rc9, 3); break;
    case 16: Square(m_rc16, 4); break;
    case 25: Square(m_rc25, 5); break;
    case 36: Square(m_rc36, 6); break;
    case 49: Square(m_rc49, 7); break;
    case 64: Square(m_rc64, 8); break;
    // Three by three cells with pane 0 over four of them. The rest run down the right column, then
    // leftwards along the bottom: for 300 x 300, pane 0 is 200 x 200, pane 3 is at (200, 200) and
    // pane 5 at (0, 200).
    case 6: {
      const int w = W / 3, h = H / 3;
      m_rc6[0] = {L, T, 2 * w, 2 * h};
      m_rc6[1] = {L + 2 * w, T, w, h};
      m_rc6[2] = {L + 2 * w, T + h, w, h};
      m_rc6[3] = {L + 2 * w, T + 2 * h, w, h};
      m_rc6[4] = {L + w, T + 2 * h, w, h};
      m_rc6[5] = {L, T + 2 * h, w, h};
      break;
    }
    // The same pattern on four by four cells: pane 0 takes nine, panes 1 to 4 go down the right
    // side, 5 to 7 leftwards along the bottom.
    case 8: {
      const int w = W / 4, h = H / 4;
      m_rc8[0] = {L, T, 3 * w, 3 * h};
      for (int i = 1; i <= 4; ++i) m_rc8[i] = {L + 3 * w, T + (i - 1) * h, w, h};
      m_rc8[5] = {L + 2 * w, T + 3 * h, w, h};
      m_rc8[6] = {L + w, T + 3 * h, w, h};
      m_rc8[7] = {L, T + 3 * h, w, h};
      break;
    }
    // Two double-width panes on top, then two rows of four.
    case 10: {
      const int w = W / 4, h = H / 3;
      m_rc10[0] = {L, T, 2 * w, h};
      m_rc10[1] = {L + 2 * w, T, 2 * w, h};
      for (int i = 2; i <= 5; ++i) m_rc10[i] = {L + (i - 2) * w, T + h, w, h};
      for (int i = 6; i <= 9; ++i) m_rc10[i] = {L + (i - 6) * w, T + 2 * h, w, h};
      break;
    }
    // Twelve single cells around pane 5, which covers the four middle cells; numbering runs row by
    // row.
    case 13: {
      const int w = W / 4, h = H / 4;
      for (int i = 0; i <= 3; ++i) m_rc13[i] = {L + i * w, T, w, h};
      m_rc13[4] = {L, T + h, w, h};
      m_rc13[5] = {L + w, T + h, 2 * w, 2 * h};
      m_rc13[6] = {L + 3 * w, T + h, w, h};
      m_rc13[7] = {L, T + 2 * h, w, h};
      m_rc13[8] = {L + 3 * w, T + 2 * h, w, h};
      for (int i = 9; i <= 12; ++i) m_rc13[i] = {L + (i - 9) * w, T + 3 * h, w, h};
      break;
    }
    default: break;
  }
  return 0;
}

// Row by row, k panes to a row. At width 1000 and k = 3 a pane is 333 wide, so pane 5 (column 2,
// row 1) starts 666 from the left and one pixel stays empty at the right.
void CVideoWndCoord::Square(VideoRect* rects, int k) const {
  const int w = (m_rcSource.right - m_rcSource.left) / k;
  const int h = (m_rcSource.bottom - m_rcSource.top) / k;
  for (int i = 0; i < k * k; ++i) {
    rects[i] = {m_rcSource.left + (i % k) * w, m_rcSource.top + (i / k) * h, w, h};
  }
}

// Points into this object and computes nothing: the array holds what Calculate last wrote for that
// count, even if the source rectangle has changed since.
const VideoRect* CVideoWndCoord::Rects(int count) const {
  switch (count) {
    case 1: return m_rc1;
    case 4: return m_rc4;
    case 6: return m_rc6;
    case 8: return m_rc8;
    case 9: return m_rc9;
    case 10: return m_rc10;
    case 13: return m_rc13;
    case 16: return m_rc16;
    case 25: return m_rc25;
    case 36: return m_rc36;
    case 49: return m_rc49;
    case 64: return m_rc64;
    default: return nullptr;
  }
}
