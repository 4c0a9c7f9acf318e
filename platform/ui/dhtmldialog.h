// CDHtmlDialog: a dialog that shows a local HTML resource (type "HTML") with Qt's rich-text layout. It runs no
// script and loads nothing from the network or the disk: the page is the resource's text, laid out to the
// dialog's client width and painted on WM_PAINT. Event maps are not supported (the pages that use it have
// none).
#pragma once

#include <string>

#include "platform/ui/dialog.h"

class CDHtmlDialog : public CDialogEx {
 public:
  CDHtmlDialog(UINT templateId, UINT htmlResourceId, CWnd* parent = nullptr);
  ~CDHtmlDialog() override;

  BOOL OnInitDialog() override;
  // The HTML shown (UTF-8, byte-order mark removed); empty when the resource is missing.
  const std::string& Html() const { return m_html; }

 protected:
  void OnOK() override {}
  void OnCancel() override {}
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnSize(UINT type, int cx, int cy);
  DECLARE_MESSAGE_MAP()

 private:
  UINT m_nHtmlResource;
  std::string m_html;
};
