/*
 * Both loaders decode a file only after CheckPictureFile returns kPictureFits, so a null path or a
 * refused file never reaches GDI+ or CxImage.
 */
#include "BaseClass/PictureFile.h"

#include "core/PictureSize.h"

std::unique_ptr<Gdiplus::Bitmap> LoadPictureBitmap(const wchar_t* path) {
  if (path == nullptr || CheckPictureFile(path) != kPictureFits) return nullptr;
  std::unique_ptr<Gdiplus::Bitmap> picture(Gdiplus::Bitmap::FromFile(path));
  // FromFile can return an object that holds only an error status; dropping it lets callers test
  // for null alone.
  if (picture != nullptr && picture->GetLastStatus() != Gdiplus::Ok) picture.reset();
  return picture;
}

bool LoadPictureFile(CxImage& picture, const wchar_t* path, DWORD imageType) {
  if (path == nullptr || CheckPictureFile(path) != kPictureFits) {
    picture.Destroy();
    return false;
  }
  return picture.Load(path, imageType);
}
