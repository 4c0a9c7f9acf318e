/*
 * Converts picture paths between the form kept in the database and the form a workstation opens,
 * against one shared store folder. The one-argument forms take the current store under the lock
 * and pass it to the two-argument forms, which touch no shared state. Both directions trim the
 * store first, so a trailing separator on it makes no difference.
 */
#include "core/PictureStore.h"

#include <mutex>

namespace {

std::mutex g_storeLock;
CString g_store;  // guarded by g_storeLock

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

CString WithoutTrailingSeparators(CString folder) {
  while (!folder.IsEmpty() && IsSeparator(folder[folder.GetLength() - 1])) folder = folder.Left(folder.GetLength() - 1);
  return folder;
}

}  // namespace

void SetPictureStore(const CString& folder) {
  const CString store = WithoutTrailingSeparators(folder);
  std::lock_guard<std::mutex> lock(g_storeLock);
  g_store = store;
}

CString PictureStore() {
  std::lock_guard<std::mutex> lock(g_storeLock);
  return g_store;
}

bool IsAbsolutePicturePath(const CString& path) {
  if (path.IsEmpty()) return false;
  if (IsSeparator(path[0])) return true;
  return path.GetLength() >= 2 && path[1] == L':' &&
         ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z'));
}

CString StoredPicturePath(const CString& local, const CString& store) {
  const CString folder = WithoutTrailingSeparators(store);
  const int n = folder.GetLength();
  // The separator test at n keeps a store "D:\pics" from claiming "D:\pics2\a.jpg". The comparison
  // is exact, so a path that differs from the store in letter case is kept whole.
  if (n == 0 || local.GetLength() <= n + 1 || !IsSeparator(local[n]) || local.Left(n) != folder) return local;
  int start = n;
  while (start < local.GetLength() && IsSeparator(local[start])) ++start;
  return start < local.GetLength() ? local.Mid(start) : local;
}

CString StoredPicturePath(const CString& local) { return StoredPicturePath(local, PictureStore()); }

CString LocalPicturePath(const CString& stored, const CString& store) {
  const CString folder = WithoutTrailingSeparators(store);
  if (stored.IsEmpty() || folder.IsEmpty() || IsAbsolutePicturePath(stored)) return stored;
  return folder + L"\\" + stored;
}

CString LocalPicturePath(const CString& stored) { return LocalPicturePath(stored, PictureStore()); }
