// TBaseDialog: the base of the client's dialogs and pages. A skinned background rendered once and kept, a title
// strip that drags the window, Enter and the space bar that press nothing, a close button, texts posted from
// worker threads, rows of label and field, and scrolling of large content. Its message-map entries only call
// its own virtual operations, so pages override those instead of declaring message maps.
#pragma once

#include <map>

#include "core/AppMessages.h"
#include "BaseClass/ImageEx.h"
#include "core/Lang.h"
#include "BaseClass/PngButton.h"
#include "BaseClass/TMemDC.h"
#include "platform/ui/button.h"
#include "platform/ui/dialog.h"

// The close button of the templates that have one ("X").
constexpr int IDC_BASEDLG_CLOSE = 2125;
// The status text that OnText writes by default.
constexpr int IDC_BASEDLG_STATUS = 2337;
// The dialogs' background colour.
constexpr COLORREF kBaseDlgBackColor = RGB(0, 34, 93);

class TBaseDialog : public CDialogEx, public CLang {
  DECLARE_DYNAMIC(TBaseDialog)

 public:
  // Skin styles.
  static constexpr int kSkinPlain = 0;
  static constexpr int kSkinTitleStrip = 100;
  // Posted texts: characters kept, and the buffer's size in characters.
  static constexpr int kPostTextMaxChars = 4094;
  static constexpr int kPostTextBufferChars = 4096;
  // m_nCloseButton once the close button's picture is loaded.
  static constexpr int kCloseButtonLoaded = 1000;

  TBaseDialog(UINT templateId, CWnd* parent, const wchar_t* skinImage, const wchar_t* lang);
  ~TBaseDialog() override;

  // Skin and title.
  int LoadSkinImage(const wchar_t* imageName, int skinStyle, int titleHeight);
  virtual int SetTitle(const wchar_t* title, COLORREF color);
  virtual int SetTitleColor(COLORREF color);
  virtual int SetCloseButton();

  BOOL PreTranslateMessage(MSG* msg) override;
  void OnOK() override;
  void OnCancel() override;

  // Messages (each entry of the map calls one of these).
  virtual void OnLButtonDown(UINT flags, CPoint point);
  virtual void OnLButtonUp(UINT flags, CPoint point);
  virtual LRESULT OnNcHitTest(CPoint point);
  virtual void OnSize(UINT type, int cx, int cy);
  virtual void OnPaint();
  virtual int DrawExtra(CDC* memDc, CDC* targetDc, const CRect& client, bool freshlyRendered);
  virtual BOOL OnEraseBkgnd(CDC* dc);
  virtual HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);

  // Texts from other threads.
  virtual int PostText(int id, const wchar_t* format, ...);
  virtual int OnText(int id, const wchar_t* text);
  virtual LRESULT OnPostText(WPARAM wParam, LPARAM lParam);

  // Hooks.
  virtual int InitLayout();
  virtual int OnTabNotify(WPARAM a, LPARAM b, LPARAM c);

  // Combo boxes and control lists.
  virtual int SelectComboTextWnd(CWnd* combo, const wchar_t* text);
  virtual int SelectComboText(int id, const wchar_t* text);
  virtual int ShowControls(const int* ids, int count, BOOL show);
  virtual int EnableControls(const int* ids, int count, BOOL enable);

  // Row layout, in client pixels.
  virtual int SetRowY(int y, int rowGap);
  virtual int AdvanceRow(int dy);
  virtual int PlaceRow(CWnd* label, CWnd* field, CWnd* extra, int fieldHeight, int labelWidth, int fieldWidth);
  virtual int PlaceRowPtr(CWnd* label, CWnd* field, int fieldHeight, int labelWidth, int fieldWidth);
  virtual int PlaceRowById(int labelId, int fieldId, int fieldHeight, int labelWidth, int fieldWidth);
  virtual int PlaceAt(int id, int x, int y);
  virtual int GrowRow(int id, int width);
  virtual int PlaceRowList(const int* ids, int x, int y, int width, int height, int gap);
  virtual int MoveCtrl(int id, int x, int y, int width, int height);
  virtual int SetLayout(int leftX, int labelWidth, int gap, int rowHeight);
  virtual void OnDestroy();
  virtual int PumpMessages();

  // Scrolling.
  virtual int Relayout();
  virtual int LayoutScrolled(int x, int y, int width, int height);
  virtual void SetVScrollRange(int maximum);
  virtual void SetHScrollRange(int maximum);
  virtual void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
  virtual void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
  virtual int OnEscapeKey();

  bool m_bDragging = false;
  CImageEx* m_pSkinImage = nullptr;
  TMemDC* m_pMemDC = nullptr;
  COLORREF m_crTitle = RGB(0, 0, 0);
  CString m_strTitle;
  int m_nTitleHeight = -1;
  int m_nSkinStyle = kSkinPlain;
  int m_nRowY = 0;
  int m_nLeftX = 0;
  int m_nLabelWidth = 160;
  int m_nCtrlGap = 0;
  int m_nRowHeight = 22;
  int m_nRowGap = 2;
  int m_nLastRowStep = 0;
  int m_nNextX = 0;
  std::map<int, int> m_mapRowY;
  int m_nCloseButton = 0;
  CBrush m_brBack;
  CPngButton m_btnClose;
  CString m_strSkinPath;
  int m_nContentHeight = 0;
  int m_nContentWidth = 0;
  int m_nScrollY = 0;
  int m_nScrollX = 0;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  afx_msg void OnCloseButton();
  DECLARE_MESSAGE_MAP()

 private:
  bool InTitleStrip(CPoint client) const;
  bool HasSkinPicture() const;
  void RenderSkin(const CRect& client);
  void DrawTitle(const CRect& box);
  void ScrollTo(int bar, int position);
};

// The child control's rectangle in the dialog's client coordinates; empty when the dialog has no such child.
CRect ChildRectOf(CWnd* dialog, int id);
// Places the controls from x to the right, each vertically centred on the first one's centre line.
int PlaceRowListAt(CWnd* dialog, const int* ids, int x, int y, int gap, int width, int height);
// Widens each button, check box and label of ids (a zero ends them) that is narrower than its text in its own
// font, with the room its frame or box takes beside the text; wider ones keep their width. Call it after the texts
// are set (a language change) and before the row is placed.
void WidenToText(CWnd* dialog, const int* ids);
// Places the controls of ids (a zero ends them) from right to left, the last one ending at right, gap pixels
// apart, each keeping its size and top. Returns the left edge of the row (right when none exists).
int PlaceRowListRightTo(CWnd* dialog, const int* ids, int right, int gap);
// A column of labels before their fields, each row {label, field, and what follows the field on its line (0: none)}
// (a row with a zero label ends them): widens the labels to their texts (WidenToText) and to the widest of them,
// then moves each row's field and follower so the field starts gap pixels after that width; a field that would pass
// limit (0: no limit) is narrowed to end there. Returns the x where the fields start.
struct LabelRow {
  int label;
  int field;
  int follower;
};
int AlignFieldsAfterLabels(CWnd* dialog, const LabelRow* rows, int gap, int limit);
// The control's text as a decimal integer kept within [minimum, maximum] (written back when out of range).
int ClampDlgItemInt(CWnd* dialog, int id, int minimum, int maximum);
// A key-down of the space bar that would press a button or tick a box: true unless it goes to a text field (an
// edit, a combo box's edit, a list's cell edit, an address field), which takes the space as a character. The
// dialogs that keep the space bar from pressing anything swallow exactly these.
bool IsPressingSpace(const MSG* msg);
