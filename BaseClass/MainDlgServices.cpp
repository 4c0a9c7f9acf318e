#include "BaseClass/MainDlgServices.h"

CMainDlgServices* g_pMainDlg = nullptr;
