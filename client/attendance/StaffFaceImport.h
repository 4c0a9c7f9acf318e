// CStaffFaceImport: the staff page's import helpers (the face check of a row's pictures and the extra staff
// columns) as the face library's picture import takes them, on a staff page object without a window that it
// makes at the first use. Calls come from the face page's job thread, one at a time.
// CStaffDialogs: the staff pick and the import's source dialog as the face page opens them, on the UI thread.
#pragma once

#include <memory>
#include <mutex>

#include "client/FaceStaffImport.h"

class CAttendUserDlg;

class CStaffFaceImport : public IFaceStaffImport {
 public:
  CStaffFaceImport();
  ~CStaffFaceImport() override;
  int CheckImportFaces(attend::ImportRow& row, const std::string& keyColumn,
                       const std::vector<std::string>& pictureColumns, const std::string& folderUtf8,
                       int checkFaces, attend::StagedFaceList& staged) override;
  void CommitImportFaces(const attend::StagedFaceList& staged, bool keep) override;
  void UpdateImportExtras(XMysql& db, const std::string& userId, const attend::ImportRow& row) override;

 private:
  CAttendUserDlg& Page();
  std::mutex m_lock;
  std::unique_ptr<CAttendUserDlg> m_page;
};

class CStaffDialogs : public IStaffDialogs {
 public:
  bool PickStaffRows(CWnd* parent, const wchar_t* language, UserRowMap& picked) override;
  bool ChooseImportSource(const wchar_t* language, attend::ImportRowList& rows, std::wstring& folder,
                          int& checkFaces) override;
};
