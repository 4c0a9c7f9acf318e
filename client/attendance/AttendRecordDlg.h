// CAttendRecordDlg: the recognition records page of the attendance tab (attend_record_v): newest first, a page
// at a time, with a 48 x 48 thumbnail per row, filtered by user id, device and time range. Its commands: pick
// the user from the staff list (667), open the device record reader for the chosen camera (669), export the
// filtered records to a workbook (670). While the reader is open for a camera, the main window routes that
// camera's record replies (760, 761) here as WM_AUX_REPLY (RoutedWindow / DeviceLoginHandle); the page hands
// them to the reader and frees them. The daily details window derives from it.
//
// Threads: window thread, the page's job thread (list queries, the export with job code 1000), and the camera
// SDK's callback thread, which reads RoutedWindow and DeviceLoginHandle only.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "BaseClass/AttendRecordBaseDlg.h"
#include "client/attendance/RecordExportCommand.h"
#include "platform/ui/combobox.h"
#include "platform/ui/datetime.h"

class CAttendDevRegRecordDlg;

class CAttendRecordDlg : public CAttendRecordBaseDlg {
  DECLARE_DYNAMIC(CAttendRecordDlg)

 public:
  static constexpr int kExportJob = 1000;
  static const EXPORT_COMMAND kExport;

  CAttendRecordDlg(CWnd* parent, const wchar_t* lang);
  ~CAttendRecordDlg() override;

  BOOL OnInitDialog() override;
  int InitLayout() override;
  CString GetCellText(int jobKind, int column, const XMysqlRecord* row, const std::wstring& columnName) override;
  CString BuildQuery(int page) override;
  // The total of the filters of the last BuildQuery, counted on attend_record.
  CString BuildCountQuery() override;
  void GoToPage() override;
  int LoadText() override;
  int OnText(int id, const wchar_t* text) override;
  int Thread() override;
  void OnDestroy() override;
  int ExportRecords();
  // True when the pickers' range is accepted; otherwise the message was shown.
  bool CheckTimeRange();

  afx_msg void OnQueryRecords();
  afx_msg void OnSelectUser();
  afx_msg void OnDeviceRecords();
  afx_msg void OnExport();
  afx_msg LRESULT OnAuxReply(WPARAM wParam, LPARAM lParam);

  // The page the reply routing posts to, null while none has a window (any thread).
  static CAttendRecordDlg* RoutedPage();
  HWND RoutedWindow() const { return m_hRouted.load(); }

  CDateTimeCtrl StartTimePicker;
  CDateTimeCtrl EndTimePicker;
  CComboBox DeviceCombo;
  int FormattedCells = 1;
  std::atomic<int64_t> DeviceLoginHandle{0};
  std::unique_ptr<CAttendDevRegRecordDlg> DevRecordDlg;
  CString ExportDir;
  std::string ExportQuery;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  // The paging row and the user, device and time filters' captions in the page's language.
  void SetFilterTexts();
  DECLARE_MESSAGE_MAP()

 private:
  std::atomic<HWND> m_hRouted{nullptr};
  CString m_strCountQuery;
};
