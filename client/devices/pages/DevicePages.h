// The one place that makes the sub-pages of the device tabs: each page class with its dialog template. A page
// that is not part of the program yet gives null, and the tabs treat it as disabled. The shell's page table
// defines them (client/shell/DevicePages.cpp): the pages of the group and face tabs belong to other folders,
// which the device tabs do not include.
#pragma once

#include "client/devices/DeviceTabTable.h"

class CWnd;
class TBaseDialog;
struct _SEARCH_DEVICE_INFO;

// A new page object (no window yet); null for a page the program does not have.
TBaseDialog* NewDevicePage(DevicePage page, CWnd* parent, const wchar_t* language);
// The page's dialog template; 0 for a page the program does not have.
unsigned DevicePageTemplate(DevicePage page);
// Runs the camera tools' batch address dialog over the record (the proposed first address and the network
// settings) modally; true on OK, with the record as the user edited it.
bool EditBatchAddress(CWnd* parent, const wchar_t* language, _SEARCH_DEVICE_INFO& record);
