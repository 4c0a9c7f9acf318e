/*
 * Stretches an HTML view over the whole page and, when InitLayout runs, checks the configured web
 * address and passes it to the shell; the view itself does not load that address.
 */
#include "client/capture/AIHtmlPVFDlg.h"

#include "core/Globals.h"
#include "core/WriteLog.h"
#include "platform/win/profile.h"
#include "platform/win/shell.h"
#include "resources/resource.h"

CAIHtmlPVFView::CAIHtmlPVFView() : CDHtmlDialog(IDD_AIHTMLPVF_DLG, IDR_HTML_AIPVF, nullptr) {}

IMPLEMENT_DYNAMIC(CAIHtmlPVFDlg, TBaseDialog)

CAIHtmlPVFDlg::CAIHtmlPVFDlg(CWnd* parent, const wchar_t* lang) : TBaseDialog(IDD_AIHTMLPVF_DLG, parent, nullptr, lang) {}

CAIHtmlPVFDlg::~CAIHtmlPVFDlg() = default;

BOOL CAIHtmlPVFDlg::OnInitDialog() {
  const BOOL result = TBaseDialog::OnInitDialog();
  if (m_view.Create(IDD_AIHTMLPVF_DLG, this)) {
    CRect client;
    GetClientRect(&client);
    m_view.MoveWindow(0, 0, client.Width(), client.Height(), FALSE);
    m_view.ShowWindow(SW_SHOW);
  }
  Relayout();
  return result;
}

int CAIHtmlPVFDlg::Relayout() {
  TBaseDialog::Relayout();
  // A size message can arrive before OnInitDialog has made the view, so its window is checked
  // first.
  if (::IsWindow(m_view.GetSafeHwnd())) {
    CRect client;
    GetClientRect(&client);
    m_view.MoveWindow(0, 0, client.Width(), client.Height(), FALSE);
    m_view.Invalidate(FALSE);
  }
  return 0;
}

void CAIHtmlPVFDlg::OnSize(UINT type, int cx, int cy) {
  TBaseDialog::OnSize(type, cx, cy);
  Relayout();
}

bool CAIHtmlPVFDlg::IsWebAddress(const CString& address) {
  CString lower = address;
  lower.MakeLower();
  return lower.Find(L"http://") == 0 || lower.Find(L"https://") == 0;
}

CString CAIHtmlPVFDlg::WebAddress() {
  wchar_t setting[2048] = {};
  const CString ini = g_strProgramDir + L"config.ini";
  // The size is given in characters, not bytes; a longer setting is cut to 2047 characters. A
  // missing entry leaves the text empty, which InitLayout treats as nothing to open.
  GetPrivateProfileStringW(L"Config", L"pvfurl", L"", setting, sizeof setting / sizeof setting[0], ini.GetString());
  return GetText("PVF_URL_FULL_URL", setting, L"");
}

int CAIHtmlPVFDlg::InitLayout() {
  const CString address = WebAddress();
  if (address.IsEmpty()) return -1;
  if (!IsWebAddress(address)) {
    Json::Value entry;
    entry["ac"] = "openurl";
    // The entry gives the reason but leaves the refused address out.
    entry["msg"] = "refused: not an http or https address";
    entry["func"] = "CAIHtmlPVFDlg::InitLayout";
    WRITE_LOG(entry, 1);
    return -1;
  }
  OpenAddress(address);
  return 0;
}

void CAIHtmlPVFDlg::OpenAddress(const CString& address) {
  ShellExecuteW(nullptr, L"OPEN", address.GetString(), nullptr, nullptr, SW_SHOW);
}
