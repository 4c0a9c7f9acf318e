// The camera tools page's workbook import: cameras (address, port, user, password) read from the sheets "Sheet1"
// and "Worksheet" of an .xlsx workbook whose first row holds the headings "IP", "Port", "User" and "Pass" (exact
// case, any order, other columns ignored).
//
// Threads: CToolsImportJob's body (the page's job thread, mode 100) only reads the workbook. It hands the cameras
// over one at a time: it queues a camera, posts WM_TOOLS_IMPORT_ROW to the page and waits until the page took it,
// so a stop request takes effect between two rows. The page adds the row, logs the camera in and files it, all on
// the UI thread.
#pragma once

#include <deque>
#include <mutex>
#include <string>

#include "core/ThreadClass.h"
#include "core/XlsxHelper.h"
#include "platform/win/types.h"

inline constexpr int kToolsImportJobMode = 100;

struct ImportedCamera {
  std::string ip;  // at most 255 characters: the search record's address field
  int port = 0;    // 0 when the cell is no number
  std::string user;
  std::string password;
};

// Whether the first camera row carries the four headings.
bool HasImportHeadings(const XlsxSheetRow& row);
ImportedCamera CameraFromRow(const XlsxSheetRow& row);

class CToolsImportJob : public CThreadClass {
 public:
  CToolsImportJob() = default;
  ~CToolsImportJob() override;

  // Reads the workbook at path, handing each camera to window (WM_TOOLS_IMPORT_ROW) until the last or a stop;
  // a workbook that holds more than the reader takes is refused with WM_TOOLS_IMPORT_REFUSED.
  int StartImport(const std::wstring& path, HWND window);
  // The camera waiting for the page (UI thread); false when none waits.
  bool TakeCamera(ImportedCamera* camera);
  int Thread() override;

  int m_nJobMode = 0;
  std::wstring m_strImportPath;

 private:
  HWND m_hWindow = nullptr;
  std::mutex m_lock;
  std::deque<ImportedCamera> m_waiting;
};
