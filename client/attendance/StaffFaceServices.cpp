/*
 * Holds the process-wide slots for the face detector, its loader and the send dialog, and crops
 * imported pictures with that detector. Each accessor returns a reference to a static, so
 * assigning through it replaces the function for later callers. CropImportFace has two outcomes to
 * read: its result speaks of the face, saved of the written file.
 */
#include "client/attendance/StaffFaceServices.h"

#include <exception>
#include <stdexcept>

#include "BaseClass/PictureFile.h"
#include "platform/kits/CxImage.h"

namespace attend {

namespace {

// Until the face library installs its detector: a readable picture is one face filling it.
int WholePictureDetector(const std::wstring& picture, FACE_BOX& box) {
  CxImage image;
  if (!LoadPictureFile(image, picture.c_str(), CXIMAGE_FORMAT_UNKNOWN)) {
    throw std::runtime_error("picture cannot be read");
  }
  box.left = 0;
  box.top = 0;
  // The edges are inclusive: a 640 by 480 picture gives right 639 and bottom 479.
  box.right = static_cast<int>(image.GetWidth()) - 1;
  box.bottom = static_cast<int>(image.GetHeight()) - 1;
  return 0;
}

}  // namespace

// Install before other threads use it: C++ guards the static's first construction, not a later
// assignment.
FaceDetector& ImportFaceDetector() {
  static FaceDetector detector = WholePictureDetector;
  return detector;
}

FaceDetectorLoad& ImportFaceDetectorLoad() {
  static FaceDetectorLoad load;
  return load;
}

StaffFaceSender& StaffFaceSendDialog() {
  static StaffFaceSender sender;
  return sender;
}

int CropImportFace(const std::wstring& source, const std::wstring& target, int& saved) {
  saved = 0;
  try {
    FaceDetector& detector = ImportFaceDetector();
    if (!detector) return kFaceCheckFailed;
    FACE_BOX box;
    const int found = detector(source, box);
    if (found < 0) return found;
    CxImage picture;
    if (!LoadPictureFile(picture, source.c_str(), CXIMAGE_FORMAT_JPG)) return kFaceCheckFailed;
    // The whole-picture box of a 640 by 480 picture passes all four edges when widened, so it ends
    // here with saved still 0.
    if (!WidenFaceBox(box, static_cast<int>(picture.GetWidth()), static_cast<int>(picture.GetHeight()))) {
      return found;
    }
    CxImage crop;
    if (!picture.Crop(box.left, box.top, box.right, box.bottom, &crop)) return kFaceCheckFailed;
    int width = static_cast<int>(crop.GetWidth());
    int height = static_cast<int>(crop.GetHeight());
    const int fullWidth = width;
    const int fullHeight = height;
    FitCropSize(width, height);
    if (width != fullWidth || height != fullHeight) {
      if (!crop.Resample(width, height, 1)) return kFaceCheckFailed;
    }
    crop.SetJpegQuality(90);
    // A failed save still returns the detector's result, with saved left at 0.
    if (crop.Save(target.c_str(), CXIMAGE_FORMAT_JPG)) saved = 1;
    return found;
  } catch (...) {
    // A detector that throws for an unreadable picture ends here as kFaceCheckFailed, so no
    // exception reaches the import.
    saved = 0;
    return kFaceCheckFailed;
  }
}

}  // namespace attend
