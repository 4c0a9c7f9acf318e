/*
 * Records how an alarm was handled, passing the work from the window to a job and back.
 * OnHandleAlarm copies the edit field into m_strCheckInfo and starts the job, Thread writes that
 * copy to the alarm and posts a small JSON text with the outcome, and OnJobResult reads the code
 * from it and either closes the dialog or shows a message. When m_strOldCheckInfo is filled the
 * dialog only shows the earlier handling, and its button just closes it.
 */
#include "client/capture/AlarmFeedBackDlg.h"

#include "core/Lang.h"
#include "core/WriteLog.h"
#include "client/UserLogTypes.h"
#include "client/capture/CaptureQueries.h"
#include "client/AppServices.h"
#include "client/RoleCameras.h"
#include "resources/resource.h"

IMPLEMENT_DYNAMIC(CAlarmFeedBackDlg, CHttpRecordTBaseDialog)

BEGIN_MESSAGE_MAP(CAlarmFeedBackDlg, CHttpRecordTBaseDialog)
  ON_BN_CLICKED(IDC_BNT_HANDLEALARM, OnHandleAlarm)
END_MESSAGE_MAP()

// The record id is the caller's to set; 0 is refused by the job without a statement.
CAlarmFeedBackDlg::CAlarmFeedBackDlg(CWnd* parent, const wchar_t* lang)
    : CHttpRecordTBaseDialog(IDD_ALARMFEEDBACK_DLG, parent, nullptr, lang), m_nRecordID(0) {
  LoadSkinImage(L"titlebg.png", kSkinTitleStrip, 40);
}

// The job is ended here, while m_nRecordID and m_strCheckInfo, which it reads, still exist; by the
// time a base destructor runs they are gone.
CAlarmFeedBackDlg::~CAlarmFeedBackDlg() { Kill(-1); }

void CAlarmFeedBackDlg::DoDataExchange(CDataExchange* dx) { CHttpRecordTBaseDialog::DoDataExchange(dx); }

BOOL CAlarmFeedBackDlg::OnInitDialog() {
  CHttpRecordTBaseDialog::OnInitDialog();
  SetTitle(GetText("IDS_ALARM_FEEDBACK_TITLE", L"报警处理"), RGB(230, 230, 230));
  SetDlgItemText(IDC_ALARM_TEXT, m_strAlarmText);
  SetItemText(IDC_ALARM_TYPELABEL, "IDC_ALARM_TYPELABEL", L"设备报警类型");
  SetItemText(IDC_ALARM_CHECKLABEL, "IDC_ALARM_CHECKLABEL", L"处理结果");
  SetItemText(IDC_BNT_HANDLEALARM, "IDC_BNT_HANDLEALARM", L"处理报警");
  // The same button serves both uses: OnHandleAlarm tests this same string, so the caption and the
  // action agree as long as the caller sets it before DoModal.
  if (!m_strOldCheckInfo.IsEmpty()) {
    SetDlgItemText(IDC_EDIT_CHECKINFO, m_strOldCheckInfo);
    SetItemText(IDC_BNT_HANDLEALARM, "IDS_ALARM_FEEDBACK_CLOSEBNT", L"关闭");
  }
  // The fields after the wider label of the language, within the window's right margin.
  static const LabelRow kRows[] = {{IDC_ALARM_TYPELABEL, IDC_ALARM_TEXT, 0},
                                   {IDC_ALARM_CHECKLABEL, IDC_EDIT_CHECKINFO, 0},
                                   {0, 0, 0}};
  static const int kButton[] = {IDC_BNT_HANDLEALARM, 0};
  CRect client;
  GetClientRect(&client);
  // Runs after the label texts are set, because the fields' left edge depends on how wide those
  // texts are.
  AlignFieldsAfterLabels(this, kRows, 8, client.right - 20);
  WidenToText(this, kButton);
  SetCloseButton();
  return TRUE;
}

void CAlarmFeedBackDlg::OnHandleAlarm() {
  if (!m_strOldCheckInfo.IsEmpty()) {
    OnCancel();
    return;
  }
  // A click during a running job is dropped, so m_strCheckInfo is not rewritten while Thread reads
  // it.
  if (IsRunning() != 0) return;
  GetDlgItemText(IDC_EDIT_CHECKINFO, m_strCheckInfo);
  if (m_strCheckInfo.IsEmpty()) {
    ShowMessage(GetText("TIP_FEEDBCK_NOALLOW_EMPTY", L"处理结果不能为空"),
                GetText("TIP_FEEDBCK_INPUT_ERRORMSG", L"输入错误"));
    return;
  }
  StartJob(kJobTimeoutSec, -1, -1);
}

int CAlarmFeedBackDlg::Thread() {
  const int code = HandleAlarmRecord(AppServices().Database(), m_nRecordID, UserCameraScope(), AppServices().UserId(),
                                     m_strCheckInfo);
  Json::Value entry;
  entry["ac"] = "alarmhandle";
  entry["record"] = static_cast<Json::Int64>(m_nRecordID);
  entry["code"] = code;
  entry["func"] = "CAlarmFeedBackDlg::Thread";
  WRITE_LOG(entry, code == kAlarmHandled ? 2 : 1);
  if (code == kAlarmHandled) return PostJobResult("{\"code\":0,\"error\":\"OK\"}", 0);
  return PostJobResult("{\"code\":" + std::to_string(code) + ",\"error\":\"Error\"}", -1);
}

// The int argument is ignored; the outcome comes from the posted text alone, and a text without a
// readable code leaves the dialog as it is.
int CAlarmFeedBackDlg::OnJobResult(const std::string& text, int) {
  int code = 0;
  if (!ReadJobResultCode(text, code)) return 0;
  if (code == kAlarmHandled) {
    // Logs m_strCheckInfo, the text the job was given, and not the edit field, which may have been
    // changed since.
    AddUserLog(USERLOG_HANDLEALARM,
               FillText(GetText("USERLOG_INFO_ALARM", L"处理报警：记录 %s，处理结果：%s"),
                        {CString(std::to_wstring(m_nRecordID).c_str()), m_strCheckInfo}));
    CDialog::OnOK();
    return 0;
  }
  const CString caption = GetText("TIP_FEEDBCK_SAVE_ERROR", L"处理失败");
  if (code == kAlarmHandledByOther) {
    ShowMessage(GetText("TIP_FEEDBCK_BEEN_FEEDBACK_ERROR", L"此报警已被由其它用户处理"), caption);
    CDialog::OnOK();  // handled all the same: the callers take it off their pending lists
    return 0;
  }
  if (code == kAlarmHandleBadRecord) {
    ShowMessage(GetText("TIP_FEEDBCK_ALARMFEEDBCK_ERROR", L"处理报警失败，参数错误,错误代码:-10999997"), caption);
    return 0;
  }
  // Any remaining code is put into the text in place of {error}; code 5 with the default text
  // gives "其它错误5".
  CString message = GetText("TIP_FEEDBCK_OTHER_ERROR", L"其它错误{error}");
  CString number;
  number.Format(L"%d", code);
  message.Replace(L"{error}", number);
  ShowMessage(message, caption);
  return 0;
}
