#include "client/capture/PVFVieoDlg.h"

#include "client/capture/AIPVFMainDlg.h"
#include "client/video/PlayBase.h"

BEGIN_MESSAGE_MAP(CPVFVieoDlg, CVideoDlg)
  ON_WM_LBUTTONDBLCLK()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

// Its video window is a standalone one: double clicks go to this pane, no split-screen menu.
CPVFVieoDlg::CPVFVieoDlg(CAIPVFMainDlg* owner) : CVideoDlg(0, nullptr), m_pOwner(owner) {
  m_pPlayer = new CPlayBase(1, this, L"zh-cn");
}

CPVFVieoDlg::~CPVFVieoDlg() { StopDisplay(); }

// A double click in the pane is the view's: it toggles full screen.
void CPVFVieoDlg::OnLButtonDblClk(UINT, CPoint) {
  if (CWnd* parent = GetParent()) parent->PostMessage(WM_LBUTTONDBLCLK, 0, 0);
}

void CPVFVieoDlg::OnDestroy() {
  StopDisplay();
  CVideoDlg::OnDestroy();
}

int CPVFVieoDlg::ShowBatch(std::vector<_CAPTURE_RECORD*>& batch, size_t, size_t) {
  int shown = 0;
  for (_CAPTURE_RECORD* record : batch) {
    _CAPTURE_RECORD* back = record;
    if (m_pOwner != nullptr && !record->ImagePath.IsEmpty()) {
      back = m_pOwner->PushCapture(record);
      ++shown;
    }
    Release(back);
  }
  return shown;
}

void CPVFVieoDlg::DrawView() {
  if (m_pOwner == nullptr || !::IsWindow(m_pOwner->GetSafeHwnd())) return;
  CDC* dc = m_pOwner->GetDC();
  if (dc == nullptr) return;
  m_pOwner->DrawCaptures(dc);
  m_pOwner->ReleaseDC(dc);
}
