#include "client/capture/PVFVieoDlg.h"

#include <cstdio>
#include <vector>

#include "BaseClass/TextConvert.h"
#include "client/capture/AIPVFMainDlg.h"
#include "client/capture/CaptureQueries.h"
#include "client/video/PlayBase.h"
#include "client/video/VideoBar.h"
#include "mysql/XMysql.h"

BEGIN_MESSAGE_MAP(CPVFVieoDlg, CVideoDlg)
  ON_WM_LBUTTONDBLCLK()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

// Its video window is a standalone one: double clicks go to this pane, no split-screen menu.
CPVFVieoDlg::CPVFVieoDlg(CAIPVFMainDlg* owner) : CVideoDlg(0, nullptr), m_pOwner(owner) {
  m_pPlayer = new CPlayBase(1, this, L"zh-cn");
  SetWriter(std::make_unique<CPVFDbSaveThread>(this), "PVFVieoDlg", "CPVFVieoDlg::ThreadDbSave");
}

BOOL CPVFVieoDlg::OnInitDialog() {
  CVideoDlg::OnInitDialog();
  if (CVideoBar* bar = Bar()) bar->SetTargetPane(this);
  StartDisplay();
  return TRUE;
}

CPVFVieoDlg::~CPVFVieoDlg() { StopThreads(); }

// A double click in the pane is the view's: it toggles full screen.
void CPVFVieoDlg::OnLButtonDblClk(UINT, CPoint) {
  if (CWnd* parent = GetParent()) parent->PostMessage(WM_LBUTTONDBLCLK, 0, 0);
}

void CPVFVieoDlg::OnDestroy() {
  StopDisplay();
  CVideoDlg::OnDestroy();
}

// A recognised face is shown only within the face limit, which this view never sets; any other capture is
// shown when it has a picture. The view gives back the record its strip lets go of.
bool CPVFVieoDlg::ShowRecord(_CAPTURE_RECORD* record, int, int facesLeft) {
  _CAPTURE_RECORD* back = record;
  bool changed = false;
  if (record->HasUser != 0 && record->FileType % 10 == 1) {
    if (facesLeft < m_nFaceLimit.load()) {
      changed = true;
      FillUserFace(*record);
      back = m_pOwner->PushCapture(record);
    }
  } else {
    changed = true;
    if (!record->ImagePath.IsEmpty()) back = m_pOwner->PushCapture(record);
  }
  Release(back);
  return changed;
}

void CPVFVieoDlg::DrawView() {
  DrawOnOwner(m_pOwner, [this](CDC* dc) { m_pOwner->DrawCaptures(dc); });
}

std::string CPVFVieoDlg::BuildStatement(XMysql& db, const _CAPTURE_RECORD& record) {
  return BuildCaptureRecordInsert(db, record);
}
