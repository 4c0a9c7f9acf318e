/*
 * Shows the organisations and devices a role can be given and, on OK, sends everything ticked to
 * AllocateRoleDevices as the role's complete new lists. The caller sets m_nRoleId before DoModal,
 * because the tree's filter is taken from it while the window is made. The tree does the ticking
 * and collecting; the dialog places it, logs the request and reports a refusal.
 */
#include "client/admin/RoleAllocateDeviceDlg.h"

#include <json/json.h>

#include "BaseClass/LangWindowHost.h"
#include "core/TextConvert.h"
#include "core/WriteLog.h"
#include "client/admin/AdminModel.h"
#include "client/AppServices.h"
#include "resources/resource.h"

namespace {

// The tree gets what these two strips leave: a client height of 600 gives 600 - 45 - 45 = 510, and
// a height below 90 gives 0.
constexpr int kTopMargin = 45;
constexpr int kBottomMargin = 45;

}  // namespace

IMPLEMENT_DYNAMIC(CRoleAllocateDeviceDlg, TBaseDialog)

BEGIN_MESSAGE_MAP(CRoleAllocateDeviceDlg, TBaseDialog)
ON_BN_CLICKED(IDOK, OnBnClickedOk)
END_MESSAGE_MAP()

CRoleAllocateDeviceDlg::CRoleAllocateDeviceDlg(CWnd* parent, const wchar_t* lang)
    : TBaseDialog(IDD_ROLEALLOCDEV_DLG, parent, L"titlebg.png", (InstallLangWindowHost(), lang)) {
  m_nSkinStyle = kSkinTitleStrip;
  m_nTitleHeight = 40;
}

BOOL CRoleAllocateDeviceDlg::OnInitDialog() {
  TBaseDialog::OnInitDialog();
  CRect client;
  GetClientRect(&client);
  if (CWnd* placeholder = GetDlgItem(IDC_TREE_ROLEALLOC)) placeholder->DestroyWindow();
  m_tree.CreateTree(IDC_TREE_ROLEALLOC_CHECK, this);
  // Both filter members must be set before AddOrganItems fills the tree; -1 as the offering role
  // stands for the administrator, who is not limited to the devices of a role.
  m_tree.m_nRoleFilter = static_cast<int>(m_nRoleId);
  m_tree.m_nOfferRole = AppServices().IsAdministrator() ? -1 : AppServices().RoleId();
  m_tree.SetItemHeight(20);
  m_tree.MoveWindow(0, kTopMargin, client.Width(), std::max(client.Height() - kTopMargin - kBottomMargin, 0));
  m_tree.ShowWindow(SW_SHOW);
  m_tree.AddOrganItems(TVI_ROOT, 0);
  for (HTREEITEM item = m_tree.GetRootItem(); item != nullptr; item = m_tree.GetNextSiblingItem(item)) {
    m_tree.ExpandAll(item);
  }
  // Expanding may have scrolled the view, so the first item is brought back into sight.
  m_tree.EnsureVisible(m_tree.GetRootItem());
  LoadText();
  return TRUE;
}

int CRoleAllocateDeviceDlg::LoadText() {
  if (GetSafeHwnd() == nullptr) return 0;
  const CString title = GetText("ROLEMNGDLG_TITLE", L"分配设备");
  SetWindowText(title);
  SetTitle(title, RGB(255, 255, 255));
  SetCloseButton();
  SetItemText(IDOK, "IDOK", L"确定");
  SetItemText(IDCANCEL, "IDCANCEL", L"取消");
  return 0;
}

void CRoleAllocateDeviceDlg::OnBnClickedOk() {
  std::list<int64_t> organs;
  std::list<CString> devices;
  m_tree.GetCheckedItems(nullptr, organs, devices);
  Json::Value entry;
  entry["ac"] = "RoleAllocateDevice";
  entry["role"] = static_cast<Json::Int64>(m_nRoleId);
  // Both arrays are created up front, so that a role left with nothing ticked is logged with empty
  // lists instead of missing fields.
  entry["organidls"] = Json::Value(Json::arrayValue);
  entry["devdinls"] = Json::Value(Json::arrayValue);
  for (int64_t id : organs) entry["organidls"].append(static_cast<Json::Int64>(id));
  for (const CString& id : devices) entry["devdinls"].append(WstringToUtf8(std::wstring(id.View())));
  const int result = AllocateRoleDevices(m_nRoleId, organs, devices);
  entry["result"] = result;
  entry["func"] = "CRoleAllocateDeviceDlg::OnBnClickedOk";
  // Logged before the result is tested, so refusals are recorded too.
  WRITE_LOG(entry, 2);
  if (result != ADMIN_OK) {
    const AdminMessage message = AdminResultMessage(result);
    ShowMessage(GetText(message.key, message.defaultText), L"Telvane");
    return;
  }
  EndDialog(IDOK);
}
