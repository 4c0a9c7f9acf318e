/*
 * Edits the network fields of a private copy of a camera record. Opening moves the fields from the
 * record to the controls; OK reads the controls into local texts, checks them, and only then
 * writes them back, so refused input leaves the record as it was. The control table and FieldOf
 * pair each address control with its record field by index, which lets one loop serve each
 * direction.
 */
#include "client/cameratools/BatChangeIPAddrDlg.h"

#include <string>

#include "core/Globals.h"
#include "BaseClass/LangWindowHost.h"
#include "client/NetAddressModel.h"
#include "resources/resource.h"

namespace {

// The five address controls, in the order of the record fields FieldOf gives.
constexpr CIPAddressCtrl CBatChangeIPAddrDlg::*kAddressControls[] = {
    &CBatChangeIPAddrDlg::m_ipAddress, &CBatChangeIPAddrDlg::m_ipMask, &CBatChangeIPAddrDlg::m_ipGateway,
    &CBatChangeIPAddrDlg::m_ipDns1, &CBatChangeIPAddrDlg::m_ipDns2};

// The index order must match kAddressControls, or a value lands in another field. The result
// points into the record, so writing through it changes the record; an index outside 0 to 3
// selects Dns2.
char* FieldOf(_IPC_SEARCH_RECORD& record, int index) {
  switch (index) {
    case 0: return record.IpAddress;
    case 1: return record.SubnetMask;
    case 2: return record.Gateway;
    case 3: return record.Dns1;
    default: return record.Dns2;
  }
}

// This one size is passed for all five fields, so they must stay equally large in the record.
constexpr size_t kFieldSize = sizeof(_IPC_SEARCH_RECORD::IpAddress);

void ShowAddress(CIPAddressCtrl& control, const std::string& text) {
  if (text.empty()) {
    control.ClearAddress();
    return;
  }
  uint32_t value = 0;
  // Text that is present but does not parse shows 255 in all four parts, which keeps it distinct
  // from an empty field, shown blank.
  if (!ParseIpv4(text, &value)) value = 0xFFFFFFFFu;
  control.SetAddress(value);
}

// "%d.%d.%d.%d" of the control; a blank field of a partly filled control is 0, a blank control empty text.
std::string ReadAddress(CIPAddressCtrl& control) {
  if (control.IsBlank()) return std::string();
  BYTE a = 0, b = 0, c = 0, d = 0;
  control.GetAddress(a, b, c, d);
  return std::to_string(a) + "." + std::to_string(b) + "." + std::to_string(c) + "." + std::to_string(d);
}

}  // namespace

IMPLEMENT_DYNAMIC(CBatChangeIPAddrDlg, TBaseDialog)

BEGIN_MESSAGE_MAP(CBatChangeIPAddrDlg, TBaseDialog)
  ON_BN_CLICKED(IDC_BNT_SAVEIP, OnBnClickedSave)
END_MESSAGE_MAP()

CBatChangeIPAddrDlg::CBatChangeIPAddrDlg(CWnd* parent, const wchar_t* lang, const _SEARCH_DEVICE_INFO& templateRecord)
    : TBaseDialog(IDD_DLG_MODIFYIPDLG, parent, L"", (InstallLangWindowHost(), lang)),
      m_pParent(parent),
      m_record(templateRecord) {
  LoadSkinImage(L"titlebg.png", kSkinTitleStrip, 40);
  m_nCloseButton = 1;
}

CBatChangeIPAddrDlg::~CBatChangeIPAddrDlg() = default;

void CBatChangeIPAddrDlg::DoDataExchange(CDataExchange* dx) {
  TBaseDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_IPADDR_STARTIP, m_ipAddress);
  DDX_Control(dx, IDC_IPADDR_NETMASK, m_ipMask);
  DDX_Control(dx, IDC_IPADDR_GATEWAY, m_ipGateway);
  DDX_Control(dx, IDC_IPADDR_DNS1, m_ipDns1);
  DDX_Control(dx, IDC_IPADDR_DNS2, m_ipDns2);
  DDX_Control(dx, IDC_CHK_ENABLEDHCP, m_chkDhcp);
}

BOOL CBatChangeIPAddrDlg::OnInitDialog() {
  TBaseDialog::OnInitDialog();
  // The bound must equal the number of entries in kAddressControls, here and in the loops of OnOK.
  for (int i = 0; i < 5; ++i) {
    ShowAddress(this->*kAddressControls[i], FieldText(FieldOf(m_record.SearchRecord, i), kFieldSize));
  }
  m_chkDhcp.LoadBitmap(g_strSkinDir + L"checkboxes.bmp");
  // Any nonzero flag shows as checked, and OnOK writes back exactly 0 or 1.
  m_chkDhcp.SetCheck(m_record.SearchRecord.Dhcp != 0 ? 1 : 0);
  SetItemText(IDC_CHK_ENABLEDHCP, "IDC_CHK_ENABLEDHCP", L"启用DHCP");
  SetItemText(IDC_TIP_STARTIP, "IDC_TIP_STARTIP", L"起始IP地址");
  SetItemText(IDC_TIP_NETMASK, "IDC_TIP_NETMASK", L"子网掩码");
  SetItemText(IDC_TIP_GATEWAY, "IDC_TIP_GATEWAY", L"默认网关");
  SetItemText(IDC_TIP_DNS1, "IDC_TIP_DNS1", L"DNS1");
  SetItemText(IDC_TIP_DNS2, "IDC_TIP_DNS2", L"DNS2");
  SetItemText(IDC_BNT_SAVEIP, "IDC_BNT_SAVEIP", L"确定");
  const CString title = GetText("IDD_DLG_MODIFYIPDLG", L"批量修改IP");
  SetWindowText(title);
  SetTitle(title, RGB(255, 255, 255));
  LoadSkinImage(L"titlebg.png", kSkinTitleStrip, 40);
  SetCloseButton();
  return TRUE;
}

// Replaces the base handling entirely: the dialog ends only through the EndDialog at the bottom,
// and each refusal returns before anything is stored.
void CBatChangeIPAddrDlg::OnOK() {
  std::string texts[5];
  for (int i = 0; i < 5; ++i) texts[i] = ReadAddress(this->*kAddressControls[i]);
  const int dhcp = m_chkDhcp.GetCheck() != 0 ? 1 : 0;
  // With DHCP on the checks are skipped, yet the address texts are still stored below. The two DNS
  // texts take no part in the check, so they may stay blank in either mode.
  if (dhcp == 0) {
    switch (CheckNetSettings(texts[0], texts[1], texts[2])) {
      case kNetBadAddress: ShowMessage(GetText("BATIP_TIP_BADADDR", L"起始IP地址无效"), g_strMsgTitle); return;
      case kNetBadMask: ShowMessage(GetText("BATIP_TIP_BADMASK", L"子网掩码无效"), g_strMsgTitle); return;
      case kNetBadGateway: ShowMessage(GetText("BATIP_TIP_BADGATEWAY", L"默认网关无效"), g_strMsgTitle); return;
      case kNetGatewayElsewhere:
        ShowMessage(GetText("BATIP_TIP_GATEWAYSUBNET", L"默认网关不在IP地址的子网内"), g_strMsgTitle);
        return;
      default: break;
    }
  }
  for (int i = 0; i < 5; ++i) SetFieldText(FieldOf(m_record.SearchRecord, i), kFieldSize, texts[i]);
  m_record.SearchRecord.Dhcp = dhcp;
  EndDialog(IDOK);
}

// Shares OnOK so that the button cannot bypass the checks.
void CBatChangeIPAddrDlg::OnBnClickedSave() { OnOK(); }

void CBatChangeIPAddrDlg::OnDestroy() {
  delete m_pMemDC;
  m_pMemDC = nullptr;
  TBaseDialog::OnDestroy();
}
