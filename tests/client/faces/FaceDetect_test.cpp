// The face detector on real pictures: the astronaut and pictures made from it (blanked, scaled down, two
// copies, other formats, cut short), the folder without a cascade, the choice among equal boxes and the pose
// check.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "core/WriteLog.h"
#include "client/faces/FaceDetectClass.h"
#include "platform/win/codepage.h"
#include "tests/support/PictureBombs.h"

namespace fs = std::filesystem;

namespace {

const fs::path kAstronaut = fs::path(TELVANE_TEST_DATA_DIR) / "face-astronaut.jpg";

// The folder, the detector and the decoded picture are static, made once and shared by the tests
// of the suite. The detector is called with a path and a box for each picture, and tests that need
// another folder or the pose check build their own.
class FaceDetectTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The process id in the name keeps test processes running side by side out of each other's
    // files.
    dir_ = fs::temp_directory_path() / ("facedetect-" + std::to_string(::getpid()));
    fs::create_directories(dir_ / "program");
    fs::create_directories(dir_ / "empty");
    fs::copy_file(TELVANE_FACE_CASCADE, dir_ / "program" / "opencv.xml", fs::copy_options::overwrite_existing);
    fs::create_symlink(TELVANE_FACE_LANDMARKS, dir_ / "program" / "data.bin");
    // The second argument switches the pose check; the shared detector runs without it.
    detector_ = new CFaceDetectClass(Folder("program"), false);
    picture_ = cv::imread(kAstronaut.string(), cv::IMREAD_COLOR);
  }
  static void TearDownTestSuite() {
    delete detector_;
    fs::remove_all(dir_);
  }
  // The trailing slash belongs to the result: file names are appended to it directly.
  static std::wstring Folder(const char* name) { return win::Utf8ToWide((dir_ / name).string() + "/"); }
  // The extension in the name chooses the format that OpenCV encodes.
  static std::wstring Save(const std::string& name, const cv::Mat& image) {
    const fs::path path = dir_ / name;
    cv::imwrite(path.string(), image);
    return win::Utf8ToWide(path.string());
  }
  // Stores the bytes unchanged, for files that are no proper picture. The stream is a temporary,
  // so the file is closed before its path is returned.
  static std::wstring Write(const std::string& name, const std::string& bytes) {
    const fs::path path = dir_ / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return win::Utf8ToWide(path.string());
  }
  // Returns the last line of today's log that mentions the detector, or an empty string when there
  // is none. The log name is relative, so it is looked up under the working directory.
  static std::string LastLogEntry() {
    // Entries must be on disk before the file is read, or the last line found could belong to an
    // earlier call.
    g_WriteLog.Flush();
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char name[64];
    std::strftime(name, sizeof name, "jslog/telvane_%Y-%m-%d.log", &local);
    std::ifstream in(name);
    std::string line, last;
    while (std::getline(in, line))
      if (line.find("facedetect") != std::string::npos) last = line;
    return last;
  }

  static inline fs::path dir_;
  static inline CFaceDetectClass* detector_ = nullptr;
  static inline cv::Mat picture_;
};

TEST_F(FaceDetectTest, AstronautGivesTheFaceBoxOnePastTheFace) {
  // The start values lie outside any picture, so a coordinate left unwritten cannot pass for a
  // result.
  int box[4] = {-1, -1, -1, -1};
  ASSERT_TRUE(detector_->CascadeLoaded());
  EXPECT_EQ(0, detector_->FaceDetect(win::Utf8ToWide(kAstronaut.string()).c_str(), L"/nowhere/x.jpg", box));
  EXPECT_EQ(173, box[0]);
  EXPECT_EQ(64, box[1]);
  EXPECT_EQ(274, box[2]);
  EXPECT_EQ(165, box[3]);
  const std::string entry = LastLogEntry();
  EXPECT_NE(std::string::npos, entry.find("\"face ok\"")) << entry;
  // Without the pose check the log carries this fixed roll; the pose test below expects it to be
  // gone.
  EXPECT_NE(std::string::npos, entry.find("\"roll\":180.0")) << entry;
  // The second path changes nothing.
  int again[4] = {};
  EXPECT_EQ(0, detector_->FaceDetect(win::Utf8ToWide(kAstronaut.string()).c_str(), nullptr, again));
  EXPECT_EQ(box[2], again[2]);
}

TEST_F(FaceDetectTest, PicturesWithoutAFaceOfEightyPixelsGiveNoFace) {
  cv::Mat scaled;
  cv::resize(picture_, scaled, cv::Size(), 0.6, 0.6, cv::INTER_AREA);  // a face of about 61 pixels
  const struct {
    const char* name;
    cv::Mat image;
  } cases[] = {{"blank.jpg", cv::Mat(picture_.size(), CV_8UC3, cv::Scalar(128, 128, 128))},
               {"scaled.jpg", scaled},
               {"blank.bmp", cv::Mat(200, 200, CV_8UC3, cv::Scalar(20, 200, 20))}};
  for (const auto& c : cases) {
    // The sevens show that a call which finds no face leaves the caller's box as it was.
    int box[4] = {7, 7, 7, 7};
    EXPECT_EQ(-1001, detector_->FaceDetect(Save(c.name, c.image).c_str(), L"", box)) << c.name;
    EXPECT_EQ(7, box[0]) << c.name;
  }
  EXPECT_NE(std::string::npos, LastLogEntry().find("\"face not find\""));
}

// An unusable file is an exception, while a readable picture without a face is the code -1001. The
// PNG holds the same face as the BMP at the end, so it is refused for its format and not for its
// content.
TEST_F(FaceDetectTest, UnreadablePicturesFailWithAnError) {
  std::ifstream in(kAstronaut, std::ios::binary);
  const std::string jpeg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::wstring cases[] = {
      Save("astronaut.png", picture_),
      Write("notes.jpg", "just some text, not a picture\n"),
      Write("truncated.jpg", jpeg.substr(0, 400)),
      Write("empty.jpg", ""),
      win::Utf8ToWide((dir_ / "missing.jpg").string()),
  };
  for (const std::wstring& path : cases) {
    int box[4] = {};
    EXPECT_THROW(detector_->FaceDetect(path.c_str(), L"", box), CFaceDetectError) << win::WideToUtf8(path);
  }
  // The same face as a BMP file is found.
  int box[4] = {};
  EXPECT_EQ(0, detector_->FaceDetect(Save("astronaut.bmp", picture_).c_str(), L"", box));
}

// A picture that declares far more pixels than any camera takes is refused from its header, before a decode
// that would take gigabytes and seconds.
TEST_F(FaceDetectTest, PicturesDeclaringGigapixelsAreRefusedUndecoded) {
  std::ifstream in(kAstronaut, std::ios::binary);
  const std::string jpeg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A 14-byte file header and a 40-byte info header with no pixels behind them. The explicit
  // lengths are needed because the pieces contain zero bytes, at which a plain literal would end.
  std::string bmp = "BM" + std::string(12, '\0') + std::string("\x28\0\0\0", 4) + std::string("\x30\x75\0\0", 4) +
                    std::string("\x30\x75\0\0", 4) + std::string("\x01\0\x18\0", 4) + std::string(24, '\0');
  const std::wstring cases[] = {
      Write("bomb.jpg", telvane::test::DeclareJpegSize(jpeg, telvane::test::kBombSide, telvane::test::kBombSide)),
      Write("bomb.bmp", bmp),
  };
  for (const std::wstring& path : cases) {
    SCOPED_TRACE(win::WideToUtf8(path));
    int box[4] = {};
    // The exception type alone would not do, since undecodable files raise it too. Only the
    // message shows that the declared size was the reason.
    try {
      detector_->FaceDetectCut(path.c_str(), Folder("empty").append(L"cut.jpg").c_str(), box);
      ADD_FAILURE() << "no error";
    } catch (const CFaceDetectError& error) {
      EXPECT_STREQ(error.what(), "picture too large");
    }
  }
  EXPECT_FALSE(fs::exists(dir_ / "empty" / "cut.jpg"));
}

TEST_F(FaceDetectTest, CutWritesTheFaceWithItsMarginOnlyForAFace) {
  int box[4] = {};
  const std::string cut = (dir_ / "cut.jpg").string();
  ASSERT_EQ(0, detector_->FaceDetectCut(win::Utf8ToWide(kAstronaut.string()).c_str(), win::Utf8ToWide(cut).c_str(), box));
  const cv::Mat face = cv::imread(cut);
  const int w = box[2] - box[0], h = box[3] - box[1];
  // The halves are integer divisions: a face 101 pixels wide gets 50 on each side, so the cut has
  // 201 columns.
  EXPECT_EQ(w + 2 * (w / 2), face.cols);  // half the face on each side
  // Vertically the margin stops at the picture's edges. A box from 64 to 165 starts its cut at row
  // 14; a box starting at row 30 would be cut from row 0.
  EXPECT_EQ(std::min(box[3] + h / 2, picture_.rows) - std::max(box[1] - h / 2, 0), face.rows);
  const std::string none = (dir_ / "none.jpg").string();
  EXPECT_EQ(-1001, detector_->FaceDetectCut(Save("grey.jpg", cv::Mat(300, 300, CV_8UC3, cv::Scalar(90, 90, 90))).c_str(),
                                            win::Utf8ToWide(none).c_str(), box));
  EXPECT_FALSE(fs::exists(none));
}

TEST_F(FaceDetectTest, TwoFacesSideBySideGiveTheLargerBox) {
  // At 0.8 the face of 101 pixels shrinks to about 81, just over the limit of eighty, so the
  // smaller face can still compete.
  cv::Mat small;
  cv::resize(picture_, small, cv::Size(), 0.8, 0.8, cv::INTER_AREA);
  cv::Mat both(picture_.rows, small.cols + picture_.cols, CV_8UC3, cv::Scalar(0, 0, 0));
  small.copyTo(both(cv::Rect(0, 0, small.cols, small.rows)));
  picture_.copyTo(both(cv::Rect(small.cols, 0, picture_.cols, picture_.rows)));
  int box[4] = {};
  ASSERT_EQ(0, detector_->FaceDetect(Save("two.jpg", both).c_str(), L"", box));
  // A left edge at or beyond the small picture's width means the box lies in the full-size copy on
  // the right.
  EXPECT_GE(box[0], small.cols);
  EXPECT_NEAR(101, box[2] - box[0], 8);
}

// A missing cascade does not make the constructor fail. Detection then answers -1001 for a
// readable picture, but the picture is still read, so a text file throws as usual.
TEST_F(FaceDetectTest, WithoutTheCascadeEveryPictureGivesNoFace) {
  CFaceDetectClass empty(Folder("empty"), false);
  EXPECT_FALSE(empty.CascadeLoaded());
  int box[4] = {};
  EXPECT_EQ(-1001, empty.FaceDetect(win::Utf8ToWide(kAstronaut.string()).c_str(), L"", box));
  // A picture it cannot read is still an error, not a code.
  EXPECT_THROW(empty.FaceDetect(Write("text.jpg", "text").c_str(), L"", box), CFaceDetectError);
}

// The result is an index, or -1 for an empty list. A square of 100 x 100 and a box of 50 x 200
// both have area 10000, so the earlier one is kept; a later face must be strictly larger to win.
TEST(FaceChoice, LargestAreaWinsAndTheFirstOfEqualAreas) {
  const struct {
    std::vector<FaceRect> faces;
    int chosen;
  } cases[] = {
      {{}, -1},
      {{{5, 5, 90, 90}}, 0},
      {{{0, 0, 100, 100}, {200, 0, 100, 100}}, 0},
      {{{0, 0, 100, 100}, {200, 0, 50, 200}}, 0},
      {{{0, 0, 90, 90}, {200, 0, 100, 100}, {400, 0, 100, 100}}, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(c.chosen, ChooseLargestFace(c.faces));
}

TEST_F(FaceDetectTest, PoseCheckPassesTheAstronautAndRefusesATurnedFace) {
  CFaceDetectClass pose(Folder("program"), true);
  int box[4] = {};
  ASSERT_EQ(0, pose.FaceDetect(win::Utf8ToWide(kAstronaut.string()).c_str(), L"", box));
  const std::string entry = LastLogEntry();
  EXPECT_NE(std::string::npos, entry.find("\"face ok\"")) << entry;
  EXPECT_EQ(std::string::npos, entry.find("\"roll\":180.0")) << entry;

  // The landmarks are placed within the box, so the detection above has to fill it first.
  const auto points = pose.Landmarks(win::Utf8ToWide(kAstronaut.string()).c_str(), box);
  ASSERT_EQ(68u, points.size());
  FacePose upright;
  ASSERT_TRUE(EstimateFacePose(points, picture_.cols, picture_.rows, upright));
  EXPECT_TRUE(FacePoseAcceptable(upright));
  double cx = 0, cy = 0;
  // Dividing each of the 68 points before adding yields their mean, the centre for the turns
  // below.
  for (const auto& p : points) cx += p.first / 68, cy += p.second / 68;
  const struct {
    double degrees;
    bool acceptable;
  } turns[] = {{10, true}, {-10, true}, {40, false}, {-40, false}};
  // The points are rotated within the picture plane instead of the picture itself, so neither
  // detection nor landmark search can blur the result. Only the roll should follow the angle, on
  // top of the small roll the upright face already has; a turn of 10 degrees passes and 40 does
  // not, in both directions.
  for (const auto& t : turns) {
    const double a = t.degrees * 3.14159265358979 / 180;
    std::vector<std::pair<double, double>> turned;
    for (const auto& p : points) {
      const double dx = p.first - cx, dy = p.second - cy;
      turned.emplace_back(cx + dx * std::cos(a) - dy * std::sin(a), cy + dx * std::sin(a) + dy * std::cos(a));
    }
    FacePose result;
    ASSERT_TRUE(EstimateFacePose(turned, picture_.cols, picture_.rows, result));
    // The pose is fitted to the points, so the turn is expected within 3 degrees and not exactly.
    EXPECT_NEAR(upright.roll + t.degrees, result.roll, 3) << t.degrees;
    EXPECT_EQ(t.acceptable, FacePoseAcceptable(result)) << t.degrees;
  }
}

}  // namespace
