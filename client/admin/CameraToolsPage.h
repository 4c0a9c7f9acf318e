// The camera tools page of the system tab belongs to the camera tools subsystem. The tab reaches it only
// through these two functions: the page object (constructed with the tab as parent and the tab's language)
// and the dialog template its window is created from. The shell, which may see both pages, defines them
// (client/shell/CameraToolsPage.cpp).
#pragma once

#include <memory>

#include "BaseClass/TBaseDialog.h"

std::unique_ptr<TBaseDialog> NewCameraToolsPage(CWnd* parent, const wchar_t* language);
UINT CameraToolsPageTemplate();
