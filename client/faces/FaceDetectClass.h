// CFaceDetectClass: the one face detector of the process. It tells whether a staff member's picture shows a
// face and where the largest one is (left, top, right, bottom; right and bottom one past the face). A Haar
// cascade ("opencv.xml" in the program folder) is loaded once; the search runs under the detector's lock, the
// decoding and the choice of the face outside it, so import threads decode in parallel.
//
// With the pose check (ui.xml main "CFaceDetectClass", sub "POSE_CHECK") the detector also fits the 68 face
// points of "data.bin" in the chosen box and refuses a face turned too far (-2001).
//
// Lifetime: CreateInstance makes the process-wide instance once (thread-safe); DeleteInstance (the main window's
// shutdown, after the jobs that use it stopped) frees it. The image libraries stay inside the .cpp files.
#pragma once

#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

// A picture that cannot be opened, is neither JPEG nor BMP, declares more than kMaxPicturePixels, or does not
// decode.
class CFaceDetectError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A rectangle as the cascade returns it.
struct FaceRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// The index of the rectangle with the largest area, the first of equal areas; -1 for none.
int ChooseLargestFace(const std::vector<FaceRect>& faces);

// Head pose in degrees.
struct FacePose {
  double roll = 180;
  double yaw = 180;
  double pitch = 180;
};

// The pose of a face from its 68 points (x, y pairs in picture pixels) against a generic 3-D face, for a
// picture of the given size. False when the points are not 68 or the fit fails.
bool EstimateFacePose(const std::vector<std::pair<double, double>>& points, int width, int height, FacePose& pose);
// Roll and yaw within 30 degrees, pitch within 45.
bool FacePoseAcceptable(const FacePose& pose);

class CFaceDetectClass {
 public:
  static constexpr int kFaceFound = 0;
  static constexpr int kNoFace = -1001;
  static constexpr int kBadPose = -2001;

  // Loads folder + "opencv.xml" (folder ends in a separator); with poseCheck also folder + "data.bin".
  CFaceDetectClass(const std::wstring& folder, bool poseCheck);
  ~CFaceDetectClass();
  CFaceDetectClass(const CFaceDetectClass&) = delete;
  CFaceDetectClass& operator=(const CFaceDetectClass&) = delete;

  // The process-wide instance: made from the program folder and ui.xml at the first call, later calls do
  // nothing. Instance() is null before.
  static void CreateInstance();
  static CFaceDetectClass* Instance();
  static void DeleteInstance();

  // 0 and the largest face's box, -1001 without a face (or without a cascade), -2001 for a face turned beyond
  // the limits (pose check only). Throws CFaceDetectError for a picture it cannot read. second is not used.
  int FaceDetect(const wchar_t* picture, const wchar_t* second, int box[4]);
  // FaceDetect that, for a found face, also writes the face with a margin of half its size on each side (cut
  // to the picture) as a JPEG file to cutPath, from the picture it decoded once. 0 written; -1001, -2001 as
  // FaceDetect (nothing written); -1 when the cut picture cannot be written. Throws as FaceDetect.
  int FaceDetectCut(const wchar_t* picture, const wchar_t* cutPath, int box[4]);

  // The 68 points fitted in a box of the picture (needs "data.bin"; empty without it or for a bad picture).
  std::vector<std::pair<double, double>> Landmarks(const wchar_t* picture, const int box[4]);

  bool CascadeLoaded() const;
  bool PoseCheck() const { return m_bPoseCheck; }

 private:
  struct Models;
  std::unique_ptr<Models> m_pModels;
  std::mutex m_lock;  // guards the cascade search
  bool m_bPoseCheck = false;

  int Detect(const wchar_t* picture, int box[4], const wchar_t* cutPath);
};
