/*
 * Carries out Win32 file, folder, search, module and disk calls, and Windows-style fopen, through
 * POSIX calls. The wide and ANSI variants turn their path into a native one and then share one
 * implementation. Win32 failures are generally left in the thread's last error, while the fopen
 * family reports through errno. A search reads, filters and sorts the whole folder in
 * FindFirstFile; the results wait behind a handle in a locked set, FindNextFile takes them one by
 * one, and FindClose has to release them.
 */
#include "platform/win/file.h"

#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <wctype.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "platform/win/codepage.h"
#include "platform/win/error.h"
#include "platform/win/fsutil.h"

using win::SetLastErrorForPath;

namespace {

// ---- path arguments -------------------------------------------------------------------------------------

bool NativeArg(LPCWSTR path, std::string* native) {
  // Null is an invalid parameter, while an empty path counts as one that cannot be found. On false
  // the last error is set and native is untouched.
  if (!path) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  if (!*path) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  *native = win::ToNativePath(path);
  return true;
}

bool NativeArg(LPCSTR path, std::string* native) {
  if (!path) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  if (!*path) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  *native = win::ToNativePath(path);
  return true;
}

// Reads errno on entry, so it must directly follow the failing system call; a close in between
// could replace the number. The FALSE it returns also serves helpers that return bool.
BOOL Fail(const std::string& nativePath) {
  SetLastErrorForPath(errno, nativePath);
  return FALSE;
}

BOOL FailWith(DWORD code) {
  SetLastError(code);
  return FALSE;
}

// Windows buffer contract: the length without the NUL when it fits, else the size needed with the NUL.
template <typename Char>
DWORD CopyOut(const std::basic_string<Char>& text, Char* buffer, DWORD size) {
  // C:\tmp has 6 characters: with size 7 it is copied and 6 comes back, with size 6 nothing is
  // written and 7 comes back.
  if (!buffer || text.size() + 1 > size) return static_cast<DWORD>(text.size() + 1);
  std::copy(text.begin(), text.end(), buffer);
  buffer[text.size()] = 0;
  return static_cast<DWORD>(text.size());
}

// Staying in the target's folder keeps the later rename within one file system. The process id
// separates processes and the atomic counter separates threads: the first copy to /data/a.txt in
// process 42 goes to /data/.a.txt.copy42_0.
std::string TempNameBeside(const std::string& nativePath) {
  static std::atomic<unsigned> sequence{0};
  size_t slash = nativePath.rfind('/');
  std::string folder = slash == std::string::npos ? std::string() : nativePath.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? nativePath : nativePath.substr(slash + 1);
  return folder + "." + name + ".copy" + std::to_string(getpid()) + "_" + std::to_string(sequence++);
}

// ---- folders and files ------------------------------------------------------------------------------------

BOOL CreateDirectoryNative(const std::string& path) {
  if (mkdir(path.c_str(), 0777) == 0) return TRUE;
  if (errno == EEXIST) return FailWith(ERROR_ALREADY_EXISTS);
  return Fail(path);
}

BOOL RemoveDirectoryNative(const std::string& path) { return rmdir(path.c_str()) == 0 ? TRUE : Fail(path); }

BOOL DeleteFileNative(const std::string& path) {
  struct stat st;
  // lstat looks at a link itself, so deleting a link to a folder or to a read-only file removes
  // the link and leaves its target alone.
  if (lstat(path.c_str(), &st) != 0) return Fail(path);
  if (S_ISDIR(st.st_mode)) return FailWith(ERROR_ACCESS_DENIED);
  // unlink needs write permission on the folder only, so without this test a read-only file would
  // be deleted. The owner's write bit is among those SetFileAttributesNative clears for
  // FILE_ATTRIBUTE_READONLY.
  if (S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0) return FailWith(ERROR_ACCESS_DENIED);
  return unlink(path.c_str()) == 0 ? TRUE : Fail(path);
}

bool CopyBytes(int in, int out) {
  // With null offsets copy_file_range advances both file positions, so if it gives up partway the
  // buffer loop carries on at the same place. On false errno holds the reason.
  bool rangeCopyWorks = true;
  for (;;) {
    if (rangeCopyWorks) {
      ssize_t n = copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
      if (n > 0) continue;
      if (n == 0) return true;
      if (errno == EINTR) continue;
      // These four mean that the call cannot serve this pair of files; another error, such as a
      // full disk, ends the copy.
      if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
      rangeCopyWorks = false;  // not supported between these files: copy through a buffer
    }
    char buf[1 << 16];
    ssize_t n = read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    // write may take fewer bytes than asked: after 40000 of 65536 the next round offers the
    // remaining 25536.
    for (ssize_t done = 0; done < n;) {
      ssize_t w = write(out, buf + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) return false;
      done += w;
    }
  }
}

// Inode numbers are unique only within one device, so both fields have to agree. Two hard links to
// one file count as the same file.
bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Puts `temp` in the place of `to`; without `replace` an existing `to` is kept and the move fails with EEXIST.
int RenameInto(const std::string& temp, const std::string& to, bool replace) {
  if (replace) return rename(temp.c_str(), to.c_str());
  if (renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  // These two mean that the flag or the call is not supported; other errors, EEXIST included, are
  // the final answer.
  if (errno != EINVAL && errno != ENOSYS) return -1;
  // The file system cannot rename without replacing: a hard link never replaces either. Folders cannot be
  // linked; their callers have checked that the target is free.
  if (link(temp.c_str(), to.c_str()) == 0) return unlink(temp.c_str()), 0;
  // link gives EPERM for a folder and on a file system without hard links. EEXIST leaves here and
  // keeps the target.
  if (errno != EPERM) return -1;
  return rename(temp.c_str(), to.c_str());
}

// The copy goes to a temporary file beside the target, which then takes the target's place: a failed copy
// leaves the old target (or none) behind, never a part.
BOOL CopyFileNative(const std::string& from, const std::string& to, bool failIfExists) {
  int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return Fail(from);
  struct stat src;
  if (fstat(in, &src) != 0 || S_ISDIR(src.st_mode)) {
    int err = errno;
    close(in);
    if (S_ISDIR(src.st_mode)) return FailWith(ERROR_ACCESS_DENIED);
    SetLastErrorForPath(err, from);
    return FALSE;
  }
  struct stat dst;
  if (stat(to.c_str(), &dst) == 0) {
    DWORD refusal = 0;
    // The order decides the code: with failIfExists an existing target gives ERROR_FILE_EXISTS,
    // even if it is a folder or the source itself.
    if (failIfExists) refusal = ERROR_FILE_EXISTS;
    else if (SameFile(src, dst)) refusal = ERROR_SHARING_VIOLATION;
    else if (S_ISDIR(dst.st_mode)) refusal = ERROR_ACCESS_DENIED;
    if (refusal) {
      close(in);
      return FailWith(refusal);
    }
  }
  std::string temp = TempNameBeside(to);
  // O_EXCL refuses a file that already has this name, and 0600 keeps the unfinished copy to its
  // owner until fchmod gives it the source's bits.
  int out = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (out < 0) {
    int err = errno;
    close(in);
    SetLastErrorForPath(err, to);
    return FALSE;
  }
  // These were read before the copy touched the source, so its old access time is carried over.
  // They are applied after the bytes are written, since writing would set a new modification time.
  struct timespec times[2] = {src.st_atim, src.st_mtim};
  bool ok = CopyBytes(in, out) && fchmod(out, src.st_mode & 07777) == 0 && futimens(out, times) == 0;
  // Kept now because the close calls below may overwrite errno.
  int err = errno;
  close(in);
  // Some file systems report a failed write only at close. An earlier error is kept, being the
  // first cause.
  if (close(out) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok && RenameInto(temp, to, !failIfExists) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    unlink(temp.c_str());
    // The target appeared after the check above and RenameInto refused to replace it.
    if (err == EEXIST) return FailWith(ERROR_FILE_EXISTS);
    SetLastErrorForPath(err, to);
    return FALSE;
  }
  return TRUE;
}

// Flushes the folder's entries so that a finished rename survives a crash. For a.txt it opens the
// current directory, for /a.txt the root and for /d/a.txt the folder /d. The move has already
// succeeded by then, so errors here are not reported.
void SyncFolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    fsync(fd);
    close(fd);
  }
}

BOOL MoveFileNative(const std::string& from, const std::string& to, DWORD flags) {
  if (flags & MOVEFILE_DELAY_UNTIL_REBOOT) return FailWith(ERROR_INVALID_PARAMETER);
  struct stat src;
  // lstat, because a link is moved as a link, even when its target is missing.
  if (lstat(from.c_str(), &src) != 0) return Fail(from);
  bool replace = (flags & MOVEFILE_REPLACE_EXISTING) != 0;
  struct stat dst;
  // Two names for one file skip these tests and leave the decision to RenameInto.
  if (stat(to.c_str(), &dst) == 0 && !SameFile(src, dst)) {
    // Folders are never replaced, and nothing replaces a folder.
    if (!replace || S_ISDIR(src.st_mode)) return FailWith(ERROR_ALREADY_EXISTS);
    if (S_ISDIR(dst.st_mode)) return FailWith(ERROR_ACCESS_DENIED);
  }
  if (RenameInto(from, to, replace) != 0) {
    if (errno == EEXIST) return FailWith(ERROR_ALREADY_EXISTS);
    if (errno != EXDEV) return Fail(to);
    // Another file system: files may be copied and the original removed, folders may not move.
    if (!(flags & MOVEFILE_COPY_ALLOWED) || !S_ISREG(src.st_mode)) return FailWith(ERROR_NOT_SAME_DEVICE);
    // When the copy fails, its last error stands and the source is still there; the source goes
    // only after the copy is in place.
    if (!CopyFileNative(from, to, !replace)) return FALSE;
    // If this fails the finished copy stays, so both files exist although the result is FALSE.
    if (unlink(from.c_str()) != 0) return Fail(from);
  }
  if (flags & MOVEFILE_WRITE_THROUGH) SyncFolderOf(to);
  return TRUE;
}

DWORD GetFileAttributesNative(const std::string& path) {
  struct stat st;
  // stat follows links: a link shows the attributes of its target, and a dangling one counts as
  // missing.
  if (stat(path.c_str(), &st) != 0) {
    SetLastErrorForPath(errno, path);
    return INVALID_FILE_ATTRIBUTES;
  }
  return win::AttributesFromStat(st);
}

BOOL SetFileAttributesNative(const std::string& path, DWORD attributes) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return Fail(path);
  mode_t mode = st.st_mode & 07777;
  // Read-only takes the write bit from everyone, so 0664 becomes 0444. Clearing it gives back the
  // owner's bit alone, so 0444 becomes 0644 and not 0664. Other attributes are ignored.
  if (attributes & FILE_ATTRIBUTE_READONLY) mode &= static_cast<mode_t>(~0222);
  else mode |= S_IWUSR;
  return chmod(path.c_str(), mode) == 0 ? TRUE : Fail(path);
}

// Success is the value of FILE_ATTRIBUTE_DIRECTORY and not TRUE, so test the result for non-zero.
// A failing stat does not set the last error here.
BOOL PathIsDirectoryNative(const std::string& path) {
  struct stat st;
  return (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) ? static_cast<BOOL>(FILE_ATTRIBUTE_DIRECTORY)
                                                               : FALSE;
}

BOOL PathFileExistsNative(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) == 0) return TRUE;
  // Lets the caller tell a missing file from one that may not be reached.
  SetLastErrorForPath(errno, path);
  return FALSE;
}

// size may be null when only the checks matter, and it is written on success only.
bool FileSizeNative(const std::string& path, ULONGLONG* size) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return Fail(path);
  if (S_ISDIR(st.st_mode)) return FailWith(ERROR_ACCESS_DENIED);
  if (size) *size = static_cast<ULONGLONG>(st.st_size);
  return true;
}

// ---- pattern matching -------------------------------------------------------------------------------------

// Pattern characters after the Windows rewrite of FindFirstFile patterns.
constexpr wchar_t kDosStar = L'<';  // "*" before a dot: any run up to the name's last dot
constexpr wchar_t kDosQm = L'>';    // "?": one character, or none at the end of the name or before a dot
constexpr wchar_t kDosDot = L'"';   // "." before a wildcard or at the end: a dot, or nothing at the name's end

// The rewrite turns the user-visible wildcards into their DOS forms; '<', '>' and '"' are not allowed in file
// names, so they cannot clash with literal characters.
std::wstring RewritePattern(std::wstring_view pattern) {
  // A lone star takes names with and without a dot, Makefile as well as a.txt.
  if (pattern == L"*.*") return L"*";
  std::wstring out;
  for (size_t i = 0; i < pattern.size(); ++i) {
    wchar_t c = pattern[i];
    // The meaning depends on the following character, 0 standing for the end: *.txt becomes <.txt
    // with a literal dot, a?.b becomes a>.b, and file.* becomes file"* with an optional dot.
    wchar_t next = i + 1 < pattern.size() ? pattern[i + 1] : 0;
    if (c == L'?') out += kDosQm;
    else if (c == L'.' && (next == 0 || next == L'?' || next == L'*')) out += kDosDot;
    else if (c == L'*' && next == L'.') out += kDosStar;
    else out += c;
  }
  return out;
}

locale_t FoldingLocale() {
  // A fixed locale keeps matching and sorting independent of the program's setlocale. It is made
  // once and kept for the life of the process; if it cannot be made, Fold leaves non-ASCII letters
  // as they are.
  static locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return locale;
}

wchar_t Fold(wchar_t c) {
  if (c < 0x80) return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c;
  locale_t locale = FoldingLocale();
  return locale ? static_cast<wchar_t>(towlower_l(static_cast<wint_t>(c), locale)) : c;
}

// Tests whether the pattern from pi on matches the whole name from ni on. The pattern must come
// from RewritePattern, and lastDot is the position of the name's last dot, or npos. Single
// characters advance in the loop, while a star tries each possible end of its run by recursion.
bool MatchFrom(std::wstring_view p, size_t pi, std::wstring_view n, size_t ni, size_t lastDot) {
  while (pi < p.size()) {
    wchar_t c = p[pi];
    if (c == L'*') {
      // Starting at ni lets the star match nothing; ending at n.size() lets it take the whole
      // rest.
      for (size_t k = ni; k <= n.size(); ++k)
        if (MatchFrom(p, pi + 1, n, k, lastDot)) return true;
      return false;
    }
    if (c == kDosStar) {
      // For <.txt on a.b.txt the last dot is at 3, so the run may end at 0 to 3, and only 3 leaves
      // .txt. With no dot, or with the last one already passed, the run may reach the end of the
      // name.
      size_t limit = (lastDot != std::wstring_view::npos && lastDot >= ni) ? lastDot : n.size();
      for (size_t k = ni; k <= limit; ++k)
        if (MatchFrom(p, pi + 1, n, k, lastDot)) return true;
      return false;
    }
    if (c == kDosQm) {
      if (ni == n.size() || n[ni] == L'.') {
        while (pi < p.size() && p[pi] == kDosQm) ++pi;  // the rest of the run matches nothing
        continue;
      }
      ++pi;
      ++ni;
      continue;
    }
    if (c == kDosDot) {
      // This is how file.* finds a name that is just file: the dot and the star both match
      // nothing.
      if (ni == n.size()) {
        ++pi;
        continue;
      }
      if (n[ni] != L'.') return false;
      ++pi;
      ++ni;
      continue;
    }
    if (ni == n.size() || Fold(c) != Fold(n[ni])) return false;
    ++pi;
    ++ni;
  }
  // Leftover characters mean no match: a.txt as a pattern does not find a.txt2.
  return ni == n.size();
}

// Case-insensitive order, the way NTFS lists a folder; the exact text breaks ties.
bool NameBefore(const std::wstring& a, const std::wstring& b) {
  // Puts a.txt before B.txt, ab before abc and File before file. Only identical texts tie, so the
  // result does not depend on the order in which the folder was read.
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    wchar_t fa = Fold(a[i]), fb = Fold(b[i]);
    if (fa != fb) return fa < fb;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

// ---- FindFirstFile ----------------------------------------------------------------------------------------

struct FoundEntry {
  // The bytes as the folder holds them, needed for fstatat and for the ANSI result; the wide form
  // serves sorting and the wide result.
  std::string nativeName;
  std::wstring name;
  DWORD attributes = 0;
  FILETIME written{};
  FILETIME accessed{};
  ULONGLONG size = 0;
};

// The results still to be returned, in order. They are gathered when the search starts, so later
// changes in the folder do not show.
struct FindState {
  std::deque<FoundEntry> pending;
};

// Guards the set of handles and also the queues of the states in it.
std::mutex g_findLock;
// Holds the open searches. A handle is looked up here by address before it is followed, so one
// that is not in the set gives an error and is not dereferenced.
std::unordered_set<FindState*> g_findHandles;

// Unregisters a live find handle; null for anything that is not one.
FindState* TakeFindState(HANDLE handle) {
  // Lookup and removal share one lock, so of two threads closing the same handle only one gets the
  // state to delete.
  std::lock_guard<std::mutex> lock(g_findLock);
  auto it = g_findHandles.find(static_cast<FindState*>(handle));
  if (it == g_findHandles.end()) return nullptr;
  FindState* state = *it;
  g_findHandles.erase(it);
  return state;
}

bool IsSeparatorW(wchar_t c) { return c == L'\\' || c == L'/'; }

// The folder part of a pattern; true for a drive or file-system root, which has no "." or ".." entries.
bool SplitPattern(std::wstring_view pattern, std::wstring* folder, std::wstring* namePattern) {
  size_t cut = pattern.find_last_of(L"\\/");
  if (cut == std::wstring_view::npos && win::HasDrivePrefix(pattern)) cut = 1;  // "X:*.txt"
  if (cut == std::wstring_view::npos) {
    folder->clear();
    *namePattern = pattern;
    return false;
  }
  *folder = pattern.substr(0, cut + 1);
  *namePattern = pattern.substr(cut + 1);
  std::wstring_view rest = *folder;
  if (win::HasDrivePrefix(rest)) rest.remove_prefix(2);
  return std::all_of(rest.begin(), rest.end(), IsSeparatorW) && (!rest.empty() || win::HasDrivePrefix(*folder));
}

FoundEntry DescribeEntry(int folderFd, const std::string& nativeName) {
  FoundEntry entry;
  entry.nativeName = nativeName;
  entry.name = win::Utf8ToWide(nativeName);
  struct stat st;
  // The first call follows links and gives the target's data. It fails for a dangling link, which
  // the second call then describes by itself.
  if (fstatat(folderFd, nativeName.c_str(), &st, 0) == 0 ||
      fstatat(folderFd, nativeName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    entry.attributes = win::AttributesFromStat(st);
    entry.written = win::FileTimeFromTimespec(st.st_mtim);
    entry.accessed = win::FileTimeFromTimespec(st.st_atim);
    entry.size = S_ISDIR(st.st_mode) ? 0 : static_cast<ULONGLONG>(st.st_size);
  } else {
    // Neither call worked, for instance because the file has just been removed. The entry stays in
    // the list with zero times and size.
    entry.attributes = FILE_ATTRIBUTE_NORMAL;
  }
  return entry;
}

// Lists the matching entries, or returns false with the last error set.
bool ListMatches(std::wstring_view pattern, std::deque<FoundEntry>* found) {
  std::wstring folder, namePattern;
  bool root = SplitPattern(pattern, &folder, &namePattern);
  // A pattern that ends in a separator names no entry.
  if (namePattern.empty()) return FailWith(ERROR_FILE_NOT_FOUND);
  std::string nativeFolder = folder.empty() ? std::string(".") : win::ToNativePath(folder);
  DIR* dir = opendir(nativeFolder.c_str());
  if (!dir) {
    // Only a refused folder keeps its own code; other failures read as a missing path.
    SetLastError(errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_PATH_NOT_FOUND);
    return false;
  }
  std::wstring rewritten = RewritePattern(namePattern);
  std::vector<FoundEntry> entries;
  while (struct dirent* d = readdir(dir)) {
    std::string name = d->d_name;
    // Left out here and added after the sort, so that they lead the list.
    if (name == "." || name == "..") continue;
    std::wstring wide = win::Utf8ToWide(name);
    if (wide.empty()) continue;  // not text at all: no Windows name can stand for it
    size_t lastDot = wide.rfind(L'.');
    if (MatchFrom(rewritten, 0, wide, 0, lastDot)) entries.push_back(DescribeEntry(dirfd(dir), name));
  }
  std::sort(entries.begin(), entries.end(), [](const FoundEntry& a, const FoundEntry& b) {
    return NameBefore(a.name, b.name);
  });
  // push_front reverses the order, so the double dot goes in first and ends up second. Both have
  // to match the pattern too: * lists them, *.txt does not.
  if (!root) {
    for (const char* dots : {"..", "."}) {
      std::wstring wide = win::Utf8ToWide(dots);
      if (MatchFrom(rewritten, 0, wide, 0, wide.rfind(L'.'))) found->push_front(DescribeEntry(dirfd(dir), dots));
    }
  }
  // Not earlier, since DescribeEntry works through dirfd(dir).
  closedir(dir);
  for (FoundEntry& entry : entries) found->push_back(std::move(entry));
  // True therefore promises at least one entry, which FindFirst relies on when it calls front().
  if (found->empty()) return FailWith(ERROR_FILE_NOT_FOUND);
  return true;
}

template <typename Data>
void FillCommon(const FoundEntry& entry, Data* data) {
  data->dwFileAttributes = entry.attributes;
  data->ftCreationTime = entry.written;  // no birth time is kept: the last write stands in for it
  data->ftLastAccessTime = entry.accessed;
  data->ftLastWriteTime = entry.written;
  // A size of 5 GiB is 0x140000000: the high half gets 1 and the low half 0x40000000.
  data->nFileSizeHigh = static_cast<DWORD>(entry.size >> 32);
  data->nFileSizeLow = static_cast<DWORD>(entry.size & 0xFFFFFFFFu);
  data->dwReserved0 = 0;
  data->dwReserved1 = 0;
  data->cAlternateFileName[0] = 0;
}

template <typename Char>
void CopyName(const std::basic_string<Char>& name, Char (&out)[MAX_PATH]) {
  // A longer name is cut to MAX_PATH - 1 characters to leave room for the NUL.
  size_t n = std::min<size_t>(name.size(), MAX_PATH - 1);
  std::copy(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(n), out);
  out[n] = 0;
}

void Fill(const FoundEntry& entry, WIN32_FIND_DATAW* data) {
  FillCommon(entry, data);
  CopyName(entry.name, data->cFileName);
}

void Fill(const FoundEntry& entry, WIN32_FIND_DATAA* data) {
  FillCommon(entry, data);
  CopyName(win::Utf8ToAnsi(entry.nativeName), data->cFileName);
}

template <typename Data>
HANDLE FindFirst(std::wstring_view pattern, Data* data) {
  if (!data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  auto state = std::make_unique<FindState>();
  if (!ListMatches(pattern, &state->pending)) return INVALID_HANDLE_VALUE;
  Fill(state->pending.front(), data);
  state->pending.pop_front();
  // The listing ran without the lock, so a slow folder does not hold up other searches. From here
  // on the set keeps the state alive, until FindClose.
  std::lock_guard<std::mutex> lock(g_findLock);
  FindState* handle = state.release();
  g_findHandles.insert(handle);
  return handle;
}

template <typename Data>
BOOL FindNext(HANDLE handle, Data* data) {
  if (!data) return FailWith(ERROR_INVALID_PARAMETER);
  // Held until the entry is copied out, so that FindClose on another thread cannot delete the
  // state meanwhile.
  std::lock_guard<std::mutex> lock(g_findLock);
  auto it = g_findHandles.find(static_cast<FindState*>(handle));
  if (it == g_findHandles.end()) return FailWith(ERROR_INVALID_HANDLE);
  FindState* state = *it;
  // The normal end of a search; the handle stays open and still has to be closed.
  if (state->pending.empty()) return FailWith(ERROR_NO_MORE_FILES);
  Fill(state->pending.front(), data);
  state->pending.pop_front();
  return TRUE;
}

// ---- modules ----------------------------------------------------------------------------------------------

// The program's handle: the load address of the main executable, found through its program headers.
HMODULE ProgramModule() {
  static HMODULE handle = [] {
    Dl_info info{};
    void* phdr = reinterpret_cast<void*>(getauxval(AT_PHDR));
    // dladdr gives the same base for other addresses in the program, so a handle from
    // GetModuleHandleExW compares equal to this one.
    if (phdr && dladdr(phdr, &info) && info.dli_fbase) return static_cast<HMODULE>(info.dli_fbase);
    return reinterpret_cast<HMODULE>(static_cast<uintptr_t>(1));  // a stand-in that no library can have
  }();
  return handle;
}

// The program path in native form, following TELVANE_PROGRAM_DIR.
std::string ProgramPathNative() {
  std::string exe = win::ExecutablePathNative();
  const char* overridden = getenv("TELVANE_PROGRAM_DIR");
  if (!overridden || !*overridden) return exe;
  // Only the folder is replaced; the executable keeps its own file name. No separator is added
  // here, so the result of ProgramFolderNative has to end in one.
  size_t slash = exe.rfind('/');
  return win::ProgramFolderNative() + (slash == std::string::npos ? exe : exe.substr(slash + 1));
}

bool ModulePathNative(HMODULE module, std::string* path) {
  if (!module || module == ProgramModule()) {
    *path = ProgramPathNative();
    if (path->empty()) return FailWith(ERROR_MOD_NOT_FOUND);
    return true;
  }
  Dl_info info{};
  // dladdr accepts an address anywhere inside a library, but only the base itself counts as a
  // handle.
  if (!dladdr(module, &info) || info.dli_fbase != module || !info.dli_fname || !*info.dli_fname)
    return FailWith(ERROR_MOD_NOT_FOUND);
  // The loader's name may be relative or a link. realpath allocates its result, hence the free; if
  // it fails, the loader's name is used as it is.
  char* real = realpath(info.dli_fname, nullptr);
  *path = real ? real : info.dli_fname;
  free(real);
  return true;
}

template <typename Char>
DWORD CopyModulePath(const std::basic_string<Char>& text, Char* buffer, DWORD size) {
  if (!buffer || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // Unlike CopyOut, this fills a short buffer and returns size. For C:\app.exe, 10 characters,
  // size 5 gives C:\a and returns 5, while size 11 gives the whole path and returns 10.
  if (text.size() + 1 > size) {
    std::copy(text.begin(), text.begin() + (size - 1), buffer);
    buffer[size - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  std::copy(text.begin(), text.end(), buffer);
  buffer[text.size()] = 0;
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(text.size());
}

// ---- disk space and drives --------------------------------------------------------------------------------

BOOL DiskFreeNative(const std::string& folder, ULARGE_INTEGER* available, ULARGE_INTEGER* total,
                    ULARGE_INTEGER* totalFree) {
  struct statvfs vfs;
  if (statvfs(folder.c_str(), &vfs) != 0) return Fail(folder);
  // Block counts are in units of f_frsize; f_bsize steps in when that is zero. The products are
  // 64-bit because 2,000,000 blocks of 4096 bytes already make 8,192,000,000 bytes, too many for
  // 32 bits.
  ULONGLONG unit = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
  // f_bavail is what ordinary users may fill, while f_bfree also counts blocks reserved for the
  // superuser.
  if (available) available->QuadPart = static_cast<ULONGLONG>(vfs.f_bavail) * unit;
  if (total) total->QuadPart = static_cast<ULONGLONG>(vfs.f_blocks) * unit;
  if (totalFree) totalFree->QuadPart = static_cast<ULONGLONG>(vfs.f_bfree) * unit;
  return TRUE;
}

std::string CurrentFolderNative() {
  // Given null and 0, getcwd allocates a buffer of the length it needs. An empty result means
  // failure, with errno left for the caller.
  char* cwd = getcwd(nullptr, 0);
  std::string out = cwd ? cwd : "";
  free(cwd);
  return out;
}

std::string TempFolderNative() {
  const char* tmp = getenv("TMPDIR");
  // An empty TMPDIR counts as unset, so back() below has a character to look at.
  std::string folder = (tmp && *tmp) ? tmp : "/tmp";
  if (folder.back() != '/') folder += '/';
  return folder;
}

// ---- fopen ------------------------------------------------------------------------------------------------

// Windows fopen modes -> C modes; files are never inherited by children ("e").
bool TranslateMode(std::string_view mode, std::string* out) {
  // The first letter must be the base mode. For example rt becomes rbe and w+x becomes w+bxe;
  // files open as binary, so t brings no line-end conversion.
  if (mode.empty() || (mode[0] != 'r' && mode[0] != 'w' && mode[0] != 'a')) return false;
  bool plus = false, exclusive = false;
  for (char c : mode.substr(1)) {
    switch (c) {
      case '+': plus = true; break;
      case 'x': exclusive = true; break;
      case 'b': case 't': case 'c': case 'n': case 'N': case 'S': case 'R': case 'T': case 'D': case ' ': break;
      default: return false;  // includes ",ccs=": no encoding translation here
    }
  }
  // Exclusive creation goes with w alone; rx and ax are refused.
  if (exclusive && mode[0] != 'w') return false;
  *out = mode[0];
  if (plus) *out += '+';
  *out += 'b';
  if (exclusive) *out += 'x';
  *out += 'e';
  return true;
}

FILE* OpenNative(const std::string& native, std::string_view mode) {
  std::string cMode;
  // Refusals set errno, so callers handle them like a failure of fopen itself.
  if (native.empty() || !TranslateMode(mode, &cMode)) {
    errno = EINVAL;
    return nullptr;
  }
  return fopen(native.c_str(), cMode.c_str());
}

}  // namespace

// ---- the Win32 functions ----------------------------------------------------------------------------------

#define WIN_PATH_FUNCTION_1(name, Result, failure, body)                                       \
  Result name##W(LPCWSTR path) {                                                             \
    std::string native;                                                                      \
    if (!NativeArg(path, &native)) return failure;                                           \
    return body(native);                                                                     \
  }                                                                                          \
  Result name##A(LPCSTR path) {                                                              \
    std::string native;                                                                      \
    if (!NativeArg(path, &native)) return failure;                                           \
    return body(native);                                                                     \
  }

// Each use defines the W and the A function. The third argument is returned for a null or empty
// path, and GetFileAttributes needs its own value there because FALSE would read as a set of
// attributes.
WIN_PATH_FUNCTION_1(RemoveDirectory, BOOL, FALSE, RemoveDirectoryNative)
WIN_PATH_FUNCTION_1(DeleteFile, BOOL, FALSE, DeleteFileNative)
WIN_PATH_FUNCTION_1(GetFileAttributes, DWORD, INVALID_FILE_ATTRIBUTES, GetFileAttributesNative)
WIN_PATH_FUNCTION_1(PathFileExists, BOOL, FALSE, PathFileExistsNative)
WIN_PATH_FUNCTION_1(PathIsDirectory, BOOL, FALSE, PathIsDirectoryNative)
#undef WIN_PATH_FUNCTION_1

BOOL CreateDirectoryW(LPCWSTR path, void*) {
  std::string native;
  return NativeArg(path, &native) ? CreateDirectoryNative(native) : FALSE;
}
BOOL CreateDirectoryA(LPCSTR path, void*) {
  std::string native;
  return NativeArg(path, &native) ? CreateDirectoryNative(native) : FALSE;
}

BOOL SetFileAttributesW(LPCWSTR path, DWORD attributes) {
  std::string native;
  return NativeArg(path, &native) ? SetFileAttributesNative(native, attributes) : FALSE;
}
BOOL SetFileAttributesA(LPCSTR path, DWORD attributes) {
  std::string native;
  return NativeArg(path, &native) ? SetFileAttributesNative(native, attributes) : FALSE;
}

BOOL CopyFileW(LPCWSTR from, LPCWSTR to, BOOL failIfExists) {
  std::string f, t;
  // Both paths are converted before a file is opened, the source first, so its error is the one
  // reported when both are bad.
  return NativeArg(from, &f) && NativeArg(to, &t) ? CopyFileNative(f, t, failIfExists != FALSE) : FALSE;
}
BOOL CopyFileA(LPCSTR from, LPCSTR to, BOOL failIfExists) {
  std::string f, t;
  return NativeArg(from, &f) && NativeArg(to, &t) ? CopyFileNative(f, t, failIfExists != FALSE) : FALSE;
}

// May copy across file systems, but without MOVEFILE_REPLACE_EXISTING an existing target is
// refused.
BOOL MoveFileW(LPCWSTR from, LPCWSTR to) { return MoveFileExW(from, to, MOVEFILE_COPY_ALLOWED); }
BOOL MoveFileA(LPCSTR from, LPCSTR to) { return MoveFileExA(from, to, MOVEFILE_COPY_ALLOWED); }

BOOL MoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags) {
  std::string f, t;
  if (!to) return FailWith(ERROR_INVALID_PARAMETER);  // deleting at reboot does not exist here
  return NativeArg(from, &f) && NativeArg(to, &t) ? MoveFileNative(f, t, flags) : FALSE;
}
BOOL MoveFileExA(LPCSTR from, LPCSTR to, DWORD flags) {
  std::string f, t;
  if (!to) return FailWith(ERROR_INVALID_PARAMETER);
  return NativeArg(from, &f) && NativeArg(to, &t) ? MoveFileNative(f, t, flags) : FALSE;
}

HANDLE FindFirstFileW(LPCWSTR pattern, WIN32_FIND_DATAW* data) {
  if (!pattern) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  return FindFirst(std::wstring_view(pattern), data);
}
HANDLE FindFirstFileA(LPCSTR pattern, WIN32_FIND_DATAA* data) {
  if (!pattern) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  // The temporary wide string lives until the call returns, and the search state keeps no view of
  // it.
  return FindFirst(std::wstring_view(win::AnsiToWide(pattern)), data);
}
BOOL FindNextFileW(HANDLE find, WIN32_FIND_DATAW* data) { return FindNext(find, data); }
BOOL FindNextFileA(HANDLE find, WIN32_FIND_DATAA* data) { return FindNext(find, data); }
BOOL FindClose(HANDLE find) {
  // Once the state is out of the set no other call can find it, so it is deleted without the lock.
  FindState* state = TakeFindState(find);
  if (!state) return FailWith(ERROR_INVALID_HANDLE);
  delete state;
  return TRUE;
}

DWORD GetCurrentDirectoryW(DWORD size, LPWSTR buffer) {
  std::string cwd = CurrentFolderNative();
  // Zero means failure here; a buffer that is too small gives the needed size instead.
  if (cwd.empty()) return win::SetLastErrorFromErrno(), 0;
  return CopyOut(win::ToWindowsPath(cwd), buffer, size);
}
DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer) {
  std::string cwd = CurrentFolderNative();
  if (cwd.empty()) return win::SetLastErrorFromErrno(), 0;
  return CopyOut(win::ToWindowsPathA(cwd), buffer, size);
}
BOOL SetCurrentDirectoryW(LPCWSTR path) {
  std::string native;
  if (!NativeArg(path, &native)) return FALSE;
  // The current directory belongs to the whole process, so relative paths on other threads change
  // with it.
  return chdir(native.c_str()) == 0 ? TRUE : Fail(native);
}
BOOL SetCurrentDirectoryA(LPCSTR path) {
  std::string native;
  if (!NativeArg(path, &native)) return FALSE;
  return chdir(native.c_str()) == 0 ? TRUE : Fail(native);
}

DWORD GetTempPathW(DWORD size, LPWSTR buffer) { return CopyOut(win::ToWindowsPath(TempFolderNative()), buffer, size); }
DWORD GetTempPathA(DWORD size, LPSTR buffer) { return CopyOut(win::ToWindowsPathA(TempFolderNative()), buffer, size); }

DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size) {
  std::string path;
  if (!ModulePathNative(module, &path)) return 0;
  return CopyModulePath(win::ToWindowsPath(path), buffer, size);
}
DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size) {
  std::string path;
  if (!ModulePathNative(module, &path)) return 0;
  return CopyModulePath(win::ToWindowsPathA(path), buffer, size);
}

HMODULE GetModuleHandleW(LPCWSTR moduleName) {
  // Only null, meaning the program itself, is served; a name is answered as not found.
  if (moduleName) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  return ProgramModule();
}

BOOL GetModuleHandleExW(DWORD flags, LPCWSTR moduleName, HMODULE* module) {
  if (!module) return FailWith(ERROR_INVALID_PARAMETER);
  *module = nullptr;
  // Without this flag moduleName is a name, and GetModuleHandleW sets the last error when it
  // refuses one.
  if (!(flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS)) {
    *module = GetModuleHandleW(moduleName);
    return *module ? TRUE : FALSE;
  }
  Dl_info info{};
  // Here moduleName carries an address and is not read as text. The base found for it is a handle
  // that ModulePathNative accepts.
  if (!moduleName || !dladdr(moduleName, &info) || !info.dli_fbase) return FailWith(ERROR_MOD_NOT_FOUND);
  *module = static_cast<HMODULE>(info.dli_fbase);
  return TRUE;
}

BOOL GetDiskFreeSpaceExW(LPCWSTR folder, ULARGE_INTEGER* available, ULARGE_INTEGER* total,
                         ULARGE_INTEGER* totalFree) {
  std::string native = ".";
  // Null asks about the current directory, while an empty string is refused by NativeArg.
  if (folder && !NativeArg(folder, &native)) return FALSE;
  return DiskFreeNative(native, available, total, totalFree);
}
BOOL GetDiskFreeSpaceExA(LPCSTR folder, ULARGE_INTEGER* available, ULARGE_INTEGER* total,
                         ULARGE_INTEGER* totalFree) {
  std::string native = ".";
  if (folder && !NativeArg(folder, &native)) return FALSE;
  return DiskFreeNative(native, available, total, totalFree);
}

DWORD GetLogicalDriveStringsW(DWORD size, LPWSTR buffer) {
  std::wstring list;
  for (wchar_t letter = L'A'; letter <= L'Z'; ++letter) {
    struct stat st;
    std::string folder = win::DriveFolderNative(letter, false);
    if (stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      list += letter;
      list += L":\\";
      // Added as a character, because a string literal would end at its NUL and append nothing.
      // Each drive takes 4 characters: C and Z make 8, so the buffer needs 9 and 8 is returned.
      list += L'\0';
    }
  }
  // Each entry ends in its NUL; the list ends in one more.
  if (!buffer || list.size() + 1 > size) return static_cast<DWORD>(list.size() + 1);
  std::copy(list.begin(), list.end(), buffer);
  buffer[list.size()] = 0;
  return static_cast<DWORD>(list.size());
}

FILE* _wfopen(const wchar_t* path, const wchar_t* mode) {
  if (!path || !mode) {
    errno = EINVAL;
    return nullptr;
  }
  return win::OpenFile(std::wstring_view(path), std::wstring_view(mode));
}

FILE* win_fopen(const char* path, const char* mode) {
  if (!path || !mode) {
    errno = EINVAL;
    return nullptr;
  }
  return win::OpenFile(std::string_view(path), std::string_view(mode));
}

int _wfopen_s(FILE** file, const wchar_t* path, const wchar_t* mode) {
  // The error number is the return value. When opening fails, *file is null and errno still holds
  // the reason.
  if (!file) return EINVAL;
  *file = _wfopen(path, mode);
  return *file ? 0 : errno;
}

namespace win {

FILE* OpenFile(std::wstring_view path, std::wstring_view mode) {
  // An empty path stays empty, and OpenNative refuses it with EINVAL.
  return OpenNative(path.empty() ? std::string() : ToNativePath(path), WideToUtf8(mode));
}

FILE* OpenFile(std::string_view ansiPath, std::string_view mode) {
  return OpenNative(ansiPath.empty() ? std::string() : ToNativePath(ansiPath), mode);
}

BOOL GetPathFileSize(LPCWSTR path, ULONGLONG* size) {
  std::string native;
  // size is left alone unless the result is TRUE.
  return NativeArg(path, &native) && FileSizeNative(native, size) ? TRUE : FALSE;
}

BOOL GetPathFileSize(LPCSTR path, ULONGLONG* size) {
  std::string native;
  return NativeArg(path, &native) && FileSizeNative(native, size) ? TRUE : FALSE;
}

bool MatchFilePattern(std::wstring_view pattern, std::wstring_view name) {
  // Takes a bare name without a folder and follows the rules of FindFirstFile: *.txt matches A.TXT
  // but not a.txt2.
  std::wstring rewritten = RewritePattern(pattern);
  return MatchFrom(rewritten, 0, name, 0, name.rfind(L'.'));
}

}  // namespace win
