// CAboutDlg: the about box, with the program's name and the version of the program file. Opened modally by the
// main window's system menu and its settings menu; a local object, one modal run per command.
#pragma once

#include "core/Lang.h"
#include "platform/ui/dialog.h"
#include "resources/resource.h"

class CAboutDlg : public CDialogEx, public CLang {
 public:
  explicit CAboutDlg(const wchar_t* language, CWnd* parent = nullptr);

  int LoadText() override;

 protected:
  BOOL OnInitDialog() override;
};
