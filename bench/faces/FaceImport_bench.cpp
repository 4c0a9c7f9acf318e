// The picture import's per-row work without the camera: DoCheckAndSaveDbRecord with the face check (one read,
// one decode, the cascade search, the cut face written as the staff picture, p_Attend_ImportUser) for 200
// pictures, against cv::imread plus detectMultiScale with the same cascade and parameters on the same files.
// Two sets: 512 x 512 and 1920 x 1080 pictures of a face. In a cpu-clock profile of the 512 x 512 set (load 35 on
// 8 cores) both sides spend the same samples in the cascade search and the decoding (24,600 and 23,400 in the
// detector's library, 7,500 and 8,900 in the JPEG library), and the calling thread's CPU differs by 3 % (1,555
// against 1,506 ms for 200 rows); what the row adds is the cut face's encoding (3 % of the samples) and file,
// and the wait for the stored procedure that files the person, one round trip to the server per row.
#include <benchmark/benchmark.h>
#include <mysql.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include "bench/common/RatioReport.h"
#include "client/faces/FaceDetectClass.h"
#include "client/faces/FaceImportSheetDlg.h"
#include "client/FaceStaffImport.h"
#include "client/shell/RanvikClientApp.h"
#include "platform/ui/app.h"
#include "platform/win/codepage.h"
#include "platform/win/path.h"
#include "tests/support/TestDb.h"

namespace fs = std::filesystem;

namespace {

constexpr int kPictures = 200;
std::unique_ptr<telvane::test::TestDb> g_db;
fs::path g_dir;

// The staff import's face check as it works with the detector: the picture is checked and its face, cut with
// a margin, becomes the staff picture.
class CuttingStaffImport : public IFaceStaffImport {
 public:
  int CheckImportFaces(attend::ImportRow& row, const std::string&, const std::vector<std::string>& columns,
                       const std::string& folderUtf8, int, attend::StagedFaceList&) override {
    for (size_t i = 0; i < columns.size(); ++i) {
      std::string& value = row[columns[i]];
      if (value.empty()) continue;
      const std::string cut = (g_dir / "staff" / (std::to_string(++m_count) + ".jpg")).string();
      int box[4];
      if (CFaceDetectClass::Instance()->FaceDetectCut(win::Utf8ToWide(folderUtf8 + "/" + value).c_str(),
                                                      win::Utf8ToWide(cut).c_str(), box) != 0)
        return -(1001 + 10 * static_cast<int>(i));
      value = cut;
    }
    return 0;
  }
  void CommitImportFaces(const attend::StagedFaceList&, bool) override {}
  void UpdateImportExtras(XMysql&, const std::string&, const attend::ImportRow&) override {}

 private:
  int m_count = 0;
};

class BenchPage : public CFaceImportSheetDlg {
 public:
  BenchPage() : CFaceImportSheetDlg(nullptr, L"zh-cn") {
    m_bStop = 0;
    m_nImportCheckFaces = 1;
  }
};

fs::path SetFolder(int width, int height) { return g_dir / (std::to_string(width) + "x" + std::to_string(height)); }

void MakeSet(int width, int height) {
  const cv::Mat face = cv::imread(std::string(TELVANE_TEST_DATA_DIR) + "/face-astronaut.jpg");
  cv::Mat picture(height, width, CV_8UC3, cv::Scalar(200, 200, 200));
  const double scale = std::min(double(width) / face.cols, double(height) / face.rows);
  cv::Mat scaled;
  cv::resize(face, scaled, cv::Size(), scale, scale, cv::INTER_AREA);
  scaled.copyTo(picture(cv::Rect((width - scaled.cols) / 2, (height - scaled.rows) / 2, scaled.cols, scaled.rows)));
  fs::create_directories(SetFolder(width, height));
  for (int i = 0; i < kPictures; ++i)
    cv::imwrite((SetFolder(width, height) / ("p" + std::to_string(i) + ".jpg")).string(), picture);
}

void BM_ImportRows(benchmark::State& state) {
  const fs::path folder = SetFolder(int(state.range(0)), int(state.range(1)));
  BenchPage page;
  CuttingStaffImport staff;
  SetFaceStaffImport(&staff);
  for (auto _ : state) {
    int index = 0;
    for (int i = 0; i < kPictures; ++i) {
      attend::ImportRow row{{"UserName", "Bench"}, {"Face1", "p" + std::to_string(i) + ".jpg"}};
      if (page.DoCheckAndSaveDbRecord(row, "2", index, theApp.m_mysql, folder.string()) != 0) {
        state.SkipWithError(("row not imported: " + row["zDataResult"]).c_str());
        break;
      }
    }
  }
  SetFaceStaffImport(nullptr);
  state.SetItemsProcessed(state.iterations() * kPictures);
}

void BM_ReadAndDetect(benchmark::State& state) {
  const fs::path folder = SetFolder(int(state.range(0)), int(state.range(1)));
  cv::CascadeClassifier cascade(TELVANE_FACE_CASCADE);
  for (auto _ : state) {
    for (int i = 0; i < kPictures; ++i) {
      const cv::Mat image = cv::imread((folder / ("p" + std::to_string(i) + ".jpg")).string(), cv::IMREAD_COLOR);
      std::vector<cv::Rect> faces;
      cascade.detectMultiScale(image, faces, 1.2, 2, cv::CASCADE_SCALE_IMAGE | cv::CASCADE_FIND_BIGGEST_OBJECT,
                               cv::Size(80, 80));
      if (faces.empty()) {
        state.SkipWithError("no face found");
        break;
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * kPictures);
}

BENCHMARK(BM_ImportRows)->Args({512, 512})->Args({1920, 1080})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadAndDetect)->Args({512, 512})->Args({1920, 1080})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  std::string missing;
  std::optional<telvane::test::TestDbServer> server = telvane::test::TestDbServer::FromEnvironment(&missing);
  if (!server) {
    std::fprintf(stderr,
                 "bench_face_import needs a database server; none is configured (missing %s).\n"
                 "Run it as:\n"
                 "  eval \"$(tests/dataserver/start-test-server /tmp/telvane-bench-db)\"\n"
                 "  <build>/bench/faces/bench_face_import\n"
                 "  tests/dataserver/stop-test-server /tmp/telvane-bench-db\n",
                 missing.c_str());
    return 2;
  }
  mysql_library_init(0, nullptr, nullptr);
  g_db = std::make_unique<telvane::test::TestDb>(*server);
  if (!g_db->ok()) {
    std::fprintf(stderr, "bench_face_import: %s\n", g_db->error().c_str());
    return 1;
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ui::EnsureApplication();
  g_dir = fs::temp_directory_path() / ("bench-face-import-" + std::to_string(::getpid()));
  fs::create_directories(g_dir / "program");
  fs::create_directories(g_dir / "staff");
  fs::copy_file(TELVANE_FACE_CASCADE, g_dir / "program" / "opencv.xml");
  theApp.m_strProgramDir = (win::ToWindowsPath((g_dir / "program").string()) + L"\\").c_str();
  if (!theApp.m_mysql.Open(g_db->host().c_str(), g_db->database().c_str(), g_db->user().c_str(),
                           g_db->password().c_str(), int(g_db->port()))) {
    std::fprintf(stderr, "bench_face_import: cannot connect\n");
    return 1;
  }
  CFaceDetectClass::CreateInstance();
  MakeSet(512, 512);
  MakeSet(1920, 1080);
  const int result = bench::RunWithRatios(
      argc, argv,
      {
          {"face import row, 512x512", "BM_ImportRows/512/512/real_time", "BM_ReadAndDetect/512/512/real_time", 1.5},
          {"face import row, 1920x1080", "BM_ImportRows/1920/1080/real_time", "BM_ReadAndDetect/1920/1080/real_time",
           1.2},
      });
  theApp.m_mysql.Close();
  CFaceDetectClass::DeleteInstance();
  g_db.reset();
  fs::remove_all(g_dir);
  return result;
}
