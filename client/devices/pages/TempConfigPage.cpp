/*
 * Runs the request and reply cycle shared by pages that edit one block of camera settings.
 * SelectDevice stores the login handle and sends the get command; OnConfigReply filters replies
 * and posts the matching ones, and OnJobResult picks them up and hands the parsed attributes to
 * the derived page. SendBlock takes the same route with the set command. The command number
 * travels with each posted result and tells the two kinds of reply apart.
 */
#include "client/devices/pages/TempConfigPage.h"

#include <algorithm>

#include "client/devices/DevDlg.h"
#include "client/devices/TempConfigModel.h"
#include "client/AppServices.h"
#include "platform/camsdk/NetSdk.h"
#include "platform/ui/combobox.h"
#include "platform/ui/msgbox.h"

IMPLEMENT_DYNAMIC(CTempConfigPage, CHttpRecordTBaseDialog)

CTempConfigPage::CTempConfigPage(UINT templateId, CWnd* parent, const wchar_t* language, int getCommand,
                                 int setCommand)
    : CHttpRecordTBaseDialog(templateId, parent, nullptr, language),
      m_nGetCommand(getCommand),
      m_nSetCommand(setCommand) {}

CTempConfigPage::~CTempConfigPage() {
  // Tab change, window destruction and this destructor each unlist the page, so the call must
  // tolerate a page that is no longer listed.
  UnlistConfigPage(this);
  Kill(-1);
}

BOOL CTempConfigPage::OnInitDialog() {
  CHttpRecordTBaseDialog::OnInitDialog();
  LoadText();
  return TRUE;
}

int CTempConfigPage::InitLayout() {
  CHttpRecordTBaseDialog::InitLayout();
  ListConfigPage(this);
  return 0;
}

int CTempConfigPage::OnTabNotify(WPARAM a, LPARAM b, LPARAM c) {
  UnlistConfigPage(this);
  return CHttpRecordTBaseDialog::OnTabNotify(a, b, c);
}

void CTempConfigPage::OnDestroy() {
  UnlistConfigPage(this);
  CHttpRecordTBaseDialog::OnDestroy();
}

int CTempConfigPage::SelectDevice(_DEVICE_INFO* device, bool) {
  if (device == nullptr) return 0;
  // A copy, so the page does not depend on the caller's record after the call returns.
  m_device = *device;
  BeforeRequest();
  // Stored before the request goes out, because OnConfigReply compares incoming replies with it.
  // It is 0 while there is no device dialog.
  m_nLoginHandle = g_pDevDlg != nullptr ? g_pDevDlg->GetLoginHandle(m_device.id) : 0;
  const CPoint busy = BusyPlace(false);
  StartJob(kTimeoutSec, busy.y, busy.x);
  IP_NET_DVR_GetDVRConfig(m_nLoginHandle.load(), m_nGetCommand, 0, nullptr, 0, nullptr);
  return 0;
}

int CTempConfigPage::OnConfigReply(int64_t loginHandle, uint32_t value, const char* text) {
  if (!ConfigReplyMatches(m_nLoginHandle.load(), loginHandle, value, m_nGetCommand, m_nSetCommand)) return 0;
  PostJobResult(text != nullptr ? std::string(text) : std::string(), static_cast<int>(value));
  return 0;
}

int CTempConfigPage::OnJobResult(const std::string& text, int flag) {
  if (flag == m_nSetCommand) {
    OnSetAcknowledged();
    return 0;
  }
  if (flag != m_nGetCommand) return 0;
  std::map<std::string, std::string> attributes;
  // A reply that cannot be read leaves the fields as they were.
  if (ReadConfigReply(text, attributes)) ApplyReply(attributes);
  return 0;
}

bool CTempConfigPage::MaySave() {
  return HoldsTabRights(TabPage(), [](const char* right) { return AppServices().HasRight("device", right); });
}

void CTempConfigPage::FillSwitchCombo(int id) {
  auto* combo = static_cast<CComboBox*>(GetDlgItem(id));
  if (combo == nullptr) return;
  // Read before the reset, which clears the selection. CB_GETCURSEL gives -1 when nothing is
  // selected, and max turns that into entry 0.
  const int selected = std::max(combo->SendMessage(CB_GETCURSEL), static_cast<LRESULT>(0));
  combo->SendMessage(CB_RESETCONTENT);
  const CString off = GetText("IDS_STR_ZH_CN_DISABLE", L"禁用");
  const CString on = GetText("IDS_STR_ZH_CN_ENABLE", L"启用");
  combo->SendMessage(CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(off.GetString()));
  combo->SendMessage(CB_INSERTSTRING, 1, reinterpret_cast<LPARAM>(on.GetString()));
  combo->SendMessage(CB_SETCURSEL, static_cast<WPARAM>(selected));
}

bool CTempConfigPage::SendBlock(const std::string& body) {
  // Checked before StartJob, so a refused save never puts the page into its busy state.
  if (!MaySave()) {
    ::MessageBox(GetSafeHwnd(), GetText("DEVCFG_ACTION_NORIGHT", L"没有执行此操作的权限,请联系管理员!"), L"Telvane",
                 MB_OK);
    return false;
  }
  const CPoint busy = BusyPlace(true);
  StartJob(kTimeoutSec, busy.y, busy.x);
  IP_NET_DVR_SetDVRConfig(m_nLoginHandle.load(), m_nSetCommand, 0, body.c_str(), 0);
  return true;
}
