// CSignInRoomDlg: the meeting rooms page of the sign-in tab. The list shows every room; a double click selects
// one (its id and name go to the edits, its door cameras to the right tree). Cameras move between the tree of
// cameras without a room and the room's tree with ">>" and "<<"; add and modify write the room with the cameras
// then in the room's tree (SignInModel), delete removes a room no running or future meeting uses.
//
// Tree items carry the camera's id (not a cache record, so a cache reload never leaves them dangling).
#pragma once

#include <cstdint>
#include <vector>

#include "BaseClass/AttendRecordBaseDlg.h"
#include "platform/ui/treectrl.h"

class CSignInRoomDlg : public CAttendRecordBaseDlg {
  DECLARE_DYNAMIC(CSignInRoomDlg)

 public:
  static constexpr int64_t kNoRoom = -10000;

  CSignInRoomDlg(CWnd* parent, const wchar_t* lang);
  ~CSignInRoomDlg() override;

  BOOL OnInitDialog() override;
  void OnSize(UINT type, int cx, int cy) override;
  int InitLayout() override;
  CString BuildQuery(int page) override;
  void OnListDblClick(NMHDR* notify, LRESULT* result) override;
  int LoadText() override;
  virtual int FillDeviceTrees();
  virtual int PlaceControls();
  // Every layout pass of the record page (a resize, a language change) places this page's own controls: the
  // room list beside the camera trees, never over them, and no paging row.
  int LayoutPage() override;

  // Selects the room in list row `item` (what a double click does); false while a query runs.
  bool SelectRow(int item);
  std::vector<int64_t> GetDoorDeviceIds() const;

  afx_msg void OnAddRoom();
  afx_msg void OnModifyRoom();
  afx_msg void OnDeleteRoom();
  afx_msg void OnMoveToRoom();
  afx_msg void OnMoveFromRoom();

  CTreeCtrl m_treeFree;
  CTreeCtrl m_treeDoor;
  int64_t m_nSelectedRoom = kNoRoom;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  DECLARE_MESSAGE_MAP()

 private:
  void ShowResult(const char* key, const wchar_t* text);
  static void MoveChecked(CTreeCtrl& from, CTreeCtrl& to);
};
