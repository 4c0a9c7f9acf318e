// What the face import needs of the staff page's import: the face check of a row's pictures (copies them into
// the staff face folder, cut to the face with the check), putting the checked pictures in place once the person
// is stored, and the update of a stored row's extra staff columns. The staff page provides them; the face page
// reaches them through FaceStaffImport().
#pragma once

#include <string>
#include <vector>

#include "client/attendance/AttendQueries.h"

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
