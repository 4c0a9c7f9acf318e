// CAttendUserDlg: the staff page of the attendance tab (template 863). A paged list of attend_user_v filtered
// by department and name prefix, shown as a report list with 30-pixel faces or as a grid of 100-pixel faces.
// Commands: add (a generated form; pictures copied into the user-face folder, a new UserID one above the
// largest, deleted persons included), edit by double click, batch import of the rows the import source dialog
// reads (faces checked and copied, p_Attend_ImportUser, a result workbook), batch edit and soft delete of the
// ticked persons (ten ids a statement, on a connection of the job's own), sending faces to a camera through
// the face library's dialog, and the export of the searched persons.
//
// The staff picker derives from this page (IsStaffPage 0). The face library makes an object without a window
// for CheckImportFaces and UpdateImportExtras.
//
// Threads: commands, texts and thumbnails on the window thread; the list query, the import (job 2), the export
// (200) and the batch jobs (801, 802) one at a time on the page's job thread, on connections of their own (never
// the window thread's), which reaches the window only through PostText and AppendRow.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "BaseClass/AttendRecordBaseDlg.h"
#include "client/attendance/AttendQueries.h"
#include "client/attendance/RecordExportCommand.h"
#include "client/attendance/StaffFaceServices.h"
#include "platform/ui/button.h"
#include "platform/ui/combobox.h"

class CAttendUserDlg : public CAttendRecordBaseDlg {
  DECLARE_DYNAMIC(CAttendUserDlg)

 public:
  static constexpr int kImportJob = 2;
  static constexpr int kExportJob = 200;
  static constexpr int kImportProgressId = 100;
  static constexpr int kImportEndId = 108;
  static constexpr int kBatchTextId = 0;
  static constexpr int kBatchProgressId = 1;
  static constexpr int kBatchEndId = 2;
  // A batch job gives up after this many failed connection attempts.
  static constexpr int kBatchConnectTries = 10;
  static const EXPORT_COMMAND kExport;

  CAttendUserDlg(CWnd* parent, const wchar_t* lang);
  ~CAttendUserDlg() override;

  BOOL OnInitDialog() override;
  int InitLayout() override;
  int LoadText() override;
  int LayoutPage() override;
  int CalcPageSize() override;
  CString BuildQuery(int page) override;
  int LoadRowImage(CListCtrl* list, const XMysqlRecord* row, int item, CDC* dc) override;
  // The rule column names the form's built-in rules too (attend::StaffRuleText); other cells as stored.
  CString GetCellText(int jobKind, int column, const XMysqlRecord* row, const std::wstring& columnName) override;
  void OnConfirm() override;
  void OnListDblClick(NMHDR* notify, LRESULT* result) override;
  int OnFormListField(CDataBaseDlg* form, int ctrlId, _FORM_FIELD* field) override;
  int OnText(int id, const wchar_t* text) override;
  int OnJobResult(const std::string& text, int flag) override;
  int Thread() override;

  virtual CString BuildUserQuery(int page, bool withLimit);
  virtual int DoLoadRecord();
  virtual int ExportRecords();
  virtual int RunBatchUpdate();

  afx_msg void OnChangeMode();
  afx_msg void OnBatchImport();
  afx_msg void OnAddUser();
  afx_msg void OnSendToDevice();
  afx_msg void OnExport();
  afx_msg void OnBatchEdit();
  afx_msg void OnDeleteUsers();
  afx_msg LRESULT OnRequery(WPARAM wParam, LPARAM lParam);

  // Starts the import of ImportRows (what the batch import does once the source dialog closed with OK).
  bool StartImport();
  // The edit of list row `item` (what a double click does); true when a statement ran and succeeded.
  bool EditUser(int item);
  // Copies the form's pictures into the user-face folder under one time stamp ("<stamp>_0.jpg" ...) unless
  // they lie there already; an entry keeps the chosen path when its copy failed. Returns 0.
  int CopyFormFaces(FormValueMap& values);

  // Import helpers (also used by the face library's picture import). Checks and copies the row's pictures
  // into the user-face folder, rewriting its face columns; see StaffQueries.h for the result codes. With
  // staged given, pictures named by the key are written beside their final names and listed there (also when
  // the check then fails), to be put in place by CommitImportFaces once the person is stored, or dropped.
  int CheckImportFaces(attend::ImportRow& row, const std::string& keyColumn, const std::vector<std::string>& faceColumns,
                       const std::string& pictureFolder, int checkFaces, attend::StagedFaceList* staged = nullptr);
  static void CommitImportFaces(const attend::StagedFaceList& staged, bool keep);
  // On db, the connection of the thread that imports.
  int UpdateImportExtras(XMysql& db, const std::string& userId, const attend::ImportRow& row);
  // The department of an import row (DeptID from the row, its name, a new department stored on db, or the
  // default).
  void ResolveImportDepartment(XMysql& db, attend::ImportRow& row);
  // The switched optional columns of the page ("LISTITEM_" + sub).
  bool Switched(const char* sub) const;

  CComboBox DepartCombo;
  int DisplayMode = 0;
  int DefaultDeptId = 0;
  CComboBox DeviceCombo;
  std::wstring ImportFolder;
  attend::ImportRowList ImportRows;
  UserRowMap PickedRows;
  CString ExportDir;
  std::string ExportQuery;
  CButton SendAllBox;
  int SendAllSearched = 0;
  std::atomic<int> PictureCounter{0};
  int IsStaffPage = 1;
  int ImportCheckFaces = 0;
  int ImportListKey = 3;
  std::string BatchPrefix;
  // The ids a batch job works on, copied when it starts.
  std::vector<std::string> BatchIds;
  // The result workbook of the last import (empty when none was written).
  std::wstring ImportResultPath;
  CImageList LargeImages;

 protected:
  // Sets the texts of the controls the page and its picker share.
  void LoadControlTexts();
  void DoDataExchange(CDataExchange* dx) override;
  DECLARE_MESSAGE_MAP()

 private:
  void PlaceFilters();
  bool StartPageJob(int code);
  // StartPageJob for a batch edit or delete; says so when another job runs.
  void StartBatchJob(int code);
  // Writes the import's result workbook and files its path in ImportResultPath; false (the end posted with the
  // failure) when it could not be written.
  bool WriteImportWorkbook(const std::vector<std::string>& columns, const attend::ImportRowList& rows);
};
