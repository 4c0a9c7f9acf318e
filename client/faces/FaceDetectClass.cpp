/*
 * Finds the largest face in a picture file, optionally checks how far the head is turned, and can
 * write the face out as a JPEG. Detect does the work for both public entry points: it decodes the
 * file, searches with the cascade, picks a rectangle, fits landmarks, estimates the pose and cuts.
 * Unreadable pictures leave as exceptions, while detection outcomes are return codes. The cascade
 * and the landmark model are loaded in the constructor and shared by all calls; the cascade search
 * is the step done under the lock.
 */
#include "client/faces/FaceDetectClass.h"

#include <dlib/image_processing/shape_predictor.h>
#include <dlib/opencv/cv_image.h>
#include <dlib/serialize.h>
#include <json/json.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/objdetect.hpp>

#include "core/PictureSize.h"
#include "core/WriteLog.h"
#include "client/AppServices.h"
#include "platform/win/codepage.h"
#include "platform/win/fsutil.h"
#include "platform/win/path.h"

// Defined here so that the header needs no OpenCV or dlib types. landmarksLoaded turns true only
// after the whole model was read, so a failed load is never used for fitting.
struct CFaceDetectClass::Models {
  cv::CascadeClassifier cascade;
  bool landmarksLoaded = false;
  dlib::shape_predictor landmarks;
};

namespace {

constexpr double kPi = 3.14159265358979323846;

std::atomic<CFaceDetectClass*> g_pFaceDetect{nullptr};
// Stays used after DeleteInstance, so a later CreateInstance makes no new detector and Instance()
// remains null.
std::once_flag g_faceDetectOnce;

// One read, the type by its first bytes, the size from the header, one decode into a three-channel picture.
cv::Mat DecodePicture(const wchar_t* path) {
  std::string bytes;
  if (!win::ReadWholeFile(win::ToNativePath(path), &bytes)) throw CFaceDetectError("cannot open picture");
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  // The length is tested before the bytes are touched, so empty and very short files are simply
  // refused.
  const bool jpeg = bytes.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF;
  const bool bmp = bytes.size() >= 2 && b[0] == 'B' && b[1] == 'M';
  if (!jpeg && !bmp) throw CFaceDetectError("not a JPEG or BMP picture");
  // Done before decoding, so a small file that declares huge dimensions is refused before memory
  // is allocated for its pixels.
  const int size = CheckPictureBytes(bytes.data(), bytes.size());
  if (size == kPictureTooLarge) throw CFaceDetectError("picture too large");
  if (size != kPictureFits) throw CFaceDetectError("picture does not decode");
  cv::Mat picture;
  try {
    // The inner Mat only wraps the bytes without copying them, so they must live until imdecode
    // returns. A decoder exception ends as an empty picture and gets the same error as a plain
    // failure.
    picture = cv::imdecode(cv::Mat(1, int(bytes.size()), CV_8UC1, const_cast<char*>(bytes.data())), cv::IMREAD_COLOR);
  } catch (const cv::Exception&) {
    picture.release();
  }
  if (picture.empty()) throw CFaceDetectError("picture does not decode");
  return picture;
}

void LogEntry(const std::string& file, const char* msg, const FacePose* pose, int line) {
  Json::Value entry;
  entry["ac"] = "facedetect";
  entry["msg"] = msg;
  entry["file"] = file;
  if (pose != nullptr) {
    entry["roll"] = pose->roll;
    entry["yaw"] = pose->yaw;
    entry["pitch"] = pose->pitch;
  }
  entry["f"] = "FaceDetectClass";
  entry["ln"] = line;
  entry["func"] = "CFaceDetectClass::FaceDetect";
  g_WriteLog.Write(entry, 2);
}

std::vector<std::pair<double, double>> FitLandmarks(const dlib::shape_predictor& predictor, const cv::Mat& picture,
                                                    const int box[4]) {
  // Wraps the picture's pixels without a copy. bgr_pixel requires the 8-bit three-channel layout
  // that IMREAD_COLOR yields.
  dlib::cv_image<dlib::bgr_pixel> image(picture);
  const dlib::full_object_detection shape =
      predictor(image, dlib::rectangle(box[0], box[1], box[2] - 1, box[3] - 1));
  std::vector<std::pair<double, double>> points;
  points.reserve(shape.num_parts());
  for (unsigned long i = 0; i < shape.num_parts(); ++i) points.emplace_back(shape.part(i).x(), shape.part(i).y());
  return points;
}

}  // namespace

int ChooseLargestFace(const std::vector<FaceRect>& faces) {
  int chosen = -1;
  // Starting at -1 lets even a zero-area rectangle be chosen, so a non-empty list always gives a
  // valid index. With areas 6400, 9000 and 9000 the result is 1, as a tie does not replace the
  // earlier one.
  long long largest = -1;
  for (size_t i = 0; i < faces.size(); ++i) {
    const long long area = static_cast<long long>(faces[i].width) * faces[i].height;
    if (area > largest) {
      largest = area;
      chosen = static_cast<int>(i);
    }
  }
  return chosen;
}

bool EstimateFacePose(const std::vector<std::pair<double, double>>& points, int width, int height, FacePose& pose) {
  if (points.size() != 68 || width <= 0 || height <= 0) return false;
  // A generic face in camera axes (x right, y down, z away from the viewer), nose tip at the origin: nose tip,
  // chin, outer corners of the eyes, corners of the mouth.
  const std::vector<cv::Point3d> model = {{0, 0, 0},         {0, 330, 65},     {-225, -170, 135},
                                          {225, -170, 135},  {-150, 150, 125}, {150, 150, 125}};
  // Positions in the 68-point layout, in the same order as the model points above. solvePnP pairs
  // the two lists by position, so they must be changed together.
  const int index[6] = {30, 8, 36, 45, 48, 54};
  std::vector<cv::Point2d> image;
  for (int i : index) image.emplace_back(points[size_t(i)].first, points[size_t(i)].second);
  // The real lens is unknown, so the focal length is taken as the picture width and the optical
  // centre as its middle: 640 by 480 gives focal 640 and centre (320, 240). Lens distortion is
  // left out as well, through the empty Mat passed to solvePnP.
  const double focal = width;
  const cv::Mat camera = (cv::Mat_<double>(3, 3) << focal, 0, width / 2.0, 0, focal, height / 2.0, 0, 0, 1);
  cv::Mat rotation, translation;
  // Start from a face looking at the camera, so the fit does not settle on the mirrored solution.
  rotation = cv::Mat::zeros(3, 1, CV_64F);
  translation = (cv::Mat_<double>(3, 1) << 0, 0, 1000);
  // The argument true makes the solver start from the rotation and translation set above; without
  // it they would be ignored.
  if (!cv::solvePnP(model, image, camera, cv::Mat(), rotation, translation, true, cv::SOLVEPNP_ITERATIVE))
    return false;
  cv::Mat r;
  cv::Rodrigues(rotation, r);
  // The cosine part of the yaw, never negative, which keeps yaw between -90 and 90. For a pure 20
  // degree turn about the vertical axis, r(2,0) is about -0.342 and sy about 0.940, so yaw comes
  // out as 20 and pitch and roll as 0.
  const double sy = std::sqrt(r.at<double>(0, 0) * r.at<double>(0, 0) + r.at<double>(1, 0) * r.at<double>(1, 0));
  pose.pitch = std::atan2(r.at<double>(2, 1), r.at<double>(2, 2)) * 180 / kPi;
  pose.yaw = std::atan2(-r.at<double>(2, 0), sy) * 180 / kPi;
  pose.roll = std::atan2(r.at<double>(1, 0), r.at<double>(0, 0)) * 180 / kPi;
  return std::isfinite(pose.roll) && std::isfinite(pose.yaw) && std::isfinite(pose.pitch);
}

bool FacePoseAcceptable(const FacePose& pose) {
  // The limits themselves pass. A NaN angle fails its comparison and is refused, as are the 180
  // degree defaults of an unset pose.
  return std::fabs(pose.roll) <= 30 && std::fabs(pose.yaw) <= 30 && std::fabs(pose.pitch) <= 45;
}

CFaceDetectClass::CFaceDetectClass(const std::wstring& folder, bool poseCheck)
    : m_pModels(std::make_unique<Models>()), m_bPoseCheck(poseCheck) {
  const std::string cascade = win::ToNativePath(folder + L"opencv.xml");
  bool loaded = false;
  try {
    std::ifstream probe(cascade);
    loaded = probe.good() && m_pModels->cascade.load(cascade);
  } catch (const cv::Exception&) {
    loaded = false;
  }
  // A missing cascade is logged, not thrown: the object stays usable and Detect then reports
  // kNoFace for each readable picture.
  if (!loaded) {
    Json::Value entry;
    entry["ac"] = "facedetect";
    entry["msg"] = "cascade not loaded";
    entry["file"] = cascade;
    WRITE_LOG(entry, 1);
  }
  if (poseCheck) {
    const std::string model = win::ToNativePath(folder + L"data.bin");
    try {
      dlib::deserialize(model) >> m_pModels->landmarks;
      m_pModels->landmarksLoaded = true;
    } catch (const std::exception&) {
      Json::Value entry;
      entry["ac"] = "facedetect";
      entry["msg"] = "landmark model not loaded";
      entry["file"] = model;
      WRITE_LOG(entry, 1);
    }
  }
}

CFaceDetectClass::~CFaceDetectClass() = default;

void CFaceDetectClass::CreateInstance() {
  std::call_once(g_faceDetectOnce, [] {
    const bool pose = AppServices().UiConfig().IsEnabled("CFaceDetectClass", "POSE_CHECK") != 0;
    g_pFaceDetect.store(new CFaceDetectClass(std::wstring(AppServices().ProgramDir().GetString()), pose));
  });
}

CFaceDetectClass* CFaceDetectClass::Instance() { return g_pFaceDetect.load(); }

// The exchange empties the pointer before the delete, so a second call deletes null, which does
// nothing. Callers still holding the old pointer must have finished.
void CFaceDetectClass::DeleteInstance() { delete g_pFaceDetect.exchange(nullptr); }

bool CFaceDetectClass::CascadeLoaded() const { return !m_pModels->cascade.empty(); }

int CFaceDetectClass::FaceDetect(const wchar_t* picture, const wchar_t* /*second*/, int box[4]) {
  return Detect(picture, box, nullptr);
}

int CFaceDetectClass::FaceDetectCut(const wchar_t* picture, const wchar_t* cutPath, int box[4]) {
  // A null path is replaced by a non-null one, because null tells Detect to skip the cut and
  // report success.
  return Detect(picture, box, cutPath != nullptr ? cutPath : L"");
}

int CFaceDetectClass::Detect(const wchar_t* picture, int box[4], const wchar_t* cutPath) {
  const std::string file = win::WideToUtf8(picture != nullptr ? picture : L"");
  if (picture == nullptr) throw CFaceDetectError("no picture");
  const cv::Mat image = DecodePicture(picture);
  std::vector<cv::Rect> found;
  if (CascadeLoaded()) {
    // detectMultiScale changes the classifier's internal state, so two threads must not search at
    // once.
    std::lock_guard<std::mutex> lock(m_lock);
    m_pModels->cascade.detectMultiScale(image, found, 1.2, 2,
                                        cv::CASCADE_SCALE_IMAGE | cv::CASCADE_FIND_BIGGEST_OBJECT, cv::Size(80, 80));
  }
  if (found.empty()) {
    LogEntry(file, "face not find", nullptr, __LINE__);
    return kNoFace;
  }
  std::vector<FaceRect> faces;
  faces.reserve(found.size());
  for (const cv::Rect& r : found) faces.push_back({r.x, r.y, r.width, r.height});
  const FaceRect& face = faces[size_t(ChooseLargestFace(faces))];
  // Filled before the pose check, so the caller has the box for kBadPose too. With kNoFace the
  // array is left untouched.
  box[0] = face.x;
  box[1] = face.y;
  box[2] = face.x + face.width;
  box[3] = face.y + face.height;
  FacePose pose;
  if (m_bPoseCheck && m_pModels->landmarksLoaded) {
    if (!EstimateFacePose(FitLandmarks(m_pModels->landmarks, image, box), image.cols, image.rows, pose) ||
        !FacePoseAcceptable(pose)) {
      LogEntry(file, "face pose", &pose, __LINE__);
      return kBadPose;
    }
  }
  // When the pose check did not run, the logged angles are the 180 degree defaults and not a
  // measurement.
  LogEntry(file, "face ok", &pose, __LINE__);
  if (cutPath == nullptr) return kFaceFound;
  const int marginX = face.width / 2, marginY = face.height / 2;
  // The intersection keeps the cut inside the picture, which image(cut) requires. A 100 by 100
  // face at (30, 40) has margins of 50 and gives (-20, -10) sized 200 by 200, clipped to (0, 0)
  // sized 180 by 190.
  const cv::Rect cut = cv::Rect(face.x - marginX, face.y - marginY, face.width + 2 * marginX,
                                face.height + 2 * marginY) &
                       cv::Rect(0, 0, image.cols, image.rows);
  std::vector<unsigned char> jpeg;
  if (!cv::imencode(".jpg", image(cut), jpeg)) return -1;
  std::ofstream out(win::ToNativePath(cutPath), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));
  // A file that could not be opened leaves the stream failed, the write does nothing, and the
  // result is -1.
  return out ? kFaceFound : -1;
}

std::vector<std::pair<double, double>> CFaceDetectClass::Landmarks(const wchar_t* picture, const int box[4]) {
  if (!m_pModels->landmarksLoaded) return {};
  try {
    return FitLandmarks(m_pModels->landmarks, DecodePicture(picture), box);
  } catch (const CFaceDetectError&) {
    return {};
  }
}
