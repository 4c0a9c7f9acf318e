#include "client/capture/FaceVieoDlg.h"

#include <cstdio>
#include <vector>

#include "BaseClass/TextConvert.h"
#include "client/capture/AIFaceMainDlg.h"
#include "client/video/PlayBase.h"
#include "client/video/VideoBar.h"
#include "client/AppServices.h"
#include "mysql/XMysql.h"

BEGIN_MESSAGE_MAP(CFaceVieoDlg, CVideoDlg)
  ON_WM_LBUTTONDBLCLK()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

// Its video window is a standalone one: double clicks go to this pane, no split-screen menu.
CFaceVieoDlg::CFaceVieoDlg(CAIFaceMainDlg* owner) : CVideoDlg(0, nullptr), m_pOwner(owner) {
  m_pPlayer = new CPlayBase(1, this, L"zh-cn");
  SetWriter(std::make_unique<CDbSaveThread>(this), "FaceVieoDlg", "CFaceVieoDlg::ThreadDbSave");
}

BOOL CFaceVieoDlg::OnInitDialog() {
  CVideoDlg::OnInitDialog();
  if (CVideoBar* bar = Bar()) bar->SetTargetPane(this);
  StartDisplay();
  return TRUE;
}

CFaceVieoDlg::~CFaceVieoDlg() { StopThreads(); }

void CFaceVieoDlg::OnLButtonDblClk(UINT, CPoint) {
  if (CWnd* parent = GetParent()) parent->PostMessage(WM_LBUTTONDBLCLK, 0, 0);
}

void CFaceVieoDlg::OnDestroy() {
  StopDisplay();
  CVideoDlg::OnDestroy();
}

// The strip shows the newest captures within the capture limit, the cards the newest recognitions within the
// face limit (the view's columns and card rows): older backlog is released unseen.
bool CFaceVieoDlg::ShowRecord(_CAPTURE_RECORD* record, int displayLeft, int facesLeft) {
  bool changed = false;
  if (displayLeft < m_nCaptureCount.load() && !record->ImagePath.IsEmpty()) {
    m_pOwner->Strip().AddCaptureImage(*record);
    changed = true;
  }
  if (facesLeft < m_nCardCount.load() && record->HasUser != 0) {
    changed = true;
    FillUserFace(*record);
    m_pOwner->Strip().AddRecognition(*record);
  }
  Release(record);
  return changed;
}

void CFaceVieoDlg::DrawView() {
  if (m_pOwner == nullptr || !::IsWindow(m_pOwner->GetSafeHwnd())) return;
  CDC* dc = m_pOwner->GetDC();
  if (dc == nullptr) return;
  m_pOwner->DrawFaceLists(dc);
  m_pOwner->ReleaseDC(dc);
}

bool CFaceVieoDlg::WriteAllUserIds() {
  return AppServices().UiConfig().IsEnabled("CFaceVieoDlg", "WRITE_ALL_USERID") != 0;
}

std::string CFaceVieoDlg::BuildStatement(XMysql& db, const _CAPTURE_RECORD& record) {
  return BuildFaceRecordCall(db, record, WriteAllUserIds());
}

std::string BuildFaceRecordCall(XMysql& db, const _CAPTURE_RECORD& r, bool allUserIds) {
  const bool withUser = r.Result == 1 || allUserIds;
  const std::string userId = withUser ? db.EscapeText(CStringToUtf8(r.UserId)) : std::string("0");
  const std::string faceId = withUser ? db.EscapeText(CStringToUtf8(r.FaceId)) : std::string("0");
  const std::string time = db.EscapeText(CStringToUtf8(r.AddTM));
  const std::string path = db.EscapeText(CStringToUtf8(r.ImagePath));
  std::vector<char> sql(userId.size() + faceId.size() + time.size() + path.size() + 1024);
  const int length = std::snprintf(
      sql.data(), sql.size(), "call p_Attend_AddFaceRecordV2('%lld', '%s', '%s', %d, %d, '%s', '%s',%d,%d,%d,%d,%d,%d);",
      static_cast<long long>(r.Device.id), userId.c_str(), faceId.c_str(), r.Similar, r.Alive, time.c_str(),
      path.c_str(), r.Result, r.DoorOpen, r.FaceMask, r.Temperature, r.TemperatureOk, r.Hat);
  if (length <= 0) return std::string();
  return std::string(sql.data(), static_cast<size_t>(length));
}
