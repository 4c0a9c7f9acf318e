#include "client/capture/FaceVieoDlg.h"

#include <cstdio>
#include <vector>

#include "core/TextConvert.h"
#include "client/capture/AIFaceMainDlg.h"
#include "client/capture/CaptureJournal.h"
#include "client/capture/CaptureQueries.h"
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
  SetJournalKind(kFaceJournal);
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
  DrawOnOwner(
      m_pOwner, [this](CDC* dc) { m_pOwner->DrawFaceLists(dc); }, [this] { m_pOwner->DropCanvases(); });
}

bool CFaceVieoDlg::WriteAllUserIds() {
  return AppServices().UiConfig().IsEnabled("CFaceVieoDlg", "WRITE_ALL_USERID") != 0;
}

std::string CFaceVieoDlg::BuildStatement(XMysql& db, const _CAPTURE_RECORD& record) {
  return BuildFaceRecordCall(db, record, WriteAllUserIds());
}
