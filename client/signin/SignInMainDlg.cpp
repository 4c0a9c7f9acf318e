/*
 * Builds the sign-in tab in two steps: CreateSubPages makes the enabled pages and their hidden
 * windows, and CreatePages later turns the existing pages into tab items if the user holds the
 * right. A page that the first step did not make gets no tab in the second. The tab owns the page
 * objects through its three pointers, and DestroyPages releases them from both OnDestroy and the
 * destructor.
 */
#include "client/signin/SignInMainDlg.h"

#include "client/AppServices.h"
#include "client/signin/SignInRoomDlg.h"
#include "client/signin/SignInVisitorDlg.h"
#include "client/signin/SigninMeetigDlg.h"
#include "resources/resource.h"

namespace {

constexpr const char* kTabName = "CSignInMainDlg";

bool PageEnabled(const char* page) { return AppServices().UiConfig().IsEnabled(kTabName, page) != 0; }

// Creates a page's window hidden under the tab; false when the program is closing.
bool CreateHidden(TBaseDialog* page, UINT templateId, CWnd* tab, const CString& language) {
  // An existing window is kept, so CreateSubPages can run again after an early -1 without creating
  // a page twice.
  if (page->GetSafeHwnd() != nullptr) return true;
  page->SetLanguage(language);
  page->Create(templateId, tab);
  page->ShowWindow(SW_HIDE);
  return page->PumpMessages() >= 0;
}

}  // namespace

CSignInMainDlg::CSignInMainDlg(CWnd* parent, const wchar_t* language)
    : CMainTabBaseDlg(parent, language, kTabsOnTop) {}

CSignInMainDlg::~CSignInMainDlg() { DestroyPages(); }

int CSignInMainDlg::CreateSubPages() {
  const CString language = GetLanguage();
  if (PageEnabled("CSignInRoomDlg")) {
    if (m_pRoomDlg == nullptr) m_pRoomDlg = new CSignInRoomDlg(this, language);
    if (!CreateHidden(m_pRoomDlg, IDD_SIGNINROOM_DLG, this, language)) return -1;
  }
  if (PageEnabled("CSigninMeetigDlg")) {
    if (m_pMeetingDlg == nullptr) m_pMeetingDlg = new CSigninMeetigDlg(this, language);
    if (!CreateHidden(m_pMeetingDlg, IDD_SIGNINMEETING_DLG, this, language)) return -1;
  }
  if (PageEnabled("CSignInVisitorDlg")) {
    if (m_pVisitorDlg == nullptr) m_pVisitorDlg = new CSignInVisitorDlg(this, language);
    if (m_pVisitorDlg->GetSafeHwnd() != nullptr) return 0;
    if (!CreateHidden(m_pVisitorDlg, IDD_SIGNINVISITOR_DLG, this, language)) return -1;
  }
  return 0;
}

int CSignInMainDlg::CreatePages() {
  // Returns 1 here too, so the result does not tell whether tabs were added.
  if (!AppServices().HasRight("signin")) return 1;
  struct Item {
    const char* page;
    TBaseDialog* dialog;
    UINT templateId;
    const char* key;
    const wchar_t* title;
    TabIcon icon;
  };
  const Item items[] = {
      {"CSignInVisitorDlg", m_pVisitorDlg, IDD_SIGNINVISITOR_DLG, "SIGINMAIN_VISITORDLG", L"迎宾管理", kTabIconFace},
      {"CSignInRoomDlg", m_pRoomDlg, IDD_SIGNINROOM_DLG, "SIGINMAIN_ROOMDLG", L"会议室管理", kTabIconGroup},
      {"CSigninMeetigDlg", m_pMeetingDlg, IDD_SIGNINMEETING_DLG, "SIGINMAIN_MEETINGDLG", L"会议管理",
       kTabIconSchedule},
  };
  for (const Item& item : items) {
    if (item.dialog == nullptr || !PageEnabled(item.page)) continue;
    // A page object can exist without its window; it is created here because AddIconTab is given
    // the dialog to show.
    if (item.dialog->GetSafeHwnd() == nullptr) {
      item.dialog->SetLanguage(GetLanguage());
      item.dialog->Create(item.templateId, this);
      item.dialog->ShowWindow(SW_HIDE);
    }
    AddIconTab(item.key, item.title, item.dialog, 0, item.icon);
    // The first tab added becomes the current page: the visitor page if it exists and is enabled,
    // otherwise the rooms page, then the meetings page.
    if (m_pCurrentPage == nullptr) m_pCurrentPage = item.dialog;
  }
  return 1;
}

IVisitorScreen* CSignInMainDlg::VisitorScreen() {
  // The screen refuses captures itself while its thread does not run.
  return m_pVisitorDlg != nullptr ? &m_pVisitorDlg->m_video : nullptr;
}

// Clearing the pointers lets the destructor repeat this after OnDestroy without deleting a page
// twice, and makes VisitorScreen return null from then on.
void CSignInMainDlg::DestroyPages() {
  TBaseDialog* pages[] = {m_pRoomDlg, m_pMeetingDlg, m_pVisitorDlg};
  for (TBaseDialog* page : pages) {
    if (page != nullptr && page->GetSafeHwnd() != nullptr) page->DestroyWindow();
    delete page;
  }
  m_pRoomDlg = nullptr;
  m_pMeetingDlg = nullptr;
  m_pVisitorDlg = nullptr;
  m_pCurrentPage = nullptr;
}

void CSignInMainDlg::OnDestroy() {
  DestroyPages();
  CMainTabBaseDlg::OnDestroy();
}
