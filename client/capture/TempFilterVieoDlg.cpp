#include "client/capture/TempFilterVieoDlg.h"

#include "client/capture/TemperatureFilterDlg.h"
#include "client/video/PlayBase.h"
#include "client/video/VideoBar.h"

BEGIN_MESSAGE_MAP(CTempFilterVieoDlg, CVideoDlg)
ON_WM_LBUTTONDBLCLK()
END_MESSAGE_MAP()

CTempFilterVieoDlg::CTempFilterVieoDlg(CTemperatureFilterDlg* owner) : CVideoDlg(0, nullptr), m_pOwner(owner) {
  // A stand-alone player: its double clicks come to this pane, its menu has no split-screen choices.
  m_pPlayer = new CPlayBase(1, this, L"zh-cn");
  SetWriter(std::make_unique<CTempFilterDbSaveThread>(this), "TempFilterVieoDlg", "CTempFilterVieoDlg::ThreadDbSave");
}

CTempFilterVieoDlg::~CTempFilterVieoDlg() { StopThreads(); }

BOOL CTempFilterVieoDlg::OnInitDialog() {
  CVideoDlg::OnInitDialog();
  if (CVideoBar* bar = Bar()) bar->SetTargetPane(this);
  StartDisplay();
  return TRUE;
}

// The pane hides when its player falls back to idle (its menu's stop) and shows for every other state; the
// page's next layout shows it again. Showing an idle pane reports state 0 again, which changes nothing.
void CTempFilterVieoDlg::SetPlayState(int state) {
  CVideoDlg::SetPlayState(state);
  const int previous = m_nLastPlayState;
  m_nLastPlayState = state;
  if (GetSafeHwnd() == nullptr || state == previous) return;
  ShowWindow(state == 0 ? SW_HIDE : SW_SHOW);
}

void CTempFilterVieoDlg::OnLButtonDblClk(UINT, CPoint) {
  if (CWnd* parent = GetParent()) parent->PostMessage(WM_LBUTTONDBLCLK, 0, 0);
}

int CTempFilterVieoDlg::AddCaptureRecord(LONGLONG loginHandle, _CAPTURE_RECORD* record) {
  const int result = CCapturePane::AddCaptureRecord(loginHandle, record);
  if (result == 0 && m_pOwner != nullptr) m_pOwner->CountTempRecord(*record);
  return result;
}

bool CTempFilterVieoDlg::Accepts(const _CAPTURE_RECORD& record) {
  return record.Temperature > 0 && record.TemperatureOk != -1;
}

bool CTempFilterVieoDlg::ShowRecord(_CAPTURE_RECORD* record, int, int facesLeft) {
  return HandToView(record, facesLeft, [this](_CAPTURE_RECORD* shown) { return m_pOwner->AddTempRecord(shown); });
}

void CTempFilterVieoDlg::DrawView() {
  DrawOnOwner(
      m_pOwner, [this](CDC* dc) { m_pOwner->DrawPage(dc); }, [this] { m_pOwner->DropCanvases(); });
}
