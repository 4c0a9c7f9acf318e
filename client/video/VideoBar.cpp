/*
 * Turns clicks on the three toolbar buttons into calls on the target pane's player and keeps the
 * buttons in step with play and recording state. The player is looked up at each click, so a
 * target pane without one is passed over. SetPlayState decides which buttons are enabled, while
 * the record caption changes through SetRecordLook, reached from a click, from the two look
 * messages or from a drop to state 0.
 */
#include "client/video/VideoBar.h"

#include "client/AppServices.h"
#include "client/video/PlayBase.h"
#include "client/video/VideoDlg.h"
#include "client/video/VideoMessages.h"
#include "client/video/VideoText.h"
#include "platform/ui/msgbox.h"
#include "resources/resource.h"

BEGIN_MESSAGE_MAP(CVideoBar, CDialogEx)
ON_BN_CLICKED(IDC_VIDEOBAR_CAPTURE, OnBnClickedCapture)
ON_BN_CLICKED(IDC_VIDEOBAR_RECORD, OnBnClickedRecord)
ON_BN_CLICKED(IDC_BTN_STOPPLAY, OnBnClickedStop)
ON_MESSAGE(WM_VIDEOBAR_RECORDING, OnRecordingLook)
ON_MESSAGE(WM_VIDEOBAR_IDLE, OnIdleLook)
END_MESSAGE_MAP()

CVideoBar::CVideoBar(CVideoDlg* target) : CDialogEx(IDD_VIDEOBAR_DLG, nullptr), m_pTarget(target) {}

BOOL CVideoBar::OnInitDialog() {
  CDialogEx::OnInitDialog();
  SetDlgItemText(IDC_VIDEOBAR_CAPTURE, VideoText("STR_PLAYBASE_CAPIMG", L"抓图"));
  SetDlgItemText(IDC_BTN_STOPPLAY, VideoText("STR_PLAYBASE_STOPPLAY", L"停止预览"));
  SetRecordLook(false);
  SetPlayState(0);
  return TRUE;
}

// The flag is stored before the window check, so IsRecordingLook answers correctly even while
// there is no window to carry the caption.
void CVideoBar::SetRecordLook(bool recording) {
  m_bRecordingLook = recording;
  if (GetSafeHwnd() == nullptr) return;
  SetDlgItemText(IDC_VIDEOBAR_RECORD, recording ? VideoText("STR_PLAYBASE_STOPREC", L"停止录像")
                                                : VideoText("STR_PLAYBASE_STARTREC", L"开始录像"));
}

void CVideoBar::SetPlayState(int state) {
  if (GetSafeHwnd() == nullptr || state == 2) return;
  const BOOL all = state == 3;
  for (UINT id : {IDC_VIDEOBAR_CAPTURE, IDC_VIDEOBAR_RECORD}) {
    if (CWnd* button = GetDlgItem(id)) button->EnableWindow(all);
  }
  if (CWnd* stop = GetDlgItem(IDC_BTN_STOPPLAY)) stop->EnableWindow(state != 0);
  if (state == 0) SetRecordLook(false);
}

LRESULT CVideoBar::OnRecordingLook(WPARAM, LPARAM) {
  SetRecordLook(true);
  return 0;
}

LRESULT CVideoBar::OnIdleLook(WPARAM, LPARAM) {
  SetRecordLook(false);
  return 0;
}

void CVideoBar::OnBnClickedCapture() {
  if (m_pTarget != nullptr && m_pTarget->Player() != nullptr) m_pTarget->Player()->CapturePicture();
}

void CVideoBar::OnBnClickedRecord() {
  if (m_pTarget == nullptr || m_pTarget->Player() == nullptr) return;
  CPlayBase* player = m_pTarget->Player();
  // Stopping comes before the rights check, so a user without the record right can still end a
  // running recording; only starting one needs it.
  if (player->m_bRecording.load() != 0) {
    const CString file = player->StopRecord();
    SetRecordLook(false);
    ::MessageBox(GetSafeHwnd(), VideoText("VIDEOBAR_RECORD_SAVED", L"录像已保存：") + file, L"Telvane", MB_OK);
    return;
  }
  if (!AppServices().HasRight("video", "record")) return;
  // The caption follows StartRecord's result: after a failed start the button still offers to
  // record.
  SetRecordLook(player->StartRecord());
}

void CVideoBar::OnBnClickedStop() {
  if (m_pTarget == nullptr || m_pTarget->Player() == nullptr) return;
  m_pTarget->Player()->StopVideo();
  m_pTarget->Invalidate(TRUE);
}
