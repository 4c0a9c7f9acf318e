/*
 * Checks that ShellExecute hands a file or a web address to the viewer command as one untouched
 * argument, and that it reports failures by code. The fixture puts a small script in place of the
 * viewer through TELVANE_OPEN_COMMAND; the script writes its first argument to "opened", which the
 * tests wait for and compare. The picture's name holds shell syntax that would create "pwned" if a
 * shell ever read it.
 */
#include "platform/win/shell.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/support/Wait.h"

namespace fs = std::filesystem;

namespace {

// The handle is really a number: above 32 means started, lower values are error codes.
intptr_t Code(HINSTANCE h) { return reinterpret_cast<intptr_t>(h); }

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("telvane_shell_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    picture = dir / "face photo;$(touch pwned).jpg";
    std::ofstream(picture) << "jpeg";
    // A viewer that records the one argument it was given.
    viewer = dir / "viewer";
    std::ofstream(viewer) << "#!/bin/sh\nprintf '%s' \"$1\" > \"" << (dir / "opened").string() << "\"\n";
    // Includes the execute right, without which the script could not be started.
    fs::permissions(viewer, fs::perms::owner_all);
    setenv("TELVANE_OPEN_COMMAND", viewer.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("TELVANE_OPEN_COMMAND");
    fs::remove_all(dir);
  }
  fs::path dir, picture, viewer;
};

TEST_F(ShellTest, OpensTheFileWithTheViewerAsOneArgument) {
  const std::wstring path = picture.wstring();
  EXPECT_GT(Code(ShellExecute(nullptr, L"open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL)), 32);
  const fs::path opened = dir / "opened";
  EXPECT_TRUE(telvane::test::WaitUntil([&] { return fs::exists(opened); }, 2000, 10));
  std::ifstream in(opened);
  std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(got, picture.string());
  EXPECT_FALSE(fs::exists(dir / "pwned")) << "the file name never reaches a shell";
}

TEST_F(ShellTest, WebAddressesGoToTheBrowserUnchanged) {
  const fs::path opened = dir / "opened";
  struct Case {
    const wchar_t* verb;
    const wchar_t* address;
  } cases[] = {{L"OPEN", L"http://faces.example/faces/?userName=1&pwd=$(touch pwned)"},
               {nullptr, L"HTTPS://faces.example/a b"}};
  for (const Case& c : cases) {
    // Removes the previous case's record, which would otherwise satisfy the wait below.
    fs::remove(opened);
    EXPECT_GT(Code(ShellExecute(nullptr, c.verb, c.address, nullptr, nullptr, SW_SHOW)), 32);
    EXPECT_TRUE(telvane::test::WaitUntil([&] { return fs::exists(opened); }, 2000, 10));
    std::ifstream in(opened);
    std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::wstring expected(c.address);
    // The addresses are plain ASCII, so copying character by character is enough.
    EXPECT_EQ(got, std::string(expected.begin(), expected.end()));
  }
  EXPECT_FALSE(fs::exists(dir / "pwned"));
  // Any other scheme is a file name: no such file.
  EXPECT_EQ(Code(ShellExecute(nullptr, L"open", L"file:///etc/hostname", nullptr, nullptr, SW_SHOW)), SE_ERR_FNF);
}

TEST_F(ShellTest, Failures) {
  EXPECT_EQ(Code(ShellExecute(nullptr, L"open", (dir / "missing.jpg").wstring().c_str(), nullptr, nullptr, 1)),
            SE_ERR_FNF);
  EXPECT_EQ(Code(ShellExecute(nullptr, L"print", picture.wstring().c_str(), nullptr, nullptr, 1)), SE_ERR_NOASSOC);
  // Comes last because it replaces the working viewer for the rest of the test. The picture
  // exists, so the error can only be about the viewer.
  setenv("TELVANE_OPEN_COMMAND", (dir / "no-such-viewer").c_str(), 1);
  EXPECT_EQ(Code(ShellExecute(nullptr, nullptr, picture.wstring().c_str(), nullptr, nullptr, 1)), SE_ERR_NOASSOC);
}

}  // namespace
