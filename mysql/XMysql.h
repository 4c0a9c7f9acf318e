// XMysql: the client's only road to the database server. One object is one connection; it remembers the
// account it was opened with and reconnects by itself. Every operation holds the object's recursive lock,
// statements travel as UTF-8, and rows come back as wide-text (field name, value) pairs. Every session (each
// reconnect too) drops NO_BACKSLASH_ESCAPES from its sql_mode, so backslash escapes made without a connection
// hold whatever the server's default mode.
//
// Failures are results, never exceptions: false and -1 when a statement was not accepted, -2 when a query
// gave no result set, -3 when its result had no columns. Each failure is a level-1 event-log entry with
// "ac" "db"; logged statements have their secret values masked (QuoteSecret).
#pragma once

#include <mysql.h>
#include <json/json.h>

#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <utility>
#include <vector>

#include "mysql/DbHosts.h"
#include "platform/win/cstring.h"
#include "platform/win/sync.h"

// One result row: (field name, value) pairs in column order. A NULL column has no pair.
class XMysqlRecord {
 public:
  typedef std::pair<std::wstring, std::wstring> Field;

  // Field names are compared without regard to the case of a to z, over at most this many characters.
  static constexpr size_t kMaxNameChars = 127;
  // GetValueAnsi gives empty text when the converted value and its terminating zero need more bytes.
  static constexpr size_t kMaxAnsiBytes = 40960;

  // The value of the first pair with this name; empty when the name is null or no pair matches.
  std::wstring GetValue(const wchar_t* name) const;
  // The same value in place; null when the name is null or no pair matches.
  const std::wstring* FindValue(const wchar_t* name) const;
  // Leading white space, an optional sign and digits up to the first other character; 0 without digits.
  int GetInt(const wchar_t* name) const;
  CString GetString(const wchar_t* name) const;
  std::string GetValueUtf8(const wchar_t* name) const;
  std::string GetValueAnsi(const wchar_t* name) const;

  void AddField(std::wstring name, std::wstring value) { m_Fields.emplace_back(std::move(name), std::move(value)); }
  void Clear() { m_Fields.clear(); }
  size_t GetFieldCount() const { return m_Fields.size(); }
  bool IsEmpty() const { return m_Fields.empty(); }

  std::vector<Field> m_Fields;
};

// The rows of one query, appended to by the list-form queries.
typedef std::list<XMysqlRecord> XMysqlRecordList;

// The rows of one query with a read cursor: First, then Next until it gives null.
class XMysqlRecordSet {
 public:
  void Reset() {
    m_Records.clear();
    m_nCursor = 0;
  }
  // Null when the set is empty; otherwise the first row, and the cursor moves to 1.
  const XMysqlRecord* First();
  // Null when the cursor has reached the row count; otherwise the row at the cursor, and it moves on.
  const XMysqlRecord* Next();
  uint32_t GetCount() const { return static_cast<uint32_t>(m_Records.size()); }

  XMysqlRecordList m_Records;  // fill by passing this list to XMysql::Select_SQL_V1 or Select_SQL_W

 private:
  XMysqlRecordList::const_iterator m_itCursor;
  uint32_t m_nCursor = 0;
};

class XMysql {
 public:
  // Connection options of every (re)connection.
  static constexpr unsigned int kConnectTimeoutSec = 10;
  static constexpr unsigned int kReadTimeoutSec = 60;
  static constexpr unsigned int kWriteTimeoutSec = 15;
  // Found rows (an UPDATE counts the rows it matched) and no schema (no database.table.column names).
  static constexpr unsigned long kClientFlags = CLIENT_FOUND_ROWS | CLIENT_NO_SCHEMA;
  // The authentication methods a connection answers; a server asking for any other fails the open.
  static constexpr const char* kAllowedAuthMethods = "mysql_native_password,client_ed25519";

  XMysql();
  ~XMysql();
  XMysql(const XMysql&) = delete;
  XMysql& operator=(const XMysql&) = delete;

  // Whole transactions are run at most this many times (RunTransaction).
  static constexpr int kTransactionRuns = 5;
  // The pause before a transaction's second run; it doubles for each further run.
  static constexpr int kTransactionRerunPauseMs = 50;

  // Stores the account (an empty or null host means "localhost", port 0 the library's default) and
  // connects. The account is kept for reconnection and never logged. host may be a list of the servers of one
  // database (mysql/DbHosts.h): they are tried in turn, from the one last connected to, or from the one after it
  // when that one lost its connection or refused a statement as a cluster node out of its cluster does.
  //
  // A host that is not this machine (anything but "localhost", 127.0.0.0/8 and ::1; in a host list, any entry
  // that is not) is reached over TLS only, and its certificate must name the host and chain to the trusted
  // authority: this connection's SetTlsCa file, else the process's SetDefaultTlsCa file, else the system's
  // authorities. A server that offers no TLS or whose certificate fails is refused before the password is sent:
  // GetLastErrno gives kErrTlsRefused and GetLastError says why.
  bool Open(const char* host, const char* database, const char* user, const char* password, int port);
  static constexpr unsigned int kErrTlsRefused = 2026;  // CR_SSL_CONNECTION_ERROR
  // The certificate authority file of connections that set none of their own (the settings' DbSslCa).
  static void SetDefaultTlsCa(const std::string& path);
  // This connection's certificate authority file; empty: the process default.
  void SetTlsCa(const std::string& path) { m_strTlsCa = path; }
  // True when every host of a host or host list ("a:3306,b:3306", "[::1]:3306") is this machine.
  static bool IsLocalHost(const std::string& hosts);
  void Close();
  bool IsOpen();

  // Statements that yield one value: the insert id when non-zero, else the affected-row count; for a query,
  // its first value as an integer (0 for no row or NULL). False and -1 when not accepted. Further result
  // sets (stored procedure calls) are drained.
  bool ExecSql(std::string sql, int64_t& value);
  // Runs a text of several statements (the multi-statement option is on for this call only), drains every
  // result and reports the first failing statement with its error; the value comes from the first result.
  bool ExecMutSql(std::string sql, int64_t& value);
  bool ExecSqlA(const char* sql, int64_t& value);
  bool ExecSqlW(const wchar_t* sql, int64_t& value);
  // As ExecSql with a text result: "-1" when not accepted, otherwise the decimal insert id or affected-row
  // count, or the first value as the server sent it (UTF-8), or "0".
  bool ExecSqlStr(const std::string& sql, std::string& value);

  // Queries that yield rows, appended to the caller's list; count is the row count or -1/-2/-3.
  bool Select_SQL_V1(const char* sql, XMysqlRecordList& rows, int64_t& count);
  // JSON form: an array of one object per row, every member a UTF-8 string ("" for NULL).
  bool Select_SQL_V1(const char* sql, Json::Value& rows, int64_t& count);
  bool Select_SQL_W(const wchar_t* sql, XMysqlRecordList& rows, int64_t& count);
  // Streaming form for bulk readers: each row goes to the visitor as it is read - the result's fields, the
  // values (null for SQL NULL) and their lengths up to the first zero byte - without building row objects.
  // count and the result as Select_SQL_V1; the lock is held from start to end.
  typedef std::function<void(unsigned int columns, const MYSQL_FIELD* fields, const MYSQL_ROW row,
                             const unsigned long* lengths)>
      RowVisitor;
  bool Select_SQL_Each(const char* sql, const RowVisitor& visit, int64_t& count);
  // Select_SQL_W's rows one at a time, for readers that hand rows on while the query is still being read: each
  // row, built as Select_SQL_W builds it, goes to the visitor as soon as it is read, with the result's row
  // count. The visitor may move the row away, or put another record in its place: the next row is written into
  // its room. count and the result as Select_SQL_W; the lock is held from start to end.
  typedef std::function<void(XMysqlRecord& row, int64_t rows)> RecordVisitor;
  bool Select_SQL_W(const wchar_t* sql, const RecordVisitor& visit, int64_t& count);
  // Fills record with the first row (if any) and gives its first value in the ANSI code page.
  std::string GetFirtRecord(const char* sql, XMysqlRecord& record, int64_t& count);
  // The row-by-row Select_SQL_W followed by GetFirtRecord of a second statement (UTF-8), which goes to the server
  // as soon as the first query's rows have arrived: the server answers it while the rows are visited. When it
  // could not go early or its answer was lost, it runs afterwards as GetFirtRecord runs it. Both results as their
  // own calls give them; the lock is held from start to end.
  bool Select_SQL_W(const wchar_t* sql, const RecordVisitor& visit, int64_t& count, const char* nextSql,
                    XMysqlRecord& nextRecord, int64_t& nextCount);

  // Sends one statement (its byte length, so it may hold zero bytes); a result is left on the connection.
  // A statement refused because the connection broke is sent again after one reconnection only when the
  // server cannot have run it (the send never reached it) or when it only reads.
  bool doQuery(const std::string& sql);
  // The multi-statement form: on success the option stays on, and the caller reads every result and then
  // calls EndMultiStatements; on failure it is off again.
  bool doMutSqlQuery(const std::string& sql);
  // Switches the multi-statement option off; a connection on which that fails is closed.
  void EndMultiStatements(const char* func);

  // The object's recursive lock: hold it around a query and the reading of its rows, or around several
  // calls that must not interleave with other users of a shared connection.
  CRITICAL_SECTION*& GetLock() { return m_pLock; }

  // Escaping on this connection (mysql_real_escape_string, with the connection's character set). Without a
  // connection it opens one with the stored account, and falls back to the connection-free escape when
  // that fails. EscapeText gives the bare escaped text; QuoteText puts it between single quotes.
  std::string EscapeText(const std::string& utf8);
  std::string QuoteText(const std::string& utf8);
  // EscapeText for the window thread: it never opens the connection and never waits for its lock. The
  // connection's escape when it is open and free at once, else the connection-free one, which gives the same
  // text for utf8mb4, the character set of every connection.
  std::string EscapeTextNow(const std::string& utf8);
  // A quoted value marked as a secret: the statement runs as usual, and every log entry that shows the
  // statement has the value replaced by asterisks.
  std::string QuoteSecret(const std::string& utf8);
  // A statement as it may appear in a log: the values marked by QuoteSecret masked.
  static std::string MaskSecrets(const std::string& sql);

  // Runs a whole transaction: START TRANSACTION, body (its statements on this connection; it answers false to roll
  // back), COMMIT. When a statement of the run or the commit failed for a passing reason (IsTransientError: a
  // deadlock or a cluster's certification conflict, a lock wait timeout, a node out of its cluster), the run is
  // rolled back and run again whole, at most kTransactionRuns times, with a growing pause; after a node's refusal
  // the next run goes to the next host. Inside a run no statement is ever sent again on its own, and once the
  // server has dropped the run's transaction (a lost connection, a deadlock) the run's further statements fail
  // without being sent. True when committed; the lock is held from start to end. Runs do not nest: a run inside a
  // run is its body.
  bool RunTransaction(const std::function<bool()>& body);

  // The server's refusals that pass: 1047 (a cluster node out of its primary component), 1213 (a deadlock, or a
  // cluster's certification conflict) and 1205 (a lock wait timeout). The statement was not stored, and sent again
  // a moment later, or to another node, it may be.
  static bool IsTransientError(unsigned int error);
  // Errors of the connection itself: client errors (2000-2999), a server shutting down (1053, 1077-1080), a killed
  // connection (1927).
  static bool IsConnectionError(unsigned int error);
  // True when the last statement failed in a way that keeps a record for a later try: no connection, a lost one, or
  // a refusal that passes. A writer keeps the record queued, closes the connection and tries again after a pause.
  bool LastFailureKeepsRecord();

  // The error number and text of the last failed statement or connect, kept until the next statement starts
  // (also when the failure closed the connection); 0 and "" after a success.
  unsigned int GetLastErrno();
  std::string GetLastError();

 private:
  enum class SendKind { Single, Multi };
  bool SendStatement(const std::string& sql, SendKind kind, const char* func);
  bool MayResendAfter(unsigned int error, const std::string& sql, SendKind kind) const;
  bool InTransaction() const;
  bool ExecOneValue(const std::string& sql, SendKind kind, int64_t& value, std::string* text);
  bool DrainResults(const char* func, const std::string& sql);
  MYSQL_RES* StoreQueryResult(const char* sql, int64_t& count, const char* func, bool logNoColumns,
                              const char* noColumnsMsg);
  // StoreQueryResult once the statement has been sent.
  MYSQL_RES* TakeQueryResult(const std::string& statement, int64_t& count, const char* func, bool logNoColumns,
                             const char* noColumnsMsg);
  void VisitRecords(MYSQL_RES* result, const RecordVisitor& visit, int64_t count);
  // GetFirtRecord's reading of a stored result (null: nothing to read); frees it.
  std::string TakeFirstRecord(MYSQL_RES* result, const std::string& sql, XMysqlRecord& record);
  // Connects to one host of the list; false with the error kept and the handle closed.
  bool ConnectTo(const DbHostEntry& host);
  // The next Open starts with the host after the current one.
  void PassOverHost();
  void ClearLastError();
  void KeepLastError();  // from the connection, when there is one
  // One level-1 "db" entry; retry -1 leaves the key out. The statement is logged with secrets masked.
  void LogDb(const char* func, const char* msg, const std::string* sql, int retry, int line);

  MYSQL* m_pConn;
  std::string m_strHost;
  std::string m_strDatabase;
  std::string m_strUser;
  std::string m_strPassword;  // kept for reconnection; never logged
  std::string m_strTlsCa;
  int m_nPort;
  std::vector<DbHostEntry> m_hosts;  // m_strHost and m_nPort read as a list
  size_t m_nHost = 0;                // the host connected to, or last connected to
  size_t m_nFirstHost = 0;           // where the next Open starts
  CRITICAL_SECTION* m_pLock;
  int m_nRunDepth = 0;           // inside RunTransaction
  bool m_bRunBroken = false;     // the run's transaction is gone on the server
  unsigned int m_nRunError = 0;  // the first error of the run
  unsigned int m_nLastErrno = 0;
  std::string m_strLastError;
};
