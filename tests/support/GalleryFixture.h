// The galleries: a dialog painted in each language of the test's parameter and saved as PNG for people to look at,
// with the build's skin and the busy animation's frames.
#pragma once

#include <QDir>
#include <QFileInfo>
#include <QString>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "BaseClass/PictureEx.h"
#include "core/Globals.h"
#include "platform/ui/testing.h"
#include "tests/support/TestSkin.h"

namespace telvane::test {

class GalleryTest : public ::testing::TestWithParam<const wchar_t*> {
 protected:
  static void SetUpTestSuite() {
    UseTestSkin();
    if (g_GifFrames.empty()) {
      CPictureEx loader;
      if (loader.Load(g_strSkinDir + L"loading.gif") == 1) g_GifFrames = loader.TakeFrames();
    }
  }

  // Shows the dialog, lets its animations run a few frames, paints it whole and saves it at path (its folder is
  // made); false when the picture was not saved.
  static bool ShowAndSave(CDialog& dialog, const std::string& path, const std::function<void()>& afterShow = {}) {
    dialog.ShowWindow(SW_SHOW);
    if (afterShow) afterShow();
    ui::testing::PumpFor(300);
    dialog.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    ui::testing::PumpFor(50);
    QDir().mkpath(QFileInfo(QString::fromStdString(path)).path());
    return ui::testing::SaveWindowPng(dialog.GetSafeHwnd(), path);
  }
};

}  // namespace telvane::test
