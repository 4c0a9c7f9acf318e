/*
 * Shows a live preview above a form with five numbers and a switch, and moves values between the
 * form, the preview and the camera. A reply goes through ApplyReply, which puts the clamped values
 * into the edits and draws their rectangle. Mouse messages from the preview go through
 * OnMouseEvent to m_drawing, whose answer decides which edits and corners change. A save reads the
 * edits back in CollectBody, so typed, drawn and received values all leave by the same way.
 */
#include "client/devices/pages/AICFGConsTepmDlg.h"

#include <algorithm>

#include "client/video/PlayBase.h"
#include "platform/camsdk/PlayerStreams.h"
#include "platform/ui/combobox.h"
#include "resources/resource.h"

namespace {

// The block's fields in body order with their edits (kBlackBodyFields holds the names and ranges).
constexpr int kEdits[] = {IDC_EDIT_BBTEMP, IDC_EDIT_BBLEFT, IDC_EDIT_BBTOP, IDC_EDIT_BBRIGHT, IDC_EDIT_BBBOTTOM};
constexpr int kPaneWidth = 680;
constexpr int kPaneHeight = 382;

// A pane message's point in the pane's client coordinates.
POINT PanePoint(const MSG* msg, CWnd* pane) {
  // The message's point is relative to the window that got it, which may be the video window
  // inside the pane, so it goes through screen coordinates. The macros keep the sign, so a point
  // left of or above that window stays negative.
  POINT point{GET_X_LPARAM(msg->lParam), GET_Y_LPARAM(msg->lParam)};
  ::ClientToScreen(msg->hwnd, &point);
  pane->ScreenToClient(&point);
  return point;
}

}  // namespace

IMPLEMENT_DYNAMIC(CAICFGConsTepmDlg, CTempConfigPage)

BEGIN_MESSAGE_MAP(CAICFGConsTepmDlg, CTempConfigPage)
ON_BN_CLICKED(IDC_CONTMP_SAVE, OnSave)
ON_BN_CLICKED(IDC_CONTMP_POS_SEL, OnSelect)
END_MESSAGE_MAP()

CAICFGConsTepmDlg::CAICFGConsTepmDlg(CWnd* parent, const wchar_t* language)
    : CTempConfigPage(IDD_AICFGCONSTEMP_DLG, parent, language, kGetCommand, kSetCommand) {}

CAICFGConsTepmDlg::~CAICFGConsTepmDlg() {
  // The window is destroyed while the pane object still exists; m_pPane frees the object
  // afterwards.
  if (m_pPane != nullptr && m_pPane->GetSafeHwnd() != nullptr) m_pPane->DestroyWindow();
}

BOOL CAICFGConsTepmDlg::OnInitDialog() {
  CHttpRecordTBaseDialog::OnInitDialog();
  m_pPane = std::make_unique<CVideoDlg>(0, nullptr);
  m_pPane->SetMouseHandler(this);
  if (m_pPane->Create(IDD_VIDEO_DLG, this)) {
    m_pPane->SetWndRect({10, 10, kPaneWidth, kPaneHeight});
    m_pPane->ShowWindow(SW_SHOW);
  }
  if (CPlayBase* player = m_pPane->Player()) {
    // The picture fills the pane, so that pane pixels map straight to video pixels.
    player->m_nFullFill = 1;
    // The flag above is set in either case; this call is for a player that already has an id.
    if (player->PlayerId() != nullptr) IP_TPS_SetFullFillStatus(player->PlayerId(), 1);
  }
  LoadText();
  return TRUE;
}

void CAICFGConsTepmDlg::OnDestroy() {
  if (m_pPane != nullptr && m_pPane->Player() != nullptr) m_pPane->Player()->StopVideo();
  CTempConfigPage::OnDestroy();
}

int CAICFGConsTepmDlg::LoadText() {
  if (GetSafeHwnd() == nullptr) return 0;
  FillSwitchCombo(IDC_CMB_BBENABLE);
  SetItemText(IDC_CONTMP_GROUP, "IDC_CONTMP_GROUP", L"黑体参数配置");
  SetItemText(IDC_CONTMP_ENABLE_NAME, "IDC_CONTMP_ENABLE_NAME", L"启用黑体校正");
  SetItemText(IDC_CONTMP_TEMP_NAME, "IDC_CONTMP_TEMP_NAME", L"黑体温度");
  SetItemText(IDC_CONTMP_POS_NAME, "IDC_CONTMP_POS_NAME", L"黑体位置");
  SetItemText(IDC_CONTMP_POS_SEL, "IDC_CONTMP_POS_SEL", L"选择");
  SetItemText(IDC_CONTMP_SAVE, "IDC_CONTMP_SAVE", L"保存");
  return 0;
}

int CAICFGConsTepmDlg::Relayout() {
  CTempConfigPage::Relayout();
  // Set ahead of the early return, so BusyPlace gets this height even when the pane has no window.
  m_nBusyY = 412;
  if (m_pPane == nullptr || m_pPane->GetSafeHwnd() == nullptr) return 0;
  m_pPane->SetWndRect({10, 10, kPaneWidth, kPaneHeight});
  SetLayout(40, -1, 2, 34);
  PlaceAt(IDC_CONTMP_GROUP, 30, 402);
  SetRowY(402 + 20, 2);
  PlaceRowById(IDC_CONTMP_ENABLE_NAME, IDC_CMB_BBENABLE, 26, -1, 160);
  PlaceRowById(IDC_CONTMP_TEMP_NAME, IDC_EDIT_BBTEMP, 26, -1, 160);
  // The row's height is noted before the label is placed, so the edges and the button line up with
  // the label even if placing it moves m_nRowY on.
  const int positionY = m_nRowY;
  PlaceRow(GetDlgItem(IDC_CONTMP_POS_NAME), nullptr, nullptr, 26, -1, 160);
  // The four edges at 50 each, then the select button, wide enough for its text in every language.
  const int edges[] = {IDC_EDIT_BBLEFT, IDC_EDIT_BBTOP, IDC_EDIT_BBRIGHT, IDC_EDIT_BBBOTTOM, 0};
  PlaceRowList(edges, 203, positionY, 50, 26, 15);
  const int select[] = {IDC_CONTMP_POS_SEL, 0};
  // Four edges of 50 with gaps of 15 take 260, so the button starts at 463.
  PlaceRowList(select, 203 + 4 * (50 + 15), positionY, 80, 26, 0);
  GrowRow(IDC_CONTMP_GROUP, 640);
  MoveCtrl(IDC_CONTMP_SAVE, 360, m_nRowY + 15, 80, 26);
  return 0;
}

void CAICFGConsTepmDlg::BeforeRequest() {
  // A stream of the device replaces the one shown; a device without a login is logged in again by the player,
  // so the request after it uses the new login.
  if (m_pPane != nullptr && m_pPane->Player() != nullptr) {
    m_pPane->Player()->PlayVideo(m_device.id, m_device.name, 1);
  }
}

void CAICFGConsTepmDlg::ApplyReply(const std::map<std::string, std::string>& attributes) {
  // Edits and fields are paired by index, so kEdits and kBlackBodyFields must keep the same order
  // and length.
  for (size_t i = 0; i < std::size(kEdits); ++i)
    SetDlgItemInt(kEdits[i], ReadField(attributes, kBlackBodyFields[i]), TRUE);
  // The corners are read back from the edits, so the box shows the clamped values: a reply with
  // Left 700 is drawn at 640.
  const int left = static_cast<int>(GetDlgItemInt(IDC_EDIT_BBLEFT, nullptr, TRUE));
  const int top = static_cast<int>(GetDlgItemInt(IDC_EDIT_BBTOP, nullptr, TRUE));
  const int right = static_cast<int>(GetDlgItemInt(IDC_EDIT_BBRIGHT, nullptr, TRUE));
  const int bottom = static_cast<int>(GetDlgItemInt(IDC_EDIT_BBBOTTOM, nullptr, TRUE));
  // If a drag is under way, its next move draws from this new corner.
  m_drawing.SetAnchor(left, top);
  DrawBox(left, top, right, bottom);
  // A value the combo has no entry for leaves it empty and is kept for the save.
  m_nCameraEnable = ConfigValue(attributes, "Enable", 0);
  const bool shown = m_nCameraEnable == 0 || m_nCameraEnable == 1;
  SendDlgItemMessage(IDC_CMB_BBENABLE, CB_SETCURSEL, static_cast<WPARAM>(shown ? m_nCameraEnable : -1));
}

std::string CAICFGConsTepmDlg::CollectBody() {
  std::vector<std::pair<std::string, int>> values;
  for (size_t i = 0; i < std::size(kEdits); ++i) {
    const ConfigField& field = kBlackBodyFields[i];
    // Drawn points reach the edits without a clamp on this page, so this is where a Right of 700
    // becomes 640.
    values.emplace_back(field.name, ClampDlgItemInt(this, kEdits[i], field.minimum, field.maximum));
  }
  const int selected = static_cast<int>(SendDlgItemMessage(IDC_CMB_BBENABLE, CB_GETCURSEL));
  // CB_GETCURSEL gives -1 when nothing is selected: a camera value of 2 then goes back as 2, while
  // choosing entry 1 sends 1.
  values.emplace_back("Enable", selected >= 0 ? selected : m_nCameraEnable);
  return BuildConfigBody("ConstantTemperature", values);
}

void CAICFGConsTepmDlg::OnSave() { SendBlock(CollectBody()); }

// Arming in the middle of a drag drops it: moves are ignored until the next press.
void CAICFGConsTepmDlg::OnSelect() { m_drawing.Arm(); }

void CAICFGConsTepmDlg::OnMouseEvent(MSG* msg, int) {
  if (msg == nullptr || m_pPane == nullptr || m_pPane->GetSafeHwnd() == nullptr) return;
  if (msg->message != WM_MOUSEMOVE && msg->message != WM_LBUTTONDOWN && msg->message != WM_LBUTTONUP) return;
  if (m_drawing.State() == BoxDrawing::kIdle) return;
  const POINT client = PanePoint(msg, m_pPane.get());
  const int x = m_pPane->ClientXToVideo(client.x);
  const int y = m_pPane->ClientYToVideo(client.y);
  // Handle also advances the drawing state, so it must be called once per message. A press at
  // (100, 80), a move to (300, 200) and a release there leave Left 100, Top 80, Right 300, Bottom
  // 200.
  switch (m_drawing.Handle(msg->message, x, y)) {
    case BoxDrawing::kRelease:
      // The release updates the edits alone; the box stays as the last press or move drew it.
      SetDlgItemInt(IDC_EDIT_BBRIGHT, x, TRUE);
      SetDlgItemInt(IDC_EDIT_BBBOTTOM, y, TRUE);
      return;
    case BoxDrawing::kAnchor:
      SetDlgItemInt(IDC_EDIT_BBLEFT, x, TRUE);
      SetDlgItemInt(IDC_EDIT_BBTOP, y, TRUE);
      // Handle has just stored this point as the anchor, so the shared code below draws a box of
      // zero size and sets all four edits to the press.
      [[fallthrough]];
    case BoxDrawing::kDrag:
      DrawBox(m_drawing.AnchorX(), m_drawing.AnchorY(), x, y);
      SetDlgItemInt(IDC_EDIT_BBRIGHT, x, TRUE);
      SetDlgItemInt(IDC_EDIT_BBBOTTOM, y, TRUE);
      return;
    case BoxDrawing::kNothing: return;
  }
}

void CAICFGConsTepmDlg::DrawBox(int left, int top, int right, int bottom) {
  // The corners are stored before the player is checked, so BoxShown reports them even when there
  // is nothing to draw on.
  m_rcBox.SetRect(left, top, right, bottom);
  if (m_pPane == nullptr || m_pPane->Player() == nullptr) return;
  m_pPane->Player()->SetBoxObject(POINT{left, top}, POINT{right, bottom});
}
