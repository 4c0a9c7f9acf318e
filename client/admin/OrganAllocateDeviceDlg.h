// COrganAllocateDeviceDlg: the modal choice of a device group's devices: the default group's devices (ticked
// ones move with "-->") beside the group's own (a clicked one moves back with "<--"). Rows carry device id
// texts only. OK saves through AllocateOrganDevices (AdminModel.h) in one transaction; it is refused, with
// nothing changed and the dialog left open, when any role's device list holds a device to move in.
#pragma once

#include <cstdint>
#include <list>

#include "BaseClass/TBaseDialog.h"
#include "platform/ui/listctrl.h"

class COrganAllocateDeviceDlg : public TBaseDialog {
  DECLARE_DYNAMIC(COrganAllocateDeviceDlg)

 public:
  COrganAllocateDeviceDlg(CWnd* parent, const wchar_t* lang);

  BOOL OnInitDialog() override;
  int LoadText() override;
  afx_msg void OnBnClickedAdd();
  afx_msg void OnBnClickedRemove();
  afx_msg void OnNMClickChosenList(NMHDR* header, LRESULT* result);
  afx_msg void OnBnClickedOk();

  // The id texts of the chosen list, top to bottom.
  std::list<CString> ChosenIds();

  int64_t m_nOrganId = -1;
  int m_nClickedRow = -1;
  CListCtrl m_freeList;
  CListCtrl m_chosenList;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  DECLARE_MESSAGE_MAP()

 private:
  void FillList(CListCtrl& list, int64_t organId);
  static void AddRow(CListCtrl& list, const CString& name, const CString& id);
};
