// Dialogs: CDialog and CDialogEx created from the dialog templates of the program's resources (resource.h),
// modal (DoModal / EndDialog, nested) or modeless (Create); dialog data exchange (DDX_Control and friends).
//
// A template's coordinates are dialog units: a horizontal unit is a quarter and a vertical unit an eighth of the
// dialog font's base units. The base units of the fonts the templates use are fixed so that layouts are the same
// on every machine: the system's dialog faces at 8 points give (6, 13), "宋体"/"SimSun" at 9 points (6, 12); other
// sizes scale with the point size, and other faces are measured.
#pragma once

#include "platform/ui/resource.h"
#include "platform/ui/wnd.h"

class CDataExchange {
 public:
  CDataExchange(CWnd* dialog, BOOL saveAndValidate) : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dialog) {}
  BOOL m_bSaveAndValidate;
  CWnd* m_pDlgWnd;
  BOOL m_bFailed = FALSE;
  HWND PrepareCtrl(int id);
  HWND PrepareEditCtrl(int id) { return PrepareCtrl(id); }
  // Marks the exchange as failed (a validation refused a value); UpdateData then returns FALSE.
  void Fail() { m_bFailed = TRUE; }
};

class CDialog : public CWnd {
  DECLARE_DYNAMIC(CDialog)

 public:
  CDialog();
  explicit CDialog(UINT templateId, CWnd* parent = nullptr);
  ~CDialog() override;

  // Modeless: creates the dialog from its template as a window of the parent (WS_CHILD templates) or owned by it.
  virtual BOOL Create(UINT templateId, CWnd* parent = nullptr);
  // Modal: runs until EndDialog; returns its result, or -1 when the dialog could not be created.
  virtual INT_PTR DoModal();
  void EndDialog(int result);

  virtual BOOL OnInitDialog();
  virtual void OnOK();
  virtual void OnCancel();
  // Dialog keys: Escape sends IDCANCEL, Enter presses the focused push button or the default button (IDOK), Tab
  // moves the focus, unless the focused control wants the key (WM_GETDLGCODE).
  BOOL PreTranslateMessage(MSG* msg) override;

  void NextDlgCtrl() const;
  void PrevDlgCtrl() const;
  void GotoDlgCtrl(CWnd* control);
  void SetDefID(UINT id);
  DWORD GetDefID() const;
  void MapDialogRect(LPRECT rect) const;

  UINT m_nIDHelp = 0;
  CWnd* m_pParentWnd = nullptr;
  UINT m_nIDTemplate = 0;

 protected:
  afx_msg LRESULT HandleInitDialog(WPARAM wParam, LPARAM lParam);
  // Builds the window and its controls from the template; the window is left hidden when `hidden`.
  BOOL CreateFromTemplate(const ui::DialogTemplate& dialog, HWND parent, bool hidden);
  DECLARE_MESSAGE_MAP()

 private:
  bool m_modal = false;
  bool m_ended = false;
  INT_PTR m_nModalResult = -1;
  HFONT m_font = nullptr;  // the template's font, owned
};

class CDialogEx : public CDialog {
  DECLARE_DYNAMIC(CDialogEx)

 public:
  CDialogEx() = default;
  explicit CDialogEx(UINT templateId, CWnd* parent = nullptr) : CDialog(templateId, parent) {}
  ~CDialogEx() override;
  // A background colour of the dialog (its WM_CTLCOLORDLG brush); repaints when asked.
  void SetBackgroundColor(COLORREF color, BOOL repaint = TRUE);

 protected:
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
  DECLARE_MESSAGE_MAP()

 private:
  HBRUSH m_background = nullptr;
};

// Binds a control of the dialog to a CWnd (subclassing it) the first time; later calls change nothing.
void DDX_Control(CDataExchange* dx, int id, CWnd& control);
void DDX_Text(CDataExchange* dx, int id, CString& value);
void DDX_Text(CDataExchange* dx, int id, int& value);
void DDX_Text(CDataExchange* dx, int id, UINT& value);
void DDX_Text(CDataExchange* dx, int id, double& value);
void DDX_Check(CDataExchange* dx, int id, int& value);
// The index of the checked button in the group that starts at id (-1 when none).
void DDX_Radio(CDataExchange* dx, int id, int& value);
void DDX_CBIndex(CDataExchange* dx, int id, int& index);
void DDX_CBString(CDataExchange* dx, int id, CString& value);
void DDV_MaxChars(CDataExchange* dx, const CString& value, int maxChars);
void DDV_MinMaxInt(CDataExchange* dx, int value, int minValue, int maxValue);

namespace ui {
// The base units (pixels per 4 horizontal / 8 vertical dialog units) of a template font.
SIZE BaseUnitsForFont(const wchar_t* face, int pointSize);
}  // namespace ui
