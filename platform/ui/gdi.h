// GDI on Qt: device contexts (HDC / CDC), pens, brushes, fonts, bitmaps and regions, and the Win32 and MFC
// calls the program draws with. A device context draws with QPainter into a QImage: a window's Surface, a
// bitmap selected into a memory DC, or any image the layer attaches it to.
//
// Semantics kept from the original platform:
// - Coordinates are logical; logical -> device applies the window and viewport origins (and, in
//   MM_ISOTROPIC/MM_ANISOTROPIC, the extents). Rectangles exclude their right and bottom edges; LineTo does not
//   paint its end point; Rectangle/Ellipse/RoundRect outline with the pen and fill with the brush.
// - Handles (HDC, HGDIOBJ) are checked: a call with an unknown handle fails instead of crashing. Deleting an
//   object that is still selected into a DC only invalidates its handle; the DC keeps using it until it selects
//   something else.
// - A memory DC draws into the bitmap selected into it; without one it draws nowhere.
// - Fonts: LOGFONT heights < 0 are character heights, > 0 cell heights, in pixels. The Chinese system faces
//   ("宋体", "微软雅黑", "黑体", ...) resolve to an installed CJK font.
// - Each drawing call on a window surface locks the surface for that call only and reports the changed area,
//   so a DC may be kept by a worker thread while the window thread paints.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <type_traits>

#include "platform/ui/geometry.h"
#include "platform/win/cstring.h"
#include "platform/win/types.h"

DECLARE_WIN_HANDLE(HPALETTE);

// Forward declarations are enough because QImage appears here only behind a pointer, so code that
// includes this header does not pull in Qt.
class QImage;
namespace ui {
// An incomplete Surface is enough to declare a std::shared_ptr parameter. Code that creates or
// uses a surface needs its full definition.
class Surface;
}

// ---------------------------------------------------------------------------------------------------------------
// Constants.

#define CLR_INVALID 0xFFFFFFFFu
#define GDI_ERROR 0xFFFFFFFFu
// The -1 goes through LONG_PTR so that it is sign-extended to pointer width before it becomes a
// handle. It is not null, so a plain null test does not catch it.
#define HGDI_ERROR ((HGDIOBJ)(LONG_PTR)-1)

// Object types (GetObjectType).
#define OBJ_PEN 1
#define OBJ_BRUSH 2
#define OBJ_DC 3
#define OBJ_REGION 8
#define OBJ_FONT 6
#define OBJ_BITMAP 7
// A memory DC has a type of its own, so a test for "is this a DC" has to accept both OBJ_DC and
// OBJ_MEMDC.
#define OBJ_MEMDC 10

// Stock objects.
#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
// With this brush selected, the shape calls leave the interior untouched and draw just the
// outline. NULL_PEN does the reverse and drops the outline.
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define OEM_FIXED_FONT 10
#define ANSI_FIXED_FONT 11
#define ANSI_VAR_FONT 12
#define SYSTEM_FONT 13
#define DEVICE_DEFAULT_FONT 14
#define SYSTEM_FIXED_FONT 16
#define DEFAULT_GUI_FONT 17
#define DC_BRUSH 18
#define DC_PEN 19

// Pens.
#define PS_SOLID 0
#define PS_DASH 1
#define PS_DOT 2
#define PS_DASHDOT 3
#define PS_DASHDOTDOT 4
#define PS_NULL 5
#define PS_INSIDEFRAME 6
// Keeps the low four bits, which hold the line style. For example 0x0102 & 0x0F gives 2, PS_DOT,
// whatever the higher bits ask for.
#define PS_STYLE_MASK 0x0000000F

// Brushes.
#define BS_SOLID 0
#define BS_NULL 1
#define BS_HOLLOW BS_NULL
#define BS_HATCHED 2
#define BS_PATTERN 3
#define HS_HORIZONTAL 0
#define HS_VERTICAL 1
#define HS_FDIAGONAL 2
#define HS_BDIAGONAL 3
#define HS_CROSS 4
#define HS_DIAGCROSS 5

// Background modes.
#define TRANSPARENT 1
// In OPAQUE mode the gaps of text cells, hatches and dashed lines are filled with the background
// colour; TRANSPARENT leaves what was there. Both values are non-zero, so 0 from SetBkMode can
// mean failure.
#define OPAQUE 2

// Binary raster operations of pens (SetROP2).
#define R2_BLACK 1
// Each code is a four-bit truth table plus one. Bit number (pen * 2 + destination) of code - 1 is
// the result for that pair of bits. R2_XORPEN is 7, so the table is 6 = 0110: the result is 1 for
// pen 0 with destination 1 and for pen 1 with destination 0. R2_COPYPEN is 13, table 12 = 1100,
// which follows the pen alone.
#define R2_NOTMERGEPEN 2
#define R2_MASKNOTPEN 3
#define R2_NOTCOPYPEN 4
#define R2_MASKPENNOT 5
#define R2_NOT 6
#define R2_XORPEN 7
#define R2_NOTMASKPEN 8
#define R2_MASKPEN 9
#define R2_NOTXORPEN 10
#define R2_NOP 11
#define R2_MERGENOTPEN 12
#define R2_COPYPEN 13
#define R2_MERGEPENNOT 14
#define R2_MERGEPEN 15
#define R2_WHITE 16

// Ternary raster operations of blits.
#define SRCCOPY 0x00CC0020u
// Bits 16 to 23 of each code are a truth table, indexed by pattern * 4 + source * 2 + destination.
// SRCCOPY has 0xCC = 11001100: the result is 1 exactly where the source bit is 1. SRCAND has 0x88
// = 10001000, which needs source and destination both set.
#define SRCPAINT 0x00EE0086u
#define SRCAND 0x008800C6u
#define SRCINVERT 0x00660046u
#define SRCERASE 0x00440328u
#define NOTSRCCOPY 0x00330008u
#define NOTSRCERASE 0x001100A6u
#define MERGECOPY 0x00C000CAu
#define MERGEPAINT 0x00BB0226u
// The table byte 0xF0 depends on the pattern alone, so this code needs no source DC. The same
// holds for PATINVERT, DSTINVERT, BLACKNESS and WHITENESS, but not for PATPAINT or MERGECOPY,
// whose tables also depend on the source.
#define PATCOPY 0x00F00021u
#define PATPAINT 0x00FB0A09u
#define PATINVERT 0x005A0049u
#define DSTINVERT 0x00550009u
#define BLACKNESS 0x00000042u
#define WHITENESS 0x00FF0062u

// Stretch modes.
#define BLACKONWHITE 1
#define WHITEONBLACK 2
#define COLORONCOLOR 3
// Asks for averaging of the source pixels when a picture shrinks, where COLORONCOLOR just drops
// the surplus rows and columns. That matters for photos and smooth edges.
#define HALFTONE 4
#define STRETCH_ANDSCANS BLACKONWHITE
#define STRETCH_ORSCANS WHITEONBLACK
#define STRETCH_DELETESCANS COLORONCOLOR
#define STRETCH_HALFTONE HALFTONE

// Polygon fill modes.
#define ALTERNATE 1
// The two modes differ where an outline crosses itself. In a five-pointed star drawn in one stroke
// the centre is wound twice: ALTERNATE counts an even number of crossings and leaves it empty,
// WINDING sees a non-zero count and fills it.
#define WINDING 2

// Mapping modes.
#define MM_TEXT 1
#define MM_LOMETRIC 2
#define MM_HIMETRIC 3
#define MM_LOENGLISH 4
#define MM_HIENGLISH 5
#define MM_TWIPS 6
#define MM_ISOTROPIC 7
#define MM_ANISOTROPIC 8

// Regions.
#define ERROR 0
// An empty region is a successful result with value 1, while 0 is failure. A test for non-zero
// therefore does not prove that anything is left to draw; compare with NULLREGION for that.
#define NULLREGION 1
#define SIMPLEREGION 2
#define COMPLEXREGION 3
#define RGN_ERROR ERROR
#define RGN_AND 1
#define RGN_OR 2
#define RGN_XOR 3
// Takes the second region away from the first, so the order of the sources matters here, unlike
// for AND, OR and XOR.
#define RGN_DIFF 4
// Copies the first source and ignores the second, which is why CRgn::CopyRgn can pass null for it.
#define RGN_COPY 5

// Text alignment (TextOut).
#define TA_NOUPDATECP 0
#define TA_UPDATECP 1
#define TA_LEFT 0
#define TA_RIGHT 2
// The value 6 contains the TA_RIGHT bit 2, so `align & TA_RIGHT` is also true for centred text.
// Mask with TA_CENTER and compare the whole result: 6 is centred, 2 is right, 0 is left.
#define TA_CENTER 6
#define TA_TOP 0
#define TA_BOTTOM 8
// The value 24 contains the TA_BOTTOM bit 8, so the vertical part too has to be masked with 24 and
// compared as a whole.
#define TA_BASELINE 24

// ExtTextOut options.
#define ETO_OPAQUE 0x0002u
// Limits the glyphs to the rectangle passed to ExtTextOut, while ETO_OPAQUE fills that rectangle
// with the background colour. Both options need the rectangle.
#define ETO_CLIPPED 0x0004u

// DrawText formats.
#define DT_TOP 0x00000000u
// DT_LEFT and DT_TOP are zero, so they cannot be tested with a mask. They hold when neither of the
// other flags for that direction is set.
#define DT_LEFT 0x00000000u
#define DT_CENTER 0x00000001u
#define DT_RIGHT 0x00000002u
// Under the Win32 rules this and DT_BOTTOM take effect together with DT_SINGLELINE; multi-line
// text starts at the top.
#define DT_VCENTER 0x00000004u
#define DT_BOTTOM 0x00000008u
#define DT_WORDBREAK 0x00000010u
#define DT_SINGLELINE 0x00000020u
#define DT_EXPANDTABS 0x00000040u
// In Win32 this flag makes bits 8 to 15 of the format carry the tab width, and those bits are also
// flags. A width of 4 is 4 << 8 = 0x400, the same bit as DT_CALCRECT, so the two meanings cannot
// be combined in one call.
#define DT_TABSTOP 0x00000080u
#define DT_NOCLIP 0x00000100u
#define DT_EXTERNALLEADING 0x00000200u
// Measures instead of drawing: the rectangle is changed to fit the text and nothing is painted.
// Pass a copy if the original rectangle is needed afterwards.
#define DT_CALCRECT 0x00000400u
// Without this flag "&" marks the next character as a mnemonic and is not shown itself. Set it for
// user text or file names, where "A&B" would otherwise lose its ampersand.
#define DT_NOPREFIX 0x00000800u
#define DT_INTERNAL 0x00001000u
#define DT_EDITCONTROL 0x00002000u
#define DT_PATH_ELLIPSIS 0x00004000u
#define DT_END_ELLIPSIS 0x00008000u
#define DT_MODIFYSTRING 0x00010000u
#define DT_RTLREADING 0x00020000u
#define DT_WORD_ELLIPSIS 0x00040000u
#define DT_NOFULLWIDTHCHARBREAK 0x00080000u
#define DT_HIDEPREFIX 0x00100000u
#define DT_PREFIXONLY 0x00200000u

// Fonts.
#define LF_FACESIZE 32
#define FW_DONTCARE 0
#define FW_THIN 100
#define FW_EXTRALIGHT 200
#define FW_LIGHT 300
#define FW_NORMAL 400
#define FW_REGULAR 400
#define FW_MEDIUM 500
#define FW_SEMIBOLD 600
#define FW_BOLD 700
#define FW_EXTRABOLD 800
#define FW_HEAVY 900
#define ANSI_CHARSET 0
// The default is 1, not 0, so a zero-filled LOGFONT asks for ANSI_CHARSET. Set this value
// explicitly when any character set will do.
#define DEFAULT_CHARSET 1
#define SYMBOL_CHARSET 2
#define GB2312_CHARSET 134
#define CHINESEBIG5_CHARSET 136
#define RUSSIAN_CHARSET 204
#define OUT_DEFAULT_PRECIS 0
#define OUT_TT_PRECIS 4
#define CLIP_DEFAULT_PRECIS 0
#define DEFAULT_QUALITY 0
#define DRAFT_QUALITY 1
#define PROOF_QUALITY 2
#define NONANTIALIASED_QUALITY 3
#define ANTIALIASED_QUALITY 4
#define CLEARTYPE_QUALITY 5
#define DEFAULT_PITCH 0
#define FIXED_PITCH 1
#define VARIABLE_PITCH 2
// The family sits in the high four bits and the pitch in the low two, so one byte holds both.
// FIXED_PITCH | FF_MODERN is 0x31.
#define FF_DONTCARE 0x00
#define FF_ROMAN 0x10
#define FF_SWISS 0x20
#define FF_MODERN 0x30

// Device capabilities.
#define HORZSIZE 4
// HORZSIZE and VERTSIZE are in millimetres, while HORZRES and VERTRES are in pixels.
#define VERTSIZE 6
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define PLANES 14
#define NUMCOLORS 24
#define RASTERCAPS 38
// Pixels per logical inch, the factor that turns point sizes into font heights: points * value /
// 72.
#define LOGPIXELSX 88
#define LOGPIXELSY 90

// AlphaBlend.
#define AC_SRC_OVER 0x00
#define AC_SRC_ALPHA 0x01

// DIBs.
#define BI_RGB 0u
#define BI_BITFIELDS 3u
#define DIB_RGB_COLORS 0u

// LoadImage.
#define IMAGE_BITMAP 0u
#define IMAGE_ICON 1u
#define IMAGE_CURSOR 2u
#define LR_DEFAULTCOLOR 0x00000000u
// Makes LoadImage take the name as a path of a picture file. Without it the name stands for a
// resource.
#define LR_LOADFROMFILE 0x00000010u
#define LR_DEFAULTSIZE 0x00000040u
#define LR_CREATEDIBSECTION 0x00002000u
#define LR_SHARED 0x00008000u

// DrawIconEx.
#define DI_MASK 0x0001u
#define DI_IMAGE 0x0002u
// The union of DI_MASK and DI_IMAGE: the mask decides which pixels are covered, the image gives
// their colours.
#define DI_NORMAL 0x0003u

// System colours.
#define COLOR_SCROLLBAR 0
// Index 0 is a real colour, so 0 cannot serve as "no colour" where one of these indexes is stored.
#define COLOR_BACKGROUND 1
#define COLOR_ACTIVECAPTION 2
#define COLOR_INACTIVECAPTION 3
#define COLOR_MENU 4
#define COLOR_WINDOW 5
#define COLOR_WINDOWFRAME 6
#define COLOR_MENUTEXT 7
#define COLOR_WINDOWTEXT 8
#define COLOR_CAPTIONTEXT 9
#define COLOR_ACTIVEBORDER 10
#define COLOR_INACTIVEBORDER 11
#define COLOR_APPWORKSPACE 12
#define COLOR_HIGHLIGHT 13
#define COLOR_HIGHLIGHTTEXT 14
#define COLOR_BTNFACE 15
#define COLOR_BTNSHADOW 16
#define COLOR_GRAYTEXT 17
#define COLOR_BTNTEXT 18
#define COLOR_INACTIVECAPTIONTEXT 19
#define COLOR_BTNHIGHLIGHT 20
#define COLOR_3DDKSHADOW 21
#define COLOR_3DLIGHT 22
#define COLOR_INFOTEXT 23
#define COLOR_INFOBK 24
#define COLOR_HOTLIGHT 26
#define COLOR_3DFACE COLOR_BTNFACE
#define COLOR_3DSHADOW COLOR_BTNSHADOW
#define COLOR_3DHIGHLIGHT COLOR_BTNHIGHLIGHT

// ---------------------------------------------------------------------------------------------------------------
// Records.

struct LOGFONTW {
  // To get a character height from a point size, use -(points * pixels per inch / 72). 9 points at
  // 96 pixels per inch give -12.
  LONG lfHeight;
  // Zero lets the font keep its natural proportions; another value asks for that average character
  // width.
  LONG lfWidth;
  // In tenths of a degree, counter-clockwise from the horizontal: 900 makes the text run upwards.
  LONG lfEscapement;
  LONG lfOrientation;
  LONG lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  // The size includes the closing zero, so a face name has at most 31 characters. A longer name
  // must be cut before it is copied in.
  WCHAR lfFaceName[LF_FACESIZE];
};
// The names without a suffix stand for the wide-character records. There is no narrow variant
// here, so text passed with them has to be WCHAR.
typedef LOGFONTW LOGFONT;
typedef LOGFONTW* LPLOGFONT;

// The width is a POINT for historical layout reasons of the Win32 record; the pen width is its x,
// and y is not used.
struct LOGPEN {
  UINT lopnStyle;
  POINT lopnWidth;
  COLORREF lopnColor;
};

// The meaning of lbHatch depends on lbStyle: an HS_ value for BS_HATCHED, a bitmap handle for
// BS_PATTERN, unused for a solid brush. It is pointer-sized so that the handle fits.
struct LOGBRUSH {
  UINT lbStyle;
  COLORREF lbColor;
  ULONG_PTR lbHatch;
};

struct TEXTMETRICW {
  // The cell height, which equals tmAscent + tmDescent, for example 13 + 3 = 16. Lines of text are
  // normally spaced by tmHeight + tmExternalLeading.
  LONG tmHeight;
  LONG tmAscent;
  LONG tmDescent;
  // The part of the cell height reserved for accents. tmHeight - tmInternalLeading is the
  // character height, the one a negative lfHeight asks for.
  LONG tmInternalLeading;
  LONG tmExternalLeading;
  LONG tmAveCharWidth;
  LONG tmMaxCharWidth;
  LONG tmWeight;
  LONG tmOverhang;
  LONG tmDigitizedAspectX;
  LONG tmDigitizedAspectY;
  WCHAR tmFirstChar;
  WCHAR tmLastChar;
  WCHAR tmDefaultChar;
  WCHAR tmBreakChar;
  BYTE tmItalic;
  BYTE tmUnderlined;
  BYTE tmStruckOut;
  BYTE tmPitchAndFamily;
  BYTE tmCharSet;
};
typedef TEXTMETRICW TEXTMETRIC;
typedef TEXTMETRICW* LPTEXTMETRIC;

struct BITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  // The distance in bytes from one row to the next, padding included. Step through rows with this
  // value and not with width times pixel size, which can be smaller.
  LONG bmWidthBytes;
  WORD bmPlanes;
  WORD bmBitsPixel;
  LPVOID bmBits;
};

// Blue comes first in memory, while a COLORREF keeps red in its lowest byte. The COLORREF
// 0x000000FF is pure red, but the same four bytes read as an RGBQUAD are pure blue, so red and
// blue must be swapped when converting.
struct RGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
};

struct BITMAPINFOHEADER {
  // Must hold the size of this header, 40 bytes in the Windows layout, because readers tell the
  // header versions apart by it.
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;  // > 0: bottom-up rows; < 0: top-down
  WORD biPlanes;
  // Together with the width this fixes the row length, as DIB rows are padded to four bytes:
  // ((width * bits + 31) / 32) * 4. Five pixels at 24 bits are 15 bytes of data but (120 + 31) /
  // 32 = 4 units, so 16 bytes per row.
  WORD biBitCount;
  DWORD biCompression;
  // May be 0 for BI_RGB, so compute the size from the row length and the absolute height instead
  // of relying on it.
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};

struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  // The first entry of a colour table whose real length depends on the format. 24- and 32-bit
  // BI_RGB pictures need no table, so the pixels of a packed DIB then follow the header directly,
  // and sizeof(BITMAPINFO) is too large an offset for them.
  RGBQUAD bmiColors[1];
};

struct BLENDFUNCTION {
  BYTE BlendOp;
  BYTE BlendFlags;
  // Scales the opacity of the whole source: 255 leaves it as it is, 128 makes it about half
  // transparent, 0 makes it invisible.
  BYTE SourceConstantAlpha;
  // With AC_SRC_ALPHA the source pixels carry their own alpha, and their colours must already be
  // multiplied by it. A channel of 200 at alpha 128 is stored as 200 * 128 / 255 = 100; left at
  // 200 it would blend too bright.
  BYTE AlphaFormat;
};

// ---------------------------------------------------------------------------------------------------------------
// Win32 calls.

// Device contexts.
HDC CreateCompatibleDC(HDC hdc);
// Ends a DC made by CreateCompatibleDC. The bitmap selected into it is an object of its own and
// needs its own DeleteObject.
BOOL DeleteDC(HDC hdc);
// Returns the number of the saved state to hand to RestoreDC, or 0 on failure. States form a
// stack: after saves 1 and 2, restoring 1 also discards 2.
int SaveDC(HDC hdc);
BOOL RestoreDC(HDC hdc, int savedDc);  // -1: the most recently saved state
int GetDeviceCaps(HDC hdc, int index);

// Objects.
// Every GDI handle type passes where HGDIOBJ is asked for, as on Windows.
template <class H>
concept GdiHandle = std::is_same_v<H, HPEN> || std::is_same_v<H, HBRUSH> || std::is_same_v<H, HFONT> ||
                    std::is_same_v<H, HBITMAP> || std::is_same_v<H, HRGN> || std::is_same_v<H, HICON> ||
                    std::is_same_v<H, HANDLE>;

HGDIOBJ GetStockObject(int index);
// Returns the object that was selected before, which the caller keeps and selects again when done.
// For a region the result is a code such as SIMPLEREGION, so it must not be selected back or
// deleted as a handle.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object);  // a region selects the clip region and returns its type
HGDIOBJ GetCurrentObject(HDC hdc, UINT type);
BOOL DeleteObject(HGDIOBJ object);
DWORD GetObjectType(HGDIOBJ object);
// Fills the record that fits the object's type, such as LOGPEN, LOGBRUSH, LOGFONT or BITMAP, and
// returns the number of bytes stored, 0 on failure. The size must be that of the record the buffer
// really holds.
int GetObject(HGDIOBJ object, int size, LPVOID buffer);
inline int GetObjectW(HGDIOBJ o, int s, LPVOID b) { return GetObject(o, s, b); }
// Accepts the typed handles, which need a cast to become an HGDIOBJ. After the cast the argument
// matches the plain function exactly, and overload resolution prefers that to a template, so the
// call does not recurse. A literal nullptr is not a GdiHandle and goes to the plain function too.
template <GdiHandle H>
HGDIOBJ SelectObject(HDC hdc, H object) { return SelectObject(hdc, reinterpret_cast<HGDIOBJ>(object)); }
template <GdiHandle H>
BOOL DeleteObject(H object) { return DeleteObject(reinterpret_cast<HGDIOBJ>(object)); }
template <GdiHandle H>
DWORD GetObjectType(H object) { return GetObjectType(reinterpret_cast<HGDIOBJ>(object)); }
template <GdiHandle H>
int GetObject(H object, int size, LPVOID buffer) { return GetObject(reinterpret_cast<HGDIOBJ>(object), size, buffer); }

HPEN CreatePen(int style, int width, COLORREF color);
HPEN CreatePenIndirect(const LOGPEN* pen);
HBRUSH CreateSolidBrush(COLORREF color);
HBRUSH CreateHatchBrush(int hatch, COLORREF color);
HBRUSH CreatePatternBrush(HBITMAP bitmap);
HBRUSH CreateBrushIndirect(const LOGBRUSH* brush);
HFONT CreateFontIndirect(const LOGFONT* font);
// The arguments follow the order of the LOGFONT fields, from lfHeight to lfFaceName. Many are
// plain integers, so the compiler does not notice two that are swapped.
HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                 DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                 DWORD quality, DWORD pitchAndFamily, LPCWSTR face);
inline HFONT CreateFontIndirectW(const LOGFONT* f) { return CreateFontIndirect(f); }
HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height);
// Only 32 bits per pixel (BGRA rows, top-down) are taken from bits; other depths give a black bitmap.
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
// Files: BMP, PNG, JPEG, GIF (first frame) and ICO by content. Names below 0x10000 are resource ids, read
// through the bitmap resource loader. Icons and cursors load as bitmaps (HICON/HCURSOR handles of bitmaps).
HANDLE LoadImage(HINSTANCE instance, LPCWSTR name, UINT type, int cx, int cy, UINT flags);
inline HANDLE LoadImageW(HINSTANCE i, LPCWSTR n, UINT t, int cx, int cy, UINT f) { return LoadImage(i, n, t, cx, cy, f); }
HBITMAP LoadBitmap(HINSTANCE instance, LPCWSTR name);
BOOL DestroyIcon(HICON icon);
BOOL DrawIcon(HDC hdc, int x, int y, HICON icon);
BOOL DrawIconEx(HDC hdc, int x, int y, HICON icon, int cx, int cy, UINT step, HBRUSH flicker, UINT flags);

// Attributes.
COLORREF SetTextColor(HDC hdc, COLORREF color);
COLORREF GetTextColor(HDC hdc);
COLORREF SetBkColor(HDC hdc, COLORREF color);
COLORREF GetBkColor(HDC hdc);
int SetBkMode(HDC hdc, int mode);
int GetBkMode(HDC hdc);
UINT SetTextAlign(HDC hdc, UINT align);
UINT GetTextAlign(HDC hdc);
// Returns the previous mode. Restore it after a temporary change such as R2_NOT or R2_XORPEN,
// because it affects the later pen and brush drawing in this DC.
int SetROP2(HDC hdc, int rop2);
int GetROP2(HDC hdc);
int SetStretchBltMode(HDC hdc, int mode);
int GetStretchBltMode(HDC hdc);
int SetPolyFillMode(HDC hdc, int mode);
int SetMapMode(HDC hdc, int mode);
int GetMapMode(HDC hdc);
// The window origin is subtracted and the viewport origin is added, so equal values shift in
// opposite directions. In MM_TEXT a window origin of 10 puts logical 10 at device 0, while a
// viewport origin of 10 puts logical 0 at device 10.
BOOL SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT old);
BOOL GetWindowOrgEx(HDC hdc, LPPOINT org);
BOOL SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT old);
BOOL GetViewportOrgEx(HDC hdc, LPPOINT org);
BOOL OffsetViewportOrgEx(HDC hdc, int dx, int dy, LPPOINT old);
BOOL OffsetWindowOrgEx(HDC hdc, int dx, int dy, LPPOINT old);
// The scale is viewport extent divided by window extent. With window extent 100, viewport extent
// 200 and both origins 0, logical 10 becomes 10 * 200 / 100 = device 20. Choose the mapping mode
// first; in MM_ISOTROPIC Win32 also expects the window extent before the viewport extent.
BOOL SetWindowExtEx(HDC hdc, int cx, int cy, SIZE* old);
BOOL GetWindowExtEx(HDC hdc, SIZE* ext);
BOOL SetViewportExtEx(HDC hdc, int cx, int cy, SIZE* old);
BOOL GetViewportExtEx(HDC hdc, SIZE* ext);
BOOL SetBrushOrgEx(HDC hdc, int x, int y, LPPOINT old);
// Converts the points in place, so pass a copy if the logical values are still needed.
BOOL LPtoDP(HDC hdc, LPPOINT points, int count);
BOOL DPtoLP(HDC hdc, LPPOINT points, int count);

// Clipping (clip regions are in device coordinates).
int SelectClipRgn(HDC hdc, HRGN region);  // null removes the clip region
// Combines the region with the current clip by one of the RGN_ modes. In Win32 a null region is
// valid with RGN_COPY alone, where it removes the clip.
int ExtSelectClipRgn(HDC hdc, HRGN region, int mode);
// Takes logical coordinates and can just shrink the clip area. To get the earlier area back,
// bracket the call with SaveDC and RestoreDC or select a region again.
int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom);
int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom);
int GetClipBox(HDC hdc, LPRECT rect);  // logical coordinates
BOOL PtVisible(HDC hdc, int x, int y);
BOOL RectVisible(HDC hdc, const RECT* rect);

// Shapes.
BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT old);
// Moves the current position to the end point even though that pixel stays unpainted. From (0, 0),
// LineTo(5, 0) paints x = 0 to 4 with a one-pixel pen, and the next LineTo starts by painting x =
// 5, so joined segments have no gap or double pixel.
BOOL LineTo(HDC hdc, int x, int y);
BOOL GetCurrentPositionEx(HDC hdc, LPPOINT pos);
// Draws an open line and neither reads nor moves the current position. Polygon closes the figure
// by itself and also fills it.
BOOL Polyline(HDC hdc, const POINT* points, int count);
BOOL Polygon(HDC hdc, const POINT* points, int count);
// With a one-pixel pen, Rectangle(0, 0, 10, 10) has its outline on columns and rows 0 and 9, since
// the excluded edge is 10.
BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom);
// Width and height are the full axes of the corner ellipse, not radii: 10 gives corners with a
// radius of 5.
BOOL RoundRect(HDC hdc, int left, int top, int right, int bottom, int width, int height);
BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom);
// Paints with the brush passed in, whatever brush is selected, and draws no outline.
int FillRect(HDC hdc, const RECT* rect, HBRUSH brush);
// Draws a border one logical unit thick with a brush; the selected pen plays no part.
int FrameRect(HDC hdc, const RECT* rect, HBRUSH brush);
BOOL InvertRect(HDC hdc, const RECT* rect);
// Combines with the pixels by XOR, so a second call with the same rectangle removes the frame.
// Calls must be paired, or a stale frame stays on the picture.
BOOL DrawFocusRect(HDC hdc, const RECT* rect);
BOOL FillRgn(HDC hdc, HRGN region, HBRUSH brush);
BOOL FrameRgn(HDC hdc, HRGN region, HBRUSH brush, int width, int height);
BOOL PaintRgn(HDC hdc, HRGN region);
BOOL InvertRgn(HDC hdc, HRGN region);
// Returns the colour really set, or CLR_INVALID on failure. SetPixelV reports success alone.
COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color);
BOOL SetPixelV(HDC hdc, int x, int y, COLORREF color);
COLORREF GetPixel(HDC hdc, int x, int y);  // CLR_INVALID outside the picture or the clip region

// Blits.
BOOL PatBlt(HDC hdc, int x, int y, int width, int height, DWORD rop);
BOOL BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, DWORD rop);
BOOL StretchBlt(HDC dst, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, int widthSrc,
                int heightSrc, DWORD rop);
BOOL AlphaBlend(HDC dst, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, int widthSrc,
                int heightSrc, BLENDFUNCTION blend);
// Source pixels equal to transparentColor are left out. The value is a COLORREF despite its UINT
// type, so red is in the low byte.
BOOL TransparentBlt(HDC dst, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, int widthSrc,
                    int heightSrc, UINT transparentColor);
// 24- and 32-bit BI_RGB pixels; returns the number of scan lines copied, 0 on failure.
int StretchDIBits(HDC hdc, int x, int y, int width, int height, int xSrc, int ySrc, int widthSrc, int heightSrc,
                  const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop);
// Copies without scaling. startScan and lines tell which rows of the whole picture the buffer
// holds, so a large picture can be sent in bands.
int SetDIBitsToDevice(HDC hdc, int x, int y, DWORD width, DWORD height, int xSrc, int ySrc, UINT startScan,
                      UINT lines, const void* bits, const BITMAPINFO* info, UINT usage);

// Text.
int DrawText(HDC hdc, LPCWSTR text, int length, LPRECT rect, UINT format);
inline int DrawTextW(HDC h, LPCWSTR t, int n, LPRECT r, UINT f) { return DrawText(h, t, n, r, f); }
// What (x, y) means depends on SetTextAlign; by default it is the top left corner of the text. The
// length counts WCHARs, not bytes.
BOOL TextOut(HDC hdc, int x, int y, LPCWSTR text, int length);
inline BOOL TextOutW(HDC h, int x, int y, LPCWSTR t, int n) { return TextOut(h, x, y, t, n); }
// dx gives the distance from each character's origin to the next and needs one entry per
// character; null uses the font's own spacing.
BOOL ExtTextOut(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT length, const INT* dx);
BOOL GetTextExtentPoint32(HDC hdc, LPCWSTR text, int length, SIZE* size);
inline BOOL GetTextExtentPoint32W(HDC h, LPCWSTR t, int n, SIZE* s) { return GetTextExtentPoint32(h, t, n, s); }
BOOL GetTextMetrics(HDC hdc, LPTEXTMETRIC metrics);
int GetTextFace(HDC hdc, int count, LPWSTR face);

// Regions.
HRGN CreateRectRgn(int left, int top, int right, int bottom);
HRGN CreateRectRgnIndirect(const RECT* rect);
HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int width, int height);
HRGN CreateEllipticRgn(int left, int top, int right, int bottom);
HRGN CreateEllipticRgnIndirect(const RECT* rect);
HRGN CreatePolygonRgn(const POINT* points, int count, int fillMode);
// The destination must already be a valid region, since its contents are replaced and no handle is
// created. It may be the same region as one of the sources.
int CombineRgn(HRGN dst, HRGN src1, HRGN src2, int mode);
BOOL EqualRgn(HRGN a, HRGN b);
int OffsetRgn(HRGN region, int dx, int dy);
int GetRgnBox(HRGN region, LPRECT rect);
BOOL PtInRegion(HRGN region, int x, int y);
BOOL RectInRegion(HRGN region, const RECT* rect);
BOOL SetRectRgn(HRGN region, int left, int top, int right, int bottom);

// System colours of the classic look.
DWORD GetSysColor(int index);
// The brush belongs to the system and is shared, so the caller must not delete it.
HBRUSH GetSysColorBrush(int index);

namespace ui {
// Bitmap resources (LoadBitmap, LoadImage with a resource id, CBitmap::LoadBitmap) come from the resource layer:
// the loader fills the picture file's bytes. Until one is installed no resource is found.
using BitmapResourceLoader = bool (*)(UINT id, std::string& fileBytes);
// The loader is a plain function pointer, so a lambda with captures does not fit. Install it
// before the first bitmap is loaded by id. The string carries binary data and may contain zero
// bytes, so its size, not a terminator, marks the end.
void SetBitmapResourceLoader(BitmapResourceLoader loader);
}  // namespace ui

// ---------------------------------------------------------------------------------------------------------------
// MFC classes.

class CDC;

// Wraps one GDI handle; the derived classes add typed creation and conversion. Copying is deleted
// because a copy would hold the same handle, leaving two wrappers responsible for one object.
class CGdiObject {
 public:
  CGdiObject() = default;
  CGdiObject(const CGdiObject&) = delete;
  CGdiObject& operator=(const CGdiObject&) = delete;
  virtual ~CGdiObject();

  // The object that created or attached the handle, else a lasting wrapper owned by the GDI object (it goes
  // when the object is deleted); null for an unknown handle.
  static CGdiObject* FromHandle(HGDIOBJ handle);

  // Null until a Create call or Attach succeeds. Writing to it directly bypasses Attach and
  // Detach, which tie the handle to this wrapper for FromHandle.
  HGDIOBJ m_hObject = nullptr;
  operator HGDIOBJ() const { return m_hObject; }
  // Gives null for an empty wrapper, but reads a member, so it must be called on a real object and
  // not through a null pointer.
  HGDIOBJ GetSafeHandle() const { return m_hObject; }
  BOOL Attach(HGDIOBJ handle);
  template <GdiHandle H>
  BOOL Attach(H handle) { return Attach(reinterpret_cast<HGDIOBJ>(handle)); }
  // Leaves the wrapper empty and passes the handle to the caller, who then has to delete it.
  HGDIOBJ Detach();
  BOOL DeleteObject();
  BOOL CreateStockObject(int index);
  // The leading :: is needed: inside the class the member name hides the global function, and the
  // call would otherwise look at the members alone.
  int GetObject(int size, LPVOID buffer) const { return ::GetObject(m_hObject, size, buffer); }
  UINT GetObjectType() const { return ::GetObjectType(m_hObject); }
};

class CPen : public CGdiObject {
 public:
  CPen() = default;
  // A constructor cannot report failure, so check m_hObject afterwards when creation may fail.
  CPen(int style, int width, COLORREF color) { CreatePen(style, width, color); }
  // The cast is not checked at run time, so the handle must really be a pen's; another kind of
  // object would be treated as a CPen. A null result stays null through the cast. The FromHandle
  // of the other derived classes works the same way.
  static CPen* FromHandle(HPEN h) { return static_cast<CPen*>(CGdiObject::FromHandle(reinterpret_cast<HGDIOBJ>(h))); }
  // Whatever ::CreatePen returns, also null on failure, goes to Attach, and the result of Attach
  // is the result of this call. The other inline Create methods follow this pattern.
  BOOL CreatePen(int style, int width, COLORREF color) { return Attach(reinterpret_cast<HGDIOBJ>(::CreatePen(style, width, color))); }
  BOOL CreatePenIndirect(const LOGPEN* p) { return Attach(reinterpret_cast<HGDIOBJ>(::CreatePenIndirect(p))); }
  int GetLogPen(LOGPEN* p) const { return GetObject(sizeof(LOGPEN), p); }
  operator HPEN() const { return reinterpret_cast<HPEN>(m_hObject); }
};

class CBrush : public CGdiObject {
 public:
  CBrush() = default;
  // Explicit because COLORREF is a plain integer: otherwise a number could silently turn into a
  // new brush wherever a CBrush is expected.
  explicit CBrush(COLORREF color) { CreateSolidBrush(color); }
  CBrush(int hatch, COLORREF color) { CreateHatchBrush(hatch, color); }
  static CBrush* FromHandle(HBRUSH h) { return static_cast<CBrush*>(CGdiObject::FromHandle(reinterpret_cast<HGDIOBJ>(h))); }
  BOOL CreateSolidBrush(COLORREF c) { return Attach(reinterpret_cast<HGDIOBJ>(::CreateSolidBrush(c))); }
  BOOL CreateHatchBrush(int hatch, COLORREF c) { return Attach(reinterpret_cast<HGDIOBJ>(::CreateHatchBrush(hatch, c))); }
  // The word `class` in the parameter declares CBitmap, which is defined further down. The body
  // cannot be inline here, as it needs the full type.
  BOOL CreatePatternBrush(class CBitmap* bitmap);
  BOOL CreateBrushIndirect(const LOGBRUSH* b) { return Attach(reinterpret_cast<HGDIOBJ>(::CreateBrushIndirect(b))); }
  // Takes the colour as it is now and makes a brush for this wrapper. Unlike the shared brush from
  // GetSysColorBrush, it belongs to the wrapper and does not follow later colour changes.
  BOOL CreateSysColorBrush(int index) { return CreateSolidBrush(::GetSysColor(index)); }
  int GetLogBrush(LOGBRUSH* b) const { return GetObject(sizeof(LOGBRUSH), b); }
  operator HBRUSH() const { return reinterpret_cast<HBRUSH>(m_hObject); }
};

class CFont : public CGdiObject {
 public:
  static CFont* FromHandle(HFONT h) { return static_cast<CFont*>(CGdiObject::FromHandle(reinterpret_cast<HGDIOBJ>(h))); }
  BOOL CreateFontIndirect(const LOGFONT* f) { return Attach(reinterpret_cast<HGDIOBJ>(::CreateFontIndirect(f))); }
  BOOL CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic, BYTE underline,
                  BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision, BYTE quality,
                  BYTE pitchAndFamily, LPCWSTR face) {
    return Attach(reinterpret_cast<HGDIOBJ>(::CreateFont(height, width, escapement, orientation, weight, italic,
                                                         underline, strikeOut, charSet, outPrecision,
                                                         clipPrecision, quality, pitchAndFamily, face)));
  }
  // Point size in tenths of a point; the height follows the DC's pixels per inch (96 without a DC).
  BOOL CreatePointFont(int pointSize, LPCWSTR face, CDC* dc = nullptr);
  // As in MFC, lfHeight is read here as tenths of a point, not pixels. With 90 at 96 pixels per
  // inch the height is 90 * 96 / 720 = 12 pixels.
  BOOL CreatePointFontIndirect(const LOGFONT* font, CDC* dc = nullptr);
  int GetLogFont(LOGFONT* f) const { return GetObject(sizeof(LOGFONT), f); }
  operator HFONT() const { return reinterpret_cast<HFONT>(m_hObject); }
};

class CBitmap : public CGdiObject {
 public:
  static CBitmap* FromHandle(HBITMAP h) { return static_cast<CBitmap*>(CGdiObject::FromHandle(reinterpret_cast<HGDIOBJ>(h))); }
  BOOL CreateCompatibleBitmap(CDC* dc, int width, int height);
  BOOL CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
    return Attach(reinterpret_cast<HGDIOBJ>(::CreateBitmap(width, height, planes, bitsPerPixel, bits)));
  }
  // A literal 0 converts equally well to a number and to a null name, so LoadBitmap(0) is
  // ambiguous and does not compile. A MAKEINTRESOURCE value is a pointer and takes the name
  // overload.
  BOOL LoadBitmap(UINT resourceId);
  BOOL LoadBitmap(LPCWSTR resourceName);
  int GetBitmap(BITMAP* info) const { return GetObject(sizeof(BITMAP), info); }
  operator HBITMAP() const { return reinterpret_cast<HBITMAP>(m_hObject); }
};

class CRgn : public CGdiObject {
 public:
  static CRgn* FromHandle(HRGN h) { return static_cast<CRgn*>(CGdiObject::FromHandle(reinterpret_cast<HGDIOBJ>(h))); }
  BOOL CreateRectRgn(int l, int t, int r, int b) { return Attach(reinterpret_cast<HGDIOBJ>(::CreateRectRgn(l, t, r, b))); }
  BOOL CreateRectRgnIndirect(const RECT* rc) { return Attach(reinterpret_cast<HGDIOBJ>(::CreateRectRgnIndirect(rc))); }
  BOOL CreateRoundRectRgn(int l, int t, int r, int b, int w, int h) {
    return Attach(reinterpret_cast<HGDIOBJ>(::CreateRoundRectRgn(l, t, r, b, w, h)));
  }
  BOOL CreateEllipticRgn(int l, int t, int r, int b) { return Attach(reinterpret_cast<HGDIOBJ>(::CreateEllipticRgn(l, t, r, b))); }
  BOOL CreateEllipticRgnIndirect(const RECT* rc) { return Attach(reinterpret_cast<HGDIOBJ>(::CreateEllipticRgnIndirect(rc))); }
  BOOL CreatePolygonRgn(const POINT* pts, int count, int mode) {
    return Attach(reinterpret_cast<HGDIOBJ>(::CreatePolygonRgn(pts, count, mode)));
  }
  // Null sources are passed on as null handles, which suits the modes that ignore a source. This
  // object must already hold a region. The casts give both branches of the conditional a common
  // type.
  int CombineRgn(const CRgn* a, const CRgn* b, int mode) {
    return ::CombineRgn(*this, a != nullptr ? static_cast<HRGN>(*a) : nullptr, b != nullptr ? static_cast<HRGN>(*b) : nullptr, mode);
  }
  // Needs a non-null source and a region already held here, for instance an empty one from
  // CreateRectRgn(0, 0, 0, 0).
  int CopyRgn(const CRgn* src) { return ::CombineRgn(*this, *src, nullptr, RGN_COPY); }
  BOOL EqualRgn(const CRgn* other) const { return ::EqualRgn(*this, *other); }
  int OffsetRgn(int dx, int dy) { return ::OffsetRgn(*this, dx, dy); }
  int OffsetRgn(POINT p) { return OffsetRgn(p.x, p.y); }
  int GetRgnBox(LPRECT rc) const { return ::GetRgnBox(*this, rc); }
  BOOL PtInRegion(int x, int y) const { return ::PtInRegion(*this, x, y); }
  BOOL PtInRegion(POINT p) const { return PtInRegion(p.x, p.y); }
  BOOL RectInRegion(const RECT* rc) const { return ::RectInRegion(*this, rc); }
  void SetRectRgn(int l, int t, int r, int b) { ::SetRectRgn(*this, l, t, r, b); }
  void SetRectRgn(const RECT* rc) { ::SetRectRgn(*this, rc->left, rc->top, rc->right, rc->bottom); }
  operator HRGN() const { return reinterpret_cast<HRGN>(m_hObject); }
};

// Most methods pass m_hDC to the global call of the same name. The virtual ones are the points
// where a derived DC can step in, and the POINT, SIZE and CString overloads go through them, so
// one override also covers those overloads.
class CDC {
 public:
  CDC() = default;
  CDC(const CDC&) = delete;
  CDC& operator=(const CDC&) = delete;
  // Deletes the DC it holds, as the framework does: classes that borrow a DC detach it first.
  virtual ~CDC();

  HDC m_hDC = nullptr;
  // The inline getters of this class query m_hDC, so changing this handle alone does not change
  // what they report.
  HDC m_hAttribDC = nullptr;
  operator HDC() const { return m_hDC; }
  HDC GetSafeHdc() const { return m_hDC; }
  // The CDC that created or attached the handle, else a lasting wrapper owned by the DC; null when unknown.
  static CDC* FromHandle(HDC hdc);

  // Creation and attachment.
  BOOL CreateCompatibleDC(CDC* dc);
  BOOL DeleteDC();
  BOOL Attach(HDC hdc);
  HDC Detach();
  // A DC that draws into `image` (not owned; it must outlive the DC) or into `surface`, shifted so that the
  // device point (0, 0) is `origin` in the picture, and clipped to `clip` (device coordinates) when given.
  // CPaintDC, CClientDC and CWindowDC are built on these.
  BOOL AttachToImage(QImage* image, POINT origin = POINT{0, 0}, const RECT* clip = nullptr);
  // With origin (30, 20) the device point (5, 5) lands on picture point (35, 25). A clip of (0, 0,
  // 10, 10) is in device coordinates and covers picture columns 30 to 39 and rows 20 to 29. The
  // surface comes as a shared pointer, unlike the borrowed QImage above.
  BOOL AttachToSurface(std::shared_ptr<ui::Surface> surface, POINT origin = POINT{0, 0}, const RECT* clip = nullptr);
  virtual BOOL IsPrinting() const { return FALSE; }
  int SaveDC() { return ::SaveDC(m_hDC); }
  BOOL RestoreDC(int saved) { return ::RestoreDC(m_hDC, saved); }
  int GetDeviceCaps(int index) const { return ::GetDeviceCaps(m_hDC, index); }

  // Objects.
  CPen* SelectObject(CPen* pen);
  CBrush* SelectObject(CBrush* brush);
  // A derived class that overrides this hides the other SelectObject overloads and needs a using
  // declaration to keep them callable on its own type.
  virtual CFont* SelectObject(CFont* font);
  CBitmap* SelectObject(CBitmap* bitmap);
  CGdiObject* SelectObject(CGdiObject* object);
  // Sets the clip region and returns its type code, so there is no previous object to select back.
  int SelectObject(CRgn* region);
  // Goes straight to the global call and does not pass through the virtual font overload, so an
  // override of that one does not see fonts selected by raw handle.
  HGDIOBJ SelectObject(HGDIOBJ object) { return ::SelectObject(m_hDC, object); }
  virtual CGdiObject* SelectStockObject(int index);
  CPen* GetCurrentPen() const;
  CBrush* GetCurrentBrush() const;
  CFont* GetCurrentFont() const;
  CBitmap* GetCurrentBitmap() const;

  // Attributes.
  virtual COLORREF SetTextColor(COLORREF c) { return ::SetTextColor(m_hDC, c); }
  COLORREF GetTextColor() const { return ::GetTextColor(m_hDC); }
  virtual COLORREF SetBkColor(COLORREF c) { return ::SetBkColor(m_hDC, c); }
  COLORREF GetBkColor() const { return ::GetBkColor(m_hDC); }
  int SetBkMode(int mode) { return ::SetBkMode(m_hDC, mode); }
  int GetBkMode() const { return ::GetBkMode(m_hDC); }
  UINT SetTextAlign(UINT align) { return ::SetTextAlign(m_hDC, align); }
  UINT GetTextAlign() const { return ::GetTextAlign(m_hDC); }
  int SetROP2(int rop2) { return ::SetROP2(m_hDC, rop2); }
  int GetROP2() const { return ::GetROP2(m_hDC); }
  int SetStretchBltMode(int mode) { return ::SetStretchBltMode(m_hDC, mode); }
  int GetStretchBltMode() const { return ::GetStretchBltMode(m_hDC); }
  int SetPolyFillMode(int mode) { return ::SetPolyFillMode(m_hDC, mode); }
  virtual int SetMapMode(int mode) { return ::SetMapMode(m_hDC, mode); }
  int GetMapMode() const { return ::GetMapMode(m_hDC); }
  CPoint SetWindowOrg(int x, int y);
  CPoint SetWindowOrg(POINT p) { return SetWindowOrg(p.x, p.y); }
  CPoint GetWindowOrg() const;
  CPoint OffsetWindowOrg(int dx, int dy);
  virtual CPoint SetViewportOrg(int x, int y);
  CPoint SetViewportOrg(POINT p) { return SetViewportOrg(p.x, p.y); }
  CPoint GetViewportOrg() const;
  virtual CPoint OffsetViewportOrg(int dx, int dy);
  CSize SetWindowExt(int cx, int cy);
  CSize SetWindowExt(SIZE s) { return SetWindowExt(s.cx, s.cy); }
  CSize GetWindowExt() const;
  virtual CSize SetViewportExt(int cx, int cy);
  CSize SetViewportExt(SIZE s) { return SetViewportExt(s.cx, s.cy); }
  CSize GetViewportExt() const;
  CPoint SetBrushOrg(int x, int y);
  void LPtoDP(LPPOINT points, int count = 1) const { ::LPtoDP(m_hDC, points, count); }
  // Treats the rectangle as two points, left/top and right/bottom, which works because a RECT is
  // four LONGs in that order. Both corners are converted on their own, so a mapping that flips an
  // axis leaves top below bottom, and the result then needs normalizing.
  void LPtoDP(LPRECT rect) const { ::LPtoDP(m_hDC, reinterpret_cast<LPPOINT>(rect), 2); }
  void DPtoLP(LPPOINT points, int count = 1) const { ::DPtoLP(m_hDC, points, count); }
  void DPtoLP(LPRECT rect) const { ::DPtoLP(m_hDC, reinterpret_cast<LPPOINT>(rect), 2); }

  // Clipping.
  virtual int GetClipBox(LPRECT rect) const { return ::GetClipBox(m_hDC, rect); }
  // A null pointer becomes a null handle, which removes the clip region.
  int SelectClipRgn(CRgn* region) { return ::SelectClipRgn(m_hDC, region != nullptr ? static_cast<HRGN>(*region) : nullptr); }
  int SelectClipRgn(CRgn* region, int mode) {
    return ::ExtSelectClipRgn(m_hDC, region != nullptr ? static_cast<HRGN>(*region) : nullptr, mode);
  }
  int IntersectClipRect(int l, int t, int r, int b) { return ::IntersectClipRect(m_hDC, l, t, r, b); }
  int IntersectClipRect(const RECT* rc) { return IntersectClipRect(rc->left, rc->top, rc->right, rc->bottom); }
  int ExcludeClipRect(int l, int t, int r, int b) { return ::ExcludeClipRect(m_hDC, l, t, r, b); }
  int ExcludeClipRect(const RECT* rc) { return ExcludeClipRect(rc->left, rc->top, rc->right, rc->bottom); }
  BOOL PtVisible(int x, int y) const { return ::PtVisible(m_hDC, x, y); }
  BOOL RectVisible(const RECT* rc) const { return ::RectVisible(m_hDC, rc); }

  // Lines and shapes.
  CPoint MoveTo(int x, int y);
  CPoint MoveTo(POINT p) { return MoveTo(p.x, p.y); }
  BOOL LineTo(int x, int y) { return ::LineTo(m_hDC, x, y); }
  BOOL LineTo(POINT p) { return LineTo(p.x, p.y); }
  CPoint GetCurrentPosition() const;
  BOOL Polyline(const POINT* pts, int count) { return ::Polyline(m_hDC, pts, count); }
  BOOL Polygon(const POINT* pts, int count) { return ::Polygon(m_hDC, pts, count); }
  BOOL Rectangle(int l, int t, int r, int b) { return ::Rectangle(m_hDC, l, t, r, b); }
  BOOL Rectangle(const RECT* rc) { return Rectangle(rc->left, rc->top, rc->right, rc->bottom); }
  BOOL RoundRect(int l, int t, int r, int b, int w, int h) { return ::RoundRect(m_hDC, l, t, r, b, w, h); }
  BOOL RoundRect(const RECT* rc, POINT corner) { return RoundRect(rc->left, rc->top, rc->right, rc->bottom, corner.x, corner.y); }
  BOOL Ellipse(int l, int t, int r, int b) { return ::Ellipse(m_hDC, l, t, r, b); }
  BOOL Ellipse(const RECT* rc) { return Ellipse(rc->left, rc->top, rc->right, rc->bottom); }
  // A null brush is passed on as a null handle, but the rectangle pointer goes to the global call
  // as it is.
  void FillRect(const RECT* rc, CBrush* brush) { ::FillRect(m_hDC, rc, brush != nullptr ? static_cast<HBRUSH>(*brush) : nullptr); }
  void FrameRect(const RECT* rc, CBrush* brush) { ::FrameRect(m_hDC, rc, brush != nullptr ? static_cast<HBRUSH>(*brush) : nullptr); }
  void FillSolidRect(const RECT* rc, COLORREF color);
  // Takes a position and a size, not edges: x = 10 with cx = 5 covers columns 10 to 14.
  void FillSolidRect(int x, int y, int cx, int cy, COLORREF color);
  // The first colour is for the top and left sides, the second for the bottom and right. Light
  // then dark looks raised; swapped, the frame looks sunken.
  void Draw3dRect(const RECT* rc, COLORREF topLeft, COLORREF bottomRight);
  void Draw3dRect(int x, int y, int cx, int cy, COLORREF topLeft, COLORREF bottomRight);
  void InvertRect(const RECT* rc) { ::InvertRect(m_hDC, rc); }
  void DrawFocusRect(const RECT* rc) { ::DrawFocusRect(m_hDC, rc); }
  // Both pointers are dereferenced here, so neither may be null, unlike the brush of FillRect.
  BOOL FillRgn(CRgn* rgn, CBrush* brush) { return ::FillRgn(m_hDC, *rgn, *brush); }
  BOOL FrameRgn(CRgn* rgn, CBrush* brush, int w, int h) { return ::FrameRgn(m_hDC, *rgn, *brush, w, h); }
  BOOL PaintRgn(CRgn* rgn) { return ::PaintRgn(m_hDC, *rgn); }
  BOOL InvertRgn(CRgn* rgn) { return ::InvertRgn(m_hDC, *rgn); }
  COLORREF SetPixel(int x, int y, COLORREF c) { return ::SetPixel(m_hDC, x, y, c); }
  COLORREF SetPixel(POINT p, COLORREF c) { return SetPixel(p.x, p.y, c); }
  BOOL SetPixelV(int x, int y, COLORREF c) { return ::SetPixelV(m_hDC, x, y, c); }
  COLORREF GetPixel(int x, int y) const { return ::GetPixel(m_hDC, x, y); }
  COLORREF GetPixel(POINT p) const { return GetPixel(p.x, p.y); }
  BOOL DrawIcon(int x, int y, HICON icon) { return ::DrawIcon(m_hDC, x, y, icon); }
  BOOL DrawIcon(POINT p, HICON icon) { return DrawIcon(p.x, p.y, icon); }

  // Blits.
  BOOL PatBlt(int x, int y, int w, int h, DWORD rop) { return ::PatBlt(m_hDC, x, y, w, h, rop); }
  // A null source is allowed for the raster codes that do not read a source, such as PATCOPY or
  // BLACKNESS.
  BOOL BitBlt(int x, int y, int w, int h, CDC* src, int xs, int ys, DWORD rop) {
    return ::BitBlt(m_hDC, x, y, w, h, src != nullptr ? src->m_hDC : nullptr, xs, ys, rop);
  }
  BOOL StretchBlt(int x, int y, int w, int h, CDC* src, int xs, int ys, int ws, int hs, DWORD rop) {
    return ::StretchBlt(m_hDC, x, y, w, h, src != nullptr ? src->m_hDC : nullptr, xs, ys, ws, hs, rop);
  }
  BOOL AlphaBlend(int x, int y, int w, int h, CDC* src, int xs, int ys, int ws, int hs, BLENDFUNCTION blend) {
    return ::AlphaBlend(m_hDC, x, y, w, h, src != nullptr ? src->m_hDC : nullptr, xs, ys, ws, hs, blend);
  }
  BOOL TransparentBlt(int x, int y, int w, int h, CDC* src, int xs, int ys, int ws, int hs, UINT transparent) {
    return ::TransparentBlt(m_hDC, x, y, w, h, src != nullptr ? src->m_hDC : nullptr, xs, ys, ws, hs, transparent);
  }

  // Text.
  virtual int DrawText(LPCWSTR text, int count, LPRECT rect, UINT format) {
    return ::DrawText(m_hDC, text, count, rect, format);
  }
  // Passes the stored length, so a zero character inside the string does not end the text. The
  // call goes through the virtual overload and reaches a derived class's DrawText.
  int DrawText(const CString& text, LPRECT rect, UINT format) {
    return DrawText(text.GetString(), text.GetLength(), rect, format);
  }
  virtual BOOL TextOut(int x, int y, LPCWSTR text, int count) { return ::TextOut(m_hDC, x, y, text, count); }
  // Like DrawText, this ends in the virtual overload, so a derived DC has one place to intercept
  // text output.
  BOOL TextOut(int x, int y, const CString& text) { return TextOut(x, y, text.GetString(), text.GetLength()); }
  BOOL ExtTextOut(int x, int y, UINT options, const RECT* rc, LPCWSTR text, UINT count, const INT* dx) {
    return ::ExtTextOut(m_hDC, x, y, options, rc, text, count, dx);
  }
  BOOL ExtTextOut(int x, int y, UINT options, const RECT* rc, const CString& text, const INT* dx) {
    return ExtTextOut(x, y, options, rc, text.GetString(), static_cast<UINT>(text.GetLength()), dx);
  }
  CSize GetTextExtent(LPCWSTR text, int count) const;
  // The size is measured with the font selected at this moment, so select the drawing font first.
  CSize GetTextExtent(const CString& text) const { return GetTextExtent(text.GetString(), text.GetLength()); }
  CSize GetOutputTextExtent(const CString& text) const { return GetTextExtent(text); }
  BOOL GetTextMetrics(LPTEXTMETRIC metrics) const { return ::GetTextMetrics(m_hDC, metrics); }
  // The count is the buffer size in characters, including room for the closing zero.
  int GetTextFace(int count, LPWSTR face) const { return ::GetTextFace(m_hDC, count, face); }
  int GetTextFace(CString& face) const;

};
