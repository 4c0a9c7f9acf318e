// CTempConfigPage: the frame of the temperature cameras' configuration pages (compensation, black body,
// position). A page is bound to the camera clicked in the device tree: it asks the camera for its block with
// the get command, shows the values when the reply comes, and writes them back with the set command. While a
// request is outstanding the page is busy (animation, 60 s time-out after which the fields stay as they were).
// Replies reach the page through the configuration reply list while it is its tab's current page.
//
// Threads: OnConfigReply runs on the SDK's thread and only reads the login handle (atomic) and posts a copy of
// the reply (WM_HTTPRECORD_RESULT, freed by the base); everything else runs on the UI thread.
#pragma once

#include <atomic>
#include <map>
#include <string>

#include "BaseClass/HttpRecordTBaseDialog.h"
#include "client/ProjectRecords.h"
#include "client/devices/ConfigReplyRouter.h"
#include "client/devices/DeviceTabTable.h"
#include "client/devices/DeviceSelectTarget.h"

class CTempConfigPage : public CHttpRecordTBaseDialog, public CDeviceSelectTarget, public CConfigReplyTarget {
  DECLARE_DYNAMIC(CTempConfigPage)

 public:
  static constexpr int kTimeoutSec = 60;

  CTempConfigPage(UINT templateId, CWnd* parent, const wchar_t* language, int getCommand, int setCommand);
  ~CTempConfigPage() override;

  BOOL OnInitDialog() override;
  int InitLayout() override;
  int OnTabNotify(WPARAM a, LPARAM b, LPARAM c) override;
  void OnDestroy() override;
  // Copies the record, takes its login handle and asks the camera for the block. 0.
  int SelectDevice(_DEVICE_INFO* device, bool sameItem) override;
  int OnConfigReply(int64_t loginHandle, uint32_t value, const char* text) override;
  int OnJobResult(const std::string& text, int flag) override;

  int64_t LoginHandle() const { return m_nLoginHandle.load(); }
  int GetCommand() const { return m_nGetCommand; }
  int SetCommand() const { return m_nSetCommand; }

 protected:
  // The page's fields from a reply's attributes (the first element of a get reply).
  virtual void ApplyReply(const std::map<std::string, std::string>& attributes) = 0;
  // After a set acknowledgement; nothing by default.
  virtual void OnSetAcknowledged() {}
  // Before the get request (the previews start here).
  virtual void BeforeRequest() {}
  // The busy animation's place.
  virtual CPoint BusyPlace(bool saving) { return CPoint(600, 350); }
  // Writes the block (busy state, set command). False with a message when the user lacks the page's rights.
  bool SendBlock(const std::string& body);
  // True when the user holds one of the rights that give the page its tab.
  bool MaySave();
  // Fills an on/off combo box with "禁用" (0) and "启用" (1) in the page's language, keeping its choice (the
  // first entry when it had none). Nothing when the page has no such control.
  void FillSwitchCombo(int id);
  // The page's row in the device tabs' tables.
  virtual DevicePage TabPage() const = 0;

  _DEVICE_INFO m_device;

 private:
  int m_nGetCommand;
  int m_nSetCommand;
  std::atomic<int64_t> m_nLoginHandle{0};
};
