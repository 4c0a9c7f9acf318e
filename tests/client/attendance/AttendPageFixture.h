// The fixture of the attendance page tests: the private test server with two cameras, three staff, a rule and
// a department, the shared connection and the data cache on it, a program folder of its own, a host window,
// and the helpers the tests click, switch features and save gallery pictures with.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <QDir>
#include <QImage>

#include "core/Globals.h"
#include "core/Lang.h"
#include "client/DataCache.h"
#include "client/SystemSettings.h"
#include "client/shell/RanvikClientApp.h"
#include "platform/ui/app.h"
#include "platform/ui/dialog.h"
#include "platform/ui/testing.h"
#include "resources/resource.h"
#include "tests/client/PageDbTest.h"
#include "tests/support/ProgramEnv.h"

namespace attend_test {

namespace fs = std::filesystem;
using telvane::test::ClearUiSwitches;
using telvane::test::GrantRights;
using telvane::test::ResetRights;
using telvane::test::WriteUiSwitches;
using ui::testing::PumpUntil;

class AttendPageFixture : public telvane::test::PageDbTest {
 protected:
  void SetUp() override {
    PageDbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    m_folder = fs::temp_directory_path() / ("telvane_attend_" + std::to_string(::getpid()));
    fs::remove_all(m_folder);
    fs::create_directories(m_folder);
    g_strProgramDir = CString(m_folder.wstring().c_str()) + L"/";
    theApp.m_strProgramDir = g_strProgramDir;
    ASSERT_TRUE(Db().Execute(
        "DELETE FROM sys_device; DELETE FROM attend_user; DELETE FROM attend_record; DELETE FROM attend_userdaily;"
        "DELETE FROM attend_depart; DELETE FROM attend_rule; DELETE FROM attend_holiday;"));
    ASSERT_TRUE(telvane::test::SeedOrganAndDevice(Db(), {}, {{1, "Gate"}, {2, "Lobby"}}));
    ASSERT_TRUE(Db().Execute(
        "INSERT INTO attend_depart(DeptID,DeptName) VALUES(3,'VIP'),(20,'Research');"
        "INSERT INTO attend_rule(RuleID,RuleName,WorkDate) VALUES(1,'Day','1,2,3,4,5');"
        "INSERT INTO attend_user(UserID,UserName,DeptID,RuleID) VALUES(11,'Ann',20,1),(12,'Bo',20,1),(13,'Cy',3,1);"));
    ConnectProgram();
    m_host = std::make_unique<CDialog>(IDD_USERADD_DLG);
    ASSERT_TRUE(m_host->Create(IDD_USERADD_DLG, nullptr));
    m_host->MoveWindow(0, 0, 1300, 760);
  }

  void TearDown() override {
    ClearUiSwitches();
    if (m_host != nullptr) m_host->DestroyWindow();
    m_host.reset();
    DisconnectProgram();
    ResetRights();
    std::error_code error;
    fs::remove_all(m_folder, error);
  }

  // A small JPEG picture file.
  static std::string WritePicture(const fs::path& path, unsigned color) {
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(color);
    image.save(QString::fromStdString(path.string()), "JPG");
    return path.string();
  }

  static void Save(CWnd& window, const std::string& name, const wchar_t* lang) {
    SaveGallery(window, "attend_" + name, lang);
  }

  fs::path m_folder;
  std::unique_ptr<CDialog> m_host;
};

}  // namespace attend_test
