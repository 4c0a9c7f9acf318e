/*
 * Makes the keys that let a record be sent twice but stored once, and keeps records in a file of
 * hashed lines until a callback takes them. Line and ParseLine are the two halves of the line
 * format. Append writes one line under the file lock; Replay reads the lines back under the same
 * lock and empties the file only after a full pass. Both share the descriptor that OpenFile opens
 * at first need and the destructor closes after a last Sync.
 */
#include "client/RecordJournal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include <openssl/evp.h>

#include "core/WriteLog.h"
#include "platform/win/path.h"

namespace {

// A steady clock, so that setting the system time neither delays nor forces a sync; only
// differences between two values are used.
uint64_t NowMs() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

// The result is stored in the journal lines and in the journal file names. With another hash,
// lines already on disk would count as damaged and writers would look for files of other names.
uint64_t Fnv1a(const char* data, size_t size) {
  uint64_t hash = 14695981039346656037ull;
  for (size_t i = 0; i < size; ++i) {
    hash ^= static_cast<unsigned char>(data[i]);
    hash *= 1099511628211ull;
  }
  return hash;
}

std::string Hex64(uint64_t value) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

std::string Line(const Json::Value& entry) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  builder["emitUTF8"] = true;
  // Empty indentation keeps the JSON on one line and line breaks inside texts are escaped, so the
  // closing "\n" is the only one and Replay can split on it.
  const std::string json = Json::writeString(builder, entry);
  return Hex64(Fnv1a(json.data(), json.size())) + " " + json + "\n";
}

// The entry of one line (without its line break); false for a damaged one.
bool ParseLine(const char* line, size_t size, Json::Value& entry) {
  // The shortest line has 16 hash digits, a space and one character of JSON, which makes 18.
  if (size < 18 || line[16] != ' ') return false;
  const std::string hash(line, 16);
  const char* json = line + 17;
  const size_t jsonSize = size - 17;
  if (hash != Hex64(Fnv1a(json, jsonSize))) return false;
  Json::CharReaderBuilder builder;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string error;
  return reader->parse(json, json + jsonSize, &entry, &error) && entry.isObject();
}

// Holds the file's exclusive lock for a scope.
class FileLock {
 public:
  explicit FileLock(int fd) : m_fd(fd) {
    // A signal can interrupt the wait, hence the repeat. The lock belongs to the open call behind
    // the descriptor, so two objects of one process exclude each other too.
    while (flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  ~FileLock() { flock(m_fd, LOCK_UN); }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  int m_fd;
};

// The folder SetRecordJournalFolder named; empty for the program folder's.
std::string& JournalFolderOverride() {
  static std::string folder;
  return folder;
}

}  // namespace

std::string NewReceiveKey() {
  static const uint64_t prefix = [] {
    std::random_device random;
    return (static_cast<uint64_t>(random()) << 32) ^ static_cast<uint64_t>(random());
  }();
  static std::atomic<uint64_t> counter{0};
  // The counter is raised before use, so the first key of a run ends in 0000000000000001; being
  // atomic, it gives no two threads the same number.
  return Hex64(prefix) + Hex64(++counter);
}

namespace {

// 32 hex digits of the first half of the SHA-256 of the parts, each preceded by its length so that no two lists of
// parts give the same input.
std::string DigestKey(std::initializer_list<std::string_view> parts) {
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  bool ok = context != nullptr && EVP_DigestInit_ex(context, EVP_sha256(), nullptr) == 1;
  for (std::string_view part : parts) {
    const uint64_t length = part.size();
    unsigned char prefix[8];
    // The length goes in lowest byte first whatever the machine, so that all workstations get the
    // same key. {"ab", "c"} feeds 2, ab, 1, c and {"a", "bc"} feeds 1, a, 2, bc.
    for (int i = 0; i < 8; ++i) prefix[i] = static_cast<unsigned char>(length >> (8 * i));
    ok = ok && EVP_DigestUpdate(context, prefix, sizeof prefix) == 1 &&
         EVP_DigestUpdate(context, part.data(), part.size()) == 1;
  }
  ok = ok && EVP_DigestFinal_ex(context, digest, &size) == 1 && size >= 16;
  EVP_MD_CTX_free(context);
  // Without a digest the key of this workstation alone still keeps a resent row single.
  if (!ok) return NewReceiveKey();
  static const char kHex[] = "0123456789abcdef";
  std::string key(32, '0');
  for (int i = 0; i < 16; ++i) {
    key[2 * i] = kHex[digest[i] >> 4];
    key[2 * i + 1] = kHex[digest[i] & 15];
  }
  return key;
}

}  // namespace

std::string EventReceiveKey(std::string_view kind, int64_t deviceId, std::string_view bytes) {
  const std::string device = std::to_string(deviceId);
  return DigestKey({kind, device, bytes});
}

std::string PartReceiveKey(const std::string& eventKey, std::string_view part, int index) {
  const std::string number = std::to_string(index);
  return DigestKey({eventKey, part, number});
}

bool IsReceiveKey(const std::string& key) {
  // Upper-case digits pass as well, although the keys made here are lower-case.
  if (key.size() != 32) return false;
  for (char c : key)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

std::string RecordJournalFolder() {
  if (!JournalFolderOverride().empty()) return JournalFolderOverride();
  return (std::filesystem::path(win::ProgramFolderNative()) / "RecvFile" / "journal").string();
}

void SetRecordJournalFolder(std::string folder) { JournalFolderOverride() = std::move(folder); }

std::string RecordJournalName(const std::string& kind, const std::string& host, int port, const std::string& schema) {
  // The line breaks keep the fields apart: host "db1" with port 23 and host "db12" with port 3
  // would otherwise give the same text.
  const std::string target = host + "\n" + std::to_string(port) + "\n" + schema;
  return kind + "-" + Hex64(Fnv1a(target.data(), target.size())) + ".jnl";
}

CRecordJournal::CRecordJournal(std::string folder, std::string name, size_t maxBytes)
    : m_strFolder(std::move(folder)), m_strName(std::move(name)), m_nMaxBytes(maxBytes) {
  // Built from the members, because the parameters have been moved from by now.
  m_strPath = (std::filesystem::path(m_strFolder) / m_strName).string();
}

CRecordJournal::~CRecordJournal() {
  Sync();
  if (m_fd >= 0) close(m_fd);
}

bool CRecordJournal::OpenFile() {
  if (m_fd >= 0) return true;
  std::error_code error;
  std::filesystem::create_directories(m_strFolder, error);
  // Opened for reading too, as Replay uses the same descriptor. O_APPEND puts each write at the
  // current end, also after another object has emptied the file.
  m_fd = open(m_strPath.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  return m_fd >= 0;
}

void CRecordJournal::Log(int level, const char* msg, int64_t count, const std::string& describe) {
  Json::Value entry;
  entry["ac"] = "journal";
  entry["msg"] = msg;
  entry["fname"] = m_strName;
  if (count >= 0) entry["cnt"] = static_cast<Json::Int64>(count);
  if (!describe.empty()) entry["rec"] = describe;
  entry["func"] = "CRecordJournal";
  WRITE_LOG(entry, level);
}

int CRecordJournal::Append(const Json::Value& entry, const std::string& describe) {
  const std::string line = Line(entry);
  int result = kFileError;
  if (OpenFile()) {
    FileLock lock(m_fd);
    struct stat info {};
    // Measured under the lock, so entries of other objects count. With a bound of 1000 bytes and
    // 950 in the file, a line of 50 still fits and one of 51 is dropped.
    if (fstat(m_fd, &info) == 0 && static_cast<size_t>(info.st_size) + line.size() > m_nMaxBytes) {
      result = kFull;
    } else if (write(m_fd, line.data(), line.size()) == static_cast<ssize_t>(line.size())) {
      result = kAppended;
    }
  }
  if (result != kAppended) {
    // The first drop and every thousandth after it say what went: the count so far and the record dropped.
    if (++m_nDropped % 1000 == 1)
      Log(1, result == kFull ? "journal full, record dropped" : "journal not writable, record dropped", m_nDropped,
          describe);
    return result;
  }
  const uint64_t now = NowMs();
  // The file lock is already released here, so other objects need not wait for the flush.
  if (++m_nUnsynced >= kSyncEntries || now - m_nLastSyncMs >= static_cast<uint64_t>(kSyncMs)) Sync();
  return kAppended;
}

void CRecordJournal::Sync() {
  if (m_fd < 0 || m_nUnsynced == 0) return;
  fdatasync(m_fd);
  m_nUnsynced = 0;
  m_nLastSyncMs = NowMs();
}

bool CRecordJournal::HasEntries() {
  struct stat info {};
  if (m_fd >= 0) return fstat(m_fd, &info) == 0 && info.st_size > 0;
  // Asks by path while nothing is open, so that a mere question does not create the file.
  return stat(m_strPath.c_str(), &info) == 0 && info.st_size > 0;
}

int64_t CRecordJournal::Replay(const std::function<int(const Json::Value&)>& store) {
  if (!HasEntries()) return 0;
  if (!OpenFile()) return -1;
  // Held until the return, so no other object can append between the last read and the truncation
  // and lose its entry. The callback must therefore not append to this journal: another object
  // would wait for this lock forever, and this object would release it early.
  FileLock lock(m_fd);
  int64_t stored = 0;
  int64_t skipped = 0;
  bool finished = true;
  bool readFailed = false;
  // Read in pieces, so that a large journal never sits in memory whole.
  std::string pending;
  std::vector<char> buffer(1 << 16);
  off_t at = 0;
  for (;;) {
    const ssize_t n = pread(m_fd, buffer.data(), buffer.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) readFailed = true;
    if (n <= 0) break;
    at += n;
    pending.append(buffer.data(), static_cast<size_t>(n));
    size_t start = 0;
    for (size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1) {
      Json::Value entry;
      if (!ParseLine(pending.data() + start, end - start, entry)) {
        ++skipped;
      } else if (store(entry) == kConnectionLost) {
        finished = false;
        break;
      } else {
        ++stored;
      }
    }
    // The break above leaves only the line loop; this one ends the reading.
    if (!finished) break;
    // Drops the lines handled and keeps the start of a line that continues in the next piece.
    pending.erase(0, start);
  }
  if (finished && !readFailed && !pending.empty()) ++skipped;  // the last line was cut short
  m_nSkipped += skipped;
  if (skipped > 0) Log(1, "journal lines damaged, skipped", skipped, std::string());
  if (readFailed) {
    Log(1, "journal not readable", stored, std::string());
    return -1;
  }
  if (finished) {
    if (ftruncate(m_fd, 0) == 0) fdatasync(m_fd);
    m_nUnsynced = 0;
    Log(2, "journal stored", stored, std::string());
  } else {
    Log(2, "journal store stopped, connection lost", stored, std::string());
  }
  return stored;
}
