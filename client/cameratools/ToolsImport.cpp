#include "client/cameratools/ToolsImport.h"

#include <cstdlib>
#include <list>

#include "platform/win/message.h"

namespace {

constexpr const char* kHeadings[] = {"IP", "User", "Pass", "Port"};
constexpr size_t kMaxAddress = 255;
constexpr int kThreadStack = 64000;

std::string Cell(const XlsxSheetRow& row, const char* heading) {
  auto it = row.find(heading);
  return it == row.end() ? std::string() : it->second;
}

}  // namespace

bool HasImportHeadings(const XlsxSheetRow& row) {
  for (const char* heading : kHeadings) {
    if (row.count(heading) == 0) return false;
  }
  return true;
}

ImportedCamera CameraFromRow(const XlsxSheetRow& row) {
  ImportedCamera camera;
  camera.ip = Cell(row, "IP").substr(0, kMaxAddress);
  camera.port = static_cast<int>(std::strtol(Cell(row, "Port").c_str(), nullptr, 10));
  camera.user = Cell(row, "User");
  camera.password = Cell(row, "Pass");
  return camera;
}

CToolsImportJob::~CToolsImportJob() { Kill(-1); }

int CToolsImportJob::StartImport(const std::wstring& path, HWND window) {
  Kill(-1);  // a run that ended may still be leaving its body
  m_strImportPath = path;
  m_hWindow = window;
  m_nJobMode = kToolsImportJobMode;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_waiting.clear();
  }
  return Start(kThreadStack);
}

bool CToolsImportJob::TakeCamera(ImportedCamera* camera) {
  std::lock_guard<std::mutex> lock(m_lock);
  if (m_waiting.empty()) return false;
  *camera = std::move(m_waiting.front());
  m_waiting.pop_front();
  return true;
}

int CToolsImportJob::Thread() {
  if (m_nJobMode != kToolsImportJobMode || !IsRunning()) return 0;
  std::list<XlsxSheetRow> rows;
  const int result = XlsxReadSheet(m_strImportPath, rows, &m_bStop);
  // A workbook too large to read is the one failure the operator hears of: the others end the import silently.
  if (result == kXlsxTooLarge && IsRunning()) ::PostMessage(m_hWindow, WM_TOOLS_IMPORT_REFUSED, 0, 0);
  if (!IsRunning() || result <= 0 || rows.empty() || !HasImportHeadings(rows.front())) return 0;
  for (const XlsxSheetRow& row : rows) {
    if (!IsRunning()) break;
    {
      std::lock_guard<std::mutex> lock(m_lock);
      m_waiting.push_back(CameraFromRow(row));
    }
    ::PostMessage(m_hWindow, WM_TOOLS_IMPORT_ROW, 0, 0);
    // The next row is read once the page took this one; a stop ends the wait.
    for (;;) {
      {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_waiting.empty()) break;
      }
      if (Wait(20, 20) == 0 || !IsRunning()) break;
    }
  }
  return 0;
}
