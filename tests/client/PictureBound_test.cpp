// Every place that decodes a picture from outside the program refuses one whose header declares more than
// kMaxPicturePixels before decoding it. A refusal alone proves little (the decoders' own allocation limit, or a
// later check of the decoded size, gives the same answer), so each place runs in a child process of its own and
// must also have read no more of the file than its header.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "BaseClass/ImageEx.h"
#include "BaseClass/PictureFile.h"
#include "core/PictureSize.h"
#include "BaseClass/PngButton.h"
#include "client/attendance/AttendUserDlg.h"
#include "client/attendance/StaffQueries.h"
#include "platform/kits/CxImage.h"

namespace {

namespace fs = std::filesystem;

// 7100 x 7100 in grey: a little over the bound, in a file of about half a megabyte.
constexpr int kSide = 7100;
static_assert(int64_t{kSide} * kSide > kMaxPicturePixels);
// The picture file's size: a place that reads half of it has begun to decode it.
long long g_pictureBytes = 0;
fs::path picture_;

// Bytes this process has read from files so far.
long long BytesRead() {
  std::ifstream io("/proc/self/io");
  std::string name;
  long long value = 0;
  while (io >> name >> value)
    if (name == "rchar:") return value;
  return -1;
}

// Runs the body in a child process: 0 when it returned true, 1 false, 2 when it read half the picture or more, 3 no
// child; a signal is returned negated.
int InChild(const std::function<bool()>& body) {
  const pid_t child = fork();
  if (child < 0) return 3;
  if (child == 0) {
    const long long before = BytesRead();
    const bool result = body();
    _exit(BytesRead() - before > g_pictureBytes / 2 ? 2 : result ? 0 : 1);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child) return 3;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

class PictureBoundTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = fs::temp_directory_path() / ("picture-bound-" + std::to_string(::getpid()));
    fs::create_directories(folder_);
    picture_ = folder_ / "huge.jpg";
    // Made in a child, so that this process never holds the decoded size the children are measured against.
    const int made = InChild([] {
      QImage huge(kSide, kSide, QImage::Format_Grayscale8);  // grey: within what the decoders take at all
      huge.fill(0x80);
      return huge.save(QString::fromStdString(picture_.string()), "JPG", 10);
    });
    ASSERT_TRUE(made == 0 || made == 2) << made;
    g_pictureBytes = static_cast<long long>(fs::file_size(picture_));
  }
  static void TearDownTestSuite() { fs::remove_all(folder_); }

  static inline fs::path folder_;
};

TEST_F(PictureBoundTest, EveryPlaceThatDecodesAPictureRefusesOneTooLargeUnread) {
  ASSERT_EQ(CheckPictureFile(picture_.wstring()), kPictureTooLarge);
  const std::wstring path = picture_.wstring();
  struct Place {
    const char* name;
    std::function<bool()> refuses;
  } places[] = {
      {"thumbnails and record cards (LoadPictureBitmap)", [&] { return LoadPictureBitmap(path.c_str()) == nullptr; }},
      {"the picture loader (LoadPictureFile)",
       [&] {
         CxImage picture;
         return !LoadPictureFile(picture, path.c_str(), CXIMAGE_FORMAT_JPG) && !picture.IsValid();
       }},
      {"record pictures (CImageEx)",
       [&] {
         CImageEx image;
         return !image.Load(path.c_str());
       }},
      {"a form's picture field (CPngButton)",
       [&] {
         CPngButton field;
         return field.LoadImage(path.c_str(), 0) == CPngButton::kLoadNoBitmap;
       }},
      {"the staff import",
       [&] {
         CAttendUserDlg page(nullptr, L"zh-cn");
         attend::ImportRow row = {{"UserName", "a"}, {"UserID", "0"}, {"Face1", "huge.jpg"}};
         return page.CheckImportFaces(row, "UserID", {"Face1"}, folder_.string() + "/", 0) == attend::kImportTooLarge;
       }},
  };
  for (const Place& place : places) {
    SCOPED_TRACE(place.name);
    EXPECT_EQ(InChild(place.refuses), 0) << "1: not refused, 2: read the picture to decode it, negative: ended by that signal";
  }
}

}  // namespace
