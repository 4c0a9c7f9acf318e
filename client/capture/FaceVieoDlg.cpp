#include "client/capture/FaceVieoDlg.h"

#include "client/capture/AIFaceMainDlg.h"
#include "client/video/PlayBase.h"

BEGIN_MESSAGE_MAP(CFaceVieoDlg, CVideoDlg)
  ON_WM_LBUTTONDBLCLK()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

// Its video window is a standalone one: double clicks go to this pane, no split-screen menu.
CFaceVieoDlg::CFaceVieoDlg(CAIFaceMainDlg* owner) : CVideoDlg(0, nullptr), m_pOwner(owner) {
  m_pPlayer = new CPlayBase(1, this, L"zh-cn");
}

CFaceVieoDlg::~CFaceVieoDlg() { StopDisplay(); }

void CFaceVieoDlg::OnLButtonDblClk(UINT, CPoint) {
  if (CWnd* parent = GetParent()) parent->PostMessage(WM_LBUTTONDBLCLK, 0, 0);
}

void CFaceVieoDlg::OnDestroy() {
  StopDisplay();
  CVideoDlg::OnDestroy();
}

// Older captures of a batch than the strip holds would be pushed out at once: only the last ones are shown.
int CFaceVieoDlg::ShowBatch(std::vector<_CAPTURE_RECORD*>& batch, size_t queuedAfter, size_t recognisedAfter) {
  int changed = 0;
  const size_t captures = static_cast<size_t>(std::max(0, m_nCaptureCount.load()));
  const size_t cards = static_cast<size_t>(std::max(0, m_nCardCount.load()));
  size_t recognisedLeft = recognisedAfter;
  for (const _CAPTURE_RECORD* record : batch) recognisedLeft += record->HasUser == 1 ? 1 : 0;
  for (size_t i = 0; i < batch.size(); ++i) {
    _CAPTURE_RECORD* record = batch[i];
    const size_t remaining = batch.size() - 1 - i + queuedAfter;
    if (record->HasUser == 1) --recognisedLeft;
    if (m_pOwner != nullptr) {
      if (remaining < captures && !record->ImagePath.IsEmpty()) {
        m_pOwner->Strip().AddCaptureImage(*record);
        ++changed;
      }
      if (record->HasUser == 1 && recognisedLeft < cards) {
        m_pOwner->Strip().AddRecognition(*record);
        ++changed;
      }
    }
    Release(record);
  }
  return changed;
}

void CFaceVieoDlg::DrawView() {
  if (m_pOwner == nullptr || !::IsWindow(m_pOwner->GetSafeHwnd())) return;
  CDC* dc = m_pOwner->GetDC();
  if (dc == nullptr) return;
  m_pOwner->DrawFaceLists(dc);
  m_pOwner->ReleaseDC(dc);
}
