// CAIPVFRecordDlg: the capture record query, a modal page of stored person, vehicle, plate and face captures
// (device_pvfrec_v), newest first, one page at a time, filtered by capture kind, device and time range. Each
// row shows a thumbnail of the saved picture and the capture's codes as texts. The person/vehicle/face view
// opens it from a kind's "详细记录>>" link with that kind preselected.
//
// The query and its rows are the paged base's (job thread, shared connection); everything here runs on the
// window thread.
#pragma once

#include <map>

#include "BaseClass/AttendRecordBaseDlg.h"
#include "client/capture/CaptureCodeTables.h"
#include "platform/ui/combobox.h"
#include "platform/ui/datetime.h"

class CAIPVFRecordDlg : public CAttendRecordBaseDlg {
  DECLARE_DYNAMIC(CAIPVFRecordDlg)

 public:
  // The kinds of the kind list, in list order (the index is the FileType filter; 0 all kinds).
  static constexpr int kKindCount = 6;

  CAIPVFRecordDlg(CWnd* parent, const wchar_t* lang, int initialKind);
  ~CAIPVFRecordDlg() override;

  BOOL OnInitDialog() override;
  int InitLayout() override;
  CString GetCellText(int jobKind, int column, const XMysqlRecord* row, const std::wstring& columnName) override;
  CString BuildQuery(int page) override;
  // Refuses an end before the start before the base clears the rows, so the list keeps what it shows.
  void GoToPage() override;
  // True when the pickers' range is accepted; otherwise the message was shown.
  bool CheckTimeRange();
  int LoadText() override;
  afx_msg LRESULT OnAuxReply(WPARAM wParam, LPARAM lParam);

  CDateTimeCtrl StartTimePicker;
  CDateTimeCtrl EndTimePicker;
  CComboBox DeviceCombo;
  CComboBox KindCombo;
  int CurrentKind;
  std::map<int, CString> CaptureKindNames;
  CAPTURE_CODE_TABLES Codes;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  DECLARE_MESSAGE_MAP()
};
