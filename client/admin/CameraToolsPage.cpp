#include "client/admin/CameraToolsPage.h"

#include "resources/resource.h"

// Until the camera tools page is part of the program, its item leads to an empty page.
std::unique_ptr<TBaseDialog> NewCameraToolsPage(CWnd* parent, const wchar_t* language) {
  return std::make_unique<TBaseDialog>(IDD_MAINTAB_DLG, parent, L"", language);
}

UINT CameraToolsPageTemplate() { return IDD_MAINTAB_DLG; }
