/*
 * Turns a form description and a record into a dialog's controls, sizes the window round them, and
 * hands the entered values to the owner. SetForm stores the inputs and OnInitDialog or SetForm
 * itself leads to BuildForm, which creates the controls, fills them and then lays out the save
 * button and window. Clicks, list changes, right clicks and slider moves are sorted by control id
 * or window handle and passed on. Saving goes through OnSave, where m_strError decides whether the
 * dialog may close.
 */
#include "BaseClass/forms/UpdateDlg.h"

#include "core/Globals.h"
#include "mysql/XMysql.h"
#include "platform/ui/commctrl.h"
#include "platform/ui/edit.h"
#include "resources/resource.h"

namespace {

constexpr int kTitleHeight = 40;
// The notification a generated control sends for a right click.
constexpr UINT kNotifyRightButton = 516;
constexpr int kSaveRightGap = 160;
constexpr int kHeightBelowForm = 85;

// Both ends count as form ids, matching the inclusive ranges in the message map.
bool IsFormId(int id) { return id >= kFormFirstCtrlId && id <= kFormLastCtrlId; }

}  // namespace

IMPLEMENT_DYNAMIC(CUpdateDlg, TBaseDialog)

BEGIN_MESSAGE_MAP(CUpdateDlg, TBaseDialog)
  ON_BN_CLICKED(CUpdateDlg::kSaveButtonId, OnSave)
  ON_CONTROL_RANGE(BN_CLICKED, kFormFirstCtrlId, kFormLastCtrlId, OnFormCtrlClicked)
  ON_CONTROL_RANGE(1, kFormFirstCtrlId, kFormLastCtrlId, OnFormSelChange)
  ON_CONTROL_RANGE(kNotifyRightButton, kFormFirstCtrlId, kFormLastCtrlId, OnFormRButton)
END_MESSAGE_MAP()

CUpdateDlg::CUpdateDlg(CWnd* parent, const wchar_t* lang)
    : TBaseDialog(IDD_UPDATE_DLG, parent, nullptr, lang), CDataBaseDlg(this), m_btnSave(4) {
  LoadSkinImage(L"titlebg.png", kSkinTitleStrip, kTitleHeight);
  m_nCloseButton = 1;
}

CUpdateDlg::~CUpdateDlg() { ClearForm(); }

void CUpdateDlg::DoDataExchange(CDataExchange* dx) {
  TBaseDialog::DoDataExchange(dx);
  DDX_Control(dx, kSaveButtonId, m_btnSave);
  DDX_Control(dx, kFormFrameId, m_frame);
}

int CUpdateDlg::SetForm(const FormValueMap& record, const CString& description, const CString& saveText) {
  const FormValueMap copy = record;  // the record may be this form's own map, which ClearForm empties
  ClearForm();
  m_mapRecord = copy;
  m_strDescription = description;
  m_strSaveText = saveText;
  return BuildForm();
}

int CUpdateDlg::BuildForm() {
  // Before the window exists this returns 0, the same value as after a full build, so the result
  // doesn't tell a caller whether controls were made.
  if (!::IsWindow(GetSafeHwnd())) return 0;
  CRect area;
  GetClientRect(&area);
  area.top += m_nTitleHeight;
  // A rebuilt form starts from a plain, visible frame; its title comes from the new description.
  m_frame.m_strCaption.Empty();
  m_frame.SetWindowText(L"");
  m_frame.ShowWindow(SW_SHOW);
  const int height = OnCreateShowCtrl(kFormFrameId, m_strDescription, area);

  m_btnSave.SetWindowText(m_strSaveText.IsEmpty() ? CLang::GetText("UPDATEDLG_BNT_SAVE", L"保存") : m_strSaveText);
  // The lookup has to follow OnCreateShowCtrl, because the title is the text held under the
  // frame's id once the description has been processed.
  const auto title = m_mapTexts.find(kFormFrameId);
  if (title != m_mapTexts.end() && !title->second.IsEmpty()) {
    SetWindowText(title->second);
    SetTitle(title->second, m_crTitle);
  }
  m_frame.Invalidate();
  if (!m_mapRecord.empty()) FillValues(m_mapRecord);

  // The dialog takes the form area's width (a description may set it) and the height the rows need.
  const int width = area.right;
  const CRect save = ChildRectOf(this, kSaveButtonId);
  // With a width of 600 and rows needing 300, the button's left edge is at 600 - 160 = 440 and its
  // top at 40 + 300 = 340; the window height becomes 300 + 85 = 385.
  m_btnSave.MoveWindow(width - kSaveRightGap, m_nTitleHeight + height, save.Width(), save.Height());
  SetWindowPos(nullptr, 0, 0, width, height + kHeightBelowForm, SWP_NOMOVE | SWP_NOZORDER);
  delete m_pMemDC;  // the title strip is drawn again at the new size and title
  // Cleared with the delete, or the next rebuild would free the same object twice.
  m_pMemDC = nullptr;
  SetCloseButton();
  Invalidate();
  return 0;
}

BOOL CUpdateDlg::OnInitDialog() {
  TBaseDialog::OnInitDialog();
  m_bSaved = 0;
  m_pLang = this;
  m_mapSwitchButtons.clear();
  BuildForm();
  // Centering comes after BuildForm, which changes the size but keeps the top left corner where it
  // was.
  CenterWindow();
  m_nCloseButton = 1;
  SetCloseButton();
  m_btnSave.LoadImage(g_strSkinDir + L"normbnt.png", 20124);
  SetTitleColor(RGB(255, 255, 255));
  return TRUE;
}

void CUpdateDlg::OnSave() {
  // A message left from an earlier refusal would otherwise block this attempt too.
  m_strError.Empty();
  CollectValues(m_mapValues, m_strError);
  // The owner's callback runs only on values that passed collection, and refuses the save by
  // putting text in m_strError.
  if (m_strError.IsEmpty() && m_pfnSave != nullptr) {
    m_pfnSave(this, m_mapValues, m_mapRecord, m_strError, m_pSaveCtx);
  }
  if (m_strError.IsEmpty()) {
    m_bSaved = 1;
    EndDialog(IDOK);
    return;
  }
  ShowMessage(m_strError, g_strMsgTitle);
}

void CUpdateDlg::OnOK() { OnSave(); }

void CUpdateDlg::OnCancel() { EndDialog(IDCANCEL); }

BOOL CUpdateDlg::PreTranslateMessage(MSG* msg) {
  if (msg->message == WM_RBUTTONDOWN && msg->hwnd != nullptr) {
    const int id = ::GetDlgCtrlID(msg->hwnd);
    // The parent test leaves out windows nested inside a control, whose ids may fall in the same
    // range. A handled press returns TRUE and so never reaches the control itself.
    if (IsFormId(id) && ::GetParent(msg->hwnd) == GetSafeHwnd()) {
      OnCtrlRButtonDown(id);
      return TRUE;
    }
  }
  return TBaseDialog::PreTranslateMessage(msg);
}

void CUpdateDlg::OnSize(UINT type, int cx, int cy) {
  TBaseDialog::OnSize(type, cx, cy);
  SetCloseButton();
}

void CUpdateDlg::OnHScroll(UINT code, UINT pos, CScrollBar* bar) {
  // MFC types the sender as a scroll bar, but a trackbar sends WM_HSCROLL too, so the pointer is
  // treated as a plain window and recognised by its handle.
  CWnd* slider = reinterpret_cast<CWnd*>(bar);
  const auto found = slider != nullptr ? m_mapSliderEdits.find(slider->GetSafeHwnd()) : m_mapSliderEdits.end();
  if (found != m_mapSliderEdits.end()) {
    CEdit* valueEdit = found->second;
    // The position is asked of the slider because the pos argument is meaningful only for the
    // thumb codes.
    const int position = static_cast<int>(slider->SendMessage(TBM_GETPOS));
    SetSliderText(slider, reinterpret_cast<CWnd*>(valueEdit), position);
    // The text follows each move, while the click handling runs just when a dragged thumb is
    // released; arrow keys send other codes and change the text alone.
    if (code == SB_THUMBPOSITION) OnCtrlClick(::GetDlgCtrlID(valueEdit->GetSafeHwnd()));
  }
  TBaseDialog::OnHScroll(code, pos, bar);
}

void CUpdateDlg::OnFormCtrlClicked(UINT id) { OnCtrlClick(static_cast<int>(id)); }

void CUpdateDlg::OnFormSelChange(UINT id) {
  _FORM_FIELD* field = nullptr;
  // A field's own id wins over a command id; an id found in neither map reaches no callback.
  if (const auto byId = m_mapFieldsById.find(static_cast<int>(id)); byId != m_mapFieldsById.end()) {
    field = byId->second;
  } else if (const auto command = m_mapCmdFields.find(static_cast<int>(id)); command != m_mapCmdFields.end()) {
    field = command->second;
  }
  if (field != nullptr && m_pfnSelChange != nullptr) m_pfnSelChange(this, static_cast<int>(id), field, m_pSelChangeCtx);
}

void CUpdateDlg::OnFormRButton(UINT id) { OnCtrlRButtonDown(static_cast<int>(id)); }
