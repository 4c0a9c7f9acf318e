/*
 * Writes chosen database tables to one file each, a JSON object per line, and loads such files
 * back. RunBackup makes a time-stamped folder and lets BackupTable read each table page by page in
 * key order, while PageWriter turns the rows into lines. RestoreBackup takes the tables in the
 * caller's order, and RestoreTable replaces the content of each in a transaction of its own. Both
 * directions depend on PasswordColumns: a backup may leave those columns out, and a restore then
 * refills them from the rows it is about to delete.
 */
#include "client/admin/BackupModel.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <map>
#include <string_view>
#include <vector>

#include "core/JsonRead.h"
#include "core/Lang.h"
#include "core/LockPtr.h"
#include "BaseClass/ShellHelpers.h"
#include "core/TextConvert.h"
#include "core/WriteLog.h"
#include "client/ModelChanges.h"
#include "client/SystemSettings.h"
#include "mysql/XMysql.h"
#include "platform/win/file.h"
#include "platform/win/path.h"
#include "platform/win/time.h"

namespace {

constexpr int kRestoreBatchRows = 200;

void AppendEscape(std::string& out, unsigned code) {
  static const char kHex[] = "0123456789abcdef";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(code >> shift) & 0xF];
}

// The length of the valid UTF-8 sequence at text[i] and its code point; 0 when it is not valid (overlong
// forms, surrogates and values past U+10FFFF included).
size_t DecodeUtf8(std::string_view text, size_t i, unsigned& code) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned lead = byte(i);
  size_t length = 0;
  unsigned minimum = 0;
  // C0 and C1 could start only overlong forms and F5 upwards only values past U+10FFFF, so they
  // are refused as leads, as are stray continuation bytes. The minimum is the smallest code point
  // that needs the length.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07, minimum = 0x10000;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: E4 BD A0 goes from 0x4 to 0x13D to 0x4F60.
    code = (code << 6) | (byte(i + k) & 0x3F);
  }
  // Well-formed bytes can still be invalid: E0 80 80 gives 0, below its minimum 0x800; ED A0 80
  // gives the surrogate 0xD800; F4 90 80 80 gives 0x110000.
  if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

// Bytes that may stand in a JSON string as they are; AppendJsonString copies runs of them in one
// go.
bool Plain(unsigned char c) { return c >= 0x20 && c < 0x80 && c != '"' && c != '\\'; }

// Appends the text as a quoted JSON string in pure ASCII: everything from 0x80 up becomes an
// escape, so the file does not depend on a reader's encoding.
void AppendJsonString(std::string& out, const char* data, size_t size) {
  const std::string_view text(data, size);
  out += '"';
  for (size_t i = 0; i < text.size();) {
    size_t run = i;
    while (run < text.size() && Plain(static_cast<unsigned char>(text[run]))) ++run;
    if (run > i) {
      out.append(text.data() + i, run - i);
      i = run;
      if (i == text.size()) break;
    }
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
          if (c < 0x20) {
            AppendEscape(out, c);
          } else {
            out += static_cast<char>(c);
          }
      }
      ++i;
      continue;
    }
    unsigned code = 0;
    const size_t length = DecodeUtf8(text, i, code);
    if (length == 0) {
      // An invalid byte becomes the replacement character and only that one byte is skipped, so E4
      // followed by "A" still keeps the "A".
      AppendEscape(out, 0xFFFD);
      ++i;
      continue;
    }
    if (code > 0xFFFF) {
      // Above U+FFFF JSON needs a surrogate pair: U+1F600 less 0x10000 is 0xF600, whose upper ten
      // bits 0x3D give d83d and lower ten bits 0x200 give de00.
      code -= 0x10000;
      AppendEscape(out, 0xD800 + (code >> 10));
      AppendEscape(out, 0xDC00 + (code & 0x3FF));
    } else {
      AppendEscape(out, code);
    }
    i += length;
  }
  out += '"';
}

// The files hold every value as a string: null becomes empty text, a bool 1 or 0, an integer its
// digits, anything else compact JSON. Integers past the int64 range take the unsigned branch,
// because asInt64 would throw on them.
std::string ValueText(const Json::Value& value) {
  if (value.isString()) return value.asString();
  if (value.isNull()) return std::string();
  if (value.isIntegral() || value.isBool()) return value.isBool() ? (value.asBool() ? "1" : "0")
                                                                  : (value.isInt64() ? std::to_string(value.asInt64())
                                                                                     : std::to_string(value.asUInt64()));
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  return Json::writeString(builder, value);
}

// At most 18 digits, which fit an int64 whatever they are. Empty text, a lone "-" and "1.5" are
// refused; "-42" passes.
bool IsIntegerText(const std::string& text) {
  size_t i = text.size() > 0 && text[0] == '-' ? 1 : 0;
  if (i == text.size() || text.size() - i > 18) return false;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

// A file of the run: created or emptied, owner-only.
FILE* OpenTableFile(const CString& path) {
  // The mode given here counts only when the file is created; one that already exists keeps its
  // own mode until the fchmod below.
  const int fd = ::open(win::ToNativePath(std::wstring(path.View())).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return nullptr;
  ::fchmod(fd, 0600);
  FILE* file = ::fdopen(fd, "wb");
  // A failed fdopen does not take over the descriptor, so it is closed here; after success fclose
  // closes both.
  if (file == nullptr) ::close(fd);
  return file;
}

// How one table's backup ended. TABLE_STOPPED ends the whole run; the negative results fail this
// table only and the run goes on to the next.
enum TableResult { TABLE_DONE = 0, TABLE_STOPPED = 1, TABLE_GIVEN_UP = -1, TABLE_WRITE_FAILED = -2 };

// One page's rows written as they are read: the columns' byte order of names is worked out once a page.
struct PageWriter {
  FILE* file = nullptr;
  const BackupJob* job = nullptr;
  const _BACKUP_TABLE* table = nullptr;
  // BackupTable's number of the next row, starting at 1. It is shared by pointer because a writer
  // lives for one page while the count runs through the table.
  long long* rowNumber = nullptr;
  // Key of the last row written, from which BackupTable starts the next page or the retry.
  std::string lastKey;
  long long rows = 0;
  bool stopped = false;
  bool writeFailed = false;
  std::vector<unsigned int> order;  // the columns written, in byte order of their names
  // The column count the order was built for; 0 makes the page's first row build it.
  unsigned int orderedColumns = 0;
  // Index into the row, not into the order; stays -1 when no column has the key's name, and then
  // the table cannot be paged.
  int keyColumn = -1;
  std::string line;

  void operator()(unsigned int columns, const MYSQL_FIELD* fields, const MYSQL_ROW row, const unsigned long* lengths) {
    // The callback returns nothing that could end the read, so the rest of the page is passed over
    // here.
    if (stopped || writeFailed) return;
    if (!job->running()) {
      stopped = true;
      return;
    }
    if (orderedColumns != columns) {
      orderedColumns = columns;
      order.resize(columns);
      for (unsigned int i = 0; i < columns; ++i) order[i] = i;
      // JsonCpp keeps object members in the same byte order, so these lines match those of
      // backup::RowLine.
      std::sort(order.begin(), order.end(), [fields](unsigned int a, unsigned int b) {
        return std::string_view(fields[a].name, fields[a].name_length) <
               std::string_view(fields[b].name, fields[b].name_length);
      });
      for (unsigned int i = 0; i < columns; ++i) {
        if (std::string_view(fields[i].name, fields[i].name_length) == table->key) keyColumn = static_cast<int>(i);
      }
      if (!job->withPasswords) {
        const std::vector<std::string>& secret = backup::PasswordColumns(table->table);
        // Only the list of columns to write shrinks. The row still holds every column, so the key
        // index found above stays right.
        std::erase_if(order, [&](unsigned int i) {
          const std::string name(fields[i].name, fields[i].name_length);
          return std::find(secret.begin(), secret.end(), name) != secret.end();
        });
      }
    }
    // Counting starts at 1, so the first message comes at row 100 and a table of 99 rows posts
    // none.
    if (*rowNumber % 100 == 0) {
      job->post(kBackupLevelInfo, backup::TableText(job->texts.saving, table->text, *rowNumber));
    }
    line.assign("{");
    for (size_t k = 0; k < order.size(); ++k) {
      const unsigned int i = order[k];
      if (k > 0) line += ',';
      AppendJsonString(line, fields[i].name, fields[i].name_length);
      line += ':';
      // NULL is written as empty text, the same as an empty string; ValueSql decides by the
      // column's type what it becomes on a restore.
      AppendJsonString(line, row[i] == nullptr ? "" : row[i], row[i] == nullptr ? 0 : lengths[i]);
    }
    line += "}\n";
    if (std::fwrite(line.data(), 1, line.size(), file) != line.size()) {
      writeFailed = true;
      return;
    }
    // Taken only after the line was written, so a retry after a failed page neither repeats nor
    // skips a row.
    if (keyColumn >= 0) {
      lastKey.assign(row[keyColumn] == nullptr ? "" : row[keyColumn], row[keyColumn] == nullptr ? 0 : lengths[keyColumn]);
    }
    ++*rowNumber;
    ++rows;
  }
};

// Each page starts after the last key written instead of at an offset, so rows added or deleted
// earlier in the table do not shift the pages. The key must be unique: rows sharing a page's last
// key would be passed over on the next page.
TableResult BackupTable(const BackupJob& job, XMysql& db, const _BACKUP_TABLE& table, FILE* file) {
  long long rowNumber = 1;
  int failures = 0;
  bool hasLast = false;
  std::string lastKey;
  for (;;) {
    if (!job.running()) return TABLE_STOPPED;
    const std::string sql = backup::PageQuery(db, table.table, table.key, hasLast ? &lastKey : nullptr);
    job.post(kBackupLevelInfo, backup::TableText(job.texts.reading, table.text, rowNumber));
    PageWriter writer;
    writer.file = file;
    writer.job = &job;
    writer.table = &table;
    writer.rowNumber = &rowNumber;
    int64_t count = 0;
    // std::ref is needed because the results are read from the writer afterwards; a copy would
    // keep them to itself.
    const bool read = db.Select_SQL_Each(sql.c_str(), std::ref(writer), count);
    // Checked before the read's own result, since a page can be read to its end although the
    // writer stopped midway.
    if (writer.stopped) return TABLE_STOPPED;
    if (writer.writeFailed) return TABLE_WRITE_FAILED;
    if (!read) {
      // Rows a failed page wrote stay; the next try starts after them.
      if (writer.rows > 0 && writer.keyColumn >= 0) lastKey = writer.lastKey, hasLast = true;
      // Counts failures in a row, also those of pages that wrote some rows; a page read whole sets
      // it back to 0.
      if (++failures >= kBackupMaxFailures) return TABLE_GIVEN_UP;
      continue;
    }
    failures = 0;
    // Only an empty page ends the table, so even a short last page is followed by one more query.
    if (writer.rows == 0) break;
    // A page that does not move the key on would be read again for ever.
    if (writer.keyColumn < 0 || (hasLast && writer.lastKey == lastKey)) return TABLE_GIVEN_UP;
    lastKey = writer.lastKey;
    hasLast = true;
  }
  // The number is that of the next row, one more than the rows written: after 250 rows it is 251.
  job.post(kBackupLevelInfo, backup::TableText(job.texts.tableOk, table.text, rowNumber - 1));
  return TABLE_DONE;
}

void LogBackup(const char* msg, const std::string& table, const char* func = "RunBackup") {
  Json::Value entry;
  entry["ac"] = "backup";
  entry["msg"] = msg;
  entry["table"] = table;
  entry["func"] = func;
  WRITE_LOG(entry, 1);
}

}  // namespace

// Each entry gives the table, its message key with the Chinese default, and its key column. The
// list is built on the first call and lives on, so the reference stays valid.
const std::vector<BackupTableDef>& BackupTableDefs() {
  static const std::vector<BackupTableDef> defs = {
      {"attend_depart", "SYSBACKDLG_TBDEPT", L"部门表", "DeptID"},
      {"attend_holiday", "SYSBACKDLG_TBHOLIDAY", L"假日表", "HoldID"},
      {"attend_record", "SYSBACKDLG_TBRECORD", L"刷脸记录表", "RecordID"},
      {"attend_report", "SYSBACKDLG_TBREPORT", L"考勤报表", "ReptID"},
      {"attend_rule", "SYSBACKDLG_TBRULE", L"考勤规则表", "RuleID"},
      {"attend_user", "SYSBACKDLG_TBUSR", L"考勤用户", "UserID"},
      {"attend_userdaily", "SYSBACKDLG_TBDAILY", L"考勤记录", "RecID"},
      {"attend_userface", "SYSBACKDLG_TBFACEREC", L"考勤人脸表", "FaceID"},
      {"sys_device", "SYSBACKDLG_TBDEVICE", L"设备表", "id"},
      {"sys_organ", "SYSBACKDLG_TBDEVGRP", L"设备分组表", "id"},
      {"sys_role", "SYSBACKDLG_TBROLE", L"角色权限表", "id"},
      {"sys_user", "SYSBACKDLG_TBSYSUSR", L"系统用户表", "id"},
      {"sys_systemlog", "SYSBACKDLG_TBSYSLOG", L"系统日志", "id"},
      {"signin_meeting", "SYSBACKDLG_TBMEETREC", L"会议记录", "MeetID"},
      {"signin_meetinguser", "SYSBACKDLG_TBMEETINGUSR", L"会议参于者记录", "id"},
      {"signin_room", "SYSBACKDLG_TBROOM", L"会议室记录", "RoomID"},
      {"sys_project", "SYSBACKDLG_TBPROJ", L"基础配置表", "id"},
      {"sys_record_project", "SYSBACKDLG_TBRECORDPROJ", L"录像计划配置表", "ProjID"},
      {"sys_role_organ", "SYSBACKDLG_TBORGAN", L"角色分组表", "id"},
      {"sys_role_device", "SYSBACKDLG_TBROLEDEV", L"角色设备授权表", "id"},
  };
  return defs;
}

namespace backup {

// Object members iterate in the byte order of their names already; string values are read in place.
std::string RowLine(const Json::Value& row) {
  // The same line form PageWriter writes, for a row already held as JSON. A value that is not an
  // object gives an empty object.
  std::string line = "{";
  if (row.isObject()) {
    bool first = true;
    for (auto it = row.begin(); it != row.end(); ++it) {
      if (!first) line += ',';
      first = false;
      const char* nameEnd = nullptr;
      const char* name = it.memberName(&nameEnd);
      AppendJsonString(line, name, static_cast<size_t>(nameEnd - name));
      line += ':';
      const char* begin = nullptr;
      const char* end = nullptr;
      // The pointer pair keeps text with zero bytes inside whole and saves the copy asString would
      // make.
      if (it->isString() && it->getString(&begin, &end)) {
        AppendJsonString(line, begin, static_cast<size_t>(end - begin));
      } else {
        const std::string value = ValueText(*it);
        AppendJsonString(line, value.data(), value.size());
      }
    }
  }
  line += "}\n";
  return line;
}

// Without a last key this is the first page. A last key of 42 gives a condition "> 42", one that
// is not a plain integer is quoted. Table and key names go between the backticks unescaped, so
// they must be plain names.
std::string PageQuery(XMysql& db, const std::string& table, const std::string& key, const std::string* lastKey) {
  std::string sql = "select * from `" + table + "`";
  if (lastKey != nullptr) {
    sql += " where `" + key + "` > " + (IsIntegerText(*lastKey) ? *lastKey : db.QuoteText(*lastKey));
  }
  sql += " order by `" + key + "` asc limit " + std::to_string(kBackupPageRows);
  return sql;
}

// Returns the new folder's path with a closing separator, or empty text when none could be made.
// Only the last level is created, so the chosen folder must exist.
CString MakeRunFolder(const CString& folder) {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  CString base = folder;
  if (!base.IsEmpty() && base.Right(1) != L"\\" && base.Right(1) != L"/") base += L"\\";
  CString stamp;
  stamp.Format(L"%04d-%02d-%02d_%02d%02d%02d", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
               now.wSecond);
  for (int suffix = 1; suffix < 1000; ++suffix) {
    CString name = stamp;
    if (suffix > 1) name.AppendFormat(L"_%d", suffix);
    const CString path = base + name;
    // mkdir itself tells whether the name is free, which leaves no gap between a check and the
    // creation. A second run in the same second gets the stamp with "_2".
    if (::mkdir(win::ToNativePath(std::wstring(path.View())).c_str(), 0700) == 0) return path + L"\\";
    // Other errors, such as a missing parent or no permission, would come back for every suffix.
    if (errno != EEXIST) return CString();
  }
  return CString();
}

// A table without such columns gets a shared empty list, so callers can loop over the result
// without a check.
const std::vector<std::string>& PasswordColumns(const std::string& table) {
  static const std::map<std::string, std::vector<std::string>> kColumns = {
      {"sys_device", {"pwd"}}, {"sys_user", {"pwd"}}, {"sys_project", {"apppwd"}}};
  static const std::vector<std::string> kNone;
  const auto found = kColumns.find(table);
  return found != kColumns.end() ? found->second : kNone;
}

// Replaces every %s with the table's name and every %d with the count, in whatever order the text
// has them: "%d of %s" works as well as "%s: %d". Other percent signs stay, and the inserted name
// is not scanned again.
CString TableText(const CString& format, const CString& table, long long count) {
  const std::wstring pattern(format.View());
  std::wstring out;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == L'%' && i + 1 < pattern.size() && pattern[i + 1] == L's') {
      out += std::wstring(table.View());
      ++i;
    } else if (pattern[i] == L'%' && i + 1 < pattern.size() && pattern[i + 1] == L'd') {
      out += std::to_wstring(count);
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return CString(out.c_str());
}

}  // namespace backup

// Returns 0 only when every chosen table was written whole. A table that fails lets the next ones
// run; a stop request or a file that cannot be created ends the run. The start and end messages
// are posted in these cases too.
int RunBackup(const BackupJob& job, const DbSettings& settings, CString* runFolder) {
  const CString folder = backup::MakeRunFolder(job.folder);
  if (runFolder != nullptr) *runFolder = folder;
  XMysql db;
  job.post(kBackupLevelStart, job.texts.start);
  bool whole = true;
  for (int position : job.positions) {
    if (!job.running()) {
      whole = false;
      break;
    }
    // Tries again after each wait until the server answers or the job is stopped. The check runs
    // for every table, so a connection found closed is opened again.
    while (!db.IsOpen() && !db.Open(settings.DbHost.c_str(), settings.DbScheme.c_str(), settings.DbUser.c_str(),
                                    settings.DbPass.c_str(), settings.DbPort)) {
      job.post(kBackupLevelInfo, job.texts.dbError);
      job.wait(1000);
      if (!job.running()) break;
    }
    // The break above leaves only the connection loop, so the stop is tested again for the run.
    if (!job.running()) {
      whole = false;
      break;
    }
    // Positions index the job's table list; at() throws on one out of range instead of reading
    // past the end.
    const _BACKUP_TABLE& table = job.tables.at(static_cast<size_t>(position));
    // When no run folder could be made, the first table takes the same path as a file that cannot
    // be created.
    FILE* file = folder.IsEmpty() ? nullptr : OpenTableFile(folder + CString(Utf8ToWstring(table.table).c_str()) +
                                                                L".json");
    if (file == nullptr) {
      LogBackup("create file failed", table.table);
      job.post(kBackupLevelInfo, job.texts.createFileError);
      whole = false;
      break;
    }
    const TableResult result = BackupTable(job, db, table, file);
    // Closed before the result is looked at, so a stopped table's file is closed too. fclose
    // writes out the buffered rest, so a full disk may show only here.
    const bool closed = std::fclose(file) == 0;
    if (result == TABLE_STOPPED) {
      whole = false;
      break;
    }
    if (result != TABLE_DONE || !closed) {
      LogBackup(result == TABLE_GIVEN_UP ? "table given up" : "write failed", table.table);
      job.post(kBackupLevelInfo, backup::TableText(job.texts.tableFailed, table.text, 0));
      whole = false;
    }
  }
  const CString& end = whole ? job.texts.exportOk : job.texts.exportFail;
  job.post(kBackupLevelEnd, folder.IsEmpty() ? end : FillText(job.texts.savedIn, {end, PathAsShown(folder)}));
  db.Close();
  return whole ? 0 : -1;
}

// ---------------------------------------------------------------------------------------------------------
// Restore

namespace {

// What ValueSql needs to turn a file's empty text back into a column value.
struct ColumnInfo {
  bool text = false;
  bool nullable = false;
};

bool ReadColumns(XMysql& db, const std::string& table, std::map<std::string, ColumnInfo>& columns) {
  Json::Value rows;
  int64_t count = 0;
  // The connection's no-schema flag refuses names qualified with a database (SHOW COLUMNS included), so the
  // column list is read from inside information_schema and the connection steps back afterwards.
  Json::Value current;
  // The name is needed twice: to pick this database's table in information_schema and to step back
  // to it.
  if (!db.Select_SQL_V1("select database() as d", current, count) || count != 1) return false;
  const std::string schema = current[0]["d"].asString();
  int64_t value = 0;
  if (!db.ExecSql("use information_schema", value)) return false;
  const bool read = db.Select_SQL_V1(("select column_name as c, data_type as t, is_nullable as n from columns "
                                      "where table_schema=" + db.QuoteText(schema) + " and table_name=" +
                                      db.QuoteText(table)).c_str(),
                                     rows, count);
  // Steps back before the read's result is judged; otherwise a failed read would leave the
  // connection in information_schema for the statements that follow.
  if (!db.ExecSql("use `" + schema + "`", value) || !read) return false;
  for (const Json::Value& row : rows) {
    const std::string type = row["t"].asString();
    ColumnInfo info;
    // Matches by part of the type name: varchar, longtext, mediumblob and varbinary count as text,
    // while int, datetime and enum do not.
    info.text = type.find("char") != std::string::npos || type.find("text") != std::string::npos ||
                type.find("blob") != std::string::npos || type.find("binary") != std::string::npos;
    info.nullable = row["n"].asString() == "YES";
    columns[row["c"].asString()] = info;
  }
  // A table the database does not have yields no columns and counts as a failure, before anything
  // is deleted.
  return !columns.empty();
}

// Empty text stays an empty string in a varchar, becomes NULL in a nullable int or datetime, and
// DEFAULT in one that is not nullable, where '' would be no valid value.
std::string ValueSql(XMysql& db, const std::string& value, const ColumnInfo& column) {
  if (value.empty() && !column.text) return column.nullable ? "NULL" : "DEFAULT";
  return db.QuoteText(value);
}

// A row of a backup file names only the table's own columns (they go between backticks as they are) and
// holds only scalar values; anything else refuses the table.
bool IsRestorableRow(const Json::Value& row, const std::map<std::string, ColumnInfo>& columns) {
  if (!row.isObject()) return false;
  for (const std::string& name : row.getMemberNames()) {
    if (columns.count(name) == 0) return false;
    const Json::Value& value = row[name];
    if (value.isObject() || value.isArray()) return false;
  }
  return true;
}

// The stored values of the table's password columns by key, read inside the restore's transaction before its
// delete, for the rows of a backup made without them.
bool ReadStoredPasswords(XMysql& db, const _BACKUP_TABLE& table, const std::map<std::string, ColumnInfo>& columns,
                         std::map<std::string, Json::Value>& stored) {
  std::string names;
  for (const std::string& column : backup::PasswordColumns(table.table)) {
    if (columns.count(column) != 0) names += ",`" + column + "`";
  }
  // Nothing to keep is a success: the map stays empty, which also switches off the refill in
  // RestoreTable.
  if (names.empty() || columns.count(table.key) == 0) return true;
  Json::Value rows;
  int64_t count = 0;
  if (!db.Select_SQL_V1(("select `" + table.key + "` as k" + names + " from `" + table.table + "`").c_str(), rows,
                        count)) {
    return false;
  }
  // Keyed by the key's text, the form in which the file's rows are looked up.
  for (const Json::Value& row : rows) stored[row["k"].asString()] = row;
  return true;
}

// Replaces the table's whole content with the file's lines; 0 when committed, otherwise -1. The
// delete, the inserts and the counter's move belong to one transaction, so a refused line does not
// leave the table half filled.
int RestoreTable(XMysql& db, const _BACKUP_TABLE& table, std::ifstream& file) {
  std::map<std::string, ColumnInfo> columns;
  if (!ReadColumns(db, table.table, columns)) return -1;
  // One transaction, run again whole (from the same place in the file) after a deadlock or a cluster's refusal.
  const std::streampos start = file.tellg();
  // Keys come back as they were stored, a 0 in an AUTO_INCREMENT column too (each run: a run that goes again may be
  // on a new connection).
  constexpr char kKeepZeroKeys[] = "SET SESSION sql_mode = CONCAT(@@SESSION.sql_mode, ',NO_AUTO_VALUE_ON_ZERO')";
  // The added commas let the mode match at the start, middle or end of the list:
  // "A,NO_AUTO_VALUE_ON_ZERO" becomes ",A," and, trimmed, "A".
  constexpr char kDrawZeroKeys[] =
      "SET SESSION sql_mode = TRIM(BOTH ',' FROM REPLACE(CONCAT(',', @@SESSION.sql_mode, ','), "
      "',NO_AUTO_VALUE_ON_ZERO,', ','))";
  const bool committed = db.RunTransaction([&] {
    // An earlier run may have read to the end of the file, and the stream's failed state must be
    // cleared or the seek would not work.
    file.clear();
    file.seekg(start);
    int64_t value = 0;
    if (!db.ExecSql(kKeepZeroKeys, value)) return false;
    std::map<std::string, Json::Value> storedPasswords;
    // The stored passwords must be read before the delete removes them, and a failed read keeps
    // the delete from running. A truncate would not do here, as MySQL commits it at once.
    bool ok = ReadStoredPasswords(db, table, columns, storedPasswords) &&
              db.ExecSql("delete from `" + table.table + "`", value);
    std::string names;
    std::vector<std::string> memberNames;
    std::string values;
    int batched = 0;
    // Sends the gathered rows as one insert. After a failure it does nothing, so a later call
    // cannot turn the result back to success.
    const auto flush = [&]() {
      if (batched == 0 || !ok) return;
      ok = db.ExecSql("insert into `" + table.table + "` (" + names + ") values " + values, value);
      values.clear();
      batched = 0;
    };
    std::string line;
    while (ok && std::getline(file, line)) {
      Json::Value row;
      if (ReadJsonText(line, row) != kJsonRead || !IsRestorableRow(row, columns)) {
        LogBackup("restore row refused", table.table, "RestoreTable");
        ok = false;
        break;
      }
      // Fills only columns the line lacks, so a backup made with passwords keeps its own. A row
      // whose key the table does not hold now goes in without the column.
      if (!storedPasswords.empty() && row.isMember(table.key)) {
        const auto stored = storedPasswords.find(row[table.key].asString());
        for (const std::string& column : backup::PasswordColumns(table.table)) {
          if (!row.isMember(column) && stored != storedPasswords.end() && stored->second.isMember(column)) {
            row[column] = stored->second[column].asString();
          }
        }
      }
      std::vector<std::string> rowNames = row.getMemberNames();
      // One insert has one column list, so a row with other columns first sends the batch gathered
      // so far. This happens, for example, when a refilled row is followed by one with no stored
      // password.
      if (rowNames != memberNames) {
        flush();
        memberNames = rowNames;
        names.clear();
        for (const std::string& name : memberNames) names += (names.empty() ? "`" : ",`") + name + "`";
      }
      values += values.empty() ? "(" : ",(";
      // Names and values follow the same member list, so each value stands at its column's place.
      for (size_t i = 0; i < memberNames.size(); ++i) {
        if (i > 0) values += ',';
        values += ValueSql(db, row[memberNames[i]].asString(), columns.at(memberNames[i]));
      }
      values += ')';
      // 450 rows of the same columns go as inserts of 200, 200 and 50, the last by the flush after
      // the loop.
      if (++batched >= kRestoreBatchRows) flush();
    }
    flush();
    // Workstations that cache the table read it again when its counter moves with the restore.
    const unsigned counted = modelchange::TablesWritten("delete from `" + table.table + "`");
    // Inside the transaction, so the counter moves only together with the new rows. A 0 means no
    // counter belongs to the table.
    if (ok && counted != 0) ok = db.ExecSql(modelchange::BumpSql(counted), value);
    return ok;
  });
  int64_t value = 0;
  // A session setting is not undone by a rollback, so it is taken back after success and failure
  // alike; otherwise later inserts on this connection would store a 0 key instead of drawing a new
  // one.
  db.ExecSql(kDrawZeroKeys, value);
  return committed ? 0 : -1;
}

}  // namespace

// Each table commits by itself: one that fails makes the result -1 but neither stops the others
// nor undoes those already restored.
int RestoreBackup(XMysql& db, const CString& runFolder, const std::vector<_BACKUP_TABLE>& tables,
                  std::function<void(const CString& text)> progress) {
  CString base = runFolder;
  if (!base.IsEmpty() && base.Right(1) != L"\\" && base.Right(1) != L"/") base += L"\\";
  // Held for the whole restore, because the connection's current database and sql_mode change on
  // the way and another thread's statement in between would run under them.
  CLockPtrGuard lock(db.GetLock());
  int result = 0;
  for (const _BACKUP_TABLE& table : tables) {
    const CString path = base + CString(Utf8ToWstring(table.table).c_str()) + L".json";
    const std::string native = win::ToNativePath(std::wstring(path.View()));
    std::ifstream file(native, std::ios::binary);
    // A table without a file in the folder keeps its rows and does not count as a failure.
    if (!file) continue;
    if (progress) progress(table.text);
    if (RestoreTable(db, table, file) != 0) {
      LogBackup("restore failed", table.table, "RestoreBackup");
      result = -1;
    }
  }
  return result;
}
