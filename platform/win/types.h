// Basic Win32 types, constants and macros with the sizes the program was written for
// (LLP64: LONG and DWORD are 32-bit, pointer-sized WPARAM/LPARAM are 64-bit).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cwchar>

// Rebuilds the Win32 vocabulary from standard C++ types, without a Windows header. LONG and DWORD
// use fixed-width types because plain long is 64-bit on many 64-bit Unix systems. Handles are
// opaque pointers, and the word macros pack two 16-bit halves into a message parameter and take
// them apart again.
typedef int BOOL;
typedef unsigned char BYTE;
typedef unsigned short WORD;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef LONG HRESULT;
typedef uint32_t ULONG;
typedef int INT;
typedef unsigned int UINT;
typedef int16_t SHORT;
typedef uint16_t USHORT;
typedef char CHAR;
typedef unsigned char UCHAR;
// The width follows the compiler's wchar_t, so buffer byte counts need sizeof(WCHAR), not a fixed
// 2.
typedef wchar_t WCHAR;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef int64_t INT64;
typedef uint64_t UINT64;
typedef int64_t __int64;
typedef uint64_t DWORD64;
typedef uint64_t UINT_PTR;
typedef int64_t INT_PTR;
typedef int64_t LONG_PTR;
typedef uint64_t ULONG_PTR;
typedef uint64_t DWORD_PTR;
typedef uint64_t SIZE_T;
typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;
typedef void VOID;
typedef void* PVOID;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef BYTE* LPBYTE;
typedef DWORD* LPDWORD;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef wchar_t* LPWSTR;
typedef const wchar_t* LPCWSTR;
typedef DWORD COLORREF;

// The program is a Unicode build: TCHAR is the wide character.
typedef wchar_t TCHAR;
typedef wchar_t* LPTSTR;
typedef const wchar_t* LPCTSTR;
#ifndef _T
#define _T(x) L##x
#endif
#ifndef TEXT
#define TEXT(x) L##x
#endif

typedef void* HANDLE;
// Each use points to its own incomplete struct, so passing an HMENU as an HWND fails to compile;
// HBITMAP to HGDIOBJ needs a cast too.
#define DECLARE_WIN_HANDLE(name) \
  struct name##__;               \
  typedef struct name##__* name
DECLARE_WIN_HANDLE(HWND);
DECLARE_WIN_HANDLE(HINSTANCE);
DECLARE_WIN_HANDLE(HMENU);
DECLARE_WIN_HANDLE(HICON);
DECLARE_WIN_HANDLE(HCURSOR);
DECLARE_WIN_HANDLE(HBITMAP);
DECLARE_WIN_HANDLE(HBRUSH);
DECLARE_WIN_HANDLE(HPEN);
DECLARE_WIN_HANDLE(HFONT);
DECLARE_WIN_HANDLE(HRGN);
DECLARE_WIN_HANDLE(HDC);
DECLARE_WIN_HANDLE(HGDIOBJ);
typedef HINSTANCE HMODULE;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

#define INVALID_HANDLE_VALUE ((HANDLE)(LONG_PTR)-1)
#define MAX_PATH 260
#define S_OK ((HRESULT)0)
// Only the sign counts: 0x80070057 as an HRESULT is negative and fails, while positive codes
// succeed just as S_OK does.
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)
#define INFINITE 0xFFFFFFFFu

#define WAIT_OBJECT_0 0u
#define WAIT_ABANDONED 0x80u
#define WAIT_TIMEOUT 258u
#define WAIT_FAILED 0xFFFFFFFFu
#define STILL_ACTIVE 259u

#define WM_USER 0x0400u
#define WM_APP 0x8000u

// For 0x00050003 LOWORD gives 3 and HIWORD 5. Both are unsigned, so a packed -1 reads back as
// 65535 unless cast to SHORT.
#define LOWORD(l) ((WORD)(((DWORD_PTR)(l)) & 0xffff))
#define HIWORD(l) ((WORD)((((DWORD_PTR)(l)) >> 16) & 0xffff))
#define LOBYTE(w) ((BYTE)(((DWORD_PTR)(w)) & 0xff))
#define HIBYTE(w) ((BYTE)((((DWORD_PTR)(w)) >> 8) & 0xff))
#define MAKELONG(a, b) ((LONG)(((WORD)(((DWORD_PTR)(a)) & 0xffff)) | ((DWORD)((WORD)(((DWORD_PTR)(b)) & 0xffff))) << 16))
// The DWORD cast stops sign extension: MAKELONG(0, 0x8000) is a negative LONG and would otherwise
// fill the upper 32 bits with ones.
#define MAKEWPARAM(l, h) ((WPARAM)(DWORD)MAKELONG(l, h))
#define MAKELPARAM(l, h) ((LPARAM)(DWORD)MAKELONG(l, h))

// Red is the lowest byte: RGB(1, 2, 3) is 0x00030201.
#define RGB(r, g, b) ((COLORREF)(((BYTE)(r) | ((WORD)((BYTE)(g)) << 8)) | (((DWORD)(BYTE)(b)) << 16)))
#define GetRValue(rgb) (LOBYTE(rgb))
#define GetGValue(rgb) (LOBYTE(((WORD)(rgb)) >> 8))
#define GetBValue(rgb) (LOBYTE((rgb) >> 16))

struct POINT {
  LONG x;
  LONG y;
};
struct SIZE {
  LONG cx;
  LONG cy;
};
struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};
typedef RECT* LPRECT;
typedef const RECT* LPCRECT;
typedef POINT* LPPOINT;

struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};

// The halves overlay QuadPart in little-endian order: 0x100000002 reads as HighPart 1 and LowPart
// 2.
union LARGE_INTEGER {
  struct {
    DWORD LowPart;
    LONG HighPart;
  } u;
  LONGLONG QuadPart;
};
union ULARGE_INTEGER {
  struct {
    DWORD LowPart;
    DWORD HighPart;
  } u;
  ULONGLONG QuadPart;
};

#ifndef min
// Mixed types compare after the usual conversions: win_min(-1, 1u) gives 1u, because -1 becomes a
// huge unsigned value.
template <typename A, typename B>
constexpr auto win_min(A a, B b) { return a < b ? a : b; }
template <typename A, typename B>
constexpr auto win_max(A a, B b) { return a > b ? a : b; }
#endif

#define UNREFERENCED_PARAMETER(p) ((void)(p))
#define WINAPI
#define CALLBACK
#define APIENTRY
