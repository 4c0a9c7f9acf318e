// CAIPVFMainDlg: the person/vehicle/face sub-page of the AI module page. Its video zone (top left) is the
// capture pane CPVFVieoDlg, which plays a device and receives the captures of all devices; along the bottom
// the capture strip shows, per ticked kind, the newest capture pictures (cells of _KIND_CELL); the right panel
// shows the last clicked capture's details above six check boxes for the kinds shown. A click on a picture
// shows its details, a click on a kind's "详细记录>>" opens the capture record query on that kind, a double click
// on a picture opens the picture file and any other double click toggles full screen.
//
// Threads: the pane's display thread calls PushCapture and DrawCaptures; everything else runs on the UI thread.
// Locking: ViewLock serialises drawing, the strip's rebuild and full-screen changes; each cell's Lock guards its
// items; a cell lock is only ever taken inside ViewLock or alone, never the other way round. A click never waits
// for a draw pass: the pass leaves a copy of the shown pictures' places and records (HitAreas, under HitLock,
// taken last and held only to read or swap the copy), and HitTest reads that.

// Ownership: a cell keeps the pooled copies it was handed until it displaces them; they go back to the pane
// (count lowered under the pane's lock) before the pane is deleted.
#pragma once

#include <atomic>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "BaseClass/ImageEx.h"
#include "BaseClass/PngButton.h"
#include "BaseClass/SkinCheckBox.h"
#include "BaseClass/TBaseDialog.h"
#include "BaseClass/TMemDC.h"
#include "client/capture/CaptureCodeTables.h"
#include "client/CaptureRecord.h"
#include "client/video/FullScreenDlg.h"
#include "platform/ui/gdiplus.h"

class CPVFVieoDlg;

struct _CELL_ITEM {
  _CAPTURE_RECORD* Record = nullptr;
  std::unique_ptr<Gdiplus::Bitmap> Picture;
  CRect Rect;
  std::shared_ptr<const _CAPTURE_RECORD> Shown;  // a copy of Record for clicks, made when it is first drawn
};

// One place of the strip a click can hit: a shown picture (its record's copy) or a kind's "详细记录>>" link.
struct _HIT_AREA {
  CRect Rect;
  int Kind = 0;  // the link's kind; 0 for a picture
  std::shared_ptr<const _CAPTURE_RECORD> Record;
};

struct _KIND_CELL {
  _KIND_CELL();
  ~_KIND_CELL();
  _KIND_CELL(const _KIND_CELL&) = delete;
  _KIND_CELL& operator=(const _KIND_CELL&) = delete;

  std::list<std::unique_ptr<_CELL_ITEM>> Items;  // newest first
  int Capacity = 20;
  int Changed = 0;
  int Visible = 0;
  CString Name;
  int Top = 0;
  int Left = 0;
  int Columns = 0;
  int Rows = 1;
  int PictureSize = 0;
  int Gap = 0;
  int Total = 0;
  CRITICAL_SECTION* Lock;
  std::unique_ptr<TMemDC> Canvas;
  CRect PicturesRect;
  CRect MoreRect;
};

// One label/value row of the detail panel.
struct DETAIL_ROW {
  CString label;
  CString value;
};
// The detail panel's rows for a capture, in order, and the first row's top (93, 101 or 109). Look-ups may add
// empty entries to the tables.
std::vector<DETAIL_ROW> CaptureDetailRows(const _CAPTURE_RECORD& record, CAPTURE_CODE_TABLES& codes, CLang& lang,
                                          int* firstTop);

// Where one kind's cell stands in the strip for a display mode.
struct STRIP_CELL_PLACE {
  int x, y, columns, rows, size, right;
};
// The places of the ticked kinds' cells for a display mode (1..5) in a strip W wide and H high; empty for any
// other mode.
std::vector<STRIP_CELL_PLACE> StripCellPlaces(int mode, int width, int height);

class CAIPVFMainDlg : public TBaseDialog {
  DECLARE_DYNAMIC(CAIPVFMainDlg)

 public:
  static constexpr COLORREF kBackColor = RGB(0, 34, 93);
  static constexpr COLORREF kLinkColor = RGB(5, 231, 236);

  CAIPVFMainDlg(CWnd* parent, const wchar_t* lang);
  ~CAIPVFMainDlg() override;

  BOOL OnInitDialog() override;
  int LoadText() override;
  void OnLButtonDown(UINT flags, CPoint point) override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnPaint() override;
  int DrawExtra(CDC* memDc, CDC* targetDc, const CRect& client, bool freshlyRendered) override;
  BOOL OnEraseBkgnd(CDC* dc) override;
  void OnDestroy() override;
  int OnEscapeKey() override;

  afx_msg void OnLButtonDblClk(UINT flags, CPoint point);
  afx_msg void OnToggleDetail();
  afx_msg void OnKindFilter();
  int LayoutView(const CRect& client);
  void SetFullScreen(bool on);
  void PlayDeviceVideo(int64_t deviceId, const CString& name);

  // Capture strip (pane's display thread and UI thread).
  _CAPTURE_RECORD* PushCapture(_CAPTURE_RECORD* record);
  void DrawCaptures(CDC* dc);
  // Lets go of ViewCanvas and the cells' canvases, the size of the page, while it is not seen (when another page takes
  // its place, or the pane's display thread finds it hidden, or it was laid out unseen); the next DrawCaptures draws
  // them again from the cells. The detail panel's canvas stays: it holds the clicked capture. Any thread.
  void DropCanvases();
  int OnTabNotify(WPARAM next, LPARAM b, LPARAM c) override;
  int DoChangeDisplayCapImgCount(CDC* dc);
  void LayoutKindCell(_KIND_CELL& cell, int x, int y, int columns, int rows, int size, int right);
  // 0 a picture (record filled), a kind (1..5) for its link, -1 nothing.
  int HitTest(CPoint point, _CAPTURE_RECORD& record);
  int ShowCaptureDetail(const _CAPTURE_RECORD& record);
  // Opens the capture record query on the kind (a virtual hook so tests see it without a modal run).
  virtual void OpenRecordQuery(int kind);
  // The cell of a kind, made on first use.
  _KIND_CELL& Cell(int kind);
  size_t CellCount(int kind);

  CFullScreenDlg FullScreenHost;
  CPVFVieoDlg* VideoPane;
  int IsFullScreen = 0;
  WINDOWPLACEMENT SavedPlacement{};
  CWnd* SavedParent = nullptr;
  CRect ClientRect;
  CRITICAL_SECTION* ViewLock;
  std::mutex HitLock;
  std::vector<_HIT_AREA> HitAreas;  // HitLock
  int StripHeight = 175;
  int StripWidth = 0;
  int PanelWidth = 322;
  CRect StripRect;
  CRect PanelRect;
  int DetailHeight = 240;
  int ViewFlags = 3;
  int PanelDirty = 0;
  std::unique_ptr<CImageEx> PanelImage;
  std::unique_ptr<TMemDC> PanelCanvas;
  std::unique_ptr<CImageEx> StripImage;
  std::unique_ptr<TMemDC> StripCanvas;
  std::unique_ptr<TMemDC> ViewCanvas;
  std::unique_ptr<TMemDC> DetailCanvas;
  CFont TextFont;
  std::atomic<int> ShowFullSize{0};  // read by PushCapture on the display thread
  int LayoutDirty = 1;
  int DisplayMode = 5;
  int KindEnabled[6] = {0, 0, 0, 0, 0, 0};
  std::map<int, std::unique_ptr<_KIND_CELL>> KindCells;
  int DetailDirty = 0;
  CAPTURE_CODE_TABLES Codes;

  CPngButton DetailToggle;
  CSkinCheckBox FaceCheck, BodyCheck, CarCheck, PlateCheck, BikeCheck, BigImageCheck;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  DECLARE_MESSAGE_MAP()

 private:
  void ReturnCellRecords();
  // Copies the places of the shown pictures and links for HitTest (ViewLock held).
  void UpdateHitAreas();
};
