/*
 * Holds the main window pointer and picks the program's language through it.
 */
#include "BaseClass/MainDlgServices.h"

#include "core/Lang.h"

CMainDlgServices* g_pMainDlg = nullptr;

CLang& ProgramLang() { return g_pMainDlg != nullptr ? g_pMainDlg->GetLang() : g_Lang; }
