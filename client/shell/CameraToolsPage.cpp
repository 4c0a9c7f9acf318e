/*
 * Supplies the camera tools page as a new dialog owned by the caller, and its matching template.
 */
#include "client/admin/CameraToolsPage.h"

#include "client/cameratools/PellanVisionToolsDlg.h"
#include "resources/resource.h"

std::unique_ptr<TBaseDialog> NewCameraToolsPage(CWnd* parent, const wchar_t* language) {
  return std::make_unique<CPellanVisionToolsDlg>(parent, language);
}

UINT CameraToolsPageTemplate() { return IDD_PELLANVISIONTOOLS_DLG; }
