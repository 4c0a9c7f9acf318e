// CAlarmRecodeDlg: the alarm record query "告警记录", a modal page of stored alarms (device_alarm_v), newest first,
// one page at a time, filtered by the handling user's id, the device and a time range, with a thumbnail of
// each alarm's picture and the name of its type. It opens on today's alarms. The query runs only for a user with the right "attend" and
// "facerecord", checked where the query is built; without it the list stays empty and the page label says why.
//
// The query and its rows are the paged base's (job thread, shared connection); everything here runs on the
// window thread.
#pragma once

#include "BaseClass/AttendRecordBaseDlg.h"
#include "platform/ui/combobox.h"
#include "platform/ui/datetime.h"

class CAlarmRecodeDlg : public CAttendRecordBaseDlg {
  DECLARE_DYNAMIC(CAlarmRecodeDlg)

 public:
  CAlarmRecodeDlg(CWnd* parent, const wchar_t* lang);
  ~CAlarmRecodeDlg() override;

  BOOL OnInitDialog() override;
  int InitLayout() override;
  CString BuildQuery(int page) override;
  // Refuses an end before the start before the base clears the rows, so the list keeps what it shows.
  void GoToPage() override;
  // True when the pickers' range is accepted; otherwise the message was shown.
  bool CheckTimeRange();
  int LoadText() override;
  int OnText(int id, const wchar_t* text) override;
  CString GetCellText(int jobKind, int column, const XMysqlRecord* row, const std::wstring& columnName) override;
  afx_msg void OnDeviceRecords();

  // True when the user may read the alarm records.
  static bool MayQuery();

  CDateTimeCtrl m_pickStart;
  CDateTimeCtrl m_pickEnd;
  CComboBox m_comboDevice;
  // The login handle of the device chosen with "设备记录" (0 when it is not logged in).
  LONGLONG m_nDeviceLogin = 0;

 protected:
  void PreSubclassWindow() override;
  // Always a modal pop-up: Escape and its close button end it.
  void OnCancel() override { EndDialog(IDCANCEL); }
  void DoDataExchange(CDataExchange* dx) override;
  DECLARE_MESSAGE_MAP()
};
