/*
 * Lends the staff page's import code to callers that have no staff page open, by driving
 * CAttendUserDlg objects that are given no window here. CStaffFaceImport keeps one such page and
 * forwards the face checks and column updates to it under m_lock. CStaffDialogs runs the modal
 * pickers and copies their results out only after IDOK, so a cancelled dialog leaves the caller's
 * variables as they were.
 */
#include "client/attendance/StaffFaceImport.h"

#include "client/attendance/AttendImportUserDlg.h"
#include "client/attendance/AttendSelectUserDlg.h"
#include "client/attendance/AttendUserDlg.h"

// Defined here, where CAttendUserDlg is a complete type: the unique_ptr could not delete the class
// the header only declares.
CStaffFaceImport::CStaffFaceImport() = default;
CStaffFaceImport::~CStaffFaceImport() = default;

// Call with m_lock held, since the test and the creation are two separate steps.
CAttendUserDlg& CStaffFaceImport::Page() {
  if (m_page == nullptr) m_page = std::make_unique<CAttendUserDlg>(nullptr, L"zh-cn");
  return *m_page;
}

int CStaffFaceImport::CheckImportFaces(attend::ImportRow& row, const std::string& keyColumn,
                                       const std::vector<std::string>& pictureColumns, const std::string& folderUtf8,
                                       int checkFaces, attend::StagedFaceList& staged) {
  std::lock_guard<std::mutex> hold(m_lock);
  return Page().CheckImportFaces(row, keyColumn, pictureColumns, folderUtf8, checkFaces, &staged);
}

void CStaffFaceImport::CommitImportFaces(const attend::StagedFaceList& staged, bool keep) {
  // A static function, so it needs neither the page nor the lock.
  CAttendUserDlg::CommitImportFaces(staged, keep);
}

void CStaffFaceImport::UpdateImportExtras(XMysql& db, const std::string& userId, const attend::ImportRow& row) {
  std::lock_guard<std::mutex> hold(m_lock);
  Page().UpdateImportExtras(db, userId, row);
}

bool CStaffDialogs::PickStaffRows(CWnd* parent, const wchar_t* language, UserRowMap& picked) {
  CAttendSelectUserDlg picker(parent, language, CAttendSelectUserDlg::kPickMany, nullptr, nullptr, L"确认");
  if (picker.DoModal() != IDOK) return false;
  picked = picker.PickedRows;
  return true;
}

// The source dialog reads into its owner staff page; a page without a window holds the rows here.
bool CStaffDialogs::ChooseImportSource(const wchar_t* language, attend::ImportRowList& rows, std::wstring& folder,
                                       int& checkFaces) {
  // Declared before source, so it is destroyed after the dialog that holds its address.
  CAttendUserDlg owner(nullptr, L"zh-cn");
  CAttendImportUserDlg source(&owner, language);
  if (source.DoModal() != IDOK) return false;
  rows = owner.ImportRows;
  folder = owner.ImportFolder;
  checkFaces = owner.ImportCheckFaces;
  return true;
}
