/*
 * Makes a modal pop-up of the face import sheet. RunSendUserFaceDlg sets the send target before
 * DoModal, because the send starts while the window opens and would otherwise have no users or
 * device.
 */
#include "client/faces/SendUserFaceDlg.h"

#include <memory>

#include "client/faces/FaceReplyRouter.h"
#include "resources/resource.h"

IMPLEMENT_DYNAMIC(CSendUserFaceDlg, CFaceImportSheetDlg)

CSendUserFaceDlg::CSendUserFaceDlg(CWnd* parent, const wchar_t* language) : CFaceImportSheetDlg(parent, language) {
  LoadSkinImage(L"titlebg.png", kSkinTitleStrip, 40);
  m_nCloseButton = 1;
}

CSendUserFaceDlg::~CSendUserFaceDlg() = default;

void CSendUserFaceDlg::PreSubclassWindow() {
  CFaceImportSheetDlg::PreSubclassWindow();
  // Swaps the page's child style for a pop-up style, since a modal dialog is a top-level window.
  ModifyStyle(WS_CHILD, WS_POPUP);
}

BOOL CSendUserFaceDlg::OnInitDialog() {
  CFaceImportSheetDlg::OnInitDialog();
  SetCloseButton();
  if (CWnd* caption = GetDlgItem(IDC_TIP_SELECTDEVNAME)) {
    const CRect rect = ChildRectOf(this, IDC_TIP_SELECTDEVNAME);
    // Only the position is fixed; width and height stay those the control already has.
    caption->MoveWindow(720, 52, rect.Width(), rect.Height(), TRUE);
  }
  SetTitle(GetText("TITLE_ATTEND_IMPORTUSER_DLG", L"导入人脸"), RGB(255, 255, 255));
  SetDlgItemText(IDC_TIP_SELECTDEVNAME, m_strDeviceCaption.c_str());
  return TRUE;
}

void CSendUserFaceDlg::OnCancel() { EndDialog(IDCANCEL); }

int CSendUserFaceDlg::OnEscapeKey() {
  OnCancel();
  return 0;
}

void CSendUserFaceDlg::OnPaint() { TBaseDialog::OnPaint(); }

void CSendUserFaceDlg::OnDestroy() { CFaceImportSheetDlg::OnDestroy(); }

INT_PTR RunSendUserFaceDlg(CWnd* parent, const wchar_t* language, const UserRowMap& users, _DEVICE_INFO* device,
                           const std::wstring& staffQuery) {
  // The unique_ptr deletes the dialog after DoModal has returned, once its result is taken.
  auto dialog = std::make_unique<CSendUserFaceDlg>(parent, language);
  dialog->SetSendTarget(users, device, staffQuery);
  return dialog->DoModal();
}
