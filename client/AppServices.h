// What pages and models need of the program, handed down as two small interfaces and the device registry:
// the application's (the logged-in session and its rights check, the shared connection, the "ui.xml"
// switches, the program's folders and keys, the login window's options and the password question) and the
// main window's (its current page, its temperature page, the recording housekeeping, the camera tools page's
// registration, the saved settings). Pages and models include this header, never the shell's.
//
// The application object registers its services when it is made, the main window its own from its
// construction to its destruction, the device panel the one registry likewise. Test programs register the
// application object as the program does (tests/support), and may register recorders of their own.
//
// Locking: a registration is written on the UI thread; readers on other threads see it through an atomic
// pointer. What the services return is the program's own state with its own rules (the connection has its
// lock; the session is written before any worker starts and only read afterwards).
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "core/UiConfigDoc.h"
#include "mysql/XMysql.h"
#include "platform/win/cstring.h"

class CDeviceRegistry;
class CWnd;
class ICameraToolsHandler;

// The login window's options of the remembered user.
struct LoginOptions {
  bool rememberPassword = false;
  bool autoLogin = false;
  bool closeWithoutPassword = false;  // the close flow asks no password
};

// Size of the application id and password buffers; each text holds at most 127 bytes in the system code page.
constexpr int APP_KEY_BUFFER_BYTES = 128;

class IAppServices {
 public:
  // The administrator has every right (a null key included); otherwise the key must be granted and, with a
  // sub-key, also the key joined to the sub-key by "_". Exact, case-sensitive comparisons.
  virtual bool HasRight(const char* key, const char* subKey = nullptr) const = 0;
  // The granted right keys of the logged-in user (empty for an administrator who was granted none).
  virtual std::set<std::string> GrantedRights() const = 0;
  // The shared connection of the UI thread and the data cache; a worker opens its own.
  virtual XMysql& Database() = 0;
  // The loaded "ui.xml".
  virtual const UiConfigDoc& UiConfig() const = 0;

  // The logged-in session (set by the login thread while the start-up waits).
  virtual CString UserName() const = 0;
  virtual int64_t UserId() const = 0;
  virtual int64_t RoleId() const = 0;
  // The role's registered_role is non-zero.
  virtual bool IsAdministrator() const = 0;
  // The current project; 1 until the start-up reads the project row.
  virtual int64_t ProjectId() const = 0;
  // The project's root group, where devices of no group live; 0 before the start-up named it.
  virtual int64_t VirtualRootOrganId() const = 0;
  // The application id and password that select the project row (narrow texts in the system code page, in
  // buffers of APP_KEY_BUFFER_BYTES).
  virtual const char* AppId() const = 0;
  virtual const char* AppPassword() const = 0;

  // The program folder, ending in a backslash.
  virtual CString ProgramDir() const = 0;
  // "RecvFile\UserFace\" under the program folder.
  virtual CString UserFaceDir() const = 0;

  // The login window's options; false while there is no login window. UI thread only, like the three below.
  virtual bool GetLoginOptions(LoginOptions& options) const = 0;
  // Switch an option of the remembered user and store the user list; automatic login switches only while the
  // password is remembered. Nothing while there is no login window.
  virtual void ToggleAutoLogin() = 0;
  virtual void ToggleCloseWithoutPassword() = 0;
  // Asks the logged-in user's password in a modal dialog over the parent; true when it was given.
  virtual bool ConfirmUserPassword(CWnd* parent, const wchar_t* language) = 0;

 protected:
  ~IAppServices() = default;
};

// The main window's part. UI thread only, except WakeRecordHousekeeping.
class IMainWindowServices {
 public:
  // The index of the page the main window shows.
  virtual int MainPageIndex() = 0;
  // The main window's temperature page; null without one.
  virtual CWnd* TemperaturePage() = 0;
  // Makes the recording housekeeping pass at once (after a recording plan changed). Any thread.
  virtual void WakeRecordHousekeeping() = 0;
  // The camera tools page receives the camera search and upgrade callbacks from its registration on; null
  // withdraws it, after which the page is never called.
  virtual void RegisterCameraTools(ICameraToolsHandler* page) = 0;
  // The system settings were saved: the navigation bar redraws its title and the main window reloads its copy.
  virtual void SettingsSaved() = 0;

 protected:
  ~IMainWindowServices() = default;
};

// The application's services. The program registers them before anything runs; calling this before is a fault.
IAppServices& AppServices();
void SetAppServices(IAppServices* services);

// The main window's services; null before the main window is made and after it is gone.
IMainWindowServices* MainWindowServices();
// A clear with another object than the registered one leaves the registration alone.
void SetMainWindowServices(IMainWindowServices* services);
void ClearMainWindowServices(IMainWindowServices* services);

// The one device registry (the device panel); null before the panel was made and after it is gone.
CDeviceRegistry* DeviceRegistry();
void SetDeviceRegistry(CDeviceRegistry* registry);
void ClearDeviceRegistry(CDeviceRegistry* registry);
