#include "client/capture/PVFVieoDlg.h"

#include "client/capture/AIPVFMainDlg.h"

BEGIN_MESSAGE_MAP(CPVFVieoDlg, CDialogEx)
  ON_WM_LBUTTONDBLCLK()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

CPVFVieoDlg::CPVFVieoDlg(CAIPVFMainDlg* owner) : CDialogEx(kTemplateId, nullptr), m_pOwner(owner) {}

CPVFVieoDlg::~CPVFVieoDlg() { StopDisplay(); }

// A double click in the pane is the view's: it toggles full screen.
void CPVFVieoDlg::OnLButtonDblClk(UINT, CPoint) {
  if (CWnd* parent = GetParent()) parent->PostMessage(WM_LBUTTONDBLCLK, 0, 0);
}

void CPVFVieoDlg::OnDestroy() {
  StopDisplay();
  CDialogEx::OnDestroy();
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
