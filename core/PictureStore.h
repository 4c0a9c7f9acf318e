// The site picture store: the folder each workstation names in its settings (its receive folder, local or a
// share all workstations reach) under which capture pictures are kept.
//
// A picture written under the store is stored in the database by its path relative to the store
// ("192.168.1.5\face_img\2026-03-01_102030_<key>_0.jpg"), so every workstation finds it under its own store;
// a path that is not under the store (a device folder of its own, or rows of older versions) is stored whole
// and read as it is.
//
// Threads: any. The store is one process-wide value, set when the settings are read or saved.
#pragma once

#include "platform/win/cstring.h"

// Sets the store (trailing separators are ignored); empty: no store, every path is stored and read whole.
void SetPictureStore(const CString& folder);
CString PictureStore();

// True for "X:..." and paths starting with "\" or "/".
bool IsAbsolutePicturePath(const CString& path);
// What the database keeps for a picture written at local: its path under store, or local itself.
CString StoredPicturePath(const CString& local, const CString& store);
CString StoredPicturePath(const CString& local);  // under PictureStore()
// Where a stored picture path is read on this workstation: a relative one under store, any other as it is.
CString LocalPicturePath(const CString& stored, const CString& store);
CString LocalPicturePath(const CString& stored);  // under PictureStore()
