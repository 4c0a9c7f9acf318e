// CSignInVisitorDlg: the visitor reception page of the sign-in tab. It lists the expected visitors 100 a page
// (signin_visitors_v), adds visitors picked from the staff, deletes them, marks or unmarks VIPs, sends the ticked
// visitors' faces to a camera, and owns the welcome screen in its upper right part with its settings
// ("sigin.cfg"), full screen and the arrivals the screen reports.
//
// The visitor map: the visitors of every page listed since the last listing, by UserID, each entry a copy of
// what an arrival needs (row index, UserID, VisType, last time and device), so the capture worker never reads a
// list row that a page query may be replacing. WM_VISITOR_ARRIVED carries a heap copy of the entry, which the
// handler frees and matches against column 0 of its row before it writes.
//
// Threads: window thread, except OnVisitorArrived (the capture worker, under m_csVisitors) and the write jobs
// (the page's job thread, on a connection of their own).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BaseClass/AttendRecordBaseDlg.h"
#include "client/StaffRecords.h"
#include "client/video/FullScreenDlg.h"
#include "client/signin/SignInModel.h"
#include "client/signin/VisitorVieoDlg.h"
#include "platform/ui/button.h"
#include "platform/ui/combobox.h"

struct _DEVICE_INFO;

// WM_USER+200: wParam the row index, lParam a heap VisitorEntry the handler frees.
constexpr UINT WM_VISITOR_ARRIVED = WM_USER + 200;

struct VisitorEntry {
  int row = -1;
  std::wstring userId;
  std::wstring visType;
  CString lastTime;
  CString lastDevice;
};

class CSignInVisitorDlg : public CAttendRecordBaseDlg, public IVisitorOwner {
  DECLARE_DYNAMIC(CSignInVisitorDlg)

 public:
  static constexpr int kPageSize = 100;
  static constexpr int kThumbSize = 30;

  CSignInVisitorDlg(CWnd* parent, const wchar_t* lang);
  ~CSignInVisitorDlg() override;

  BOOL OnInitDialog() override;
  int InitLayout() override;
  int LoadText() override;
  int LayoutPage() override;
  int CalcPageSize() override;
  CString BuildQuery(int page) override;
  CString GetCellText(int jobKind, int column, const XMysqlRecord* row, const std::wstring& columnName) override;
  int LoadRowImage(CListCtrl* list, const XMysqlRecord* row, int item, CDC* dc) override;
  int Thread() override;
  int OnEscapeKey() override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnDestroy() override;
  int OnText(int id, const wchar_t* text) override;
  int OnJobResult(const std::string& text, int flag) override;

  // IVisitorOwner (OnVisitorArrived on the capture worker).
  bool OnVisitorArrived(_CAPTURE_RECORD* capture) override;
  int SetFullScreen(int on) override;
  int IsFullScreen() override { return m_bFullScreen; }
  CString GetText(const char* key, const wchar_t* defaultText) override { return CLang::GetText(key, defaultText); }

  void OnListVisitors();
  void OnAddVisitors();
  void OnClearVisitors();
  void OnSetVip();
  void OnSetNotVip();
  void OnSendToDevice();
  void OnSave();
  int ApplyWelcomeSettings(int index);
  void OnDisplayContentChange();
  void OnSelectPicture();
  void OnFullScreen();
  LRESULT OnVisitorArrivedMessage(WPARAM wParam, LPARAM lParam);
  LRESULT OnRequery(WPARAM wParam, LPARAM lParam);
  afx_msg void OnTimer(UINT_PTR id);

  // The staff picker is the one the meeting editor uses (CSigninAddMeetingDlg::Picker()).
  // The face-sending dialog as the face library provides it: sends the users to the device. Unset until that
  // library exists: sending then says so.
  typedef std::function<INT_PTR(CWnd* parent, const wchar_t* lang, const UserRowMap& users, _DEVICE_INFO* device)>
      FaceSender;
  static FaceSender& Sender();

  bool IsListedVisitor(const std::wstring& userId) override;
  size_t VisitorCount();
  const std::string& SettingsPath() const { return m_strSettingsPath; }
  void SetSettingsPath(const std::string& path) { m_strSettingsPath = path; }
  // Statements the last write job ran, for tests.
  int m_nStatementsRun = 0;

  CVisitorVieoDlg m_video;
  CFullScreenDlg m_fullScreen;
  CComboBox m_comboInfo;
  CComboBox m_comboDevice;
  CButton m_checkSubStream;
  UserRowMap m_sendMap;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  afx_msg void OnLButtonDblClk(UINT flags, CPoint point);
  DECLARE_MESSAGE_MAP()

 private:
  int StartWriteJob(int job, const std::vector<std::string>& ids);
  // The checked visitors' write job (delete, set or clear VIP) under the sign-in right it needs.
  void WriteCheckedVisitors(const char* right, int job);
  void ApplyRights();
  int RunWriteJob();

  std::map<std::wstring, VisitorEntry> m_mapVisitors;
  CRITICAL_SECTION m_csVisitors;
  std::string m_strSettingsPath;
  int m_bFullScreen = 0;
  CRect m_savedRect;  // the welcome screen's place in its parent before full screen
  CWnd* m_pSavedParent = nullptr;
  // What the running write job writes (copied before it starts).
  int m_nWriteJob = 0;
  std::vector<std::string> m_vecJobIds;
  DbSettings m_dbCopy;
  // Rights as InitLayout applied them; the layout keeps hidden what they hide.
  bool m_bMayEdit = false, m_bMayDelete = false, m_bMayAdd = false, m_bMaySend = false;
  bool m_bListWhenIdle = false;  // a listing waits for the running job
};
