#include "client/capture/PVFVieoDlg.h"

#include <cstdio>
#include <vector>

#include "core/TextConvert.h"
#include "client/capture/AIPVFMainDlg.h"
#include "client/capture/CaptureJournal.h"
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
  SetJournalKind(kPersonVehicleJournal);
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

// This view never sets the face limit, so a recognised face is not shown; any other capture is shown when it has
// a picture. The view gives back the record its strip lets go of.
bool CPVFVieoDlg::ShowRecord(_CAPTURE_RECORD* record, int, int facesLeft) {
  return HandToView(record, facesLeft, [this](_CAPTURE_RECORD* shown) { return m_pOwner->PushCapture(shown); });
}

void CPVFVieoDlg::DrawView() {
  DrawOnOwner(
      m_pOwner, [this](CDC* dc) { m_pOwner->DrawCaptures(dc); }, [this] { m_pOwner->DropCanvases(); });
}

std::string CPVFVieoDlg::BuildStatement(XMysql& db, const _CAPTURE_RECORD& record) {
  return BuildCaptureRecordInsert(db, record);
}
