// OLE picture loading on Qt: global memory blocks (HGLOBAL), streams over them, and OleLoadPicture giving an
// IPicture that renders onto a device context.
//
// Kept from the original platform:
// - A GMEM_FIXED block's handle is the pointer to its bytes; a GMEM_MOVEABLE block's handle is a separate
//   token that GlobalLock turns into the pointer (locks nest; GlobalUnlock reports whether it is still locked).
//   Handles are checked: an unknown or freed handle fails (ERROR_INVALID_HANDLE) instead of crashing.
// - CreateStreamOnHGlobal reads and writes the block itself (no copy); with deleteOnRelease the block is freed
//   when the stream's last reference goes. Writing past the end grows a moveable block; a fixed block, or one
//   that is locked, cannot grow.
// - OleLoadPicture decodes what the system's picture loader knows: BMP, JPEG, GIF (its first image) and ICO,
//   recognised by content. A GIF picture is its first image's own rectangle (the image descriptor's size), not
//   the whole logical screen, so that a frame renders exactly at its place; transparent GIF pixels stay
//   transparent when rendered.
// - Picture sizes are in HIMETRIC (hundredths of a millimetre) at the screen's 96 pixels per inch, rounded as
//   MulDiv rounds: pixels * 2540 / 96. Render's source rectangle is in HIMETRIC with y growing upwards, so the
//   usual upright call is Render(hdc, x, y, cx, cy, 0, hmHeight, hmWidth, -hmHeight, nullptr); a positive
//   source height from 0 draws the picture upside down, as on Windows. The destination is in the DC's logical
//   coordinates; the DC's HALFTONE stretch mode smooths scaling.
// - Pictures are reference counted and immutable once loaded: several threads may render one picture.
#pragma once

#include "platform/ui/gdiplus.h"  // IStream, HRESULT
#include "platform/win/types.h"

// ---------------------------------------------------------------------------------------------------------------
// Global memory blocks.

typedef HANDLE HGLOBAL;

#define GMEM_FIXED 0x0000u
#define GMEM_MOVEABLE 0x0002u
#define GMEM_ZEROINIT 0x0040u
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)

// Null on failure (out of memory).
HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
// The block's bytes; null for an unknown handle.
LPVOID GlobalLock(HGLOBAL block);
// Nonzero while the block stays locked; zero when this was the last lock (last error ERROR_SUCCESS) or on
// failure (ERROR_NOT_LOCKED for a block that was not locked, ERROR_INVALID_HANDLE).
BOOL GlobalUnlock(HGLOBAL block);
// Null when freed; the handle again when it is unknown.
HGLOBAL GlobalFree(HGLOBAL block);
// Bytes of the block; 0 for an unknown handle.
SIZE_T GlobalSize(HGLOBAL block);

#ifndef ERROR_NOT_LOCKED
#define ERROR_NOT_LOCKED 158u
#endif

// ---------------------------------------------------------------------------------------------------------------
// COM identifiers and results.

#ifndef GUID_DEFINED
#define GUID_DEFINED
struct GUID {
  DWORD Data1;
  WORD Data2;
  WORD Data3;
  BYTE Data4[8];
};
inline bool operator==(const GUID& a, const GUID& b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i)
    if (a.Data4[i] != b.Data4[i]) return false;
  return true;
}
typedef GUID IID;
typedef const IID& REFIID;
#define IsEqualIID(a, b) ((a) == (b))
#endif

#define E_NOINTERFACE ((HRESULT)0x80004002L)
#define E_OUTOFMEMORY ((HRESULT)0x8007000EL)
#define STG_E_MEDIUMFULL ((HRESULT)0x80030070L)
#define CTL_E_INVALIDPICTURE ((HRESULT)0x800A01E1L)

// ---------------------------------------------------------------------------------------------------------------
// Streams on global memory.

// A stream over `block` (a new empty moveable block when null), positioned at its start, its size the block's.
HRESULT CreateStreamOnHGlobal(HGLOBAL block, BOOL deleteOnRelease, LPSTREAM* stream);

// ---------------------------------------------------------------------------------------------------------------
// Pictures.

typedef LONG OLE_XPOS_HIMETRIC;
typedef LONG OLE_YPOS_HIMETRIC;
typedef LONG OLE_XSIZE_HIMETRIC;
typedef LONG OLE_YSIZE_HIMETRIC;
typedef UINT OLE_HANDLE;

#define PICTYPE_UNINITIALIZED (-1)
#define PICTYPE_NONE 0
#define PICTYPE_BITMAP 1
#define PICTYPE_ICON 3

extern const IID IID_IPicture;

// The part of the COM picture interface the program uses.
struct IPicture {
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  virtual HRESULT get_Type(SHORT* type) = 0;
  virtual HRESULT get_Width(OLE_XSIZE_HIMETRIC* width) = 0;
  virtual HRESULT get_Height(OLE_YSIZE_HIMETRIC* height) = 0;
  // Draws the source rectangle (HIMETRIC, y upwards) into the destination rectangle (logical units of hdc).
  // `bounds` only matters for metafiles and is ignored.
  virtual HRESULT Render(HDC hdc, LONG x, LONG y, LONG cx, LONG cy, OLE_XPOS_HIMETRIC xSrc,
                         OLE_YPOS_HIMETRIC ySrc, OLE_XSIZE_HIMETRIC cxSrc, OLE_YSIZE_HIMETRIC cySrc,
                         LPCRECT bounds) = 0;

 protected:
  virtual ~IPicture() = default;
};
typedef IPicture* LPPICTURE;

// Decodes `size` bytes of the stream from its current position (0: the rest of the stream) into a picture
// (reference count 1). E_NOINTERFACE unless riid is IID_IPicture; CTL_E_INVALIDPICTURE for data the loader
// does not know or cannot decode.
HRESULT OleLoadPicture(LPSTREAM stream, LONG size, BOOL runMode, REFIID riid, LPVOID* picture);

namespace ui {
// Pixels <-> HIMETRIC at the screen's 96 pixels per inch, rounded to nearest.
LONG PixelsToHimetric(LONG pixels);
LONG HimetricToPixels(LONG himetric);
}  // namespace ui
