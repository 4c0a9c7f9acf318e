// Picture files from outside the program (capture pictures, staff faces, record thumbnails, snapshots) are
// loaded only when their header declares a size the program takes (PictureSize.h); nothing else is decoded.
#pragma once

#include <memory>

#include "platform/kits/CxImage.h"
#include "platform/ui/gdiplus.h"

// The file's picture; null when it is missing, unreadable or larger than kMaxPicturePixels.
std::unique_ptr<Gdiplus::Bitmap> LoadPictureBitmap(const wchar_t* path);
// CxImage::Load behind the size check; false, with the picture left empty, when refused or not loaded.
bool LoadPictureFile(CxImage& picture, const wchar_t* path, DWORD imageType);
