// The capture views a simulated camera feeds through the receive path: a shown top-level window holding the face
// view and the person/vehicle/face view (and the temperature page when asked), as the main window holds them.
//
// A test calls FileCamera, then OpenViews, then StartReceiving with the views' panes; in TearDown StopReceiving,
// CloseViews, ForgetCamera, then SdkTest::TearDown.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "client/capture/AIFaceMainDlg.h"
#include "client/capture/AIPVFMainDlg.h"
#include "client/capture/TemperatureFilterDlg.h"
#include "platform/ui/dialog.h"
#include "resources/resource.h"
#include "tests/client/shell/ReceivingSim.h"

namespace telvane::test {

class CaptureViewsSimTest : public ReceivingSimTest {
 protected:
  void OpenViews(bool temperaturePage = false) {
    m_host = std::make_unique<CDialog>(IDD_USERADD_DLG);
    ASSERT_TRUE(m_host->Create(IDD_USERADD_DLG, nullptr));
    m_host->MoveWindow(0, 0, 1300, 800);
    m_host->ShowWindow(SW_SHOW);
    m_face = new CAIFaceMainDlg(m_host.get(), L"zh-cn");
    ASSERT_TRUE(m_face->Create(IDD_AIFACEMAIN_DLG, m_host.get()));
    m_face->MoveWindow(0, 0, 1000, 700);
    m_pvf = new CAIPVFMainDlg(m_host.get(), L"zh-cn");
    ASSERT_TRUE(m_pvf->Create(IDD_AIPVFMAIN_DLG, m_host.get()));
    m_pvf->MoveWindow(0, 0, 1280, 720);
    if (!temperaturePage) return;
    m_page = new CTemperatureFilterDlg(m_host.get(), L"zh-cn");
    ASSERT_TRUE(m_page->Create(CTemperatureFilterDlg::kTemplateId, m_host.get()));
    m_page->MoveWindow(0, 0, 1280, 720);
  }

  void CloseViews() {
    for (CWnd* view : {static_cast<CWnd*>(m_face), static_cast<CWnd*>(m_pvf), static_cast<CWnd*>(m_page)}) {
      if (view != nullptr && ::IsWindow(view->GetSafeHwnd())) view->DestroyWindow();
    }
    delete m_face;
    delete m_pvf;
    delete m_page;
    m_face = nullptr;
    m_pvf = nullptr;
    m_page = nullptr;
  }

  std::unique_ptr<CDialog> m_host;
  CAIFaceMainDlg* m_face = nullptr;
  CAIPVFMainDlg* m_pvf = nullptr;
  CTemperatureFilterDlg* m_page = nullptr;
};

}  // namespace telvane::test
