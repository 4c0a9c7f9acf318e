// What the face page needs of the staff pages. The import: the face check of a row's pictures (copies them into
// the staff face folder, cut to the face with the check), putting the checked pictures in place once the person
// is stored, and the update of a stored row's extra staff columns, reached through FaceStaffImport(). The
// dialogs: the staff pick and the import's source dialog, reached through StaffDialogs(). The staff pages
// provide both at start-up.
#pragma once

#include <string>
#include <vector>

#include "client/StaffRecords.h"
#include "platform/win/types.h"

class CWnd;
class XMysql;

class IFaceStaffImport {
 public:
  virtual ~IFaceStaffImport() = default;
  // 0 when every picture passed; -5001, -6001, -6002, or -(1001 | 90001) - 10 x index of the failing picture.
  // Pictures that would replace a person's file ("<UserID>_<n>.jpg") are written beside it and listed in
  // staged, whatever the result: the caller hands the list to CommitImportFaces.
  virtual int CheckImportFaces(attend::ImportRow& row, const std::string& keyColumn,
                               const std::vector<std::string>& pictureColumns, const std::string& folderUtf8,
                               int checkFaces, attend::StagedFaceList& staged) = 0;
  // keep: the person was stored, the staged pictures replace the files they name; else they are deleted.
  virtual void CommitImportFaces(const attend::StagedFaceList& staged, bool keep) = 0;
  // On db, the connection of the importing thread.
  virtual void UpdateImportExtras(XMysql& db, const std::string& userId, const attend::ImportRow& row) = 0;
};

// The staff import the face page uses (null until the staff page provides one; the import then refuses every
// row with the import's failure text). Set once at start-up, or by tests.
IFaceStaffImport* FaceStaffImport();
void SetFaceStaffImport(IFaceStaffImport* staffImport);

// The staff pages' dialogs, opened on the UI thread and modal.
class IStaffDialogs {
 public:
  virtual ~IStaffDialogs() = default;
  // The staff pick of many people over parent: true with the chosen rows of attend_user_v when confirmed.
  virtual bool PickStaffRows(CWnd* parent, const wchar_t* language, UserRowMap& picked) = 0;
  // The source dialog of a bulk import: true when it closed with OK, with the rows it read, the picture folder
  // and whether the faces are checked (1) or not (0).
  virtual bool ChooseImportSource(const wchar_t* language, attend::ImportRowList& rows, std::wstring& folder,
                                  int& checkFaces) = 0;
};

// The staff dialogs the face page opens (null until the staff pages provide them; the face page then picks
// nobody and imports nothing). Set once at start-up, or by tests.
IStaffDialogs* StaffDialogs();
void SetStaffDialogs(IStaffDialogs* dialogs);
