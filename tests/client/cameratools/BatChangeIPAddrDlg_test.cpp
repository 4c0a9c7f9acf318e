// The batch address dialog: what a template shows, what OK gives back (blank and partly filled controls, DHCP,
// two DNS servers), the settings it refuses with DHCP off, that Esc leaves the record alone, and its gallery
// picture in Chinese and English.
#include <QDir>

#include <gtest/gtest.h>

#include <string>

#include "core/Globals.h"
#include "core/Lang.h"
#include "client/cameratools/BatChangeIPAddrDlg.h"
#include "platform/ui/app.h"
#include "platform/ui/testing.h"
#include "resources/resource.h"
#include "tests/client/shell/TextFitWalk.h"
#include "tests/support/TestSkin.h"

namespace {

// Each test builds a dialog from Template(), opens it through Run() with a script that edits
// controls and presses buttons, and afterwards reads the result code and m_record from the dialog
// object, which outlives its window.
class BatChangeIPAddrDlgTest : public ::testing::Test {
 protected:
  // The skin is set once for the suite, before any dialog is created.
  static void SetUpTestSuite() {
    telvane::test::UseTestSkin();
  }

  // Dns2 and Dhcp are left at the structure's initial values; the tests below rely on these being
  // an empty text and 0.
  static _SEARCH_DEVICE_INFO Template() {
    _SEARCH_DEVICE_INFO info;
    SetFieldText(info.SearchRecord.SerialNumber, "SN-1");
    SetFieldText(info.SearchRecord.MacAddress, "00-1A-2B-3C-4D-5E");
    SetFieldText(info.SearchRecord.IpAddress, "192.168.1.9");
    SetFieldText(info.SearchRecord.SubnetMask, "255.255.255.0");
    SetFieldText(info.SearchRecord.Gateway, "192.168.1.1");
    SetFieldText(info.SearchRecord.Dns1, "8.8.8.8");
    return info;
  }

  // GetWindowText cuts at 63 characters and a terminator, which is ample for a dotted address of
  // at most 15.
  static std::wstring Text(HWND dialog, int id) {
    wchar_t text[64] = {};
    ::GetWindowText(::GetDlgItem(dialog, id), text, 64);
    return text;
  }
  static void Set(HWND dialog, int id, const std::wstring& text) { ::SetWindowText(::GetDlgItem(dialog, id), text.c_str()); }

  // Runs the dialog on the template; the script works the open dialog.
  static int Run(CBatChangeIPAddrDlg& dialog, std::function<void(HWND)> script) {
    // The script has to be queued before DoModal, which does not return until the dialog ends. For
    // the same reason each script must finish by closing the dialog, or the test would hang here.
    ui::testing::AnswerNextModal(std::move(script));
    return static_cast<int>(dialog.DoModal());
  }
};

TEST_F(BatChangeIPAddrDlgTest, ShowsTheTemplateAndGivesBackWhatOkRead) {
  struct Case {
    const char* name;
    std::function<void(HWND)> edit;
    const char* address;
    const char* dns1;
    const char* dns2;
    int dhcp;
  } cases[] = {
      {"untouched: the empty DNS2 stays empty", [](HWND) {}, "192.168.1.9", "8.8.8.8", "", 0},
      {"two DNS servers as entered",
       [](HWND d) {
         Set(d, IDC_IPADDR_DNS1, L"1.1.1.1");
         Set(d, IDC_IPADDR_DNS2, L"9.9.9.9");
       },
       "192.168.1.9", "1.1.1.1", "9.9.9.9", 0},
      {"a cleared DNS1 gives an empty text", [](HWND d) { Set(d, IDC_IPADDR_DNS1, L""); }, "192.168.1.9", "", "", 0},
      {"a blank field of a partly filled control is 0", [](HWND d) { Set(d, IDC_IPADDR_DNS1, L"10.2"); },
       "192.168.1.9", "10.2.0.0", "", 0},
      {"DHCP on", [](HWND d) { ui::testing::Click(::GetDlgItem(d, IDC_CHK_ENABLEDHCP)); }, "192.168.1.9", "8.8.8.8", "",
       1},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new dialog for each case keeps the edits of one case out of the next.
    CBatChangeIPAddrDlg dialog(nullptr, L"zh-cn", Template());
    std::wstring shown[5];
    // The controls exist only while the dialog is open, so their texts are copied out here, before
    // the case's edit changes them. Capturing locals by reference works because Run returns only
    // after the script has finished.
    const int result = Run(dialog, [&](HWND d) {
      const int ids[] = {IDC_IPADDR_STARTIP, IDC_IPADDR_NETMASK, IDC_IPADDR_GATEWAY, IDC_IPADDR_DNS1, IDC_IPADDR_DNS2};
      for (int i = 0; i < 5; ++i) shown[i] = Text(d, ids[i]);
      c.edit(d);
      ui::testing::Click(::GetDlgItem(d, IDC_BNT_SAVEIP));
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(shown[0], L"192.168.1.9");
    EXPECT_EQ(shown[2], L"192.168.1.1");
    // The unset second DNS server shows as a blank control, not as 0.0.0.0.
    EXPECT_EQ(shown[4], L"");
    const _IPC_SEARCH_RECORD& r = dialog.m_record.SearchRecord;
    EXPECT_EQ(FieldText(r.IpAddress), c.address);
    EXPECT_EQ(FieldText(r.SubnetMask), "255.255.255.0");
    EXPECT_EQ(FieldText(r.Dns1), c.dns1);
    EXPECT_EQ(FieldText(r.Dns2), c.dns2);
    EXPECT_EQ(r.Dhcp, c.dhcp);
    EXPECT_EQ(FieldText(r.MacAddress), "00-1A-2B-3C-4D-5E") << "the rest of the record is the template's";
  }
}

TEST_F(BatChangeIPAddrDlgTest, WithDhcpOffSettingsThatDoNotFitAreRefused) {
  struct Case {
    const char* name;
    int id;
    const wchar_t* value;
    const char* key;
  } cases[] = {
      {"empty address", IDC_IPADDR_STARTIP, L"", "BATIP_TIP_BADADDR"},
      {"broadcast address", IDC_IPADDR_STARTIP, L"192.168.1.255", "BATIP_TIP_BADADDR"},
      {"non-contiguous mask", IDC_IPADDR_NETMASK, L"255.0.255.0", "BATIP_TIP_BADMASK"},
      {"gateway outside the subnet", IDC_IPADDR_GATEWAY, L"192.168.7.1", "BATIP_TIP_GATEWAYSUBNET"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CBatChangeIPAddrDlg dialog(nullptr, L"zh-cn", Template());
    std::wstring message;
    const int result = Run(dialog, [&](HWND d) {
      Set(d, c.id, c.value);
      // The answer is queued before Enter is sent: SendMessage returns only when the command has
      // been handled, so the message box opens and must be answered inside that call.
      ui::testing::AnswerNextMessageBox(IDOK, &message);
      ::SendMessage(d, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);  // Enter
      EXPECT_TRUE(::IsWindow(d)) << "the dialog stays open";
      ::SendMessage(d, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    });
    // The refused OK leaves the dialog running; the IDCANCEL sent at the end of the script is what
    // ends it and gives this result.
    EXPECT_EQ(result, IDCANCEL);
    // The expected text is fetched from the dialog by key, so the check follows the dialog's
    // language and pins which of the three refusals was shown.
    EXPECT_EQ(CString(message.c_str()), dialog.GetText(c.key, L""));
    EXPECT_EQ(FieldText(dialog.m_record.SearchRecord.IpAddress), "192.168.1.9") << "Esc leaves the template";
  }
  // A camera without a gateway is a setting of its own: the empty gateway is taken.
  CBatChangeIPAddrDlg noGateway(nullptr, L"zh-cn", Template());
  EXPECT_EQ(Run(noGateway,
                [](HWND d) {
                  Set(d, IDC_IPADDR_GATEWAY, L"");
                  ::SendMessage(d, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
                }),
            IDOK)
      << "an empty gateway is accepted";
  // The empty start address is the value refused above with DHCP off, so acceptance here can only
  // come from the tick in the DHCP box.
  CBatChangeIPAddrDlg dhcp(nullptr, L"zh-cn", Template());
  EXPECT_EQ(Run(dhcp,
                [](HWND d) {
                  Set(d, IDC_IPADDR_STARTIP, L"");
                  ui::testing::Click(::GetDlgItem(d, IDC_CHK_ENABLEDHCP));
                  ::SendMessage(d, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
                }),
            IDOK)
      << "with DHCP on nothing is checked";
  // Confirms that the click was read into the record and that OK was not accepted for another
  // reason.
  EXPECT_EQ(dhcp.m_record.SearchRecord.Dhcp, 1);
}

TEST_F(BatChangeIPAddrDlgTest, AnAddressThatDoesNotParseShowsAllOnes) {
  _SEARCH_DEVICE_INFO info = Template();
  SetFieldText(info.SearchRecord.Dns1, "dns.example");
  CBatChangeIPAddrDlg dialog(nullptr, L"zh-cn", info);
  std::wstring shown;
  Run(dialog, [&](HWND d) {
    shown = Text(d, IDC_IPADDR_DNS1);
    ::SendMessage(d, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  });
  EXPECT_EQ(shown, L"255.255.255.255");
}

TEST_F(BatChangeIPAddrDlgTest, Gallery) {
  // A separate dialog is needed for each language because the language is given to the
  // constructor.
  for (const wchar_t* lang : {L"zh-cn", L"en-us", L"ru-ru"}) {
    CBatChangeIPAddrDlg dialog(nullptr, lang, Template());
    Run(dialog, [&](HWND d) {
      // The window and its children are invalidated and painted at once, and the short pump lets
      // queued messages run, so that the picture does not catch a half-drawn dialog.
      CWnd::FromHandle(d)->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
      ui::testing::PumpFor(50);
      // mkpath creates missing parent folders and also succeeds when the folder is already there,
      // so repeated runs work.
      QDir().mkpath(TELVANE_GALLERY_DIR);
      // The language is part of the name, so the pictures do not overwrite each other.
      const std::string path =
          std::string(TELVANE_GALLERY_DIR) + "/cameratools_batchip_" + CStringA(lang).GetString() + ".png";
      EXPECT_TRUE(ui::testing::SaveWindowPng(d, path)) << path;
      telvane::test::ExpectTextsFit(*CWnd::FromHandle(d), lang, "batch address change");
      ::SendMessage(d, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    });
  }
}

}  // namespace
