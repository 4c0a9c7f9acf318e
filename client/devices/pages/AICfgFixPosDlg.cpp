/*
 * Shows a device's main and sub streams, lets the user set a rectangle on the main picture, and
 * draws a small composite with the sub picture blended into that rectangle. Replies, edits, clicks
 * and nudges lead to SetRectangle, which publishes the corners, and DrawBox, which marks them on
 * pane 1. The blend thread runs BlendLoop, and each BlendPass takes one copy of the geometry,
 * after both captures have succeeded. The thread must be stopped before the players change their
 * streams or the panes go away, because it reads both through bare pointers.
 */
#include "client/devices/pages/AICfgFixPosDlg.h"

#include <algorithm>
#include <cstring>

#include <json/json.h>

#include "core/WriteLog.h"
#include "client/devices/YuvConvert.h"
#include "client/video/PlayBase.h"
#include "platform/camsdk/PlayerStreams.h"
#include "platform/kits/CxImage.h"
#include "resources/resource.h"

namespace {

// The block's fields in body order with their edits (kFixPosFields holds the names and ranges).
constexpr int kEdits[] = {IDC_EDIT_FPLEFT,   IDC_EDIT_FPTOP,      IDC_EDIT_FPRIGHT,
                          IDC_EDIT_FPBOTTOM, IDC_EDIT_FPFACESIZE, IDC_EDIT_FPDISTANCE};
// The wait comes before a pass, so the real period is this time plus what the pass itself takes.
constexpr int kBlendIntervalMs = 30;

// The message may belong to another window than the pane, such as a child of it, so the point goes
// through screen coordinates to become relative to the pane.
POINT PanePoint(const MSG* msg, CWnd* pane) {
  POINT point{GET_X_LPARAM(msg->lParam), GET_Y_LPARAM(msg->lParam)};
  ::ClientToScreen(msg->hwnd, &point);
  pane->ScreenToClient(&point);
  return point;
}

// Gives the SDK call the YuvCaptureFn shape, so that BlendPass can be run with a different capture
// function.
LONG CaptureFromPlayer(void* player, BYTE* area, LONG* size, LONG* width, LONG* height, LONG* stride) {
  return IP_TPS_CatchYuvBuffer(player, area, size, width, height, stride);
}

}  // namespace

// Passes itself along so that the loop can test IsRunning and wait on this very thread.
int CBlendImageThread::Thread() { return m_pOwner->BlendLoop(this); }

bool BlendSource::Capture(YuvCaptureFn capture, void* player) {
  if (player == nullptr) return false;
  // The size goes in as the room available and comes back as the room needed when the area is too
  // small. The cap keeps it within a positive LONG.
  LONG size = static_cast<LONG>(std::min<size_t>(area.Capacity(), 0x7fffffff));
  width = height = stride = 0;
  const LONG result = capture(player, area.Frame(), &size, &width, &height, &stride);
  if (result == IPC_ERR_YUV_AREA_SMALL) {
    // Even when Grow succeeds this pass has no picture, so the function still returns false and
    // the next pass captures into the larger area.
    if (size <= 0 || !area.Grow(static_cast<size_t>(size))) {
      Json::Value entry;
      entry["ac"] = "device";
      entry["func"] = "BlendSource::Capture";
      entry["msg"] = "frame skipped: beyond an 8K frame";
      entry["size"] = static_cast<Json::Int64>(size);
      WRITE_LOG(entry, 1);
    }
    return false;
  }
  if (result <= 0 || width <= 0 || height <= 0 || stride <= 0) return false;
  // The line lengths of the three planes, with the two chroma planes at half the luma length: a
  // stride of 1920 gives 1920, 960, 960, 0. They are known only after the capture, and
  // FrameToBgr24 is later given the record that starts with them.
  const int32_t header[4] = {stride, stride / 2, stride / 2, 0};
  std::memcpy(area.Record(), header, sizeof(header));
  return true;
}

IMPLEMENT_DYNAMIC(CAICfgFixPosDlg, CTempConfigPage)

BEGIN_MESSAGE_MAP(CAICfgFixPosDlg, CTempConfigPage)
ON_BN_CLICKED(IDC_FIXPOS_SAVE, OnSave)
ON_BN_CLICKED(IDC_FIXPOS_LEFTTOP_SEL, OnSelectTopLeft)
ON_BN_CLICKED(IDC_FIXPOS_RIGHTBOTTOM_SEL, OnSelectBottomRight)
ON_BN_CLICKED(IDC_FIXPOS_UP, OnNudgeUp)
ON_BN_CLICKED(IDC_FIXPOS_DOWN, OnNudgeDown)
ON_BN_CLICKED(IDC_FIXPOS_LEFT, OnNudgeLeft)
ON_BN_CLICKED(IDC_FIXPOS_RIGHT, OnNudgeRight)
END_MESSAGE_MAP()

CAICfgFixPosDlg::CAICfgFixPosDlg(CWnd* parent, const wchar_t* language)
    : CTempConfigPage(IDD_AICFGFIXPOS_DLG, parent, language, kGetCommand, kSetCommand) {
  // Done in the constructor because the blend thread, which converts frames, is first started in
  // SelectDevice.
  InitYuvTables();
}

CAICfgFixPosDlg::~CAICfgFixPosDlg() {
  // The thread uses the panes and this object's buffers, so it has to end before either is
  // destroyed, also when OnDestroy has not run.
  m_blendThread.Kill(-1);
  for (auto* pane : {m_pPane1.get(), m_pPane2.get()}) {
    if (pane != nullptr && pane->GetSafeHwnd() != nullptr) pane->DestroyWindow();
  }
}

BOOL CAICfgFixPosDlg::OnInitDialog() {
  CHttpRecordTBaseDialog::OnInitDialog();
  m_pPane1 = std::make_unique<CVideoDlg>(0, nullptr);
  m_pPane2 = std::make_unique<CVideoDlg>(0, nullptr);
  // Only pane 1 reports its mouse messages here, so a click on the sub-stream preview cannot set a
  // corner.
  m_pPane1->SetMouseHandler(this);
  m_pPane2->m_nIndex = 1;
  for (auto* pane : {m_pPane1.get(), m_pPane2.get()}) {
    if (pane->Create(IDD_VIDEO_DLG, this)) pane->ShowWindow(SW_SHOW);
    if (CPlayBase* player = pane->Player()) {
      player->m_nFullFill = 1;
      if (player->PlayerId() != nullptr) IP_TPS_SetFullFillStatus(player->PlayerId(), 1);
    }
  }
  LoadText();
  return TRUE;
}

void CAICfgFixPosDlg::StopPreviews() {
  for (auto* pane : {m_pPane1.get(), m_pPane2.get()}) {
    if (pane != nullptr && pane->Player() != nullptr) pane->Player()->StopVideo();
  }
}

void CAICfgFixPosDlg::OnDestroy() {
  // The thread goes first, since StopVideo changes the players it captures from.
  m_blendThread.Kill(-1);
  StopPreviews();
  CTempConfigPage::OnDestroy();
}

int CAICfgFixPosDlg::LoadText() {
  if (GetSafeHwnd() == nullptr) return 0;
  SetItemText(IDC_FIXPOS_GROUP, "IDC_FIXPOS_GROUP", L"位置校正参数配置");
  SetItemText(IDC_FIXPOS_LEFTTOP_NAME, "IDC_FIXPOS_LEFTTOP_NAME", L"左上角");
  SetItemText(IDC_FIXPOS_RIGHTBOTTOM_NAME, "IDC_FIXPOS_RIGHTBOTTOM_NAME", L"右下角");
  SetItemText(IDC_FIXPOS_FACESIZE_NAME, "IDC_FIXPOS_FACESIZE_NAME", L"人脸大小(48-800)");
  SetItemText(IDC_FIXPOS_DISTANCE_NAME, "IDC_FIXPOS_DISTANCE_NAME", L"距离（单位CM）(50-1600)");
  SetItemText(IDC_FIXPOS_LEFTTOP_SEL, "IDC_FIXPOS_LEFTTOP_SEL", L"选择");
  SetItemText(IDC_FIXPOS_RIGHTBOTTOM_SEL, "IDC_FIXPOS_RIGHTBOTTOM_SEL", L"选择");
  SetItemText(IDC_FIXPOS_SAVE, "IDC_FIXPOS_SAVE", L"保存");
  return 0;
}

int CAICfgFixPosDlg::Relayout() {
  CTempConfigPage::Relayout();
  CRect client;
  GetClientRect(&client);
  {
    // The lock covers just these two writes. TakeRectangleFromEdits below takes the same
    // non-recursive mutex through SetRectangle, so holding it for the whole layout would deadlock.
    std::lock_guard<std::mutex> lock(m_geometryLock);
    m_geometry.clientWidth = client.Width();
    m_geometry.clientHeight = client.Height();
  }
  // Two 4:3 panes share the width with 10 pixels at each side and between them: a client width of
  // 1030 gives w = 500, h = 375, pane 2 at x = 520 and the busy row at 405.
  const int w = (client.Width() - 30) / 2;
  const int h = w * 3 / 4;
  m_nBusyY = h + 30;
  // A layout can come before OnInitDialog has made the panes. The client size is already published
  // by then, and the controls are left where they are.
  if (m_pPane1 == nullptr || m_pPane1->GetSafeHwnd() == nullptr) return 0;
  m_pPane1->SetWndRect({10, 10, w, h});
  m_pPane2->SetWndRect({w + 20, 10, w, h});
  TakeRectangleFromEdits();
  SetLayout(100, -1, 2, 28);
  PlaceAt(IDC_FIXPOS_GROUP, 90, h + 20);
  SetRowY(h + 20 + 20, 2);
  const int cornerY = m_nRowY;
  PlaceRow(GetDlgItem(IDC_FIXPOS_LEFTTOP_NAME), nullptr, nullptr, 22, -1, 60);
  const int topLeft[] = {IDC_EDIT_FPLEFT, IDC_EDIT_FPTOP, IDC_FIXPOS_LEFTTOP_SEL, 0};
  PlaceRowList(topLeft, 263, cornerY, 60, 22, 15);
  const int secondY = m_nRowY;
  PlaceRow(GetDlgItem(IDC_FIXPOS_RIGHTBOTTOM_NAME), nullptr, nullptr, 22, -1, 60);
  const int bottomRight[] = {IDC_EDIT_FPRIGHT, IDC_EDIT_FPBOTTOM, IDC_FIXPOS_RIGHTBOTTOM_SEL, 0};
  PlaceRowList(bottomRight, 263, secondY, 60, 22, 15);
  PlaceRowById(IDC_FIXPOS_FACESIZE_NAME, IDC_EDIT_FPFACESIZE, 22, -1, 160);
  PlaceRowById(IDC_FIXPOS_DISTANCE_NAME, IDC_EDIT_FPDISTANCE, 22, -1, 160);
  // The direction cross beside the two corner rows.
  const int y = secondY;
  // The buttons are 32 by 26 with gaps of 5 pixels. Left ends at x = 532, Up and Down span 537 to
  // 569, and Right begins at 574. Vertically, Up ends 25 above y and Left and Right begin 20 above
  // it.
  MoveCtrl(IDC_FIXPOS_LEFT, 500, y - 20, 32, 26);
  MoveCtrl(IDC_FIXPOS_RIGHT, 574, y - 20, 32, 26);
  MoveCtrl(IDC_FIXPOS_UP, 537, y - 51, 32, 26);
  MoveCtrl(IDC_FIXPOS_DOWN, 537, y + 11, 32, 26);
  GrowRow(IDC_FIXPOS_GROUP, 640);
  MoveCtrl(IDC_FIXPOS_SAVE, 430, m_nRowY + 15, 80, 26);
  return 0;
}

int CAICfgFixPosDlg::SelectDevice(_DEVICE_INFO* device, bool sameItem) {
  if (device == nullptr) return 0;
  CTempConfigPage::SelectDevice(device, sameItem);
  // BeforeRequest leaves the thread stopped. The test avoids a second start in case the base class
  // returned without stopping it.
  if (m_blendThread.IsRunning() == 0) m_blendThread.Start(64000);
  return 0;
}

void CAICfgFixPosDlg::BeforeRequest() {
  // The players' streams change only while the blend thread does not read them.
  m_blendThread.Kill(-1);
  // The last argument picks the stream: 0 for pane 1, whose picture is the background of the
  // composite, and 1 for pane 2, whose picture is laid over it.
  if (m_pPane1 != nullptr && m_pPane1->Player() != nullptr)
    m_pPane1->Player()->PlayVideo(m_device.id, m_device.name, 0);
  if (m_pPane2 != nullptr && m_pPane2->Player() != nullptr)
    m_pPane2->Player()->PlayVideo(m_device.id, m_device.name, 1);
}

void CAICfgFixPosDlg::ApplyReply(const std::map<std::string, std::string>& attributes) {
  // kEdits and kFixPosFields are parallel arrays, so a field added to or moved in one needs the
  // same change in the other.
  for (size_t i = 0; i < std::size(kEdits); ++i)
    SetDlgItemInt(kEdits[i], ReadField(attributes, kFixPosFields[i]), TRUE);
  // The rectangle is read back from the edits, so it matches what the user sees.
  SetRectangle(static_cast<int>(GetDlgItemInt(IDC_EDIT_FPLEFT, nullptr, TRUE)),
               static_cast<int>(GetDlgItemInt(IDC_EDIT_FPTOP, nullptr, TRUE)),
               static_cast<int>(GetDlgItemInt(IDC_EDIT_FPRIGHT, nullptr, TRUE)),
               static_cast<int>(GetDlgItemInt(IDC_EDIT_FPBOTTOM, nullptr, TRUE)));
  DrawBox();
}

std::string CAICfgFixPosDlg::CollectBody() {
  std::vector<std::pair<std::string, int>> values;
  for (size_t i = 0; i < std::size(kEdits); ++i) {
    const ConfigField& field = kFixPosFields[i];
    values.emplace_back(field.name, ClampDlgItemInt(this, kEdits[i], field.minimum, field.maximum));
  }
  // The first four entries are left, top, right and bottom because kEdits starts in that order.
  // ClampDlgItemInt has already limited them, so the published rectangle equals the one sent.
  SetRectangle(values[0].second, values[1].second, values[2].second, values[3].second);
  return BuildConfigBody("TemptureFixPos", values);
}

void CAICfgFixPosDlg::OnSave() {
  // The body is built first because CollectBody also publishes the clamped rectangle, which
  // DrawBox then reads.
  const std::string body = CollectBody();
  DrawBox();
  SendBlock(body);
}

// Arms the top-left corner for the next click in pane 1 and for the direction buttons. Nothing is
// moved or sent yet.
void CAICfgFixPosDlg::OnSelectTopLeft() { m_nCorner = 1; }

void CAICfgFixPosDlg::OnSelectBottomRight() { m_nCorner = 2; }

void CAICfgFixPosDlg::OnNudgeUp() { Nudge(true, -kNudgeStep); }

void CAICfgFixPosDlg::OnNudgeDown() { Nudge(true, kNudgeStep); }

void CAICfgFixPosDlg::OnNudgeLeft() { Nudge(false, -kNudgeStep); }

void CAICfgFixPosDlg::OnNudgeRight() { Nudge(false, kNudgeStep); }

// Moves one coordinate of the pending corner and saves at once. With corner 2 pending, Left turns
// a right edge of 200 into 195. The corner stays pending, so nudges can be repeated, but after a
// click has placed it the Select button is needed again.
void CAICfgFixPosDlg::Nudge(bool vertical, int delta) {
  if (m_nCorner != 1 && m_nCorner != 2) return;
  const int id = m_nCorner == 1 ? (vertical ? IDC_EDIT_FPTOP : IDC_EDIT_FPLEFT)
                                : (vertical ? IDC_EDIT_FPBOTTOM : IDC_EDIT_FPRIGHT);
  const int value = static_cast<int>(GetDlgItemInt(id, nullptr, TRUE)) + delta;
  // Stops at 0 on the low side, so 3 nudged by -5 becomes 0. The upper limit is applied by the
  // clamping in TakeRectangleFromEdits.
  SetDlgItemInt(id, std::max(value, 0), TRUE);
  TakeRectangleFromEdits();
  OnSave();
}

void CAICfgFixPosDlg::TakeRectangleFromEdits() {
  int values[4];
  for (int i = 0; i < 4; ++i)
    values[i] = ClampDlgItemInt(this, kEdits[i], kFixPosFields[i].minimum, kFixPosFields[i].maximum);
  SetRectangle(values[0], values[1], values[2], values[3]);
  DrawBox();
}

void CAICfgFixPosDlg::SetRectangle(int left, int top, int right, int bottom) {
  std::lock_guard<std::mutex> lock(m_geometryLock);
  m_geometry.left = left;
  m_geometry.top = top;
  m_geometry.right = right;
  m_geometry.bottom = bottom;
}

// Returns a copy, so the caller works with corners that belong together even if the rectangle
// changes meanwhile.
BlendGeometry CAICfgFixPosDlg::Geometry() {
  std::lock_guard<std::mutex> lock(m_geometryLock);
  return m_geometry;
}

void CAICfgFixPosDlg::DrawBox() {
  if (m_pPane1 == nullptr || m_pPane1->Player() == nullptr) return;
  const BlendGeometry g = Geometry();
  // m_rcBox has no lock of its own, so this function belongs on the UI thread.
  m_rcBox.SetRect(g.left, g.top, g.right, g.bottom);
  m_pPane1->Player()->SetBoxObject(POINT{g.left, g.top}, POINT{g.right, g.bottom});
}

// Places the pending corner where the main preview was clicked, converted from pane to video
// coordinates. It updates the edits, the published rectangle and the drawn box, but sends nothing:
// the camera gets the corner with the next save.
void CAICfgFixPosDlg::OnMouseEvent(MSG* msg, int) {
  if (msg == nullptr || msg->message != WM_LBUTTONDOWN) return;
  if (m_nCorner != 1 && m_nCorner != 2) return;
  if (m_pPane1 == nullptr || m_pPane1->GetSafeHwnd() == nullptr) return;
  const POINT client = PanePoint(msg, m_pPane1.get());
  const int x = m_pPane1->ClientXToVideo(client.x);
  const int y = m_pPane1->ClientYToVideo(client.y);
  // Starting from the current geometry keeps the opposite corner as it is.
  BlendGeometry g = Geometry();
  if (m_nCorner == 1) {
    SetDlgItemInt(IDC_EDIT_FPLEFT, x, TRUE);
    SetDlgItemInt(IDC_EDIT_FPTOP, y, TRUE);
    g.left = x;
    g.top = y;
  } else {
    SetDlgItemInt(IDC_EDIT_FPRIGHT, x, TRUE);
    SetDlgItemInt(IDC_EDIT_FPBOTTOM, y, TRUE);
    g.right = x;
    g.bottom = y;
  }
  // One press of Select serves one click, so later clicks in the preview change nothing.
  m_nCorner = 0;
  SetRectangle(g.left, g.top, g.right, g.bottom);
  DrawBox();
}

int CAICfgFixPosDlg::BlendLoop(CThreadClass* thread) {
  while (thread->IsRunning() && GetSafeHwnd() == nullptr) thread->Wait(100, 10);
  // The wait above also ends when the thread is told to stop, so there may still be no window
  // here.
  HWND window = GetSafeHwnd();
  if (window == nullptr) return 0;
  HDC target = ::GetDC(window);
  while (thread->IsRunning()) {
    // A zero from Wait leaves the loop without starting another pass, and the window's DC is then
    // released.
    if (thread->Wait(kBlendIntervalMs, 5) == 0) break;
    // The player handles are fetched anew for each pass. A preview without a player gives null,
    // which Capture turns down, so that pass draws nothing.
    void* mainPlayer = m_pPane1 != nullptr && m_pPane1->Player() != nullptr ? m_pPane1->Player()->PlayerId() : nullptr;
    void* subPlayer = m_pPane2 != nullptr && m_pPane2->Player() != nullptr ? m_pPane2->Player()->PlayerId() : nullptr;
    BlendPass(target, &CaptureFromPlayer, mainPlayer, subPlayer);
  }
  ::ReleaseDC(window, target);
  return 0;
}

bool CAICfgFixPosDlg::BlendPass(HDC target, YuvCaptureFn capture, void* mainPlayer, void* subPlayer) {
  // The frame areas are made once and kept, as allocating buffers of this size for each pass would
  // be costly.
  if (m_main == nullptr) m_main = std::make_unique<BlendSource>(kMainFrameBytes);
  if (m_sub == nullptr) m_sub = std::make_unique<BlendSource>(kSubFrameBytes);
  if (!m_main->Capture(capture, mainPlayer)) return false;
  if (!m_sub->Capture(capture, subPlayer)) return false;
  const BlendGeometry g = Geometry();

  // One colour buffer, large enough for the larger frame, that only grows.
  const size_t needed =
      static_cast<size_t>(std::max(m_main->width * m_main->height, m_sub->width * m_sub->height)) * 4 + 1024;
  // Both frames use this buffer in turn, so each must be in its own CxImage before the next is
  // converted. A larger frame of 1920 x 1080 needs 1920 * 1080 * 4 + 1024 = 8,295,424 bytes.
  if (m_colour.size() < needed) m_colour.assign(needed, 0);
  CxImage imageA;
  CxImage imageB;
  const struct {
    BlendSource* source;
    CxImage* image;
  } steps[] = {{m_main.get(), &imageA}, {m_sub.get(), &imageB}};
  for (const auto& step : steps) {
    BlendSource& s = *step.source;
    // Three bytes per pixel with no padding at the line ends: a width of 1280 gives 3840 bytes.
    // The converter and CreateFromArray must be given the same value.
    const int stride = s.width * 3;
    if (FrameToBgr24(s.width, s.height, s.area.Record(), s.area.RecordBytes(), m_colour.data(), stride,
                     m_colour.size()) != 1) {
      return false;
    }
    if (!step.image->CreateFromArray(m_colour.data(), s.width, s.height, 24, stride, true)) return false;
  }

  // The bitmaps and memory contexts are created only after the last early return, so a failed
  // conversion leaves none of them to free.
  HBITMAP bitmapA = imageA.MakeBitmap(target);
  HBITMAP bitmapB = imageB.MakeBitmap(target);
  HDC dcA = ::CreateCompatibleDC(target);
  HDC dcB = ::CreateCompatibleDC(target);
  // The previous objects are kept to be selected back at the end, because a bitmap must not be
  // deleted while it is selected into a context.
  HGDIOBJ oldA = ::SelectObject(dcA, bitmapA);
  HGDIOBJ oldB = ::SelectObject(dcB, bitmapB);
  // A rectangle with its corners the wrong way round blends nothing: the main picture alone is shown.
  if (g.right > g.left && g.bottom > g.top) {
    // A constant weight of 160 out of 255, about 63 percent sub picture: a sub value of 200 over a
    // main value of 100 gives about 163. AlphaBlend also scales the whole sub picture to the
    // rectangle.
    const BLENDFUNCTION blend{AC_SRC_OVER, 0, 160, 0};
    ::AlphaBlend(dcA, g.left, g.top, g.right - g.left, g.bottom - g.top, dcB, 0, 0, m_sub->width, m_sub->height, blend);
  }
  ::SetStretchBltMode(target, HALFTONE);
  ::StretchBlt(target, g.clientWidth - kCompositeWidth, g.clientHeight - kCompositeHeight, kCompositeWidth,
               kCompositeHeight, dcA, 0, 0, m_main->width, m_main->height, SRCCOPY);
  ::SelectObject(dcA, oldA);
  ::SelectObject(dcB, oldB);
  ::DeleteDC(dcA);
  ::DeleteDC(dcB);
  ::DeleteObject(bitmapA);
  ::DeleteObject(bitmapB);
  return true;
}
