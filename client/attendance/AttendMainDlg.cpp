/*
 * Builds the attendance pages in two passes and takes them down again. CreateSubPages makes the
 * enabled pages as hidden windows and handles waiting messages after each one, so a stop request
 * can end the pass early. CreatePages then works from the pointers that pass left in the members
 * and adds a tab item for each page that exists, is enabled and has at least one of its rights
 * granted. DestroyPages frees the pages and clears the pointers, and runs both when the window is
 * destroyed and in the destructor.
 */
#include "client/attendance/AttendMainDlg.h"

#include "client/attendance/AttendAbsentDlg.h"
#include "client/attendance/AttendDepartDlg.h"
#include "client/attendance/AttendRecordDlg.h"
#include "client/attendance/AttendReportDlg.h"
#include "client/attendance/AttendRuleDlg.h"
#include "client/attendance/AttendUserDlg.h"
#include "client/AppServices.h"
#include "resources/resource.h"

namespace {

constexpr const char* kTabName = "CAttendMainDlg";

bool PageEnabled(const char* page) { return AppServices().UiConfig().IsEnabled(kTabName, page) != 0; }

// Creates a page's window hidden under the tab; false when the program asked to stop.
bool CreateHidden(TBaseDialog* page, UINT templateId, CMainTabBaseDlg* tab, bool pump) {
  // A page that already has a window is left as it is, so CreatePages can call this again for
  // pages made by CreateSubPages.
  if (page->GetSafeHwnd() == nullptr) {
    // Create runs the page's OnInitDialog before it returns, so a language set after it would come
    // too late for that.
    page->SetLanguage(tab->GetLanguage());
    page->Create(templateId, tab);
    page->ShowWindow(SW_HIDE);
  }
  // Without pumping the result is true, which is why CreatePages can ignore it.
  return !pump || tab->PumpMessages() >= 0;
}

// One granted right is enough. The list must end with nullptr, since nothing else stops the loop;
// an empty list gives false.
bool AnyRight(const char* const* rights) {
  for (; *rights != nullptr; ++rights) {
    if (AppServices().HasRight("attend", *rights)) return true;
  }
  return false;
}

}  // namespace

CAttendMainDlg::CAttendMainDlg(CWnd* parent, const wchar_t* language) : CMainTabBaseDlg(parent, language, kTabsOnTop) {}

CAttendMainDlg::~CAttendMainDlg() { DestroyPages(); }

int CAttendMainDlg::CreateSubPages() {
  const CString language = GetLanguage();
  if (PageEnabled("CAttendDepartDlg")) {
    // The null test lets a repeated call reuse the page object instead of leaking the first one.
    if (m_pDepartDlg == nullptr) m_pDepartDlg = new CAttendDepartDlg(this, language);
    // On -1 the pages made so far stay in their members, where DestroyPages finds and frees them.
    if (!CreateHidden(m_pDepartDlg, IDD_ATTENDDEPART_DLG, this, true)) return -1;
  }
  if (PageEnabled("CAttendUserDlg")) {
    if (m_pUserDlg == nullptr) m_pUserDlg = new CAttendUserDlg(this, language);
    if (!CreateHidden(m_pUserDlg, IDD_ATTENDUSER_DLG, this, true)) return -1;
  }
  if (PageEnabled("CAttendReportDlg")) {
    if (m_pReportDlg == nullptr) m_pReportDlg = new CAttendReportDlg(this, language);
    if (!CreateHidden(m_pReportDlg, IDD_ATTENDREPORT_DLG, this, true)) return -1;
  }
  if (PageEnabled("CAttendRecordDlg")) {
    if (m_pRecordDlg == nullptr) m_pRecordDlg = new CAttendRecordDlg(this, language);
    if (!CreateHidden(m_pRecordDlg, IDD_ATTENDRECORD_DLG, this, true)) return -1;
  }
  if (PageEnabled("CAttendRuleDlg")) {
    if (m_pRuleDlg == nullptr) m_pRuleDlg = new CAttendRuleDlg(this, language);
    if (!CreateHidden(m_pRuleDlg, IDD_ATTENDRULE_DLG, this, true)) return -1;
  }
  if (PageEnabled("CAttendAbsentDlg")) {
    if (m_pAbsentDlg == nullptr) m_pAbsentDlg = new CAttendAbsentDlg(this, language);
    if (!CreateHidden(m_pAbsentDlg, IDD_ATTENDABSENT_DLG, this, true)) return -1;
  }
  return 0;
}

int CAttendMainDlg::CreatePages() {
  static const char* const kDepart[] = {"listdept", "adddept", "modifydept", "deldept", nullptr};
  static const char* const kUser[] = {"adduser", "listuser", "edituser", "deluser", "expuser", nullptr};
  static const char* const kRule[] = {"listrule",         "addrule",  "editrule", "delrule",
                                      "editattenddevice", "initrule", nullptr};
  static const char* const kRecord[] = {"facerecord", "delfacerecord", nullptr};
  static const char* const kAbsent[] = {"attenddayoff", nullptr};
  static const char* const kReport[] = {"attendlistreport", "attendcreatereport", "attendexpreport", nullptr};
  struct Item {
    const char* page;
    TBaseDialog* dialog;
    UINT templateId;
    const char* const* rights;
    const char* key;
    const wchar_t* title;
    TabIcon icon;
  };
  // The rows copy the page pointers as they are now, so CreateSubPages must have run before. Their
  // order is the tab order and differs from the creation order.
  const Item items[] = {
      {"CAttendDepartDlg", m_pDepartDlg, IDD_ATTENDDEPART_DLG, kDepart, "ATTENDMAINDLG_DEPT", L"部门管理",
       kTabIconGroup},
      {"CAttendUserDlg", m_pUserDlg, IDD_ATTENDUSER_DLG, kUser, "ATTENDMAINDLG_USR", L"人员管理", kTabIconFace},
      {"CAttendRuleDlg", m_pRuleDlg, IDD_ATTENDRULE_DLG, kRule, "ATTENDMAINDLG_RULE", L"考勤规则", kTabIconSettings},
      {"CAttendRecordDlg", m_pRecordDlg, IDD_ATTENDRECORD_DLG, kRecord, "ATTENDMAINDLG_FACEREC", L"刷脸记录",
       kTabIconRecords},
      {"CAttendAbsentDlg", m_pAbsentDlg, IDD_ATTENDABSENT_DLG, kAbsent, "ATTENDMAINDLG_ABSREC", L"考勤记录",
       kTabIconSchedule},
      {"CAttendReportDlg", m_pReportDlg, IDD_ATTENDREPORT_DLG, kReport, "ATTENDMAINDLG_REPORT", L"报表管理",
       kTabIconRecords},
  };
  int added = 0;
  for (const Item& item : items) {
    // A page skipped for want of rights keeps its hidden window and its pointer, so RecordPage can
    // still return it.
    if (item.dialog == nullptr || !PageEnabled(item.page) || !AnyRight(item.rights)) continue;
    CreateHidden(item.dialog, item.templateId, this, false);
    // The index counts added tabs, not rows: if the staff page is skipped, departments get 0 and
    // rules get 1, without a gap.
    AddIconTab(item.key, item.title, item.dialog, added++, item.icon);
    if (m_pCurrentPage == nullptr) m_pCurrentPage = item.dialog;
  }
  m_bCreated = 1;
  return 1;
}

void CAttendMainDlg::DestroyPages() {
  // Cleared first, because it points to one of the pages deleted below.
  m_pCurrentPage = nullptr;
  TBaseDialog* pages[] = {m_pDepartDlg, m_pUserDlg, m_pReportDlg, m_pRecordDlg, m_pRuleDlg, m_pAbsentDlg};
  for (TBaseDialog* page : pages) {
    // The window must go while the page is still a complete object; once its destructor has run,
    // its own message handlers can no longer be reached.
    if (page != nullptr && page->GetSafeHwnd() != nullptr) page->DestroyWindow();
    delete page;
  }
  // With the pointers null, the second call, from the destructor after OnDestroy, finds nothing to
  // delete.
  m_pDepartDlg = nullptr;
  m_pUserDlg = nullptr;
  m_pReportDlg = nullptr;
  m_pRecordDlg = nullptr;
  m_pRuleDlg = nullptr;
  m_pAbsentDlg = nullptr;
}

void CAttendMainDlg::OnDestroy() {
  // The pages go first, while their parent window still exists.
  DestroyPages();
  CMainTabBaseDlg::OnDestroy();
}
