// CAttendSelectDevDlg: the modal choice of the attendance cameras. Every device of the project is listed once,
// ordered by its id text: on the left when it is no attendance device (ticked rows move right with "-->"), on
// the right when it is one (the clicked row moves back with "<--"). OK hands back the chosen ids in
// ChosenDeviceIds, top to bottom; the caller stores them. Nothing is written by the dialog itself.
#pragma once

#include <cstdint>
#include <vector>

#include "BaseClass/TBaseDialog.h"
#include "platform/ui/listctrl.h"

class CAttendSelectDevDlg : public TBaseDialog {
  DECLARE_DYNAMIC(CAttendSelectDevDlg)

 public:
  CAttendSelectDevDlg(CWnd* parent, const wchar_t* lang);

  BOOL OnInitDialog() override;
  int LoadText() override;
  void OnOK() override;
  void OnCancel() override;
  afx_msg void OnAddDevices();
  afx_msg void OnRemoveDevice();
  afx_msg void OnChosenListClick(NMHDR* header, LRESULT* result);
  void FillDeviceLists();

  std::vector<int64_t> ChosenDeviceIds;
  int ClickedChosenRow = -1;
  CListCtrl AvailableList;
  CListCtrl ChosenList;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  DECLARE_MESSAGE_MAP()

 private:
  static void AddRow(CListCtrl& list, const CString& name, const CString& id, DWORD_PTR data);
};
