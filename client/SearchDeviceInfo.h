// _SEARCH_DEVICE_INFO: one camera found by the LAN search or added by address: the SDK's search record followed by
// what the camera tools page knows of it (row, texts shown, login account and handle, upgrade and connection
// state). The camera tools page keeps these records in its maps (DeviceSearchMap, AddedDeviceMap); the device
// pages use the same record, map and login-account choice for their own LAN search. Nothing here touches a
// window, so both include this header without pulling in a page.
//
// Records are plain values: copied out of a map under the owner's lock, worked on outside it, stored back.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "platform/camsdk/NetSdk.h"
#include "platform/win/cstring.h"

// Connection states of a record (m_nConnectState).
enum : int {
  kConnectNone = 0,
  kConnectConnecting = 1,
  kConnectConnected = 2,
  kConnectFailed = -1,
  kConnectNetworkError = -2,
  kConnectLoggedIn = 1000,
  kConnectLoginFailed = -1000,
};

// Upgrade states of a record (m_nUpgradeState).
enum : int {
  kUpgradeNone = 0,
  kUpgradeStarted = 1,    // an upgrade or a configuration upload was sent
  kUpgradeRebooting = 2,  // the upload finished and the camera restarts
};

struct _SEARCH_DEVICE_INFO {
  _SEARCH_DEVICE_INFO();

  _IPC_SEARCH_RECORD SearchRecord;  // as the search delivered it (all zero for a record made empty)
  int nRow = -1;                    // row of the page's list showing the camera; -1 not listed
  CString strNewVersion;            // "升级后版本号"
  CString strOldVersion;            // "升级前版本号"
  CString strActionText;            // "当前操作": what was last done to the camera
  CString strStateText;             // "当前状态": connection and login state
  std::string strDeviceInfo;        // body of the camera's device-information reply
  std::string strLoginUser;         // the account of the SDK login
  std::string strLoginPassword;     // its password: never logged or shown
  std::string strUid;               // the P2P UID read back, or the not-activated text
  std::string strReportedSerial;    // serial reported by a camera added by address
  int nHasUid = 0;                  // 1 when a UID other than the factory default was read
  int nDownload = 0;                // 1 once a configuration download started
  int nUpgradeState = kUpgradeNone;
  bool bConfigUpload = false;       // the upload under way is a configuration: the camera's answer is the verdict
  int nConnectState = kConnectNone;
  LONGLONG lLoginHandle = 0;        // 0: not logged in
  LONGLONG nUpgradeStart = 0;       // tick count (ms) when the upgrade started
  int nSearchStatus = 0;            // status delivered with the last search result (the restore passes it back)
  // The search record of another address that answered for this logged-in camera's serial (its bytes; empty:
  // none). The login stays where it is until the operator chooses that address.
  std::string strConflictRecord;
};

// Serial number text -> record. Keys are the bytes of the record's serial field up to its NUL.
typedef std::map<std::string, _SEARCH_DEVICE_INFO> DeviceSearchMap;

// A NUL-terminated text of a fixed field, never reading past the field.
std::string FieldText(const char* field, size_t size);
template <size_t N>
std::string FieldText(const char (&field)[N]) {
  return FieldText(field, N);
}
// Copies text into a fixed field: at most size - 1 bytes, the rest of the field zeroed.
void SetFieldText(char* field, size_t size, std::string_view text);
template <size_t N>
void SetFieldText(char (&field)[N], std::string_view text) {
  SetFieldText(field, N, text);
}

// The map key of a search record: its serial number text.
std::string SerialKey(const _IPC_SEARCH_RECORD& record);

// A serial number of a camera that was never activated: it begins "FE", "fe" or "00".
bool IsNotActivatedId(std::string_view serial);

// The built-in password of a camera without an enabled account, used when "defpass.txt" is absent.
const char* DefaultDevicePassword();

// Sets the record's login user and password for a camera the search found: the program folder's "defpass.txt"
// gives the account (its first line the user, the rest the password; a file without a line break leaves the
// record unchanged), or, without that file, "admin" and the built-in password. A password in the search answer is
// never used: anything on the network can send an answer, and a login with a password it chose would take it as
// the camera. Returns 0 (no account of the answer is used).
int GetDefaultLoginAccount(_SEARCH_DEVICE_INFO& info, const _IPC_SEARCH_RECORD& record);

// Puts the account the program logs in with into a search record handed back for an address change or a restore:
// the SDK proves that administrator's password to the camera with it and sends no password. Every other account's
// password is cleared; an account of that name not in the list takes the first free entry (the first entry when
// the list is full).
void SetProvingAccount(_IPC_SEARCH_RECORD& record, const std::string& user, const std::string& password);

// The account of "defpass.txt" in that folder: 0 read, -1 no such file, -2 no line break in its first 256 bytes.
// A LF or CR LF ends the user line; one line break after the password is dropped.
int ReadDefaultPasswordFile(const CString& folder, std::string* user, std::string* password);

// The password a camera's default account logs in with where no account list chooses one: the password line of
// "defpass.txt" in that folder, else (no file, or none readable) the built-in password. Never logged or shown.
std::string DefaultLoginPassword(const CString& folder);
