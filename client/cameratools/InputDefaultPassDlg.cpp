/*
 * Asks for a password in two fields and takes it over on save. The save handler tests in a fixed
 * order: not empty, both fields equal, then the conversion, which also fills m_strPassword. A
 * failed test shows its message and returns, so the dialog stays open for another try. In the
 * constructor, the comma expression runs InstallLangWindowHost() before the base is built and
 * still passes lang on.
 */
#include "client/cameratools/InputDefaultPassDlg.h"

#include "core/Globals.h"
#include "BaseClass/LangWindowHost.h"
#include "core/TextConvert.h"
#include "resources/resource.h"

IMPLEMENT_DYNAMIC(CInputDefaultPassDlg, TBaseDialog)

BEGIN_MESSAGE_MAP(CInputDefaultPassDlg, TBaseDialog)
  ON_BN_CLICKED(IDC_DEFPASS_SAVE, OnBnClickedSave)
END_MESSAGE_MAP()

CInputDefaultPassDlg::CInputDefaultPassDlg(CWnd* parent, const wchar_t* lang)
    : TBaseDialog(IDD_INPUT_DEFPASSDLG, parent, L"", (InstallLangWindowHost(), lang)) {
  LoadSkinImage(L"titlebg.png", kSkinTitleStrip, 40);
  m_nCloseButton = 1;
}

CInputDefaultPassDlg::~CInputDefaultPassDlg() = default;

BOOL CInputDefaultPassDlg::OnInitDialog() {
  TBaseDialog::OnInitDialog();
  SetItemText(IDC_DEFPASS_SAVE, "IDC_BNT_SAVE", L"保存");
  SetItemText(IDC_DEFPASS_TIP2, "IDC_PASTIP2", L"确认密码");
  SetItemText(IDC_DEFPASS_TIP1, "IDC_PASTIP1", L"输入密码");
  // The edits after the wider label of the language, inside the frame around them.
  static const LabelRow kRows[] = {{IDC_DEFPASS_TIP1, IDC_DEFPASS_EDIT1, 0}, {IDC_DEFPASS_TIP2, IDC_DEFPASS_EDIT2, 0},
                                   {0, 0, 0}};
  // The zero row ends the table. The right edge is read before the call can move an edit, so it is
  // the edge the field had until then.
  AlignFieldsAfterLabels(this, kRows, 8, ChildRectOf(this, IDC_DEFPASS_EDIT1).right);
  const CString title = GetText("IDD_INPUT_DEFPASSDLG", L"默认密码配置");
  SetWindowText(title);
  SetTitle(title, RGB(255, 255, 255));
  LoadSkinImage(L"titlebg.png", kSkinTitleStrip, 40);
  SetCloseButton();
  return TRUE;
}

void CInputDefaultPassDlg::OnBnClickedSave() {
  CString first;
  CString second;
  GetDlgItemText(IDC_DEFPASS_EDIT1, first);
  GetDlgItemText(IDC_DEFPASS_EDIT2, second);
  if (first.IsEmpty()) {
    ShowMessage(GetText("IDS_ERROR_PASS_NOEMPTY", L"密码不能为空"), g_strMsgTitle);
    return;
  }
  if (first != second) {
    ShowMessage(GetText("IDS_ERROR_TWOPASSERROR", L"两次输入的密码不一致"), g_strMsgTitle);
    return;
  }
  // A character the cameras' code page lacks would reach them as "?": a password nobody knows.
  if (!WideToAnsiExact(first, &m_strPassword)) {
    ShowMessage(GetText("IDS_ERROR_PASS_CODEPAGE", L"密码中有摄像机无法保存的字符，请换用其它字符"), g_strMsgTitle);
    return;
  }
  EndDialog(IDOK);
}

void CInputDefaultPassDlg::OnDestroy() {
  // Cleared before the base handler runs, so a later delete or null test of the member does not
  // meet the freed object.
  delete m_pMemDC;
  m_pMemDC = nullptr;
  TBaseDialog::OnDestroy();
}
