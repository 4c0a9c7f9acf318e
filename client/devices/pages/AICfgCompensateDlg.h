// CAICfgCompensateDlg: the temperature compensation page of the device tabs: the camera's ambient-temperature
// and distance compensation switches, the current ambient temperature and the compensation value (block
// "AICompensate", commands 2110 / 2111). The distance switch is not shown; its value travels back unchanged.
#pragma once

#include "client/devices/pages/TempConfigPage.h"

class CAICfgCompensateDlg : public CTempConfigPage {
  DECLARE_DYNAMIC(CAICfgCompensateDlg)

 public:
  static constexpr int kGetCommand = 2110;
  static constexpr int kSetCommand = 2111;

  CAICfgCompensateDlg(CWnd* parent, const wchar_t* language);
  ~CAICfgCompensateDlg() override;

  int LoadText() override;
  afx_msg void OnSave();
  // The block the save sends, with the edits clamped and rewritten.
  std::string CollectBody();

 protected:
  DevicePage TabPage() const override { return kDevCompensatePage; }
  void ApplyReply(const std::map<std::string, std::string>& attributes) override;
  DECLARE_MESSAGE_MAP()
};
