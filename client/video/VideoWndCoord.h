// CVideoWndCoord: the pane rectangles of the twelve layouts (1, 4, 6, 8, 9, 10, 13, 16, 25, 36, 49 and 64 panes)
// for an area. Pure integer arithmetic: divisions truncate toward zero and the pixels they leave stay empty at
// the right and bottom edges. The caller sets the source rectangle and the count, calls Calculate and reads the
// array of that count; rectangle i is the place of pane i.
#pragma once

#include "client/video/VideoDlg.h"

class CVideoWndCoord {
 public:
  virtual ~CVideoWndCoord() = default;

  // Fills the array of the count in force; a count outside the twelve writes nothing. Always 0.
  int Calculate();
  // The array of a count, null for an unsupported count.
  const VideoRect* Rects(int count) const;

  VideoRect m_rc1[1];
  VideoRect m_rc4[4];
  VideoRect m_rc6[6];
  VideoRect m_rc8[8];
  VideoRect m_rc9[9];
  VideoRect m_rc10[10];
  VideoRect m_rc13[13];
  VideoRect m_rc16[16];
  VideoRect m_rc25[25];
  VideoRect m_rc36[36];
  VideoRect m_rc49[49];
  VideoRect m_rc64[64];
  RECT m_rcSource{};
  int m_nCount = 0;

 private:
  void Square(VideoRect* rects, int k) const;
};
