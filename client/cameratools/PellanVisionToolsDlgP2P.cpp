// The camera tools page's provisioning: P2P activation (the user types an authorisation code for one checked,
// logged-in camera, which is written to the camera as its user device data, system control 1033) and the import of
// camera lists from workbooks (ToolsImport.h).
#include <tinyxml.h>

#include "core/Globals.h"
#include "core/PathUtil.h"
#include "core/TextConvert.h"
#include "BaseClass/forms/UpdateDlg.h"
#include "client/cameratools/PellanVisionToolsDlg.h"
#include "platform/camsdk/NetSdk.h"
#include "platform/ui/filedialog.h"
#include "platform/win/codepage.h"
#include "resources/resource.h"

namespace {

// The form: the camera's address and serial, a hint and the code's text area.
const wchar_t kP2PKeyForm[] =
    L"<IPCP2PKeyDlg text='P2P授权激活' width=640 height=380>"
    L"<DeviceIP type='showtext' cn='设备IP地址' />"
    L"<DeviceSN type='showtext' cn='设备SN' />"
    L"<TipInfo type='showtext' cn='输入P2P授权激活码' />"
    L"<KeyInfo type='textarea' cn='' />"
    L"</IPCP2PKeyDlg>";

// "<REQUEST_PARAM UserDevData="..." />", the code escaped by the XML printer.
std::string BuildUserDataBody(const std::string& code) {
  TiXmlElement element("REQUEST_PARAM");
  element.SetAttribute("UserDevData", code.c_str());
  TiXmlPrinter printer;
  printer.SetStreamPrinting();
  element.Accept(&printer);
  return printer.CStr();
}

}  // namespace

void CPellanVisionToolsDlg::OnP2PActivation() {
  if (!MayConfigureDevices()) return;
  const std::vector<std::string> serials = CheckedSerials();
  int checked = 0;
  for (int row = 0; row < m_list.GetItemCount(); ++row) checked += m_list.GetCheck(row) ? 1 : 0;
  if (checked != 1) {
    ShowMessage(GetText("IDS_TIP_SELECT_ONLYONE_P2PKEY_DEVICE", L"请选择一个需要激活P2P功能的设备"), g_strMsgTitle);
    return;
  }
  _SEARCH_DEVICE_INFO record;
  // Only a logged-in camera takes the code (a row without camera counts as not logged in).
  if (serials.empty() || !m_model.CopyBySerial(serials.front(), &record) || record.nConnectState != kConnectLoggedIn) {
    ShowMessage(GetText("IDS_TIP_SELECT_P2PDEV_DEVICEOFFLINE", L"选择的设备未登录成功，无法激活P2P功能"),
                g_strMsgTitle);
    return;
  }
  const CString tip = GetText("IPCP2PKeyDlg_TipValue", L"输入P2P授权激活码");
  FormValueMap values = {{"DeviceIP", FieldText(record.SearchRecord.IpAddress)},
                         {"DeviceSN", serials.front()},
                         {"TipInfo", win::WideToUtf8(static_cast<const wchar_t*>(tip))},
                         {"KeyInfo", ""}};
  CUpdateDlg dialog(this, GetLanguage());
  dialog.m_bUtf8 = 1;  // the values above are UTF-8, the hint in any language
  dialog.SetForm(values, kP2PKeyForm, CString());
  if (dialog.DoModal() != IDOK) return;
  auto it = dialog.m_mapValues.find("KeyInfo");
  const std::string code = it != dialog.m_mapValues.end() ? it->second : std::string();
  std::string narrowCode;  // the camera's code page; a code it cannot hold is refused as invalid
  if (code.empty() || !WideToAnsiExact(CString(win::Utf8ToWide(code).c_str()), &narrowCode)) {
    ShowMessage(GetText("IDS_TIP_SELECT_P2PDEV_KEYERROR", L"输入的P2P授权信息无效"), g_strMsgTitle);
    return;
  }
  // The camera may be gone or logged in afresh meanwhile: its record is read again.
  const std::vector<std::string> now = CheckedSerials();
  if (now.empty() || !m_model.CopyBySerial(now.front(), &record)) return;
  const std::string body = BuildUserDataBody(narrowCode);
  const LONG result = IP_NET_DVR_SystemControl(record.lLoginHandle, 1033, 0, body.c_str());
  const CString action = GetText("IDC_BTN_CHANGEP2P_KEY", L"P2P授权激活");
  m_model.SetActionText(now.front(), result >= 0 ? action + L"..."
                                                 : action + (result == IPC_ERR_NOT_LOGGED_IN
                                                                 ? GetText("DEV_STATE_NOLOGIN_TIP", L",未登录")
                                                                 : GetText("DEV_STATE_FAIL_TIP", L",失败")));
}

// ---------------------------------------------------------------------------------------------------------------
// Workbook import.

void CPellanVisionToolsDlg::OnImportDevices() {
  if (m_importJob.IsRunning()) {
    m_importJob.Kill(0);
    return;
  }
  CFileDialog dialog(TRUE, L"*.xlsx", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, L"File(*.xlsx)|*.xlsx||", this);
  if (dialog.DoModal() != IDOK) return;
  m_strImportFile = static_cast<const wchar_t*>(dialog.GetPathName());
  if (!PathExists(m_strImportFile.c_str(), true)) {
    ShowMessage(GetText("IDS_SELECT_FILE_NOFIND", L"所选的文件不存在"), GetText("IDS_FILE_ERROR", L"文件错误"));
    return;
  }
  m_importJob.StartImport(m_strImportFile, GetSafeHwnd());
}

LRESULT CPellanVisionToolsDlg::OnImportRefused(WPARAM, LPARAM) {
  ShowMessage(GetText("IMP_XLSFILE_TOO_LARGE", L"导入文件的内容超出可读取的范围，未导入"),
              GetText("IDS_FILE_ERROR", L"文件错误"));
  return 0;
}

LRESULT CPellanVisionToolsDlg::OnImportRow(WPARAM, LPARAM) {
  ImportedCamera camera;
  while (m_importJob.TakeCamera(&camera)) {
    _SEARCH_DEVICE_INFO record;
    record.strLoginUser = camera.user;
    record.strLoginPassword = camera.password;
    SetFieldText(record.SearchRecord.IpAddress, camera.ip);
    record.SearchRecord.ControlPort = camera.port;
    record.SearchRecord.MediaPort = 554;
    record.SearchRecord.AddedByAddress = 1;
    record.SearchRecord.WebPort = 80;
    m_list.EndEdit(TRUE);
    const int row = AppendRow(std::string());
    if (row >= 0) {
      m_list.SetItemText(row, 0, CString(win::AnsiToWide(FieldText(record.SearchRecord.IpAddress)).c_str()));
      m_list.SetItemText(row, 3, L"---");
    }
    record.nRow = row;
    record.lLoginHandle = IP_NET_DVR_Login(FieldText(record.SearchRecord.IpAddress).c_str(), camera.port,
                                           camera.user.c_str(), camera.password.c_str(), 0);
    SetRowHandle(row, record.lLoginHandle);
    m_model.AddAddedDevice(record.lLoginHandle, record);
  }
  return 0;
}
