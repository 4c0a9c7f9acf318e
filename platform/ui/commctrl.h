// Messages, notifications and records of the common controls: list view, header, tree view, image lists and
// custom draw. The numbers are the platform's own, so that code which sends them by number keeps working.
#pragma once

#include "platform/ui/winuser.h"
#include "platform/win/time.h"
#include "platform/win/types.h"

// Defines the vocabulary that windows and the common controls share: a caller sends a numbered
// message, often with a pointer to a record, and the control reports back with a notification
// whose record begins with an NMHDR. Message numbers are offsets from a base per control, and some
// bases overlap, so a number has a meaning only together with the class of the window that
// receives it. Item records carry a mask that says which fields count. The two handle types point
// to structures left incomplete here, so code using them can pass them on but not look inside.
struct _IMAGELIST;
typedef _IMAGELIST* HIMAGELIST;
struct _TREEITEM;
typedef _TREEITEM* HTREEITEM;

// Custom draw (NM_CUSTOMDRAW).
#define CDDS_PREPAINT 0x00000001u
#define CDDS_POSTPAINT 0x00000002u
#define CDDS_PREERASE 0x00000003u
#define CDDS_POSTERASE 0x00000004u
#define CDDS_ITEM 0x00010000u
// Stages are combined values, so handlers compare the whole stage: this one is 0x00010001, and
// adding CDDS_SUBITEM gives 0x00030001 for a sub-item.
#define CDDS_ITEMPREPAINT (CDDS_ITEM | CDDS_PREPAINT)
#define CDDS_ITEMPOSTPAINT (CDDS_ITEM | CDDS_POSTPAINT)
#define CDDS_SUBITEM 0x00020000u
#define CDRF_DODEFAULT 0x00000000
#define CDRF_NEWFONT 0x00000002
#define CDRF_SKIPDEFAULT 0x00000004
#define CDRF_NOTIFYPOSTPAINT 0x00000010
#define CDRF_NOTIFYITEMDRAW 0x00000020
// Shares its value with CDRF_NOTIFYITEMDRAW; the stage being answered decides which is meant.
// Returned at CDDS_PREPAINT it asks for item calls, at CDDS_ITEMPREPAINT for sub-item calls.
#define CDRF_NOTIFYSUBITEMDRAW 0x00000020
#define CDRF_NOTIFYPOSTERASE 0x00000040
#define CDIS_SELECTED 0x0001u
#define CDIS_GRAYED 0x0002u
#define CDIS_DISABLED 0x0004u
#define CDIS_CHECKED 0x0008u
#define CDIS_FOCUS 0x0010u
#define CDIS_HOT 0x0040u
// Both special values have a non-zero top byte, which a plain RGB COLORREF leaves zero, so neither
// can collide with a real colour.
#define CLR_NONE 0xFFFFFFFFu
#define CLR_DEFAULT 0xFF000000u

// The NMHDR comes first so that the NMHDR pointer a parent receives can be cast to this record
// once the code is known. The list and tree versions put this record first for the same reason.
struct NMCUSTOMDRAW {
  NMHDR hdr;
  DWORD dwDrawStage;
  HDC hdc;
  RECT rc;
  // Identifies the item being drawn: an index for a list view, an HTREEITEM for a tree view.
  DWORD_PTR dwItemSpec;
  UINT uItemState;
  LPARAM lItemlParam;
};
typedef NMCUSTOMDRAW* LPNMCUSTOMDRAW;

// Image lists.
#define ILC_MASK 0x0001u
#define ILC_COLOR 0x0000u
#define ILC_COLOR4 0x0004u
#define ILC_COLOR8 0x0008u
#define ILC_COLOR16 0x0010u
// The depths are values rather than independent flags: 0x18 contains the bits of both ILC_COLOR8
// and ILC_COLOR16, so testing a single bit would mistake 24-bit colour for either.
#define ILC_COLOR24 0x0018u
#define ILC_COLORDDB 0x00FEu
#define ILC_COLOR32 0x0020u
#define ILD_NORMAL 0x0000u
#define ILD_TRANSPARENT 0x0001u
#define ILD_BLEND50 0x0004u
#define ILD_SELECTED ILD_BLEND50

// List view.
#define LVM_FIRST 0x1000u
#define LVM_GETBKCOLOR (LVM_FIRST + 0)
#define LVM_SETBKCOLOR (LVM_FIRST + 1)
#define LVM_GETIMAGELIST (LVM_FIRST + 2)
#define LVM_SETIMAGELIST (LVM_FIRST + 3)
#define LVM_GETITEMCOUNT (LVM_FIRST + 4)
#define LVM_DELETEITEM (LVM_FIRST + 8)
#define LVM_DELETEALLITEMS (LVM_FIRST + 9)
#define LVM_GETNEXTITEM (LVM_FIRST + 12)
#define LVM_GETITEMRECT (LVM_FIRST + 14)
#define LVM_HITTEST (LVM_FIRST + 18)
#define LVM_ENSUREVISIBLE (LVM_FIRST + 19)
#define LVM_SCROLL (LVM_FIRST + 20)
#define LVM_REDRAWITEMS (LVM_FIRST + 21)
#define LVM_DELETECOLUMN (LVM_FIRST + 28)
#define LVM_GETCOLUMNWIDTH (LVM_FIRST + 29)
#define LVM_SETCOLUMNWIDTH (LVM_FIRST + 30)
#define LVM_GETHEADER (LVM_FIRST + 31)
#define LVM_GETTEXTCOLOR (LVM_FIRST + 35)
#define LVM_SETTEXTCOLOR (LVM_FIRST + 36)
#define LVM_GETTEXTBKCOLOR (LVM_FIRST + 37)
#define LVM_SETTEXTBKCOLOR (LVM_FIRST + 38)
#define LVM_GETTOPINDEX (LVM_FIRST + 39)
#define LVM_GETCOUNTPERPAGE (LVM_FIRST + 40)
#define LVM_SETITEMSTATE (LVM_FIRST + 43)
#define LVM_GETITEMSTATE (LVM_FIRST + 44)
#define LVM_SETITEMCOUNT (LVM_FIRST + 47)
#define LVM_GETSELECTEDCOUNT (LVM_FIRST + 50)
#define LVM_SETICONSPACING (LVM_FIRST + 53)
#define LVM_SETEXTENDEDLISTVIEWSTYLE (LVM_FIRST + 54)
#define LVM_GETEXTENDEDLISTVIEWSTYLE (LVM_FIRST + 55)
#define LVM_GETSUBITEMRECT (LVM_FIRST + 56)
#define LVM_SUBITEMHITTEST (LVM_FIRST + 57)
// The text-carrying messages use the numbers of the platform's wide-character versions, which is
// why they stand apart from the block above.
#define LVM_GETITEM (LVM_FIRST + 75)
#define LVM_SETITEM (LVM_FIRST + 76)
#define LVM_INSERTITEM (LVM_FIRST + 77)
#define LVM_GETCOLUMN (LVM_FIRST + 95)
#define LVM_SETCOLUMN (LVM_FIRST + 96)
#define LVM_INSERTCOLUMN (LVM_FIRST + 97)
#define LVM_GETITEMTEXT (LVM_FIRST + 115)
#define LVM_SETITEMTEXT (LVM_FIRST + 116)
// Our own: the texts of sub-items 1..count of item wParam from the LPCTSTR array lParam points to (an
// LVSUBITEMTEXTS), set as that many LVM_SETITEMTEXT would set them, with one repaint.
#define LVM_SETSUBITEMTEXTS (LVM_FIRST + 0x200)
// The array index runs one behind the sub-item: texts[0] is for sub-item 1 and texts[2] for
// sub-item 3. The item's own text, sub-item 0, is not covered.
typedef struct tagLVSUBITEMTEXTS {
  int count;
  const LPCTSTR* texts;
} LVSUBITEMTEXTS;

#define LVIF_TEXT 0x0001u
#define LVIF_IMAGE 0x0002u
#define LVIF_PARAM 0x0004u
#define LVIF_STATE 0x0008u
#define LVIS_FOCUSED 0x0001u
#define LVIS_SELECTED 0x0002u
#define LVIS_STATEIMAGEMASK 0xF000u
// Puts a one-based state image index into bits 12 to 15, the ones LVIS_STATEIMAGEMASK selects: 1
// gives 0x1000 and 2 gives 0x2000. Zero means no state image, and 15 is the highest index that
// fits; 16 would give 0x10000, outside the mask.
#define INDEXTOSTATEIMAGEMASK(i) ((UINT)(i) << 12)
#define LVNI_ALL 0x0000u
#define LVNI_FOCUSED 0x0001u
#define LVNI_SELECTED 0x0002u
#define LVCF_FMT 0x0001u
#define LVCF_WIDTH 0x0002u
#define LVCF_TEXT 0x0004u
#define LVCF_SUBITEM 0x0008u
#define LVCFMT_LEFT 0x0000
#define LVCFMT_RIGHT 0x0001
#define LVCFMT_CENTER 0x0002
// Left alignment is zero and cannot be found by a bit test, so mask the format with this first and
// then compare.
#define LVCFMT_JUSTIFYMASK 0x0003
#define LVIR_BOUNDS 0
#define LVIR_ICON 1
#define LVIR_LABEL 2
#define LVIR_SELECTBOUNDS 3
#define LVSIL_NORMAL 0
#define LVSIL_SMALL 1
#define LVSIL_STATE 2
#define LVHT_NOWHERE 0x0001u
#define LVHT_ONITEMICON 0x0002u
#define LVHT_ONITEMLABEL 0x0004u
#define LVHT_ONITEMSTATEICON 0x0008u
// Equals 0x000E and is meant for a bit test, since a hit reports just one of the three parts.
#define LVHT_ONITEM (LVHT_ONITEMICON | LVHT_ONITEMLABEL | LVHT_ONITEMSTATEICON)
// Negative values are requests in place of a pixel width: fit the contents, or fit the heading as
// well.
#define LVSCW_AUTOSIZE (-1)
#define LVSCW_AUTOSIZE_USEHEADER (-2)

// Notification codes count down from an unsigned base, wrapping below zero: LVN_FIRST is
// 0xFFFFFF9C and LVN_ITEMCHANGED 0xFFFFFF9B. Keep the unsigned arithmetic so that they compare
// cleanly with an unsigned code.
#define LVN_FIRST (0u - 100u)
#define LVN_ITEMCHANGING (LVN_FIRST - 0)
#define LVN_ITEMCHANGED (LVN_FIRST - 1)
#define LVN_INSERTITEM (LVN_FIRST - 2)
#define LVN_DELETEITEM (LVN_FIRST - 3)
#define LVN_DELETEALLITEMS (LVN_FIRST - 4)
#define LVN_COLUMNCLICK (LVN_FIRST - 8)
#define LVN_KEYDOWN (LVN_FIRST - 55)

// Set the LVIF_ bits in mask for the fields to be read or written; the others are not taken into
// account.
struct LVITEM {
  UINT mask;
  int iItem;
  int iSubItem;
  UINT state;
  // Limits a change to the bits set here. With state INDEXTOSTATEIMAGEMASK(2) and stateMask
  // LVIS_STATEIMAGEMASK, the state image changes while selection and focus stay as they were.
  UINT stateMask;
  LPTSTR pszText;
  // Capacity of pszText in characters, terminator included, when text is being fetched; it has no
  // role when text is set.
  int cchTextMax;
  int iImage;
  LPARAM lParam;
  int iIndent;
};
typedef LVITEM* LPLVITEM;

// Our own: inserts the item lParam points to (an LVINSERTWITHTEXTS: the LVITEM as LVM_INSERTITEM takes it, then
// the texts of sub-items 1..count) in one message, with one LVN_INSERTITEM; texts past the list's columns are
// left out. The result is as LVM_INSERTITEM's.
#define LVM_INSERTITEMWITHTEXTS (LVM_FIRST + 0x201)
struct LVINSERTWITHTEXTS {
  LVITEM item;
  int count;
  const LPCTSTR* texts;
};

// Our own: the states of the first items, masked with `mask`, into the array lParam points to (an LVITEMSTATES
// holding room for `size` items), item 0 first. Returns the list's item count, so that a caller whose array was
// too short can tell; the check boxes of a long list are read in one message.
#define LVM_GETITEMSTATES (LVM_FIRST + 0x202)
// With size 10 and a list of 25 items, the result 25 tells the caller that 15 states did not fit,
// so it can enlarge the array and ask again.
struct LVITEMSTATES {
  UINT mask;
  int size;
  UINT* states;
};

struct LVCOLUMN {
  UINT mask;
  int fmt;
  int cx;
  LPTSTR pszText;
  int cchTextMax;
  int iSubItem;
  int iImage;
  int iOrder;
};
typedef LVCOLUMN* LPLVCOLUMN;

// The caller fills in pt, in client coordinates, and the hit test fills in the rest.
struct LVHITTESTINFO {
  POINT pt;
  UINT flags;
  int iItem;
  int iSubItem;
};
typedef LVHITTESTINFO* LPLVHITTESTINFO;

// Comparing uNewState with uOldState shows what happened: LVIS_SELECTED in the new state alone
// means the item has just been selected, in the old state alone that it has just lost the
// selection.
struct NMLISTVIEW {
  NMHDR hdr;
  int iItem;
  int iSubItem;
  UINT uNewState;
  UINT uOldState;
  UINT uChanged;
  POINT ptAction;
  LPARAM lParam;
};
typedef NMLISTVIEW* LPNMLISTVIEW;

// Repeats the fields of NMLISTVIEW in the same order and appends uKeyFlags, so the shared part
// must keep its layout.
struct NMITEMACTIVATE {
  NMHDR hdr;
  int iItem;
  int iSubItem;
  UINT uNewState;
  UINT uOldState;
  UINT uChanged;
  POINT ptAction;
  LPARAM lParam;
  UINT uKeyFlags;
};
typedef NMITEMACTIVATE* LPNMITEMACTIVATE;

// A handler changes clrText and clrTextBk during the pre-paint stages, and the control draws with
// what it finds there afterwards.
struct NMLVCUSTOMDRAW {
  NMCUSTOMDRAW nmcd;
  COLORREF clrText;
  COLORREF clrTextBk;
  int iSubItem;
  DWORD dwItemType;
  COLORREF clrFace;
  int iIconEffect;
  int iIconPhase;
  int iPartId;
  int iStateId;
  RECT rcText;
  UINT uAlign;
};
typedef NMLVCUSTOMDRAW* LPNMLVCUSTOMDRAW;

struct NMLVKEYDOWN {
  NMHDR hdr;
  WORD wVKey;
  UINT flags;
};

// Header.
#define HDM_FIRST 0x1200u
#define HDM_GETITEMCOUNT (HDM_FIRST + 0)
// This is 0x1202, the same number as LVM_GETITEMSTATES, so a list view message sent to the header
// by mistake would be taken as a deletion.
#define HDM_DELETEITEM (HDM_FIRST + 2)
#define HDM_LAYOUT (HDM_FIRST + 5)
#define HDM_GETITEMRECT (HDM_FIRST + 7)
#define HDM_INSERTITEM (HDM_FIRST + 10)
#define HDM_GETITEM (HDM_FIRST + 11)
#define HDM_SETITEM (HDM_FIRST + 12)
#define HDI_WIDTH 0x0001u
// Same bit as HDI_WIDTH because both describe the one field cxy.
#define HDI_HEIGHT HDI_WIDTH
#define HDI_TEXT 0x0002u
#define HDI_FORMAT 0x0004u
#define HDI_LPARAM 0x0008u
#define HDI_BITMAP 0x0010u
#define HDI_IMAGE 0x0020u
#define HDI_ORDER 0x0080u
#define HDF_LEFT 0x0000
#define HDF_RIGHT 0x0001
#define HDF_CENTER 0x0002
#define HDF_JUSTIFYMASK 0x0003
#define HDF_STRING 0x4000
#define HDF_OWNERDRAW 0x8000
#define HDN_FIRST (0u - 300u)
#define HDN_ITEMCHANGING (HDN_FIRST - 20)
#define HDN_ITEMCHANGED (HDN_FIRST - 21)
#define HDN_ITEMCLICK (HDN_FIRST - 22)
#define HDN_ITEMDBLCLICK (HDN_FIRST - 23)

struct HDITEM {
  UINT mask;
  int cxy;
  LPTSTR pszText;
  HBITMAP hbm;
  int cchTextMax;
  int fmt;
  LPARAM lParam;
  int iImage;
  int iOrder;
};
typedef HDITEM* LPHDITEM;

// In answer to HDM_LAYOUT the header reads the available area from prc, writes its own placement
// to pwpos, and moves the top of prc down to leave what remains for the list.
struct HDLAYOUT {
  RECT* prc;
  WINDOWPOS* pwpos;
};
typedef HDLAYOUT* LPHDLAYOUT;

struct NMHEADER {
  NMHDR hdr;
  int iItem;
  int iButton;
  // Can be null for notifications that carry no item data, so test it before use.
  HDITEM* pitem;
};
typedef NMHEADER* LPNMHEADER;

// Tree view.
#define TVM_FIRST 0x1100u
#define TVM_DELETEITEM (TVM_FIRST + 1)
#define TVM_EXPAND (TVM_FIRST + 2)
#define TVM_GETITEMRECT (TVM_FIRST + 4)
#define TVM_GETCOUNT (TVM_FIRST + 5)
#define TVM_GETIMAGELIST (TVM_FIRST + 8)
#define TVM_SETIMAGELIST (TVM_FIRST + 9)
#define TVM_GETNEXTITEM (TVM_FIRST + 10)
#define TVM_SELECTITEM (TVM_FIRST + 11)
#define TVM_HITTEST (TVM_FIRST + 17)
#define TVM_CREATEDRAGIMAGE (TVM_FIRST + 18)
#define TVM_ENSUREVISIBLE (TVM_FIRST + 20)
#define TVM_SETITEMHEIGHT (TVM_FIRST + 27)
#define TVM_GETITEMHEIGHT (TVM_FIRST + 28)
#define TVM_SETBKCOLOR (TVM_FIRST + 29)
#define TVM_SETTEXTCOLOR (TVM_FIRST + 30)
#define TVM_GETBKCOLOR (TVM_FIRST + 31)
#define TVM_GETTEXTCOLOR (TVM_FIRST + 32)
#define TVM_INSERTITEM (TVM_FIRST + 50)
#define TVM_GETITEM (TVM_FIRST + 62)
#define TVM_SETITEM (TVM_FIRST + 63)
// These markers are small negative numbers cast to handles, not addresses, and must not be
// dereferenced. TVI_ROOT serves as a parent; the next three are positions for hInsertAfter.
#define TVI_ROOT ((HTREEITEM)(ULONG_PTR)-0x10000)
#define TVI_FIRST ((HTREEITEM)(ULONG_PTR)-0x0FFFF)
#define TVI_LAST ((HTREEITEM)(ULONG_PTR)-0x0FFFE)
#define TVI_SORT ((HTREEITEM)(ULONG_PTR)-0x0FFFD)
#define TVIF_TEXT 0x0001u
#define TVIF_IMAGE 0x0002u
#define TVIF_PARAM 0x0004u
#define TVIF_STATE 0x0008u
#define TVIF_HANDLE 0x0010u
#define TVIF_SELECTEDIMAGE 0x0020u
#define TVIF_CHILDREN 0x0040u
#define TVIS_SELECTED 0x0002u
#define TVIS_DROPHILITED 0x0008u
#define TVIS_BOLD 0x0010u
#define TVIS_EXPANDED 0x0020u
#define TVIS_STATEIMAGEMASK 0xF000u
#define TVE_COLLAPSE 0x0001u
#define TVE_EXPAND 0x0002u
// Equals TVE_COLLAPSE and TVE_EXPAND combined, so compare the action as a whole; a bit test for
// either would also match a toggle.
#define TVE_TOGGLE 0x0003u
#define TVGN_ROOT 0x0000u
#define TVGN_NEXT 0x0001u
#define TVGN_PREVIOUS 0x0002u
#define TVGN_PARENT 0x0003u
#define TVGN_CHILD 0x0004u
#define TVGN_FIRSTVISIBLE 0x0005u
#define TVGN_NEXTVISIBLE 0x0006u
#define TVGN_PREVIOUSVISIBLE 0x0007u
#define TVGN_DROPHILITE 0x0008u
// TVGN_ values are an enumeration, not flags. TVGN_CARET names the selected item, both when asking
// with TVM_GETNEXTITEM and when choosing with TVM_SELECTITEM.
#define TVGN_CARET 0x0009u
#define TVSIL_NORMAL 0
#define TVSIL_STATE 2
#define TVC_UNKNOWN 0x0000u
#define TVC_BYMOUSE 0x0001u
#define TVC_BYKEYBOARD 0x0002u
#define TVHT_NOWHERE 0x0001u
#define TVHT_ONITEMICON 0x0002u
#define TVHT_ONITEMLABEL 0x0004u
#define TVHT_ONITEMINDENT 0x0008u
#define TVHT_ONITEMBUTTON 0x0010u
#define TVHT_ONITEMRIGHT 0x0020u
#define TVHT_ONITEMSTATEICON 0x0040u
#define TVHT_ABOVE 0x0100u
#define TVHT_BELOW 0x0200u
#define TVHT_TORIGHT 0x0400u
#define TVHT_TOLEFT 0x0800u
// Equals 0x0046. Hits on the indent, the expand button and the space right of the label are left
// out, so a click on the button does not count as one on the item.
#define TVHT_ONITEM (TVHT_ONITEMICON | TVHT_ONITEMLABEL | TVHT_ONITEMSTATEICON)
#define TVN_FIRST (0u - 400u)
#define TVN_SELCHANGING (TVN_FIRST - 50)
#define TVN_SELCHANGED (TVN_FIRST - 51)
#define TVN_ITEMEXPANDING (TVN_FIRST - 54)
#define TVN_ITEMEXPANDED (TVN_FIRST - 55)
#define TVN_DELETEITEM (TVN_FIRST - 58)
#define TVN_BEGINDRAG (TVN_FIRST - 56)
#define TVN_BEGINRDRAG (TVN_FIRST - 57)

// Unlike a list item, a tree item is found by its handle, so hItem must be set when reading or
// changing one.
struct TVITEM {
  UINT mask;
  HTREEITEM hItem;
  UINT state;
  UINT stateMask;
  LPTSTR pszText;
  int cchTextMax;
  int iImage;
  int iSelectedImage;
  // Zero means no children and 1 means that there are some, which lets an item show its expand
  // button before its children have been inserted.
  int cChildren;
  LPARAM lParam;
};
typedef TVITEM* LPTVITEM;

struct TVINSERTSTRUCT {
  HTREEITEM hParent;
  HTREEITEM hInsertAfter;
  TVITEM item;
};
typedef TVINSERTSTRUCT* LPTVINSERTSTRUCT;

struct TVHITTESTINFO {
  POINT pt;
  UINT flags;
  HTREEITEM hItem;
};
typedef TVHITTESTINFO* LPTVHITTESTINFO;

// For a selection change, itemOld describes the item being left and itemNew the one being entered;
// either handle can be null when there is no such item.
struct NMTREEVIEW {
  NMHDR hdr;
  UINT action;
  TVITEM itemOld;
  TVITEM itemNew;
  POINT ptDrag;
};
typedef NMTREEVIEW* LPNMTREEVIEW;

struct NMTVCUSTOMDRAW {
  NMCUSTOMDRAW nmcd;
  COLORREF clrText;
  COLORREF clrTextBk;
  int iLevel;
};
typedef NMTVCUSTOMDRAW* LPNMTVCUSTOMDRAW;

// Slider (trackbar). It tells its parent WM_HSCROLL (WM_VSCROLL when vertical) with these codes.
#define TBM_GETPOS (WM_USER)
// Several controls number their messages from WM_USER, so WM_USER + 1 is this message for a
// slider, PBM_SETRANGE for a progress bar and TTM_ACTIVATE for a tooltip.
#define TBM_GETRANGEMIN (WM_USER + 1)
#define TBM_GETRANGEMAX (WM_USER + 2)
#define TBM_SETPOS (WM_USER + 5)
// Packs both ends into one LPARAM of 16 bits each; wider ranges go through TBM_SETRANGEMIN and
// TBM_SETRANGEMAX.
#define TBM_SETRANGE (WM_USER + 6)
#define TBM_SETRANGEMIN (WM_USER + 7)
#define TBM_SETRANGEMAX (WM_USER + 8)
#define TBM_SETTICFREQ (WM_USER + 20)
#define TBM_SETPAGESIZE (WM_USER + 21)
#define TBM_GETPAGESIZE (WM_USER + 22)
#define TBM_SETLINESIZE (WM_USER + 23)
#define TBM_GETLINESIZE (WM_USER + 24)
#define TBM_GETTHUMBRECT (WM_USER + 25)
#define TBM_GETCHANNELRECT (WM_USER + 26)
#define TB_LINEUP 0
#define TB_LINEDOWN 1
#define TB_PAGEUP 2
#define TB_PAGEDOWN 3
#define TB_THUMBPOSITION 4
// Sent repeatedly while the thumb is dragged, whereas TB_THUMBPOSITION comes when it is released.
#define TB_THUMBTRACK 5
#define TB_TOP 6
#define TB_BOTTOM 7
#define TB_ENDTRACK 8

// Progress bar.
#define PBM_SETRANGE (WM_USER + 1)
#define PBM_SETPOS (WM_USER + 2)
#define PBM_DELTAPOS (WM_USER + 3)
#define PBM_SETSTEP (WM_USER + 4)
#define PBM_STEPIT (WM_USER + 5)
// Takes the two limits in wParam and lParam, so they are not cut to 16 bits as in PBM_SETRANGE.
#define PBM_SETRANGE32 (WM_USER + 6)
#define PBM_GETRANGE (WM_USER + 7)
#define PBM_GETPOS (WM_USER + 8)
#define PBM_SETBARCOLOR (WM_USER + 9)
#define PBM_SETBKCOLOR 0x2001u
struct PBRANGE {
  int iLow;
  int iHigh;
};

// Date and time picker.
#define DTM_FIRST 0x1000u
// The base equals LVM_FIRST, so this number is LVM_SETBKCOLOR when sent to a list view.
#define DTM_GETSYSTEMTIME (DTM_FIRST + 1)
#define DTM_SETSYSTEMTIME (DTM_FIRST + 2)
#define DTM_GETRANGE (DTM_FIRST + 3)
#define DTM_SETRANGE (DTM_FIRST + 4)
#define DTM_SETFORMAT (DTM_FIRST + 50)
#define GDT_ERROR (-1)
#define GDT_VALID 0
#define GDT_NONE 1
// Each flag vouches for one element of a two-element SYSTEMTIME array: GDTR_MIN for element 0,
// GDTR_MAX for element 1. The picker puts its own widest limit where a flag is missing.
#define GDTR_MIN 0x0001u
#define GDTR_MAX 0x0002u
#define DTN_FIRST2 (0u - 753u)
#define DTN_DATETIMECHANGE (DTN_FIRST2 - 6)
// Check dwFlags before using st: the picker fills in st from its date field even when it reports
// GDT_NONE.
struct NMDATETIMECHANGE {
  NMHDR nmhdr;
  DWORD dwFlags;  // GDT_VALID or GDT_NONE
  SYSTEMTIME st;
};
typedef NMDATETIMECHANGE* LPNMDATETIMECHANGE;

// Tooltip.
#define TTF_IDISHWND 0x0001u
#define TTF_CENTERTIP 0x0002u
#define TTF_SUBCLASS 0x0010u
// An all-ones pointer used as a marker: the tooltip then asks for the text with TTN_GETDISPINFO
// each time it needs it, so this must not be read as a string.
#define LPSTR_TEXTCALLBACK ((LPTSTR)(LONG_PTR)-1)
#define TTM_ACTIVATE (WM_USER + 1)
#define TTM_SETDELAYTIME (WM_USER + 3)
#define TTM_RELAYEVENT (WM_USER + 7)
#define TTM_GETTOOLCOUNT (WM_USER + 13)
#define TTM_SETTIPBKCOLOR (WM_USER + 19)
#define TTM_SETTIPTEXTCOLOR (WM_USER + 20)
#define TTM_SETMAXTIPWIDTH (WM_USER + 24)
#define TTM_POP (WM_USER + 28)
#define TTM_ADDTOOL (WM_USER + 50)
#define TTM_DELTOOL (WM_USER + 51)
#define TTM_NEWTOOLRECT (WM_USER + 52)
#define TTM_GETTEXT (WM_USER + 56)
#define TTM_UPDATETIPTEXT (WM_USER + 57)
#define TTM_GETCURRENTTOOL (WM_USER + 59)
#define TTDT_AUTOMATIC 0
#define TTDT_RESHOW 1
#define TTDT_AUTOPOP 2
#define TTDT_INITIAL 3
#define TTN_FIRST (0u - 520u)
#define TTN_GETDISPINFO (TTN_FIRST - 10)
#define TTN_NEEDTEXT TTN_GETDISPINFO

// A tool is identified by hwnd and uId together, so later calls to change or remove it must repeat
// the same pair and the same meaning of uId.
struct TOOLINFO {
  UINT cbSize;
  UINT uFlags;
  HWND hwnd;      // the window that holds the tool
  UINT_PTR uId;   // the tool's id, or its window with TTF_IDISHWND
  RECT rect;      // in the client area of hwnd (without TTF_IDISHWND)
  HINSTANCE hinst;
  LPTSTR lpszText;
  LPARAM lParam;
  void* lpReserved;
};
typedef TOOLINFO* LPTOOLINFO;

struct NMTTDISPINFO {
  NMHDR hdr;
  LPTSTR lpszText;
  // Holds 79 characters and the terminator. For a longer text the handler points lpszText at
  // storage that outlives the handler.
  WCHAR szText[80];
  HINSTANCE hinst;
  UINT uFlags;
  LPARAM lParam;
};
typedef NMTTDISPINFO* LPNMTTDISPINFO;

// Tab control.
#define TCM_FIRST 0x1300u
#define TCM_GETIMAGELIST (TCM_FIRST + 2)
#define TCM_SETIMAGELIST (TCM_FIRST + 3)
#define TCM_GETITEMCOUNT (TCM_FIRST + 4)
#define TCM_DELETEITEM (TCM_FIRST + 8)
#define TCM_DELETEALLITEMS (TCM_FIRST + 9)
#define TCM_GETITEMRECT (TCM_FIRST + 10)
#define TCM_GETCURSEL (TCM_FIRST + 11)
#define TCM_SETCURSEL (TCM_FIRST + 12)
#define TCM_HITTEST (TCM_FIRST + 13)
#define TCM_ADJUSTRECT (TCM_FIRST + 40)
#define TCM_SETITEMSIZE (TCM_FIRST + 41)
#define TCM_GETITEM (TCM_FIRST + 60)
#define TCM_SETITEM (TCM_FIRST + 61)
#define TCM_INSERTITEM (TCM_FIRST + 62)
#define TCIF_TEXT 0x0001u
#define TCIF_IMAGE 0x0002u
// The bit is 0x0008 here but 0x0004 in LVIF_PARAM and TVIF_PARAM, so the mask names cannot be
// swapped between controls.
#define TCIF_PARAM 0x0008u
#define TCHT_NOWHERE 0x0001u
#define TCHT_ONITEMICON 0x0002u
#define TCHT_ONITEMLABEL 0x0004u
#define TCHT_ONITEM (TCHT_ONITEMICON | TCHT_ONITEMLABEL)
#define TCN_FIRST (0u - 550u)
#define TCN_SELCHANGE (TCN_FIRST - 1)
// Comes before the switch, and a non-zero answer from the parent prevents it; TCN_SELCHANGE
// follows once the new tab is current.
#define TCN_SELCHANGING (TCN_FIRST - 2)

struct TCITEM {
  UINT mask;
  DWORD dwState;
  DWORD dwStateMask;
  LPTSTR pszText;
  int cchTextMax;
  int iImage;
  LPARAM lParam;
};
typedef TCITEM* LPTCITEM;

// Has no item field: the tab's index is the result of TCM_HITTEST itself, and flags only tells
// which part was hit.
struct TCHITTESTINFO {
  POINT pt;
  UINT flags;
};
typedef TCHITTESTINFO* LPTCHITTESTINFO;

// IP address control.
#define IPM_CLEARADDRESS (WM_USER + 100)
#define IPM_SETADDRESS (WM_USER + 101)
#define IPM_GETADDRESS (WM_USER + 102)
#define IPM_ISBLANK (WM_USER + 105)
// The first part lands in the top byte: (1, 2, 3, 4) gives 0x01020304. Parts are added without
// masking, so each must be 0 to 255; (0, 0, 1, 256) would carry over and give 0x00000200.
#define MAKEIPADDRESS(b1, b2, b3, b4) \
  ((DWORD)(((DWORD)(b1) << 24) + ((DWORD)(b2) << 16) + ((DWORD)(b3) << 8) + ((DWORD)(b4))))
#define FIRST_IPADDRESS(x) (((x) >> 24) & 0xff)
#define SECOND_IPADDRESS(x) (((x) >> 16) & 0xff)
#define THIRD_IPADDRESS(x) (((x) >> 8) & 0xff)
#define FOURTH_IPADDRESS(x) ((x) & 0xff)
