// The camera tools page's tests: simulated cameras, the build's skin, a program folder of the test's own as the
// administrator's, and a top-level window that holds the page as the main window does.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "core/Globals.h"
#include "client/cameratools/PellanVisionToolsDlg.h"
#include "client/shell/RanvikClientApp.h"
#include "client/shell/SdkRouting.h"
#include "platform/ui/dialog.h"
#include "resources/resource.h"
#include "tests/client/cameratools/ToolsSim.h"
#include "tests/support/ProgramEnv.h"

namespace tools_test {

class ToolsPageHostTest : public ToolsSimTest {
 protected:
  // folder: the name of the program folder under the temporary folder (the process id is added).
  explicit ToolsPageHostTest(std::string folder) : m_folderName(std::move(folder)) {}

  static void SetUpTestSuite() { telvane::test::UseTestSkin(); }

  void SetUp() override {
    ToolsSimTest::SetUp();
    if (HasFatalFailure()) return;
    m_folder = std::filesystem::temp_directory_path() / (m_folderName + "_" + std::to_string(::getpid()));
    std::filesystem::create_directories(m_folder);
    g_strProgramDir = CString(m_folder.wstring().c_str()) + L"/";
    theApp.m_nAdminFlag = 1;
    m_host = std::make_unique<CDialog>(IDD_USERADD_DLG);
    ASSERT_TRUE(m_host->Create(IDD_USERADD_DLG, nullptr));
    m_host->MoveWindow(0, 0, 1200, 700);
  }

  void TearDown() override {
    {
      std::lock_guard<std::mutex> lock(m_routeLock);
      m_routes = {};
    }
    if (m_page != nullptr) m_page->DestroyWindow();
    m_page.reset();
    if (m_host != nullptr) m_host->DestroyWindow();
    m_host.reset();
    ToolsSimTest::TearDown();
    std::filesystem::remove_all(m_folder);
  }

  // The page as the main window serves it, shown in the host: the SDK's callbacks reach it through its handler.
  CPellanVisionToolsDlg& OpenRoutedPage(const wchar_t* lang) {
    m_page.reset(OpenCameraToolsPage(m_host.get(), lang));
    EXPECT_NE(m_page, nullptr);
    m_page->MoveWindow(0, 0, 1200, 700);
    m_page->ShowWindow(SW_SHOW);
    CPellanVisionToolsDlg* page = m_page.get();
    std::lock_guard<std::mutex> lock(m_routeLock);
    m_routes.status = [page](LONGLONG h, LONG code, const char* data) { page->OnStatusEvent(h, code, data, -1); };
    m_routes.reply = [page](LONGLONG h, DWORD command, DWORD status, const char* data) {
      page->OnAuxResponse(h, command, status, data, -1);
    };
    m_routes.search = [page](LONG status, const _IPC_SEARCH_RECORD& record) {
      _SEARCH_RESULT_MSG* message = NewSearchResultMessage(status, reinterpret_cast<const char*>(&record), 0);
      if (message != nullptr && !page->PostSearchResult(message)) delete message;
    };
    return *page;
  }

  static CString Cell(CPellanVisionToolsDlg& page, int row, int column) { return page.m_list.GetItemText(row, column); }
  // The row of the camera with this serial number; -1 when none shows it.
  static int RowOf(CPellanVisionToolsDlg& page, const std::string& serial) {
    for (int row = 0; row < page.m_list.GetItemCount(); ++row) {
      if (page.RowSerial(row) == serial) return row;
    }
    return -1;
  }

  std::string m_folderName;
  std::filesystem::path m_folder;
  std::unique_ptr<CDialog> m_host;
  std::unique_ptr<CPellanVisionToolsDlg> m_page;
};

}  // namespace tools_test
