// The alarm windows' common ground: how they read an alarm message (numbers leniently: integers as they are,
// reals truncated, texts by their decimal digits, true/false as 1/0, anything else 0), the four texts of an
// alarm row, and CAlarmWindows, the keeper of the alarm video windows (one per camera, in a map under its own
// lock) and the alarm windows' way to the pending alarms, the badge and the device cache. What belongs to the
// main window (its tab bar's pending alarms and badge, the type names, the language, the alarm list, the owner
// window) is virtual: alone, CAlarmWindows has no pending alarms, no owner and the language "zh-cn"; the main
// window's kind (client/shell/MainAlarmWindows.h) and tests override it.
//
// Ownership: the main window owns one CAlarmWindows; it owns every alarm video window in its map. A window that
// closes asks CloseAlarmVideo to take it out of the map; the window is hidden at once and destroyed and deleted
// from a message posted to a message-only window of this object, so that the click handler that closed it
// returns into a live object.
// Threads: UI thread only; the pending alarms are the store's, taken under its lock only to copy or clear.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "platform/ui/wnd.h"
#include "platform/win/cstring.h"
#include "platform/win/sync.h"

class CAlarmVideoDlg;
class CPendingAlarmStore;
class CWnd;
struct UnhandledAlarmPage;
// The alarms cleared from the unhandled list, by record id (client/capture/CaptureQueries.h).
typedef std::set<int64_t> ClearedAlarmIds;

// A member of the message read as a number; 0 when missing or of another kind.
int64_t AlarmNumber(const Json::Value& message, const char* key);
// A member read as text; empty when missing.
CString AlarmText(const Json::Value& message, const char* key);
// "value"."time", or the local time now ("%Y-%m-%d %H:%M:%S") when "value" is no object.
CString AlarmTimeText(const Json::Value& message);

struct AlarmRowTexts {
  CString id;      // "%lld" of "id"
  CString device;  // the device's name, or the "from" text for a device the cache does not hold
  CString type;    // the type name of "code"
  CString time;
};

class CAlarmWindows {
 public:
  CAlarmWindows();
  virtual ~CAlarmWindows();
  CAlarmWindows(const CAlarmWindows&) = delete;
  CAlarmWindows& operator=(const CAlarmWindows&) = delete;

  // The tab bar's pending alarms; null while there is no tab bar.
  virtual CPendingAlarmStore* PendingAlarms();
  virtual void UpdateAlarmBadge();
  // The tab bar's removal (which also refreshes the badge and shows the list): 0 removed, -1 not pending.
  virtual int RemovePendingAlarm(int64_t alarmId);
  virtual CString AlarmTypeName(int code);
  // A page (from 0) of the database's unhandled alarms that are not cleared, on the program's connection; false
  // when the database could not be read.
  virtual bool ReadUnhandledAlarms(const ClearedAlarmIds& cleared, int page, int pageSize, UnhandledAlarmPage& out);
  // A device of the cache by its id text: its name and device type; false when the cache holds none.
  virtual bool FindDevice(const CString& idText, CString& name, int& deviceType);
  virtual CWnd* MainWindow();
  virtual CString Language();

  AlarmRowTexts RowTexts(const Json::Value& message);

  // The unhandled alarms the list holds: those of the database not cleared, or, while the database cannot be
  // read, the pending ones; -1 when neither is known. The badge shows this number.
  int64_t UnhandledCount();
  // The alarms the operator cleared from the list in this run (the rows stay unhandled).
  const ClearedAlarmIds& ClearedAlarms() const { return m_cleared; }
  void ClearAlarm(int64_t recordId) { m_cleared.insert(recordId); }

  // Finds or makes the camera's alarm video window, creates it as a top-level window when it has none (placed
  // clear of the other cameras' windows), and shows the picture (when there is one) or the camera live. Null for
  // a device the cache does not hold.
  CAlarmVideoDlg* ShowAlarmVideo(int64_t deviceId, const CString& picture);
  // What WM_ALARM_POPUP leads to: the list (an open list takes the new alarm whatever the pop-up settings), and
  // the camera's video window with the alarm on top.
  void ShowAlarmPopup(int64_t deviceId, const Json::Value& message, bool showList, bool showVideo);
  // Takes the camera's window out of the map and hides it; it is destroyed and deleted once the message that
  // asked (usually its own close click) has been handled. Nothing for a device without one.
  void CloseAlarmVideo(int64_t deviceId);
  // Every window goes, closed ones included (shutdown).
  void DestroyAll();
  CAlarmVideoDlg* FindWindow(int64_t deviceId);
  size_t WindowCount();
  // Closed windows not deleted yet.
  size_t RetiredCount();

 protected:
  virtual void ShowAlarmList();
  // The list, when it is open, shows the alarms saved since its last refresh.
  virtual void RefreshOpenList() {}
  // A new, not yet created, video window (tests make their own kind).
  virtual CAlarmVideoDlg* MakeVideoWindow();

 private:
  // The message-only window whose posted message deletes the closed windows.
  class CRetirer : public CWnd {
   public:
    explicit CRetirer(CAlarmWindows* owner) : m_pOwner(owner) {}
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

   private:
    CAlarmWindows* m_pOwner;
  };
  void DeleteRetired();

  // Where a camera's new window opens: over the owner's centre, stepped down and right past every other open
  // window so that the alarms of several cameras do not hide one another.
  void PlaceNewWindow(CAlarmVideoDlg* window);

  ClearedAlarmIds m_cleared;
  CRITICAL_SECTION m_lock;
  std::map<int64_t, CAlarmVideoDlg*> m_windows;
  std::vector<CAlarmVideoDlg*> m_retired;  // closed, waiting for the retirer's message (m_lock)
  CRetirer m_retirer{this};
};
