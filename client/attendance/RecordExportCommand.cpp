/*
 * Carries one export button through its life. RunExportCommand goes to ExportCommandAsk while the
 * page's thread is busy, and otherwise through the caller's prepare, MakeExportFolder and
 * StartExportJob. The page's m_nJobKind says whose job the thread has, so it is compared with the
 * command's jobCode before a stop is offered or the running text is shown. The texts the job posts
 * come back through ExportCommandText, which ends by giving the button its idle text.
 */
#include "client/attendance/RecordExportCommand.h"

#include "core/Globals.h"
#include "BaseClass/RecordExport.h"
#include "BaseClass/ShellHelpers.h"
#include "platform/ui/msgbox.h"
#include "platform/win/file.h"
#include "platform/win/time.h"

int ExportCommandAsk(CAttendRecordBaseDlg& page, const EXPORT_COMMAND& command) {
  if (page.m_nJobKind != command.jobCode) {
    page.ShowMessage(page.GetText("MSG_NOFINISH_ACTION", L"当前正在操作，不能导出"), L"Telvane");
    return kExportNothing;
  }
  const CString question = page.GetText("MSG_NOFINISHEXP_STOPIT", L"正在导出数据，确定取消吗?");
  if (::MessageBox(page.GetSafeHwnd(), question, L"Telvane", MB_YESNO) != IDYES) return kExportNothing;
  // The idle text returns at once; ExportCommandText sets it again when the job posts its end.
  page.SetItemText(command.buttonId, command.idleKey, command.idleText);
  page.Kill(0);
  return kExportStopAsked;
}

bool MakeExportFolder(CAttendRecordBaseDlg& page, CString& exportDir) {
  CString base = g_strProgramDir;
  // "C:\App" and "C:\App\" both give "C:\App\Export\"; an empty g_strProgramDir leaves a path
  // relative to the current directory.
  if (!base.IsEmpty() && base.Right(1) != L"\\" && base.Right(1) != L"/") base += L"\\";
  base += L"Export\\";
  CreateDirectoryW(base, nullptr);
  SYSTEMTIME now{};
  GetLocalTime(&now);
  CString dated;
  dated.Format(L"%ls%04d-%02d-%02d_%02d%02d%02d", base.GetString(), now.wYear, now.wMonth, now.wDay, now.wHour,
               now.wMinute, now.wSecond);
  CreateDirectoryW(dated, nullptr);
  // CreateDirectoryW also fails for a folder that exists, so the attributes decide: a folder
  // already there passes, a plain file of that name does not.
  const DWORD attributes = GetFileAttributesW(dated);
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    page.ShowMessage(page.GetText("MSG_NOTALLOW_EXP_DIRERR", L"导出错误，无法创建导出目录"), L"Telvane");
    return false;
  }
  exportDir = dated;
  return true;
}

int StartExportJob(CAttendRecordBaseDlg& page, const EXPORT_COMMAND& command) {
  page.SetItemText(command.buttonId, command.runningKey, command.runningText);
  // Set before Start so that the new thread finds its job code; a failed start puts it back to 0.
  page.m_nJobKind = command.jobCode;
  if (page.Start(CHttpRecordTBaseDialog::kJobStackBytes) != 0) {
    page.m_nJobKind = 0;
    page.SetItemText(command.buttonId, command.idleKey, command.idleText);
    return kExportNothing;
  }
  return kExportStarted;
}

void SetExportCommandText(CAttendRecordBaseDlg& page, const EXPORT_COMMAND& command) {
  if (page.IsRunning() && page.m_nJobKind == command.jobCode) {
    page.SetItemText(command.buttonId, command.runningKey, command.runningText);
  } else {
    page.SetItemText(command.buttonId, command.idleKey, command.idleText);
  }
}

bool ExportCommandText(CAttendRecordBaseDlg& page, const EXPORT_COMMAND& command, const CString& exportDir, int id,
                       const wchar_t* text) {
  if (id != kExportProgressId && id != kExportFinishedId && id != kExportUnfinishedId) return false;
  // Both sources may give null, hence the tests before each use.
  CWnd* label = page.m_pPageLabel != nullptr ? page.m_pPageLabel : page.GetDlgItem(691);
  if (id == kExportProgressId) {
    if (label != nullptr) label->SetWindowText(text);
    return true;
  }
  // The end stays in the label with the workbook's path: the rows read so far are in it either way.
  const CString file = exportDir + L"\\" + kExportFileName;
  if (label != nullptr) label->SetWindowText(WrittenFileText(page, text != nullptr ? text : L"", file));
  page.SetItemText(command.buttonId, command.idleKey, command.idleText);
  if (id == kExportFinishedId) OpenWrittenFileFolder(&page, page, file);
  return true;
}
