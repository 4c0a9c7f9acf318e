// CPellanVisionToolsDlg: the camera tools page (the system tab's "设备升级" item). It finds the cameras of the
// local network with the SDK's LAN search, logs each one in, lists them with check boxes (state, versions,
// identity) and applies batch commands to the checked cameras: address change, language, time, password, reboot,
// storage format and focus lock. A double-click on a row previews that camera in the video window (CToolsPreview).
// One page object lives for the whole run; OpenCameraToolsPage makes it.
//
// Ownership: the page owns its model (CCameraToolsModel: the device maps and records) and the list; the creator
// owns the page. Threads: every handler runs on the UI thread. The SDK's callbacks reach the page through the
// main window's registration (CCameraToolsSlot, taken in OnInitDialog and withdrawn first in OnDestroy) and
// reach only the model, which posts WM_TOOLS_ROW_UPDATE; the list is written on the UI thread alone.
// Rows: each row carries the index of its camera's serial in m_rowSerials (for a camera added by address, its login
// handle in m_rowHandles until the serial is known), so a row names its camera whatever its cells show and wherever
// a sort moved it. A camera added by address that turns out to be listed already loses its own row.
// Batches: a command that walks the checked cameras and keeps the window painting between them (address changes,
// factory restore, firmware and configuration uploads) runs inside RunBatch; meanwhile the pump handles painting,
// mouse movement and row refreshes only, and every click, key and command is refused, so no command runs inside
// another or destroys the page under it; the operator is told once the batch has ended.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "BaseClass/SkinCheckBox.h"
#include "BaseClass/TBaseDialog.h"
#include "BaseClass/controls/ReportCtrl.h"
#include "BaseClass/controls/WndCtrl.h"
#include "client/CameraToolsHandler.h"
#include "client/CameraToolsModel.h"
#include "client/cameratools/DeviceExport.h"
#include "client/cameratools/ToolsImport.h"
#include "client/cameratools/ToolsPreview.h"
#include "platform/camsdk/ConfigManage.h"
#include "platform/ui/combobox.h"

class CPlayVideoDlg;

class CPellanVisionToolsDlg : public TBaseDialog, public ICameraToolsHandler, public IToolsView,
                              public CPtzActionInterface {
  DECLARE_DYNAMIC(CPellanVisionToolsDlg)

 public:
  CPellanVisionToolsDlg(CWnd* parent, const wchar_t* lang);
  ~CPellanVisionToolsDlg() override;

  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* msg) override;
  int LoadText() override;
  int LayoutScrolled(int x, int y, int width, int height) override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnPaint() override;
  HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) override;
  int OnText(int id, const wchar_t* text) override;
  // The tab bar hides the page: the preview stops.
  int OnTabNotify(WPARAM a, LPARAM b, LPARAM c) override;
  void OnDestroy() override;
  // Commands that come while a batch runs are refused.
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

  // ICameraToolsHandler (SDK threads) and IToolsView (any thread): they only reach the model or post.
  void OnStatusEvent(LONGLONG loginHandle, LONG code, const char* data, LONG length) override;
  void OnAuxResponse(LONGLONG loginHandle, DWORD command, DWORD status, const char* data, LONG length) override;
  bool PostSearchResult(_SEARCH_RESULT_MSG* message) override;
  void PostRowUpdate(LONGLONG loginHandle, int code) override;
  void PostRowUpdates(const std::vector<std::pair<LONGLONG, int>>& rows) override;
  void PostSerialRowUpdate(const std::string& serial) override;

  // Search and rows (UI thread).
  void OnSearch();
  void AddSearchedDevice(int status, const _IPC_SEARCH_RECORD& record);
  void UpdateDeviceRow(const _SEARCH_DEVICE_INFO& record);
  void OnSelectAll();
  void OnInvertSelection();
  // Preview of the selected row's camera; the sound and TPS boxes steer it.
  void PreviewSelectedRow();
  // A row whose serial another address answered for: asks whether to log in there instead; false for other rows.
  bool ResolveAddressConflict();
  void OnPlayDeviceSound();
  void OnPlayTpsStream();
  // The serials of the checked rows, in row order.
  std::vector<std::string> CheckedSerials();
  // The same into *serials, whose strings keep their room from the last call (a batch command over hundreds of
  // rows copies its serials without allocating).
  void CheckedSerials(std::vector<std::string>* serials);
  // The serial of a row's camera (empty for a row the page did not make).
  std::string RowSerial(int row);

  // Batch commands (PellanVisionToolsDlgBatch.cpp).
  void OnBatchAddressMenu();
  void OnBatchAutoIp();
  void OnBatchManualIp();
  void OnBatchFixedIp();
  void OnBatchLanguage();
  void OnLanguageItem(UINT id);
  void OnBatchTime();
  void OnSyncLocalTime();
  void OnBatchSetPassword();
  void OnBatchReboot();
  void OnBatchAfLock();
  void OnBatchFormatSd();
  void OnLanguageComboChange();
  void OnBatchDownloadConfig();
  void OnBatchRestoreFactory();
  void OnFactoryConfig();
  void OnExportDeviceInfo();
  void OnBatchDirUpgrade();
  void OnBatchAddDevices();
  void OnBatchFileUpgrade();
  void OnBatchUploadConfig();
  void OnBrowseFirmwareDir();
  void OnBrowseFirmwareFile();
  void OnBrowseConfigFile();
  void OnPrintQRCode();
  // Fills the printer box: the last printer whose name holds "GP-3120", else the first, is selected.
  void FillPrinters();
  // One camera's commands and the batch configuration (PellanVisionToolsDlgDevice.cpp). The camera of a command
  // is the list's first selected row.
  void OnListRightClick(NMHDR* header, LRESULT* result);
  // The list's menu in the page's language, loaded into menu; its popup, or null.
  CMenu* LoadListMenu(CMenu& menu);
  void OnMenuGotoWeb();
  void OnMenuRemoteConfig();
  void OnMenuReboot();
  void OnMenuRestoreDefault();
  void OnPtzMisc();
  void OnBatchOsd();
  void OnBatchTimeConfig();
  // The video play test, in the page's language.
  void OnPlayVideo();
  // The workbook import (PellanVisionToolsDlgP2P.cpp): a click while one runs stops it.
  void OnImportDevices();
  // P2P activation of one checked camera (PellanVisionToolsDlgP2P.cpp).
  void OnP2PActivation();
  void OnOpenConfigDir();
  void OnBatchConfigure();
  std::string SelectedSerial();
  // The open configuration window's actions on its camera, repeated on every other checked camera.
  LONG WriteAUXStringEx(const char* sMessageType, LONG nCommand, LONG nSubCommand, const char* sText) override;
  LONG PTZControlEx(const char* sText) override;
  LONG UploadMediaFile(LONG nFirst, const char* sFile, const char* pData, LONG nSecond) override;
  // How long the factory restore waits before the restarts (tests shorten it).
  int m_nRestoreWaitMs = 1000;

  CCameraToolsModel m_model;
  CReportCtrl m_list;
  HICON m_hIcon = nullptr;  // the program icon, shared (not destroyed)
  CWndCtrl m_video;
  CComboBox m_langBox;
  CComboBox m_printerBox;
  std::unique_ptr<CIdentityList> m_identities;
  CSkinCheckBox m_chkSound;
  CSkinCheckBox m_chkTps;
  CSkinCheckBox m_chkFastUpgrade;
  CToolsPreview m_preview;
  int m_nSoundFlag = 0;  // the sound box: 1 plays the preview's sound
  int m_nTpsFlag = 0;    // the TPS box: 1 previews through the "tps://" address
  int m_nSearching = 0;
  int m_nNotActivated = 0;
  CString m_strCountText;
  std::vector<std::string> m_rowSerials;  // row data word -> serial (index + 1; 0 marks a foreign row)
  // row data word -> login handle of a camera added by address until its serial is known (0 otherwise)
  std::vector<LONGLONG> m_rowHandles;
  std::vector<std::string> m_checkedSerials;  // the language command's checked serials, kept between commands
  std::set<std::string> m_autoUpgraded;  // cameras upgraded automatically after a login (once per page life)
  // Row refreshes not yet handled (login handle, code), a lock-free stack: a batch command's answers arrive from
  // every camera's thread at once and would queue on a lock. The push that finds it empty posts the one
  // WM_TOOLS_ROW_UPDATE that takes them all; each refresh reads the record as it is then.
  struct PendingRow {
    std::pair<LONGLONG, int> row;
    std::vector<std::pair<LONGLONG, int>> more;  // the rest of a batch pushed at once
    PendingRow* next;
  };
  // The texts of the batch being written, kept between batches so that their strings keep their room.
  std::vector<CCameraToolsModel::RowTexts> m_rowTexts;
  std::atomic<PendingRow*> m_pendingRows{nullptr};
  // Pushes the chain first..last; posts the message when the stack was empty.
  void PushPendingRows(PendingRow* first, PendingRow* last);
  // Takes every pending refresh off the stack, each once, in (handle, code) order.
  std::vector<std::pair<LONGLONG, int>> TakePendingRows();
  // The time the clock synchronisation sends (tests set a clock of their own).
  std::function<std::time_t()> m_clock;
  // The video play test: one dialog for the page's life, shown modally.
  std::unique_ptr<CPlayVideoDlg> m_playVideo;
  // The page's job thread for the workbook import (mode 100).
  CToolsImportJob m_importJob;
  std::wstring m_strImportFile;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  afx_msg LRESULT OnDeviceSearchResult(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnRowUpdate(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnSerialRowUpdate(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnImportRow(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnImportRefused(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnListSorted(WPARAM wParam, LPARAM lParam);
  afx_msg void OnListDblClk(NMHDR* header, LRESULT* result);
  DECLARE_MESSAGE_MAP()

 private:
  int AppendRow(const std::string& serial);
  int FindRow(const std::string& serial);
  int FindRowByHandle(LONGLONG loginHandle);
  // Tells a camera added by address its row's login handle.
  void SetRowHandle(int row, LONGLONG loginHandle);
  // Stores every row's number in its camera's record (after a sort or a removed row).
  void StoreRowNumbers();
  void WriteCell(int row, int column, const CString& text);
  void MarkRowRed(const std::string& serial);
  // Rewrites the cells of a refresh code from the texts copied for it (the automatic upgrade for kRowLoggedIn).
  void RefreshRow(LONGLONG loginHandle, int code, const CCameraToolsModel::RowTexts& texts, int& rowCount);
  // The batch commands that change cameras need the device-configuration right; false (with a message) without.
  bool MayConfigureDevices();
  // Manual and fixed address changes: fixed gives every camera the start address.
  void BatchAddressFromDialog(bool fixed);
  // The file checks of the file upgrade and configuration upload, with their messages; true when it may be sent.
  bool CheckUploadFileWithMessage(const CString& path, bool firmware);
  // The automatic firmware upgrade of a camera that just logged in.
  void AutoUpgrade(const _SEARCH_DEVICE_INFO& record, const std::string& serial);
  // An open-file dialog with the filter, written into the edit on OK.
  void BrowseFileInto(int editId, const char* filterKey, const wchar_t* filter);
  // Keeps the UI painting between cameras of a long batch (RunBatch only).
  void Pump();
  // Runs a batch command with the window's other commands refused (see Batches above).
  void RunBatch(const std::function<void()>& batch);

  int m_nBatchDepth = 0;
  int m_nRefusedInBatch = 0;
};

// Makes the camera tools page as a hidden child of parent (the system tab) in the language; null when its window
// cannot be made. The caller owns the page and destroys it before the SDK is released.
CPellanVisionToolsDlg* OpenCameraToolsPage(CWnd* parent, const wchar_t* lang);

// The page's "ui.xml" switch of that name (main key "CPellanVisionToolsDlg").
bool CameraToolsSwitchOn(const char* name);
