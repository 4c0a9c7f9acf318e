// CAIHtmlPVFDlg: the web variant of the person/vehicle/face view, a sub-page of the AI module page. It shows a
// fixed HTML layout (resource 4164) in its HTML view and, each time it becomes the current AI sub-page, opens
// the web capture address in the desktop's browser. The address is the language table's "PVF_URL_FULL_URL" or,
// without one, the installation's setting "pvfurl" in section "Config" of config.ini (empty by default: nothing
// opens). Only an address that starts with "http://" or "https://" is opened; anything else is refused with a
// log entry. The address is never logged with its query (it carries the account).
#pragma once

#include "BaseClass/TBaseDialog.h"
#include "platform/ui/dhtmldialog.h"

class CAIHtmlPVFView : public CDHtmlDialog {
 public:
  CAIHtmlPVFView();
};

class CAIHtmlPVFDlg : public TBaseDialog {
  DECLARE_DYNAMIC(CAIHtmlPVFDlg)

 public:
  CAIHtmlPVFDlg(CWnd* parent, const wchar_t* lang);
  ~CAIHtmlPVFDlg() override;

  BOOL OnInitDialog() override;
  int Relayout() override;
  void OnSize(UINT type, int cx, int cy) override;
  // Opens the address (each time the page is brought on screen). 0 opened, -1 refused or none.
  int InitLayout() override;

  // The address to open: the language table's text, else the installation setting.
  CString WebAddress();
  // True for an address that starts with "http://" or "https://", in any case.
  static bool IsWebAddress(const CString& address);
  // Hands the address to the shell; tests replace it.
  virtual void OpenAddress(const CString& address);

  CAIHtmlPVFView m_view;
};
