/*
 * Shows the test's parameters in a skinned modal dialog and hands them back through public
 * members. OnInitDialog fills the fields with fixed starting values, and both the button and Enter
 * lead to OnApply. That reads the fields into the members, checks them if the test is enabled, and
 * closes the dialog only when they pass.
 */
#include "client/cameratools/VideoTestParamDlg.h"

#include <algorithm>
#include <climits>
#include <cwchar>

#include "core/Globals.h"
#include "BaseClass/LangWindowHost.h"
#include "platform/win/codepage.h"
#include "resources/resource.h"

namespace {

constexpr int kPngStyle = 20124;

// A number past the range of int reads as the nearest end of the range, never as its low 32 bits.
int ReadNumber(CWnd* dialog, int id) {
  CString text;
  dialog->GetDlgItemText(id, text);
  // Parsing stops at the first character that is no digit, and text without a number gives 0.
  // "3000000000" becomes 2147483647.
  const long long value = std::wcstoll(text, nullptr, 10);
  return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

}  // namespace

IMPLEMENT_DYNAMIC(CVideoTestParamDlg, TBaseDialog)

BEGIN_MESSAGE_MAP(CVideoTestParamDlg, TBaseDialog)
ON_BN_CLICKED(IDC_VTP_APPLY, OnApply)
END_MESSAGE_MAP()

CVideoTestParamDlg::CVideoTestParamDlg(CWnd* parent, const wchar_t* lang)
    : TBaseDialog(IDD_VIDEOTESTPARAM_DLG, parent, L"", (InstallLangWindowHost(), lang)) {
  m_nCloseButton = 1;
  // The parts are joined without a separator, so g_strProgramDir has to end in a backslash.
  m_strConfigPath = win::WideToAnsi(static_cast<const wchar_t*>(g_strProgramDir)) + "testvideo\\videotest.cfg";
}

CVideoTestParamDlg::~CVideoTestParamDlg() = default;

void CVideoTestParamDlg::DoDataExchange(CDataExchange* dx) {
  TBaseDialog::DoDataExchange(dx);
  // The exchange can run more than once, and a control already attached to its window must not be
  // attached again.
  if (m_chkEnable.GetSafeHwnd() == nullptr) DDX_Control(dx, IDC_VTP_ENABLE, m_chkEnable);
  if (m_btnApply.GetSafeHwnd() == nullptr) DDX_Control(dx, IDC_VTP_APPLY, m_btnApply);
}

BOOL CVideoTestParamDlg::OnInitDialog() {
  // Goes first: the base's data exchange attaches the check box and the button used below.
  TBaseDialog::OnInitDialog();
  SetItemText(IDC_VTP_ENABLELABEL, "IDC_TIPTV_ENABLE", L"是否启动图像测试功能");
  SetItemText(IDC_VTP_CAPLABEL, "IDC_TIPTV_CAPTIME", L"抓拍图像间隔时间（秒）");
  SetItemText(IDC_VTP_RECINTLABEL, "IDC_TIPTV_TIMERVAL", L"录制图像间隔（秒）");
  SetItemText(IDC_VTP_RECLENLABEL, "IDC_TIPTV_RECVAL", L"录制图像时长（秒）");
  m_chkEnable.LoadBitmap(g_strSkinDir + L"checkboxes.bmp");
  m_chkEnable.SetCheck(0);
  // These literals repeat the member defaults in the header; change both together.
  SetDlgItemInt(IDC_VTP_CAPTIME, 600, TRUE);
  SetDlgItemInt(IDC_VTP_RECINTERVAL, 600, TRUE);
  SetDlgItemInt(IDC_VTP_RECDURATION, 180, TRUE);
  m_btnApply.LoadImage(g_strSkinDir + L"normbnt.png", kPngStyle);
  m_btnApply.SetText(GetText("BNTTXT_VIDEOTESTDLG_OK", L"立即生效"));
  const CString title = GetText("VIDEODLG_TITLE_DLG", L"图像测试参数");
  SetWindowText(title);
  LoadSkinImage(L"titlebg.png", kSkinTitleStrip, 40);
  SetTitle(title, RGB(255, 255, 255));
  SetCloseButton();
  return TRUE;
}

// Replaces the base handling, which would close the dialog without the checks.
void CVideoTestParamDlg::OnOK() { OnApply(); }

void CVideoTestParamDlg::OnApply() {
  // The members are overwritten before the checks, so after a refusal they hold the refused
  // values; they count only once the dialog ended with IDOK.
  m_nEnable = m_chkEnable.GetCheck() != 0 ? 1 : 0;
  m_nCaptureInterval = ReadNumber(this, IDC_VTP_CAPTIME);
  m_nRecordInterval = ReadNumber(this, IDC_VTP_RECINTERVAL);
  m_nRecordDuration = ReadNumber(this, IDC_VTP_RECDURATION);
  // With the test switched off the numbers go unchecked and may be zero or negative.
  if (m_nEnable != 0) {
    // A value below one second would fire its action on every pass of the test (about once a second).
    if (m_nCaptureInterval < 1 || m_nRecordInterval < 1 || m_nRecordDuration < 1) {
      ShowMessage(GetText("IDS_VIDEOTEST_VALUE_ERROR", L"抓拍间隔、录制间隔和录制时长至少为1秒"), nullptr);
      return;
    }
    // Equal values are refused as well: 180 every 180 seconds fails, 180 every 600 passes.
    if (m_nRecordDuration >= m_nRecordInterval) {
      ShowMessage(GetText("IDS_VIDEOTEST_TIMECFG_ERROR", L"录制间隔应比录制时长大"), nullptr);
      return;
    }
  }
  EndDialog(IDOK);
}
