// The camera SDK's configuration window: CConfigManage shows a real configuration dialog for one camera inside a
// window of the program, and CPtzActionInterface is how that dialog asks the program to act on the camera.
//
// How it works:
// - CreateConfigDlg builds the window as a child of the parent and asks the camera for its configuration
//   catalogue (ConfigCatalogue.h) through the interface's GetDVRConfig. The catalogue gives a page per section
//   and a control per field (a number with its range, a choice, a text, a switch), titled in the language asked
//   for; pages for PTZ, a live preview and maintenance (reboot, format, upgrade, configuration file out and in)
//   follow. A catalogue that cannot be read gives an error page that says why.
// - The window never talks to the camera itself: every request goes through the interface given to
//   CreateConfigDlg (reads GetDVRConfig, saves SetDVRConfig, PTZ PTZControlEx, maintenance SystemControl), and the
//   camera's answers come back only through AddReply (auxiliary replies) and OnStateEvent (status events: upload
//   and download progress, connection). The preview asks the program for a stream through the CFGSetStreamControl
//   callback and shows what that stream's data callback delivers.
// - A program routes into a window every reply and status event of the window's login; the window takes what is
//   its own and ignores the rest.
//
// Threads: CreateConfigDlg, ShowConfigDlg, DeleteConfigDlg and the CFGSet* calls run on the UI thread that owns
// the parent. AddReply and OnStateEvent may be called from any thread (the SDK's callback threads): they copy the
// data and the window takes it up on its own thread. The stream data callback runs on the stream's thread.
#pragma once

#include <map>
#include <memory>
#include <mutex>

#include "platform/win/types.h"

class CWnd;

// The requests of the configuration window, in this order of virtual slots. The results are the program's (the
// camera SDK's results where it passes the call on); the window shows a negative result as a failed request.
// The default of each operation does nothing and returns 0.
class CPtzActionInterface {
 public:
  virtual ~CPtzActionInterface() = default;
  virtual LONG WriteAUXStringEx(const char* sMessageType, LONG nCommand, LONG nSubCommand, const char* sText);
  virtual LONG PTZControlEx(const char* sText);
  // 1022 puts a file (REQUEST_PARAM FilePath, FileType 0 configuration / 1 firmware, FileStatus 1 start / 0
  // stop), 1023 gets one (REQUEST_PARAM FileType 2 with SavePath: the configuration file), 1007 reboots, 1017
  // formats the storage.
  virtual LONG SystemControl(LONG nCommand, LONG nValue, const char* sData);
  virtual LONG GetDVRConfig(LONG nCommand, LONG nChannel, void* pBuffer, LONG nBufferSize, LONG* pReturned);
  virtual LONG SetDVRConfig(LONG nCommand, LONG nChannel, const void* pData, LONG nSize);
  virtual LONG UploadMediaFile(LONG nFirst, const char* sFile, const char* pData, LONG nSecond);
};

// The window reports each saved section: (window id, set command, camera status, block text, user) -> ignored.
typedef LONG (*fCFGConfigCallBack)(LONG nWindowId, LONG nCommand, LONG nStatus, const char* sBlock, void* pUser);
// The window's own events (kCfgEvent*): (window id, event, text, user) -> ignored.
typedef LONG (*fCFGEventCallBack)(LONG nWindowId, LONG nEvent, const char* sText, void* pUser);
// Stream data for the preview: (data type 0 video / 1 audio / 2 the 1,360-byte header, data, length, key-frame
// mark, time stamp in ms, user) -> ignored.
typedef LONG (*fCFGStreamDataCallBack)(LONG nDataType, char* pData, LONG nLength, LONG nKeyFrame,
                                       LONGLONG nTimeStamp, void* pUser);
// The preview asks for (data callback set) or gives up (null) the stream of a channel (0 main, 1 sub):
// (channel, data callback, its user value, user) -> the play handle (above 0), or 0 or negative when refused; a
// give-up returns 0. The program must not call the data callback after a give-up returned.
typedef LONG (*fCFGStreamControl)(LONG nChannel, fCFGStreamDataCallBack pData, void* pDataUser, void* pUser);

enum : LONG {
  kCfgEventSaved = 1,         // a section was saved (text: its set command)
  kCfgEventSaveFailed = 2,    // the camera refused a save
  kCfgEventCatalogueError = 3,  // the catalogue could not be read (text: why)
};

namespace camsdk::config {
class ConfigWindow;
}

class CConfigManage {
 public:
  CConfigManage();
  ~CConfigManage();  // deletes every window it made
  CConfigManage(const CConfigManage&) = delete;
  CConfigManage& operator=(const CConfigManage&) = delete;

  // Builds the window (hidden until ShowConfigDlg); it asks for the catalogue once its thread's messages run. sLanguage is a language code
  // ("zh-cn", "en-us", "ru-ru"); user and group are shown; mode is kept. Returns the window id (from 1), or -1
  // without a parent window or an interface.
  LONG CreateConfigDlg(const char* sLanguage, LONGLONG lLoginHandle, const char* sUser, const char* sGroup,
                       CWnd* pParent, LONG nMode, CPtzActionInterface* pInterface);
  // Places the window over the rectangle (screen coordinates) and shows it. 0, or -1 for an unknown id.
  LONG ShowConfigDlg(LONG nWindowId, const RECT* pRect);
  // Ends the window's preview stream and destroys it. 0, or -1 for an unknown id.
  LONG DeleteConfigDlg(LONG nWindowId);
  LONG CFGSetConfigCallBack(LONG nWindowId, fCFGConfigCallBack pCallBack, void* pUser);
  LONG CFGSetEventCallBack(LONG nWindowId, fCFGEventCallBack pCallBack, void* pUser);
  LONG CFGSetStreamControl(LONG nWindowId, fCFGStreamControl pCallBack, void* pUser);

  // A reply of the camera (status << 24 | command, text of nLength bytes, or up to its NUL when nLength < 0).
  // Any thread. 0 taken, -1 unknown window.
  LONG AddReply(LONG nWindowId, DWORD dwValue, const char* pData, LONG nLength);
  // A status event of the camera (text up to its NUL). Any thread. 0 taken, -1 unknown window.
  LONG OnStateEvent(LONG nWindowId, LONG nEvent, const char* pData);

  // The window's HWND (null for an unknown id): for tests and for hosts that lay it out themselves.
  HWND GetConfigWnd(LONG nWindowId);

 private:
  struct Slot;
  std::shared_ptr<Slot> Find(LONG id);

  std::mutex m_lock;  // guards m_slots (the windows themselves are touched on their thread only)
  std::map<LONG, std::shared_ptr<Slot>> m_slots;
};
