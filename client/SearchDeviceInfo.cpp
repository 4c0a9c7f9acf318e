/*
 * Supplies the login account for cameras found on the network and moves text in and out of the
 * search record's fixed-size fields. The account comes from a file in a given folder, with
 * built-in values as the fallback. The same account can then be written into a search record,
 * where it becomes the only entry that still carries a password.
 */
#include "client/SearchDeviceInfo.h"

#include <cstdio>
#include <cstring>

#include "core/Globals.h"
#include "platform/win/file.h"

namespace {

constexpr const char* kBuiltInDevicePassword = "907135";
constexpr size_t kPasswordFileBytes = 256;
constexpr int kMaxAccounts = 20;

// The length of the line break at pos ("\r\n" or "\n"), 0 when there is none.
size_t LineBreakAt(const std::string& text, size_t pos) {
  if (pos < text.size() && text[pos] == '\n') return 1;
  if (pos + 1 < text.size() && text[pos] == '\r' && text[pos + 1] == '\n') return 2;
  return 0;
}

}  // namespace

_SEARCH_DEVICE_INFO::_SEARCH_DEVICE_INFO()
    : strNewVersion(L"---"), strOldVersion(L"---"), strActionText(L"---"), strStateText(L"---") {
  // Only the SDK record is zeroed; clearing the whole structure would destroy the string members
  // already constructed.
  std::memset(&SearchRecord, 0, sizeof(SearchRecord));
}

std::string FieldText(const char* field, size_t size) {
  // A field filled to its last byte has no NUL, so the search is bounded and the full size is then
  // taken.
  const void* end = std::memchr(field, 0, size);
  return std::string(field, end != nullptr ? static_cast<const char*>(end) - field : size);
}

void SetFieldText(char* field, size_t size, std::string_view text) {
  if (size == 0) return;
  // One byte is kept for the NUL: a 4-byte field given "abcdef" holds "abc".
  const size_t n = text.size() < size - 1 ? text.size() : size - 1;
  std::memset(field, 0, size);
  std::memcpy(field, text.data(), n);
}

std::string SerialKey(const _IPC_SEARCH_RECORD& record) { return FieldText(record.SerialNumber); }

bool IsNotActivatedId(std::string_view serial) {
  return serial.starts_with("FE") || serial.starts_with("fe") || serial.starts_with("00");
}

const char* DefaultDevicePassword() { return kBuiltInDevicePassword; }

int ReadDefaultPasswordFile(const CString& folder, std::string* user, std::string* password) {
  FILE* file = win::OpenFile(std::wstring_view(static_cast<const wchar_t*>(folder + L"defpass.txt")), L"rb");
  if (file == nullptr) return -1;
  char buffer[kPasswordFileBytes];
  const size_t got = std::fread(buffer, 1, sizeof(buffer), file);
  std::fclose(file);
  const std::string text(buffer, got);
  for (size_t pos = 0; pos < text.size(); ++pos) {
    // The first break ends the user: in "admin\r\npw\n" it is found at position 5 with length 2,
    // leaving "pw\n" as the rest, which is trimmed to "pw".
    const size_t lineBreak = LineBreakAt(text, pos);
    if (lineBreak == 0) continue;
    *user = text.substr(0, pos);
    std::string rest = text.substr(pos + lineBreak);
    // An editor's closing line break is not part of the password.
    if (rest.ends_with("\r\n")) {
      rest.resize(rest.size() - 2);
    } else if (rest.ends_with("\n")) {
      rest.resize(rest.size() - 1);
    }
    *password = rest;
    return 0;
  }
  return -2;
}

std::string DefaultLoginPassword(const CString& folder) {
  std::string user, password;
  // Any failure selects the built-in password here, including a file without a line break, for
  // which GetDefaultLoginAccount leaves the record as it was.
  if (ReadDefaultPasswordFile(folder, &user, &password) != 0) password = DefaultDevicePassword();
  return password;
}

int GetDefaultLoginAccount(_SEARCH_DEVICE_INFO& info, const _IPC_SEARCH_RECORD&) {
  std::string user;
  std::string password;
  const int read = ReadDefaultPasswordFile(g_strProgramDir, &user, &password);
  if (read == 0) {
    info.strLoginUser = user;
    info.strLoginPassword = password;
  } else if (read == -1) {
    info.strLoginUser = "admin";
    info.strLoginPassword = kBuiltInDevicePassword;
  }
  return 0;
}

void SetProvingAccount(_IPC_SEARCH_RECORD& record, const std::string& user, const std::string& password) {
  // The count comes with the record, so it is clamped to 0..20 before it bounds the name search or
  // serves as an index.
  int count = record.AccountCount < 0 ? 0 : (record.AccountCount > kMaxAccounts ? kMaxAccounts : record.AccountCount);
  int slot = -1;
  for (int i = 0; i < kMaxAccounts; ++i) {
    // Clearing runs over all 20 entries, not just the counted ones, so no old password stays
    // behind in an unused entry.
    std::memset(record.Accounts[i].Password, 0, sizeof(record.Accounts[i].Password));
    if (slot < 0 && i < count && FieldText(record.Accounts[i].UserName) == user) slot = i;
  }
  if (slot < 0) {
    // With 3 accounts and no match, entry 3 is filled and the count becomes 4; with 20, entry 0 is
    // overwritten and the count stays.
    slot = count < kMaxAccounts ? count : 0;
    if (count < kMaxAccounts) record.AccountCount = ++count;
    SetFieldText(record.Accounts[slot].UserName, user);
    SetFieldText(record.Accounts[slot].Group, "Administrator");
    SetFieldText(record.Accounts[slot].Status, "Enable");
  }
  SetFieldText(record.Accounts[slot].Password, password);
}
