/*
 * Runs SQL over one MariaDB client connection that is opened when first needed, from one host or a
 * list, and reopened after a failure. Statements normally pass through SendStatement, which
 * decides whether a refused or interrupted one goes again; the result is then stored, read and
 * drained, so that the connection is free for the next statement. The lock is taken again by
 * nested calls of the same thread and must stay re-entrant. RunTransaction marks a run in the
 * shared state, which turns off single re-sends and lets it repeat the run as a whole.
 */
#include "mysql/XMysql.h"

#include <mysqld_error.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <mutex>
#include <thread>

#include "core/LockPtr.h"
#include "core/SqlEscape.h"
#include "core/TextConvert.h"
#include "core/WriteLog.h"
#include "platform/win/codepage.h"

namespace {

// Client errors that mean the connection itself broke.
constexpr unsigned int kErrCannotConnect = 2003;  // CR_CONN_HOST_ERROR
constexpr unsigned int kErrServerGone = 2006;     // CR_SERVER_GONE_ERROR: the statement never reached it
constexpr unsigned int kErrServerLost = 2013;     // CR_SERVER_LOST: the statement may have run

constexpr unsigned int kErrNotPrimary = 1047;  // ER_UNKNOWN_COM_ERROR: a cluster node out of its cluster
constexpr unsigned int kErrDeadlock = 1213;    // ER_LOCK_DEADLOCK, also a cluster's certification conflict
constexpr unsigned int kErrLockWait = 1205;    // ER_LOCK_WAIT_TIMEOUT

// To the server this is an SQL comment, so it can travel inside the statement; MaskSecrets looks
// for it in texts bound for the log.
constexpr char kSecretMark[] = "/*secret*/";

// The mode list is wrapped in commas so that the name matches as a whole word at either end too:
// "A,NO_BACKSLASH_ESCAPES,B" becomes ",A,NO_BACKSLASH_ESCAPES,B,", then ",A,B,", and TRIM leaves
// "A,B".
constexpr char kKeepBackslashEscapes[] =
    "SET SESSION sql_mode = TRIM(BOTH ',' FROM "
    "REPLACE(CONCAT(',', @@SESSION.sql_mode, ','), ',NO_BACKSLASH_ESCAPES,', ','))";

// Guards g_defaultTlsCa, which one thread may set while another is connecting; DefaultTlsCa
// therefore hands out a copy.
std::mutex g_defaultTlsCaLock;
std::string g_defaultTlsCa;

std::string DefaultTlsCa() {
  std::lock_guard<std::mutex> lock(g_defaultTlsCaLock);
  return g_defaultTlsCa;
}

// One entry of a host list without its port.
std::string HostOfEntry(std::string entry) {
  const size_t first = entry.find_first_not_of(" \t");
  const size_t last = entry.find_last_not_of(" \t");
  entry = first == std::string::npos ? std::string() : entry.substr(first, last - first + 1);
  if (!entry.empty() && entry[0] == '[') return entry.substr(1, entry.find(']') - 1);
  // A single colon parts a name from its port, two or more belong to a bare IPv6 address:
  // "db:3306" becomes "db", "::1" stays whole.
  const size_t colon = entry.find(':');
  if (colon != std::string::npos && entry.find(':', colon + 1) == std::string::npos) entry.resize(colon);
  return entry;
}

// Decides whether a host counts as this machine. The names are compared exactly, so "LOCALHOST"
// does not count; an empty host does, matching Open, which reads an empty text as localhost.
bool IsLoopbackName(const std::string& host) {
  if (host.empty() || host == "localhost" || host == "::1") return true;
  unsigned a = 0, b = 0, c = 0, d = 0;
  char tail = 0;
  return std::sscanf(host.c_str(), "%u.%u.%u.%u%c", &a, &b, &c, &d, &tail) == 4 && a == 127 && b < 256 && c < 256 &&
         d < 256;
}

// Narrower than IsConnectionError. After these codes SendStatement treats the connection as lost;
// with other codes it takes the error as the server's answer to the statement.
bool BrokeConnection(unsigned int error) {
  return error == kErrCannotConnect || error == kErrServerGone || error == kErrServerLost ||
         error == ER_CONNECTION_KILLED;
}

// Skips white space and comments at the front of a statement.
size_t SkipSqlPrelude(const std::string& sql, size_t pos) {
  while (pos < sql.size()) {
    const unsigned char c = static_cast<unsigned char>(sql[pos]);
    // An opening parenthesis is passed over as well, so "(SELECT 1) UNION (SELECT 2)" still shows
    // SELECT as its first word.
    if (std::isspace(c) || c == '(') {
      ++pos;
    } else if (sql.compare(pos, 2, "/*") == 0) {
      const size_t end = sql.find("*/", pos + 2);
      // An unclosed comment leaves no first word, and the statement then counts as writing.
      if (end == std::string::npos) return sql.size();
      pos = end + 2;
    } else if (sql.compare(pos, 2, "--") == 0 || c == '#') {
      const size_t end = sql.find('\n', pos);
      if (end == std::string::npos) return sql.size();
      pos = end + 1;
    } else {
      break;
    }
  }
  return pos;
}

// True for statements that only read: running one again on a new connection changes nothing.
bool IsReadOnlyStatement(const std::string& sql) {
  const size_t start = SkipSqlPrelude(sql, 0);
  size_t end = start;
  while (end < sql.size() && std::isalpha(static_cast<unsigned char>(sql[end]))) ++end;
  std::string word = sql.substr(start, end - start);
  for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // A word outside this list, WITH for example, counts as writing, so such a statement is not
  // repeated when the server may already have run it.
  return word == "SELECT" || word == "SHOW" || word == "DESC" || word == "DESCRIBE" || word == "EXPLAIN";
}

// A trimmed decimal number with an optional sign, 64-bit; 0 when anything else remains.
int64_t FirstValueToInt64(const char* text, size_t length) {
  std::string value(text, length);
  TrimText(value);
  if (value.empty()) return 0;
  size_t pos = (value[0] == '-' || value[0] == '+') ? 1 : 0;
  if (pos == value.size()) return 0;
  for (size_t i = pos; i < value.size(); ++i) {
    if (value[i] < '0' || value[i] > '9') return 0;
  }
  // strtoll reports overflow through errno and does not reset it on success, so an old ERANGE
  // would spoil a good number. A value beyond 64 bits gives 0.
  errno = 0;
  const long long parsed = std::strtoll(value.c_str(), nullptr, 10);
  return errno == ERANGE ? 0 : parsed;
}

// Leading white space, an optional sign and digits up to the first other character.
int LeadingInt(const std::wstring& text) {
  size_t pos = 0;
  while (pos < text.size() && std::iswspace(text[pos])) ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == L'-' || text[pos] == L'+')) negative = text[pos++] == L'-';
  long long value = 0;
  for (; pos < text.size() && text[pos] >= L'0' && text[pos] <= L'9'; ++pos) {
    value = value * 10 + (text[pos] - L'0');
    // Stopping here keeps value far from overflow. The bound is 2147483648, one above INT32_MAX,
    // so that "-2147483648" is still read exactly; "3000000000" stops after its last digit and is
    // clamped to INT32_MAX below.
    if (value > 0x80000000LL) break;
  }
  if (negative) value = -value;
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int>(value);
}

// UTF-8 as Utf8ToWstring decodes it (empty when it cannot), into a string whose room is reused.
void DecodeUtf8Into(const char* text, size_t length, std::wstring& out) {
  const int bytes = static_cast<int>(length);
  // The first call only measures and the second one fills. Length 0 skips both, because
  // MultiByteToWideChar treats a zero length as an error.
  const int need = length == 0 ? 0 : MultiByteToWideChar(CP_UTF8, 0, text, bytes, nullptr, 0);
  if (need <= 0) {
    out.clear();
    return;
  }
  out.resize(static_cast<size_t>(need));
  if (MultiByteToWideChar(CP_UTF8, 0, text, bytes, out.data(), need) != need) out.clear();
}

std::wstring DecodeUtf8(const char* text, size_t length) {
  std::wstring out;
  DecodeUtf8Into(text, length, out);
  return out;
}

// A row value is read up to its first zero byte.
size_t ValueLength(const char* value, unsigned long length) { return strnlen(value, length); }

// A result's column labels, decoded once for all its rows.
std::vector<std::wstring> ColumnLabels(MYSQL_RES* result) {
  const unsigned int columns = mysql_num_fields(result);
  const MYSQL_FIELD* fields = mysql_fetch_fields(result);
  std::vector<std::wstring> labels(columns);
  for (unsigned int i = 0; i < columns; ++i) labels[i] = DecodeUtf8(fields[i].name, fields[i].name_length);
  return labels;
}

// One result row as a record: a pair per column in column order, SQL NULL left out. Pairs the record holds are
// written over (their strings keep their room) and any left over removed.
void ReadRecord(const std::vector<std::wstring>& labels, MYSQL_ROW row, const unsigned long* lengths,
                XMysqlRecord& record) {
  std::vector<XMysqlRecord::Field>& fields = record.m_Fields;
  fields.reserve(labels.size());
  size_t count = 0;
  for (size_t i = 0; i < labels.size(); ++i) {
    // With columns a, b, c and b NULL, count ends at 2 while i runs to 3, so a pair's position in
    // the record is not its column number.
    if (row[i] == nullptr) continue;
    if (count == fields.size()) fields.emplace_back();
    XMysqlRecord::Field& field = fields[count++];
    field.first.assign(labels[i]);
    DecodeUtf8Into(row[i], ValueLength(row[i], lengths[i]), field.second);
  }
  fields.resize(count);
}

// Folds only the letters a to z; other letters must match exactly. Names are compared up to
// kMaxNameChars characters, and what lies beyond that is ignored.
bool NamesEqualIgnoringCase(const std::wstring& a, const wchar_t* b) {
  size_t i = 0;
  for (; i < XMysqlRecord::kMaxNameChars && b[i] != L'\0'; ++i) {
    if (i >= a.size()) return false;
    wchar_t x = a[i];
    wchar_t y = b[i];
    if (x >= L'a' && x <= L'z') x = static_cast<wchar_t>(x - L'a' + L'A');
    if (y >= L'a' && y <= L'z') y = static_cast<wchar_t>(y - L'a' + L'A');
    if (x != y) return false;
  }
  // The loop ended either at the end of b, and then a must end there too, or at the length limit,
  // where both names count as equal.
  return i == a.size() || i == XMysqlRecord::kMaxNameChars;
}

}  // namespace

// A macro, so that __LINE__ is the line of the call. A retry of -1 leaves the retry field out of
// the log entry.
#define LOG_DB(func, msg, sql, retry) LogDb((func), (msg), (sql), (retry), __LINE__)

// ---------------------------------------------------------------------------------------------------------
// XMysqlRecord

const std::wstring* XMysqlRecord::FindValue(const wchar_t* name) const {
  if (name == nullptr) return nullptr;
  // Names of another length (up to the compared length) differ without a look at their letters.
  const size_t length = wcsnlen(name, kMaxNameChars);
  // The first match wins when two columns share a name. The pointer returned leads into this
  // record and goes stale once the record is filled again.
  for (const Field& field : m_Fields) {
    if (std::min(field.first.size(), kMaxNameChars) == length && NamesEqualIgnoringCase(field.first, name)) {
      return &field.second;
    }
  }
  return nullptr;
}

// A missing column, an SQL NULL and an empty text all come back as empty here; FindValue tells the
// first two from the third by returning null.
std::wstring XMysqlRecord::GetValue(const wchar_t* name) const {
  const std::wstring* value = FindValue(name);
  return value != nullptr ? *value : std::wstring();
}

// A missing column or a text without leading digits gives 0, and "12abc" gives 12.
int XMysqlRecord::GetInt(const wchar_t* name) const { return LeadingInt(GetValue(name)); }

CString XMysqlRecord::GetString(const wchar_t* name) const { return CString(GetValue(name).c_str()); }

std::string XMysqlRecord::GetValueUtf8(const wchar_t* name) const { return WstringToUtf8(GetValue(name)); }

std::string XMysqlRecord::GetValueAnsi(const wchar_t* name) const {
  const std::wstring value = GetValue(name);
  if (value.size() >= kMaxAnsiBytes) return std::string();
  std::string ansi = win::WideToAnsi(value);
  // The bound counts a closing zero byte, so the longest text returned has kMaxAnsiBytes - 1
  // bytes. A longer one is dropped whole rather than cut.
  if (ansi.size() + 1 > kMaxAnsiBytes) return std::string();
  return ansi;
}

// ---------------------------------------------------------------------------------------------------------
// XMysqlRecordSet

const XMysqlRecord* XMysqlRecordSet::First() {
  // m_nCursor counts the records handed out so far, and m_itCursor points at the one to hand out
  // next; the two move together. On an empty set the count stays 0 and the iterator is not
  // touched.
  m_nCursor = 0;
  if (m_Records.empty()) return nullptr;
  m_itCursor = m_Records.begin();
  m_nCursor = 1;
  return &*m_itCursor++;
}

const XMysqlRecord* XMysqlRecordSet::Next() {
  if (m_nCursor >= m_Records.size()) return nullptr;
  // A count of 0 means m_itCursor has not been set yet, so Next without First starts at the first
  // record.
  if (m_nCursor == 0) m_itCursor = m_Records.begin();
  ++m_nCursor;
  return &*m_itCursor++;
}

// ---------------------------------------------------------------------------------------------------------
// XMysql: connection

XMysql::XMysql() : m_pConn(nullptr), m_nPort(0), m_pLock(NewLockPtr()) { InitMysqlClientLibrary(); }

// Close takes the lock itself, so the lock can be freed only after it.
XMysql::~XMysql() {
  Close();
  FreeLockPtr(m_pLock);
}

bool XMysql::Open(const char* host, const char* database, const char* user, const char* password, int port) {
  const std::string hostText = (host != nullptr && *host != '\0') ? host : "localhost";
  // The remembered starting host is an index into the list, which means nothing for another host
  // text. A reconnection passes the same text and port and so keeps it.
  if (hostText != m_strHost || port != m_nPort) m_nFirstHost = 0;
  m_strHost = hostText;
  m_strDatabase = database != nullptr ? database : "";
  m_strUser = user != nullptr ? user : "";
  m_strPassword = password != nullptr ? password : "";
  m_nPort = port;
  // A text that is not a list goes to the library as it is, which judges it.
  if (!ParseDbHosts(m_strHost, m_nPort, m_hosts)) m_hosts = {DbHostEntry{m_strHost, m_nPort}};
  // PassOverHost and earlier connections set this index, so it is brought back into range before
  // it is used with the list just parsed.
  if (m_nFirstHost >= m_hosts.size()) m_nFirstHost = 0;

  CLockPtrGuard guard(m_pLock);
  Close();
  ClearLastError();
  for (size_t tried = 0; tried < m_hosts.size(); ++tried) {
    // Starts at the remembered host and wraps round: with 3 hosts and m_nFirstHost 2 the order is
    // 2, 0, 1. Each host is tried once per call.
    const size_t index = (m_nFirstHost + tried) % m_hosts.size();
    if (!ConnectTo(m_hosts[index])) continue;
    m_nHost = index;
    m_nFirstHost = index;
    static const char kSetNames[] = "set names utf8mb4;";
    mysql_real_query(m_pConn, kSetNames, sizeof(kSetNames) - 1);
    return true;
  }
  return false;
}

// Makes one attempt at one host. On failure the handle is closed and m_pConn is null again, so
// that Open can go on to the next host; the error of the last host tried is the one that remains.
bool XMysql::ConnectTo(const DbHostEntry& host) {
  m_pConn = mysql_init(nullptr);
  if (m_pConn == nullptr) {
    LOG_DB("XMysql::Open", "connect is null", nullptr, -1);
    return false;
  }
  const unsigned int connectTimeout = kConnectTimeoutSec;
  const unsigned int readTimeout = kReadTimeoutSec;
  const unsigned int writeTimeout = kWriteTimeoutSec;
  // Always TCP, also for "localhost": the server is reached by address and port, never by a default socket.
  const unsigned int protocol = MYSQL_PROTOCOL_TCP;
  mysql_options(m_pConn, MYSQL_OPT_CONNECT_TIMEOUT, &connectTimeout);
  mysql_options(m_pConn, MYSQL_OPT_READ_TIMEOUT, &readTimeout);
  mysql_options(m_pConn, MYSQL_OPT_WRITE_TIMEOUT, &writeTimeout);
  mysql_options(m_pConn, MYSQL_OPT_PROTOCOL, &protocol);
  // utf8mb4, so that the escape function and the server agree and four-byte characters survive.
  mysql_options(m_pConn, MYSQL_SET_CHARSET_NAME, "utf8mb4");
  // The escapes that need no connection (EscapeSqlText, EscapeSqlLike) write backslash escapes: every
  // session drops NO_BACKSLASH_ESCAPES, whatever the server's default, and keeps the rest of its mode.
  mysql_options(m_pConn, MYSQL_INIT_COMMAND, kKeepBackslashEscapes);
  // Only methods that never put the password on the wire: a server (or whatever took its port) that asks
  // for the clear-text or dialog method is refused before a byte of the password leaves.
  mysql_options(m_pConn, MARIADB_OPT_RESTRICTED_AUTH, kAllowedAuthMethods);
  // Judged by the whole host text, not by the host at hand: in "localhost,db2" the first entry is
  // connected with TLS as well, because db2 is not this machine.
  const bool tls = !IsLocalHost(m_strHost);
  if (tls) {
    const my_bool on = 1;
    mysql_options(m_pConn, MYSQL_OPT_SSL_ENFORCE, &on);
    mysql_options(m_pConn, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &on);
    // The account's own authority file goes before the process-wide default; with neither, the
    // option is not set.
    const std::string ca = m_strTlsCa.empty() ? DefaultTlsCa() : m_strTlsCa;
    if (!ca.empty()) mysql_options(m_pConn, MYSQL_OPT_SSL_CA, ca.c_str());
  }

  // A null schema connects without choosing a database.
  const char* schema = m_strDatabase.empty() ? nullptr : m_strDatabase.c_str();
  if (mysql_real_connect(m_pConn, host.host.c_str(), m_strUser.c_str(), m_strPassword.c_str(), schema,
                         static_cast<unsigned int>(host.port), nullptr, kClientFlags) != nullptr)
    return true;
  Json::Value entry;
  entry["ac"] = "db";
  entry["msg"] = "opend db errror";
  entry["errno"] = mysql_errno(m_pConn);  // the error text would name the account
  if (m_hosts.size() > 1) entry["host"] = host.host + ":" + std::to_string(host.port);
  entry["func"] = "XMysql::Open";
  WRITE_LOG(entry, 1);
  // The error is read from the handle, so it has to be kept before Close frees that handle.
  KeepLastError();
  if (tls && m_nLastErrno == kErrTlsRefused) {
    m_strLastError = "the server " + host.host +
                     " was refused: it offers no TLS, or its certificate is not for that name or not signed by a "
                     "trusted authority (" + m_strLastError + ")";
  }
  Close();
  return false;
}
// Moves the start of the next Open past the host last connected to: with 3 hosts and m_nHost 2 it
// becomes 0. The step is taken from m_nHost, so calling this twice for one failure still moves on
// by one host only. A single host is left as it is.
void XMysql::PassOverHost() {
  if (m_hosts.size() > 1) m_nFirstHost = (m_nHost + 1) % m_hosts.size();
}

bool XMysql::IsTransientError(unsigned int error) {
  return error == kErrNotPrimary || error == kErrDeadlock || error == kErrLockWait;
}

// Takes in the whole range from 2000 to 2999 and several server codes, and so contains the codes
// of BrokeConnection. SendStatement uses it inside a run to decide that the transaction is gone.
bool XMysql::IsConnectionError(unsigned int error) {
  return (error >= 2000 && error < 3000) || error == 1053 || (error >= 1077 && error <= 1080) ||
         error == ER_CONNECTION_KILLED;
}

// True when the failure says nothing against the data itself: the connection failed or the refusal
// was a passing one. An error of 0 counts too, as when no connection could be used and no number
// was kept.
bool XMysql::LastFailureKeepsRecord() {
  const unsigned int error = GetLastErrno();
  return error == 0 || IsConnectionError(error) || IsTransientError(error);
}

void XMysql::Close() {
  CLockPtrGuard guard(m_pLock);
  if (m_pConn == nullptr) return;
  LOG_DB("XMysql::Close", "close db", nullptr, -1);
  mysql_close(m_pConn);
  m_pConn = nullptr;
}

bool XMysql::IsOpen() {
  CLockPtrGuard guard(m_pLock);
  return m_pConn != nullptr;
}

unsigned int XMysql::GetLastErrno() {
  CLockPtrGuard guard(m_pLock);
  return m_nLastErrno;
}

std::string XMysql::GetLastError() {
  CLockPtrGuard guard(m_pLock);
  return m_strLastError;
}

void XMysql::SetDefaultTlsCa(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_defaultTlsCaLock);
  g_defaultTlsCa = path;
}

bool XMysql::IsLocalHost(const std::string& hosts) {
  size_t start = 0;
  for (;;) {
    const size_t comma = hosts.find(',', start);
    if (!IsLoopbackName(HostOfEntry(hosts.substr(start, comma == std::string::npos ? comma : comma - start))))
      return false;
    if (comma == std::string::npos) return true;
    start = comma + 1;
  }
}

void XMysql::ClearLastError() {
  m_nLastErrno = 0;
  m_strLastError.clear();
}

void XMysql::KeepLastError() {
  // Without a handle there is nothing to ask, and the error kept earlier stays.
  if (m_pConn == nullptr) return;
  m_nLastErrno = mysql_errno(m_pConn);
  m_strLastError = mysql_error(m_pConn);
}

// ---------------------------------------------------------------------------------------------------------
// XMysql: escaping and secrets

std::string XMysql::EscapeText(const std::string& utf8) {
  // Opens the connection first if an account is known, so this call can take as long as a
  // connection attempt. EscapeTextNow is the variant that does not wait.
  if (m_pConn == nullptr && !m_strUser.empty()) {
    Open(m_strHost.c_str(), m_strDatabase.c_str(), m_strUser.c_str(), m_strPassword.c_str(), m_nPort);
  }
  CLockPtrGuard guard(m_pLock);
  // The connection-free escape has no length bound here: a value is never replaced by an empty one.
  if (m_pConn == nullptr) return EscapeSqlBytes(utf8.data(), utf8.size());
  // The library needs room for two bytes per input byte and a closing zero: "a'b" gets 7 bytes, of
  // which 4 are used and kept by the resize.
  std::string escaped(utf8.size() * 2 + 1, '\0');
  const unsigned long length =
      mysql_real_escape_string(m_pConn, escaped.data(), utf8.data(), static_cast<unsigned long>(utf8.size()));
  if (length == static_cast<unsigned long>(-1)) return EscapeSqlBytes(utf8.data(), utf8.size());
  escaped.resize(length);
  return escaped;
}

// Neither waits for the lock nor opens a connection. When another thread is using the connection,
// the text is escaped without it.
std::string XMysql::EscapeTextNow(const std::string& utf8) {
  if (!TryEnterCriticalSection(m_pLock)) return EscapeSqlBytes(utf8.data(), utf8.size());
  std::string escaped;
  if (m_pConn == nullptr) {
    escaped = EscapeSqlBytes(utf8.data(), utf8.size());
  } else {
    escaped.assign(utf8.size() * 2 + 1, '\0');
    const unsigned long length =
        mysql_real_escape_string(m_pConn, escaped.data(), utf8.data(), static_cast<unsigned long>(utf8.size()));
    if (length == static_cast<unsigned long>(-1)) {
      escaped = EscapeSqlBytes(utf8.data(), utf8.size());
    } else {
      escaped.resize(length);
    }
  }
  // The lock was entered by hand and no guard releases it, so the branches above must all run down
  // to this line; a return among them would leave it held.
  LeaveCriticalSection(m_pLock);
  return escaped;
}

std::string XMysql::QuoteText(const std::string& utf8) { return "'" + EscapeText(utf8) + "'"; }

// The mark has to stand directly before the quote, because MaskSecrets hides a literal only in
// that position.
std::string XMysql::QuoteSecret(const std::string& utf8) { return kSecretMark + QuoteText(utf8); }

std::string XMysql::MaskSecrets(const std::string& sql) {
  std::string masked;
  size_t pos = 0;
  for (;;) {
    const size_t mark = sql.find(kSecretMark, pos);
    if (mark == std::string::npos) break;
    size_t quote = mark + sizeof(kSecretMark) - 1;
    masked.append(sql, pos, quote - pos);
    // A mark without a quote behind it is kept as plain text, and the search goes on after it.
    if (quote >= sql.size() || (sql[quote] != '\'' && sql[quote] != '"')) {
      pos = quote;
      continue;
    }
    // Skip the whole quoted literal: a backslash escapes the next byte, a doubled quote stands for one.
    const char q = sql[quote];
    size_t end = quote + 1;
    while (end < sql.size()) {
      if (sql[end] == '\\') {
        end += 2;
      } else if (sql[end] == q) {
        if (end + 1 < sql.size() && sql[end + 1] == q) {
          end += 2;
        } else {
          break;
        }
      } else {
        ++end;
      }
    }
    masked += q;
    masked += "***";
    masked += q;
    pos = end + 1;
    // An unclosed literal is hidden to the end of the text. Then end + 1 lies past the end, by two
    // when a backslash is the last byte, and append would throw on such a position.
    if (pos > sql.size()) pos = sql.size();
  }
  masked.append(sql, pos, std::string::npos);
  return masked;
}

void XMysql::LogDb(const char* func, const char* msg, const std::string* sql, int retry, int line) {
  Json::Value entry;
  entry["ac"] = "db";
  entry["msg"] = msg;
  if (sql != nullptr) entry["sql"] = MaskSecrets(*sql);
  if (retry >= 0) entry["retry"] = retry != 0;
  entry["func"] = func;
  entry["f"] = __FILE__;
  entry["ln"] = line;
  g_WriteLog.Write(entry, 1);
}

// ---------------------------------------------------------------------------------------------------------
// XMysql: sending

bool XMysql::InTransaction() const {
  // Reads the status flags the client library holds for the connection. Without a connection, or
  // when the flags cannot be read, the answer is false.
  if (m_pConn == nullptr) return false;
  unsigned int status = 0;
  if (mariadb_get_infov(m_pConn, MARIADB_CONNECTION_SERVER_STATUS, &status) != 0) return false;
  return (status & SERVER_STATUS_IN_TRANS) != 0;
}

// After a broken connection, a statement goes again only when the server cannot have run it, or when it
// only reads; multi-statement texts count as writing. Inside a transaction nothing goes again: the server
// rolled the transaction back with the connection, and a lone re-send would commit part of it.
bool XMysql::MayResendAfter(unsigned int error, const std::string& sql, SendKind kind) const {
  // The error passed in need not be the library's own: SendStatement reports a break before the
  // text was sent as kErrServerGone to get this answer.
  if (error == kErrServerGone || error == kErrCannotConnect) return true;
  return kind == SendKind::Single && IsReadOnlyStatement(sql);
}

bool XMysql::doQuery(const std::string& sql) { return SendStatement(sql, SendKind::Single, "XMysql::doQuery"); }

// On success the option stays on and the results are still unread. On failure nothing is left to
// read, so the option is switched off here.
bool XMysql::doMutSqlQuery(const std::string& sql) {
  CLockPtrGuard guard(m_pLock);
  if (SendStatement(sql, SendKind::Multi, "XMysql::doMutSqlQuery")) return true;
  EndMultiStatements("XMysql::doMutSqlQuery");
  return false;
}

bool XMysql::SendStatement(const std::string& sql, SendKind kind, const char* func) {
  CLockPtrGuard guard(m_pLock);
  ClearLastError();
  // This test stands before the opening below. The break may have closed the connection, and a new
  // one would run the statement on its own, outside the transaction.
  if (m_nRunDepth > 0 && m_bRunBroken) {
    // The server dropped the run's transaction: what follows would run outside it.
    m_nLastErrno = m_nRunError;
    m_strLastError = "transaction dropped by the server";
    LOG_DB(func, "transaction dropped by the server, statement not sent", &sql, 0);
    return false;
  }
  // Connects on first use and again after a Close. Without a user name no account has been given,
  // and the statement fails below.
  if (m_pConn == nullptr && !m_strUser.empty()) {
    Open(m_strHost.c_str(), m_strDatabase.c_str(), m_strUser.c_str(), m_strPassword.c_str(), m_nPort);
  }
  if (m_pConn == nullptr) {
    LOG_DB(func, "connect is null", &sql, -1);
    return false;
  }
  // At most two rounds: a refused statement gets its retry only when send is 1, and a second break
  // of the connection returns.
  for (int send = 1;; ++send) {
    unsigned int error = 0;
    // Set in each round, because the second round runs on a newly opened connection.
    if (kind == SendKind::Multi && mysql_set_server_option(m_pConn, MYSQL_OPTION_MULTI_STATEMENTS_ON) != 0) {
      // The option travels before the text: when it fails, the statement has not been sent.
      error = mysql_errno(m_pConn);
      // Whatever broke the connection here, the text itself was not sent. Turning 2013 into 2006
      // lets MayResendAfter allow a re-send, even for writing statements; the caller still sees
      // 2013.
      if (BrokeConnection(error)) error = kErrServerGone;
    } else if (mysql_real_query(m_pConn, sql.data(), static_cast<unsigned long>(sql.size())) == 0) {
      return true;
    } else {
      error = mysql_errno(m_pConn);
    }
    // Text and transaction state are read now, because Open below closes this handle and a new
    // connection knows nothing of the old transaction.
    const std::string errorText = mysql_error(m_pConn);
    const bool inTransaction = InTransaction();
    // The statement's own error is what the caller asks for, also when the reconnection below fails.
    m_nLastErrno = mysql_errno(m_pConn);
    m_strLastError = errorText;

    // m_nRunError keeps the first error of the run. A later failure is often just a consequence,
    // and RunTransaction judges by the first whether to run again.
    if (m_nRunDepth > 0) {
      // Inside RunTransaction nothing goes again alone: the run goes again whole, or not at all.
      if (m_nRunError == 0) m_nRunError = m_nLastErrno;
      LOG_DB(func, errorText.c_str(), &sql, 0);
      // After these errors the transaction no longer exists, so m_bRunBroken makes the remaining
      // statements of the run fail at the top of this method. A lock wait timeout is not among
      // them: the run stays open until RunTransaction ends it.
      if (BrokeConnection(error) || IsConnectionError(m_nLastErrno) || m_nLastErrno == kErrDeadlock ||
          m_nLastErrno == kErrNotPrimary) {
        m_bRunBroken = true;
        if (m_nLastErrno == kErrNotPrimary) PassOverHost();
        // After a deadlock the connection itself still works and is kept for the rollback and the
        // next run. In the other cases the next run or statement has to open a new one.
        if (m_nLastErrno != kErrDeadlock) Close();
      }
      return false;
    }
    // A node out of its cluster refuses everything: the next connection goes to the next host of the list.
    if (error == kErrNotPrimary) PassOverHost();

    if (!BrokeConnection(error)) {
      // The server refused the statement. Reconnecting inside a transaction would end it silently.
      const bool retry = send == 1 && !inTransaction;
      // The retry goes through the reconnection below as well, so the second attempt runs on a
      // fresh session.
      LOG_DB(func, errorText.c_str(), &sql, retry ? 1 : 0);
      if (!retry) {
        // Closing makes the next statement open a connection, which then starts at the host
        // PassOverHost has chosen.
        if (error == kErrNotPrimary) Close();
        return false;
      }
    } else if (send > 1) {
      LOG_DB(func, errorText.c_str(), &sql, -1);
      return false;
    }

    // The host that dropped the connection is tried last, so the reconnection begins with the next
    // one in the list.
    if (BrokeConnection(error)) PassOverHost();
    // Reconnect so the object stays usable, whatever happens to this statement.
    const bool resend = !BrokeConnection(error) || (!inTransaction && MayResendAfter(error, sql, kind));
    // Open clears the last error and writes its own when it fails, so the statement's error is
    // saved here and put back afterwards.
    const unsigned int statementErrno = m_nLastErrno;
    const bool reopened =
        Open(m_strHost.c_str(), m_strDatabase.c_str(), m_strUser.c_str(), m_strPassword.c_str(), m_nPort);
    m_nLastErrno = statementErrno;
    m_strLastError = errorText;
    if (!reopened) {
      LOG_DB(func, "reconnection failed", &sql, -1);
      return false;
    }
    // The connection works again, but the caller gets false with the original error: the server
    // may have run the statement, or the transaction it belonged to is gone.
    if (!resend) {
      LOG_DB(func, errorText.c_str(), &sql, 0);
      return false;
    }
  }
}

// ---------------------------------------------------------------------------------------------------------
// XMysql: results

bool XMysql::DrainResults(const char* func, const std::string& sql) {
  int status;
  // The caller has already taken the first result, so counting starts at 1. If the third statement
  // of a text fails, one pass of the loop has made this 2, and the entry names statement 3.
  int statementNo = 1;
  // mysql_next_result gives 0 for a further result, -1 at the end and a positive value for an
  // error. Results left unread would make the next statement fail as out of sync.
  while ((status = mysql_next_result(m_pConn)) == 0) {
    ++statementNo;
    MYSQL_RES* result = mysql_store_result(m_pConn);
    if (result != nullptr) mysql_free_result(result);
  }
  if (status > 0) {
    // A later statement of the text (or of the procedure) failed: report it with its place.
    Json::Value entry;
    entry["ac"] = "db";
    entry["msg"] = mysql_error(m_pConn);
    entry["statement"] = statementNo + 1;
    entry["sql"] = MaskSecrets(sql);
    entry["func"] = func;
    WRITE_LOG(entry, 1);
    KeepLastError();
    return false;
  }
  return true;
}

// A closed connection has no option left to switch off. Nested calls may already have closed it,
// so null is an ordinary case here.
void XMysql::EndMultiStatements(const char* func) {
  if (m_pConn == nullptr) return;
  if (mysql_set_server_option(m_pConn, MYSQL_OPTION_MULTI_STATEMENTS_OFF) == 0) return;
  // A connection left accepting stacked statements must not serve the next caller.
  KeepLastError();
  LOG_DB(func, "multi-statement option not switched off; connection closed", nullptr, -1);
  Close();
}

// Turns the first result into one number. An INSERT that made id 57 gives 57, an UPDATE that
// changed 3 rows gives 3, and a query gives the first column of its first row. No row or an SQL
// NULL gives 0, a failure -1; the optional text follows the same rules.
bool XMysql::ExecOneValue(const std::string& sql, SendKind kind, int64_t& value, std::string* text) {
  value = 0;
  if (text != nullptr) *text = "0";
  CLockPtrGuard guard(m_pLock);
  const char* func = kind == SendKind::Multi ? "XMysql::doMutSqlQuery" : "XMysql::doQuery";
  // The multi-statement option goes off again on every way out, a failed first statement included.
  struct MultiStatementsScope {
    XMysql* db;
    const char* func;
    // Declared after the lock guard, so it is destroyed first, and the option goes off while the
    // lock is still held.
    ~MultiStatementsScope() {
      if (db != nullptr) db->EndMultiStatements(func);
    }
  } multiScope{kind == SendKind::Multi ? this : nullptr, func};
  if (!SendStatement(sql, kind, func)) {
    value = -1;
    if (text != nullptr) *text = "-1";
    return false;
  }
  MYSQL_RES* result = mysql_store_result(m_pConn);
  const unsigned int columns = mysql_field_count(m_pConn);
  if (result == nullptr && columns == 0) {
    // Read before DrainResults, since later results of the text replace these figures. The value
    // therefore belongs to the first statement.
    const uint64_t insertId = mysql_insert_id(m_pConn);
    value = insertId != 0 ? static_cast<int64_t>(insertId) : static_cast<int64_t>(mysql_affected_rows(m_pConn));
    if (text != nullptr) *text = std::to_string(value);
  } else if (result != nullptr) {
    MYSQL_ROW row = mysql_fetch_row(result);
    if (row != nullptr && columns > 0 && row[0] != nullptr) {
      const unsigned long* lengths = mysql_fetch_lengths(result);
      const size_t length = ValueLength(row[0], lengths[0]);
      value = FirstValueToInt64(row[0], length);
      if (text != nullptr) text->assign(row[0], length);
    }
    mysql_free_result(result);
  }
  // If a later statement fails, the call reports -1, although the earlier ones have run and their
  // value was already at hand.
  const bool ok = DrainResults(func, sql);
  if (!ok) {
    value = -1;
    if (text != nullptr) *text = "-1";
  }
  return ok;
}

bool XMysql::ExecSql(std::string sql, int64_t& value) { return ExecOneValue(sql, SendKind::Single, value, nullptr); }

bool XMysql::ExecMutSql(std::string sql, int64_t& value) { return ExecOneValue(sql, SendKind::Multi, value, nullptr); }

bool XMysql::ExecSqlA(const char* sql, int64_t& value) {
  value = 0;
  return ExecOneValue(sql != nullptr ? sql : "", SendKind::Single, value, nullptr);
}

bool XMysql::ExecSqlW(const wchar_t* sql, int64_t& value) {
  value = 0;
  const std::string utf8 = WstringToUtf8(sql != nullptr ? sql : L"");
  return ExecSqlA(utf8.c_str(), value);
}

// Hands back the text as the server sent it, which keeps what the number form loses: "12.50" stays
// "12.50", where ExecSql gives 0.
bool XMysql::ExecSqlStr(const std::string& sql, std::string& value) {
  int64_t number = 0;
  return ExecOneValue(sql, SendKind::Single, number, &value);
}

// Runs body between START TRANSACTION and COMMIT, up to kTransactionRuns times. Body must
// therefore start afresh on each call: what it changes outside the database, such as counters or
// lists, is not undone. The lock is held throughout, pauses included, so other threads cannot slip
// statements into the transaction.
bool XMysql::RunTransaction(const std::function<bool()>& body) {
  CLockPtrGuard guard(m_pLock);
  // A nested call joins the outer run: no second START TRANSACTION, which would commit the first,
  // and the outer call decides on commit and repetition.
  if (m_nRunDepth > 0) return body();
  for (int run = 1;; ++run) {
    ++m_nRunDepth;
    m_bRunBroken = false;
    m_nRunError = 0;
    int64_t value = 0;
    // The depth is already raised, so SendStatement does not reconnect or repeat any of these on
    // its own. When body returns false, COMMIT is skipped and the rollback follows.
    bool committed = ExecOneValue("START TRANSACTION", SendKind::Single, value, nullptr) && body() &&
                     ExecOneValue("COMMIT", SendKind::Single, value, nullptr);
    // Stays 0 when body gives up without a failed statement; such a run is rolled back and not
    // repeated.
    const unsigned int error = m_nRunError;
    if (!committed && m_pConn != nullptr) {
      // Whatever the server still holds of the run goes; a failed rollback leaves the connection unusable.
      m_bRunBroken = false;
      // The flag had to be cleared just before, or SendStatement would refuse the ROLLBACK as
      // well. The depth is lowered only afterwards, so a failed rollback is not repeated on a new
      // connection, where it would undo nothing.
      if (!ExecOneValue("ROLLBACK", SendKind::Single, value, nullptr)) Close();
    }
    --m_nRunDepth;
    m_bRunBroken = false;
    if (committed) return true;
    // A ROLLBACK that succeeds has cleared the error number, so the cause of the failure is put
    // back for the caller.
    m_nLastErrno = error;
    // A lost connection is not a transient error, so such a run is not repeated: if it broke
    // during COMMIT, the server may have committed already.
    if (!IsTransientError(error) || run == kTransactionRuns) return false;
    Json::Value entry;
    entry["ac"] = "db";
    entry["msg"] = "transaction refused for a passing reason, run again";
    entry["errno"] = error;
    entry["run"] = run;
    entry["func"] = "XMysql::RunTransaction";
    WRITE_LOG(entry, 1);
    // The pause doubles from run to run: once, twice, then four times kTransactionRerunPauseMs.
    std::this_thread::sleep_for(std::chrono::milliseconds(kTransactionRerunPauseMs << (run - 1)));
  }
}

// Sends a query and takes its whole result. Null with count -1 (not accepted), -2 (no result) or -3 (no
// columns); the caller holds the lock.
MYSQL_RES* XMysql::StoreQueryResult(const char* sql, int64_t& count, const char* func, bool logNoColumns,
                                    const char* noColumnsMsg) {
  const std::string statement = sql != nullptr ? sql : "";
  if (!SendStatement(statement, SendKind::Single, "XMysql::doQuery")) {
    count = -1;
    return nullptr;
  }
  return TakeQueryResult(statement, count, func, logNoColumns, noColumnsMsg);
}

// Kept apart from the sending so that a query sent ahead by Select_SQL_W can be taken up here too.
// With a null return there is nothing to free; otherwise the caller frees the result and then
// drains what follows.
MYSQL_RES* XMysql::TakeQueryResult(const std::string& statement, int64_t& count, const char* func, bool logNoColumns,
                                   const char* noColumnsMsg) {
  MYSQL_RES* result = mysql_store_result(m_pConn);
  if (result == nullptr) {
    LOG_DB(func, "no result", &statement, -1);
    // Even without a usable result the remaining ones are read, so the connection is ready for the
    // next statement.
    DrainResults(func, statement);
    count = -2;
    return nullptr;
  }
  if (mysql_num_fields(result) == 0) {
    mysql_free_result(result);
    DrainResults(func, statement);
    if (logNoColumns) LOG_DB(func, noColumnsMsg, &statement, -1);
    count = -3;
    return nullptr;
  }
  // The rows were all fetched by mysql_store_result, so their number is known before the first one
  // is read.
  count = static_cast<int64_t>(mysql_num_rows(result));
  return result;
}

// Adds its records behind those already in the list; count is the number of rows of this query
// only. False can also come from a later result, after the rows have been added.
bool XMysql::Select_SQL_V1(const char* sql, XMysqlRecordList& rows, int64_t& count) {
  CLockPtrGuard guard(m_pLock);
  MYSQL_RES* result = StoreQueryResult(sql, count, "XMysql::Select_SQL_V1", true, "record on items");
  if (result == nullptr) return false;

  const std::vector<std::wstring> labels = ColumnLabels(result);
  while (MYSQL_ROW row = mysql_fetch_row(result))
    ReadRecord(labels, row, mysql_fetch_lengths(result), rows.emplace_back());
  mysql_free_result(result);
  return DrainResults("XMysql::Select_SQL_V1", sql);
}

bool XMysql::Select_SQL_V1(const char* sql, Json::Value& rows, int64_t& count) {
  // Emptied before the query is sent, so a failure leaves an empty array and not the rows of an
  // earlier call.
  rows = Json::Value(Json::arrayValue);
  CLockPtrGuard guard(m_pLock);
  MYSQL_RES* result = StoreQueryResult(sql, count, "XMysql::Select_SQL_V1", true, "record no items");
  if (result == nullptr) return false;

  const unsigned int columns = mysql_num_fields(result);
  const MYSQL_FIELD* fields = mysql_fetch_fields(result);
  Json::ArrayIndex index = 0;
  while (MYSQL_ROW row = mysql_fetch_row(result)) {
    const unsigned long* lengths = mysql_fetch_lengths(result);
    Json::Value& object = rows[index++];
    object = Json::Value(Json::objectValue);
    for (unsigned int i = 0; i < columns; ++i) {
      const std::string name(fields[i].name, fields[i].name_length);
      // SQL NULL becomes an empty text here, where the record form leaves the column out. When two
      // columns share a name the last one wins, while a record finds the first.
      object[name] = row[i] == nullptr ? std::string() : std::string(row[i], ValueLength(row[i], lengths[i]));
    }
  }
  mysql_free_result(result);
  return DrainResults("XMysql::Select_SQL_V1", sql);
}

// Gives the visitor the raw row. Its pointers lead into the stored result and end with it, so what
// is to be kept must be copied. The lock is held during the visits.
bool XMysql::Select_SQL_Each(const char* sql, const RowVisitor& visit, int64_t& count) {
  CLockPtrGuard guard(m_pLock);
  MYSQL_RES* result = StoreQueryResult(sql, count, "XMysql::Select_SQL_Each", true, "record no items");
  if (result == nullptr) return false;
  const unsigned int columns = mysql_num_fields(result);
  const MYSQL_FIELD* fields = mysql_fetch_fields(result);
  std::vector<unsigned long> cut(columns);
  while (MYSQL_ROW row = mysql_fetch_row(result)) {
    const unsigned long* lengths = mysql_fetch_lengths(result);
    // NULL and an empty text both get length 0; only the null pointer in row tells them apart.
    for (unsigned int i = 0; i < columns; ++i) cut[i] = row[i] == nullptr ? 0 : ValueLength(row[i], lengths[i]);
    visit(columns, fields, row, cut.data());
  }
  mysql_free_result(result);
  return DrainResults("XMysql::Select_SQL_Each", sql);
}

bool XMysql::Select_SQL_W(const wchar_t* sql, XMysqlRecordList& rows, int64_t& count) {
  count = 0;
  const std::string utf8 = WstringToUtf8(sql != nullptr ? sql : L"");
  CLockPtrGuard guard(m_pLock);
  return Select_SQL_V1(utf8.c_str(), rows, count);
}

bool XMysql::Select_SQL_W(const wchar_t* sql, const RecordVisitor& visit, int64_t& count) {
  count = 0;
  const std::string utf8 = WstringToUtf8(sql != nullptr ? sql : L"");
  CLockPtrGuard guard(m_pLock);
  MYSQL_RES* result = StoreQueryResult(utf8.c_str(), count, "XMysql::Select_SQL_V1", true, "record on items");
  if (result == nullptr) return false;
  // The visitor runs before the later results are read, so a false return does not mean that no
  // row was visited.
  VisitRecords(result, visit, count);
  mysql_free_result(result);
  return DrainResults("XMysql::Select_SQL_V1", utf8);
}

// One record serves the whole result and is overwritten by the next row, so a visitor has to copy
// what it wants to keep. The count passed along is the total, not the position of the row.
void XMysql::VisitRecords(MYSQL_RES* result, const RecordVisitor& visit, int64_t count) {
  const std::vector<std::wstring> labels = ColumnLabels(result);
  XMysqlRecord record;
  while (MYSQL_ROW row = mysql_fetch_row(result)) {
    ReadRecord(labels, row, mysql_fetch_lengths(result), record);
    visit(record, count);
  }
}

// Sends the second query before visiting the rows of the first, so the server can work on it
// meanwhile. The return value speaks for the first query only; the second reports through
// nextRecord and nextCount and runs even when the first one failed.
bool XMysql::Select_SQL_W(const wchar_t* sql, const RecordVisitor& visit, int64_t& count, const char* nextSql,
                          XMysqlRecord& nextRecord, int64_t& nextCount) {
  count = 0;
  const std::string utf8 = WstringToUtf8(sql != nullptr ? sql : L"");
  const std::string next = nextSql != nullptr ? nextSql : "";
  CLockPtrGuard guard(m_pLock);
  MYSQL_RES* result = StoreQueryResult(utf8.c_str(), count, "XMysql::Select_SQL_V1", true, "record on items");
  bool ok = false;
  bool sent = false;
  if (result != nullptr) {
    // The rows are all in the result: once the text's later results (if any) are read, the connection is free
    // for the next statement.
    ok = DrainResults("XMysql::Select_SQL_V1", utf8);
    // From here until the reply is read below, the connection is waiting for an answer. The
    // visitor must not use this object for statements, and the lock would not stop it, being held
    // by the same thread.
    sent = m_pConn != nullptr && mysql_send_query(m_pConn, next.data(), static_cast<unsigned long>(next.size())) == 0;
    VisitRecords(result, visit, count);
    mysql_free_result(result);
  }
  // If the reply cannot be read, the fallback sends the text again, so nextSql has to be a query
  // that may run twice.
  if (sent && mysql_read_query_result(m_pConn) == 0) {
    // This path goes round SendStatement, which otherwise clears the error of the statement
    // before.
    ClearLastError();
    TakeFirstRecord(TakeQueryResult(next, nextCount, "XMysql::GetFirtRecord", false, ""), next, nextRecord);
  } else {
    // Sent plainly, with GetFirtRecord's reconnection and error reports.
    GetFirtRecord(next.c_str(), nextRecord, nextCount);
  }
  return ok;
}

// Returns the first non-NULL column of the first row in the ANSI code page and fills the record
// with the whole row: (NULL, 'b') returns "b". The count covers the rows of the full result, not
// just the one read.
std::string XMysql::GetFirtRecord(const char* sql, XMysqlRecord& record, int64_t& count) {
  CLockPtrGuard guard(m_pLock);
  MYSQL_RES* result = StoreQueryResult(sql, count, "XMysql::GetFirtRecord", false, "");
  return TakeFirstRecord(result, sql != nullptr ? sql : "", record);
}

std::string XMysql::TakeFirstRecord(MYSQL_RES* result, const std::string& sql, XMysqlRecord& record) {
  // The record is left as it was in this case, so a caller that reuses one should look at the
  // count, which is then negative.
  if (result == nullptr) return std::string();
  const unsigned int columns = mysql_num_fields(result);
  const MYSQL_FIELD* fields = mysql_fetch_fields(result);
  record.Clear();
  if (MYSQL_ROW row = mysql_fetch_row(result)) {
    const unsigned long* lengths = mysql_fetch_lengths(result);
    for (unsigned int i = 0; i < columns; ++i) {
      if (row[i] == nullptr) continue;
      record.AddField(DecodeUtf8(fields[i].name, fields[i].name_length),
                      DecodeUtf8(row[i], ValueLength(row[i], lengths[i])));
    }
  }
  // The texts were copied into the record, so the result can go before the later ones are read; a
  // failure among those is logged and kept as last error, but does not change what is returned.
  mysql_free_result(result);
  DrainResults("XMysql::GetFirtRecord", sql);
  // No row and a row of nothing but NULLs look the same here; the count tells them apart.
  if (record.IsEmpty()) return std::string();
  return win::WideToAnsi(record.m_Fields.front().second);
}
