// Image lists: a row of same-sized pictures (from bitmap strips, with a mask colour or alpha) that list views,
// tree views and tabs draw their item icons from. CImageList owns its HIMAGELIST unless it was attached.
#pragma once

#include "platform/ui/commctrl.h"
#include "platform/ui/gdi.h"
#include "platform/ui/object.h"

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow);
BOOL ImageList_Destroy(HIMAGELIST list);
// Adds the pictures of a strip (as many as fit its width); the mask colour (CLR_NONE: none) becomes transparent.
// Returns the index of the first one added, or -1.
int ImageList_AddMasked(HIMAGELIST list, HBITMAP strip, COLORREF mask);
int ImageList_Add(HIMAGELIST list, HBITMAP strip, HBITMAP mask);
int ImageList_AddIcon(HIMAGELIST list, HICON icon);
BOOL ImageList_Replace(HIMAGELIST list, int index, HBITMAP image, HBITMAP mask);
BOOL ImageList_Remove(HIMAGELIST list, int index);  // -1 removes all
int ImageList_GetImageCount(HIMAGELIST list);
BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy);
BOOL ImageList_Draw(HIMAGELIST list, int index, HDC hdc, int x, int y, UINT style);

// The drag image: one picture of a list shown in its own small window above everything while the mouse drags
// it. Positions are relative to the upper-left corner of the window given to DragEnter (the screen for null);
// the hot spot is the point of the picture that sits under the cursor. One drag at a time, UI thread only.
BOOL ImageList_BeginDrag(HIMAGELIST list, int index, int dxHotspot, int dyHotspot);
BOOL ImageList_DragEnter(HWND lock, int x, int y);
BOOL ImageList_DragMove(int x, int y);
BOOL ImageList_DragShowNolock(BOOL show);
BOOL ImageList_DragLeave(HWND lock);
void ImageList_EndDrag();
// The list being dragged (null when none) with the picture's current screen position and its hot spot.
HIMAGELIST ImageList_GetDragImage(POINT* position, POINT* hotspot);

class CWnd;

class CImageList : public CObject {
 public:
  CImageList() = default;
  ~CImageList() override { DeleteImageList(); }
  CImageList(const CImageList&) = delete;
  CImageList& operator=(const CImageList&) = delete;

  HIMAGELIST m_hImageList = nullptr;
  operator HIMAGELIST() const { return m_hImageList; }
  HIMAGELIST GetSafeHandle() const { return m_hImageList; }

  BOOL Create(int cx, int cy, UINT flags, int initial, int grow);
  // A list from a bitmap resource cut into pictures `cx` wide, with a mask colour.
  BOOL Create(UINT bitmapId, int cx, int grow, COLORREF mask);
  BOOL DeleteImageList();
  BOOL Attach(HIMAGELIST list);
  HIMAGELIST Detach();

  int Add(CBitmap* bitmap, CBitmap* mask) {
    return ImageList_Add(m_hImageList, bitmap ? static_cast<HBITMAP>(*bitmap) : nullptr, mask ? static_cast<HBITMAP>(*mask) : nullptr);
  }
  int Add(CBitmap* bitmap, COLORREF mask) { return ImageList_AddMasked(m_hImageList, bitmap ? static_cast<HBITMAP>(*bitmap) : nullptr, mask); }
  int Add(HICON icon) { return ImageList_AddIcon(m_hImageList, icon); }
  BOOL Replace(int index, CBitmap* bitmap, CBitmap* mask) {
    return ImageList_Replace(m_hImageList, index, bitmap ? static_cast<HBITMAP>(*bitmap) : nullptr, mask ? static_cast<HBITMAP>(*mask) : nullptr);
  }
  BOOL Remove(int index) { return ImageList_Remove(m_hImageList, index); }
  int GetImageCount() const { return ImageList_GetImageCount(m_hImageList); }
  BOOL SetImageCount(UINT count);
  BOOL BeginDrag(int index, CPoint hotspot) { return ImageList_BeginDrag(m_hImageList, index, hotspot.x, hotspot.y); }
  static BOOL DragEnter(CWnd* lock, CPoint point);
  static BOOL DragMove(CPoint point) { return ImageList_DragMove(point.x, point.y); }
  static BOOL DragShowNolock(BOOL show) { return ImageList_DragShowNolock(show); }
  static BOOL DragLeave(CWnd* lock);
  static void EndDrag() { ImageList_EndDrag(); }
  BOOL Draw(CDC* dc, int index, POINT at, UINT style) { return ImageList_Draw(m_hImageList, index, dc->GetSafeHdc(), at.x, at.y, style); }

 private:
  bool m_owned = false;
};
