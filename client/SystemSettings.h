// The program-wide options and the database account, kept in "config\setting.xml". One process-wide record
// (GetSystemSettings) is loaded at start-up and written back by the settings pages; a thread that opens its
// own database connection takes a copy first and connects with the copy's account.
#pragma once

#include <string>

#include "mysql/DbSettings.h"
#include "platform/win/cstring.h"

// The title the windows show unless the settings or the language table name another.
extern const wchar_t kDefaultAppTitle[];

// The language table's text for a key, with the Chinese default. Set by the main window once it exists
// (it carries the program's language); while it is unset the settings keep the title they read.
typedef CString (*SettingsLangTextFn)(const char* key, const wchar_t* defaultText);
void SetSettingsLangTextHook(SettingsLangTextFn hook);

class SystemSettings {
 public:
  static constexpr int kTextChars = 2048;  // every text buffer, terminating zero included
  static constexpr int kDefaultDbPort = 13389;

  SystemSettings();
  ~SystemSettings();
  SystemSettings(const SystemSettings& other) = default;  // the file path stays with the original
  SystemSettings& operator=(const SystemSettings& other) = default;

  // Reads the file (falling back to the program folder's "config\setting.xml" when the given one has no
  // CONFIG root). False, with the record unchanged, when neither can be read. Paths are UTF-8, so that a
  // program folder may hold any letter.
  bool Load(const char* path);
  // Writes the whole record to the settings file (replacing it in one step, readable by its owner only).
  bool Save();

  // The file that Load read or Save writes (UTF-8): empty until one of them sets it.
  const std::string& GetFilePath() const { return m_FilePath.value; }

  int DefaultSplitScreen;
  int AutoRun;
  int RestorePreviewStatus;
  int ShowCaption;
  int ShowCapturePicture;
  int AutoSynTime;
  int SynInterval;
  int SynDiffVal;
  int PlayMainStream;
  int BufferTick;
  int FullFill;
  int DShow;
  int HwEnable;
  int HwMaxCnt;
  int HwMinRes;
  int BlackUserPoP;
  int UnknowUserPoP;
  int OtherAlarmPoP;
  int BlackUserPoPRec;
  int UnknowUserPoPRec;
  int OtherAlarmPoPRec;
  int DisplayAlarmList;
  // The event log folder's bounds: its size in MB and the days a day file is kept.
  int LogMaxMB;
  int LogKeepDays;
  wchar_t AppTitle[kTextChars];
  wchar_t RecordPath[kTextChars];
  wchar_t FacePath[kTextChars];
  wchar_t RecvPath[kTextChars];
  wchar_t BlackSoundAlarm[kTextChars];
  wchar_t OtherSoundAlarm[kTextChars];
  wchar_t UKUserSoundAlarm[kTextChars];
  DbSettings DbCfg;
  // The time server the camera tools' time dialog offers (COMMONCFG "NtpServer"; empty unless set).
  std::string NtpServer;

 private:
  // Copies of a record do not take its file path.
  struct FilePath {
    std::string value;
    FilePath() = default;
    FilePath(const FilePath&) {}
    FilePath& operator=(const FilePath&) { return *this; }
  };
  FilePath m_FilePath;
};

// The process-wide record, built on first use (safe when several threads call first).
SystemSettings& GetSystemSettings();

// A DbSslCa value as a path: a relative one is taken from the program folder; empty stays empty.
std::string DbTlsCaFile(const std::string& configured);
// Makes the account's DbSslCa the certificate authority of every connection that sets none of its own
// (XMysql::SetDefaultTlsCa).
void ApplyDbTlsSettings(const DbSettings& db);
