#include "client/attendance/StaffFaceImport.h"

#include "client/attendance/AttendUserDlg.h"

CStaffFaceImport::CStaffFaceImport() = default;
CStaffFaceImport::~CStaffFaceImport() = default;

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
  CAttendUserDlg::CommitImportFaces(staged, keep);
}

void CStaffFaceImport::UpdateImportExtras(XMysql& db, const std::string& userId, const attend::ImportRow& row) {
  std::lock_guard<std::mutex> hold(m_lock);
  Page().UpdateImportExtras(db, userId, row);
}
