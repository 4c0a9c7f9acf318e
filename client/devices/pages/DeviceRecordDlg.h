// CDeviceRecordDlg: the recording plans page of the device management tab. It edits the current project's
// recording plans (name, full-disk rule, three folders, file length, stream, audio, enabled, and a week-by-hour
// grid) and which cameras each plan records: the left tree lists cameras without a plan, the right one the
// selected plan's cameras; ">>" and "<<" move ticked cameras, add and modify store the plan with the cameras of
// the right tree. After every save the page reloads the plans and wakes the recording housekeeping thread.
//
// The grid rows point into the page's own 175-byte table, which the grid control changes in place.
// UI thread only; the page uses no job thread.
#pragma once

#include "BaseClass/HttpRecordTBaseDialog.h"
#include "BaseClass/controls/XListColorCtrl.h"
#include "client/ProjectRecords.h"
#include "platform/ui/combobox.h"
#include "platform/ui/treectrl.h"

class CDeviceRecordDlg : public CHttpRecordTBaseDialog {
  DECLARE_DYNAMIC(CDeviceRecordDlg)

 public:
  CDeviceRecordDlg(CWnd* parent, const wchar_t* language);
  ~CDeviceRecordDlg() override;

  BOOL OnInitDialog() override;
  void OnSize(UINT type, int cx, int cy) override;
  int InitLayout() override;
  int LoadText() override;
  virtual int LayoutControls();

  void InitScheduleGrid();
  // Rereads the plans, refills the combo keeping the selection where it can, shows the plan and wakes the
  // recording housekeeping thread.
  void ReloadPlans();
  void CollectPlan(_RECORD_PROJECT& plan);

  afx_msg void OnAddToPlan();
  afx_msg void OnRemoveFromPlan();
  afx_msg void OnAddPlan();
  afx_msg void OnModifyPlan();
  afx_msg void OnDeletePlan();
  afx_msg void OnBrowseDir1();
  afx_msg void OnBrowseDir2();
  afx_msg void OnBrowseDir3();
  afx_msg void OnPlanSelChange();

  unsigned char m_timeTable[RECORD_SCHEDULE_BYTES] = {};
  CTreeCtrl m_treeFree;
  CTreeCtrl m_treePlan;
  CComboBox m_cmbPlan;
  CComboBox m_cmbRule;
  CComboBox m_cmbFileLen;
  CComboBox m_cmbStream;
  CXListColorCtrl m_grid;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  DECLARE_MESSAGE_MAP()

 private:
  // 0 saved; a failure is shown, then the plans are reloaded either way.
  void Save(int operation);
  // The message of a save refused for the right or for a camera beyond the user's role.
  void ShowPlanRefusal(int result);
  int64_t SelectedPlanId();
  void FillFreeTree();
  void MoveChecked(CTreeCtrl& from, CTreeCtrl& to);
};
