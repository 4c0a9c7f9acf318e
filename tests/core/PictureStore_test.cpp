// Picture paths between a workstation's disk and the database: a picture under the site picture store is stored
// by its path in the store and read back under any workstation's store; paths outside it, and the absolute paths
// older rows hold, are stored and read as they are.
#include "core/PictureStore.h"

#include <gtest/gtest.h>

namespace {

TEST(PictureStoreTest, PathsUnderTheStoreAreStoredRelativeAndReadUnderAnyStore) {
  struct Case {
    const wchar_t* local;
    const wchar_t* store;
    const wchar_t* stored;
  } cases[] = {
      {L"C:\\recv\\gate\\face_img\\a.jpg", L"C:\\recv", L"gate\\face_img\\a.jpg"},
      {L"C:\\recv\\gate\\face_img\\a.jpg", L"C:\\recv\\\\/", L"gate\\face_img\\a.jpg"},
      {L"C:\\recvother\\a.jpg", L"C:\\recv", L"C:\\recvother\\a.jpg"},  // a sibling folder is not the store
      {L"D:\\pics\\a.jpg", L"C:\\recv", L"D:\\pics\\a.jpg"},
      {L"C:\\recv", L"C:\\recv", L"C:\\recv"},
      {L"C:\\recv\\a.jpg", L"", L"C:\\recv\\a.jpg"},  // no store
      {L"", L"C:\\recv", L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(CStringA(c.local).GetString());
    const CString stored = StoredPicturePath(c.local, c.store);
    EXPECT_EQ(stored, CString(c.stored));
    EXPECT_EQ(LocalPicturePath(stored, c.store), CString(c.local)) << "read back where it was written";
  }
  // Another workstation reads a relative path under its own store, an absolute one as it is.
  EXPECT_EQ(LocalPicturePath(L"gate\\a.jpg", L"\\\\server\\share\\"), CString(L"\\\\server\\share\\gate\\a.jpg"));
  EXPECT_EQ(LocalPicturePath(L"D:\\pics\\a.jpg", L"E:\\store"), CString(L"D:\\pics\\a.jpg"));
  EXPECT_EQ(LocalPicturePath(L"/old/a.jpg", L"E:\\store"), CString(L"/old/a.jpg"));
}

TEST(PictureStoreTest, TheProcessStoreIsWhatTheOneArgumentFormsUse) {
  SetPictureStore(L"C:\\recv\\");
  EXPECT_EQ(PictureStore(), CString(L"C:\\recv"));
  EXPECT_EQ(StoredPicturePath(L"C:\\recv\\gate\\a.jpg"), CString(L"gate\\a.jpg"));
  EXPECT_EQ(LocalPicturePath(L"gate\\a.jpg"), CString(L"C:\\recv\\gate\\a.jpg"));
  SetPictureStore(L"");
  EXPECT_EQ(StoredPicturePath(L"C:\\recv\\gate\\a.jpg"), CString(L"C:\\recv\\gate\\a.jpg"));
  EXPECT_EQ(LocalPicturePath(L"gate\\a.jpg"), CString(L"gate\\a.jpg"));
}

}  // namespace
