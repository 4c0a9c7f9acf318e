#include "client/devices/DevDlg.h"

CDevDlg* g_pDevDlg = nullptr;

CDevDlg::CDevDlg() { g_pDevDlg = this; }

CDevDlg::~CDevDlg() {
  LogoutAllDevice();
  if (g_pDevDlg == this) g_pDevDlg = nullptr;
}
