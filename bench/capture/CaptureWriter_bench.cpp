// The capture writers' rows per second: face records through p_Attend_AddFaceRecordV2 (the face pane's writer)
// and person/vehicle/face records into device_pvfrec (that pane's writer), each record's 20 KB picture first
// written to a file as the receive path does, then handed to the pane; against the same files written with
// fwrite on one thread while a second runs the same statements one by one with plain libmariadb, in the same run
// (target within 1.3x).
//
// The pane's writer runs its statements in a thread of its own while the feeding thread goes on writing files,
// and so does the baseline. A baseline doing the two in turn made the ratio the longer of the two over their sum:
// it followed how the machine's file writes compared with the server's answers at the time (0.47 to 0.72 from run
// to run on one machine, the baseline's time moving by a fifth while the pane's stayed) and said nothing of the
// writer's own cost.
//
// It needs a database server. Start the private test server and run it with the server's variables:
//   eval "$(tests/dataserver/start-test-server /tmp/telvane-bench-db)"
//   build/bench/capture/bench_capture_writer
//   tests/dataserver/stop-test-server /tmp/telvane-bench-db
#include <benchmark/benchmark.h>
#include <mysql.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/TextConvert.h"
#include "bench/common/RatioReport.h"
#include "client/SystemSettings.h"
#include "client/capture/FaceVieoDlg.h"
#include "client/capture/PVFVieoDlg.h"
#include "tests/support/TestDb.h"

namespace {

constexpr int kRecords = 2000;
constexpr size_t kPictureBytes = 20 * 1024;

std::unique_ptr<telvane::test::TestDb> g_db;
std::filesystem::path g_folder;
std::vector<char> g_picture(kPictureBytes, '\x5a');

std::string PicturePath(int i) { return (g_folder / ("capture_" + std::to_string(i % 500) + ".jpg")).string(); }

bool WritePicture(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool ok = std::fwrite(g_picture.data(), 1, g_picture.size(), file) == g_picture.size();
  return std::fclose(file) == 0 && ok;
}

_CAPTURE_RECORD Record(int i, int kind) {
  _CAPTURE_RECORD r;
  r.FileType = kind;
  r.Device.id = 1 + i % 8;
  r.AddTM = L"2026-03-01 10:20:30";
  r.ImagePath = Utf8ToCString(PicturePath(i).c_str());
  r.Result = i % 3 == 0 ? 1 : 2;
  r.UserId = L"11";
  r.FaceId = L"110";
  r.Similar = 9100;
  r.Alive = 90;
  r.Temperature = 365;
  r.TemperatureOk = 1;
  r.Plate_num = L"粤B'12345";
  return r;
}

// Feeds kRecords captures through a pane and waits until its writer has stored them all.
template <class Pane>
void RunPane(benchmark::State& state, int kind) {
  Pane pane(nullptr);
  for (auto _ : state) {
    const int64_t before = pane.Written();
    for (int i = 0; i < kRecords; ++i) {
      _CAPTURE_RECORD record = Record(i, kind == 0 ? 2 + i % 3 : kind);
      if (!WritePicture(PicturePath(i))) return state.SkipWithError("cannot write the picture");
      pane.AddCaptureRecord(1, &record);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (pane.Written() < before + kRecords) {
      if (pane.Dropped() > 0 || std::chrono::steady_clock::now() > deadline) return state.SkipWithError("not stored");
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
  pane.StopThreads(0);
  state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_FaceWriter(benchmark::State& state) { RunPane<CFaceVieoDlg>(state, 1); }
BENCHMARK(BM_FaceWriter)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_PersonVehicleWriter(benchmark::State& state) { RunPane<CPVFVieoDlg>(state, 0); }
BENCHMARK(BM_PersonVehicleWriter)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

// The same files written on a thread of their own and the same statements over one plain libmariadb connection.
void RunPlain(benchmark::State& state, bool face) {
  std::string error;
  MYSQL* connection = g_db->Connect(&error, CLIENT_MULTI_RESULTS);
  if (connection == nullptr) return state.SkipWithError(error.c_str());
  for (auto _ : state) {
    bool written = true;
    std::thread files([&written] {
      for (int i = 0; i < kRecords && written; ++i) written = WritePicture(PicturePath(i));
    });
    for (int i = 0; i < kRecords; ++i) {
      const _CAPTURE_RECORD r = Record(i, face ? 1 : 2 + i % 3);
      auto escape = [&](const CString& text) {
        const std::string utf8 = CStringToUtf8(text);
        std::string out(utf8.size() * 2 + 1, '\0');
        out.resize(mysql_real_escape_string(connection, out.data(), utf8.data(), utf8.size()));
        return out;
      };
      const std::string path = escape(r.ImagePath);
      const std::string time = escape(r.AddTM);
      char sql[2048];
      if (face) {
        const bool user = r.Result == 1;
        const std::string userId = user ? escape(r.UserId) : "0";
        const std::string faceId = user ? escape(r.FaceId) : "0";
        std::snprintf(
            sql, sizeof sql, "call p_Attend_AddFaceRecordV2('%lld', '%s', '%s', %d, %d, '%s', '%s',%d,%d,%d,%d,%d,%d);",
            static_cast<long long>(r.Device.id), userId.c_str(), faceId.c_str(), r.Similar, r.Alive, time.c_str(),
            path.c_str(), r.Result, r.DoorOpen, r.FaceMask, r.Temperature, r.TemperatureOk, r.Hat);
      } else if (r.FileType == 3) {
        std::snprintf(sql, sizeof sql,
                      "insert into device_pvfrec(DeviceID,FileType,Vehicle_cycle,Vehicle_type,Vehicle_color,AddTM,"
                      "ImagePath) value ('%lld','%d', '%d', '%d','%d', '%s','%s');",
                      static_cast<long long>(r.Device.id), 3, r.Vehicle_cycle, r.Vehicle_type, r.Vehicle_color,
                      time.c_str(), path.c_str());
      } else if (r.FileType == 4) {
        const std::string plate = escape(r.Plate_num);
        std::snprintf(sql, sizeof sql,
                      "insert into device_pvfrec(DeviceID,FileType,Plate_color,Plate_num,AddTM,ImagePath) value "
                      "('%lld','%d', '%d', '%s', '%s','%s');",
                      static_cast<long long>(r.Device.id), 4, r.Plate_color, plate.c_str(), time.c_str(), path.c_str());
      } else {
        std::snprintf(sql, sizeof sql,
                      "insert into device_pvfrec(DeviceID,FileType,AddTM,ImagePath) value ('%lld','%d', '%s','%s');",
                      static_cast<long long>(r.Device.id), r.FileType, time.c_str(), path.c_str());
      }
      if (mysql_real_query(connection, sql, std::strlen(sql)) != 0) {
        files.join();
        return state.SkipWithError(mysql_error(connection));
      }
      do {
        if (MYSQL_RES* result = mysql_store_result(connection)) mysql_free_result(result);
      } while (mysql_next_result(connection) == 0);
    }
    files.join();
    if (!written) return state.SkipWithError("cannot write the picture");
  }
  mysql_close(connection);
  state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_PlainFaceCalls(benchmark::State& state) { RunPlain(state, true); }
BENCHMARK(BM_PlainFaceCalls)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_PlainPersonVehicleInserts(benchmark::State& state) { RunPlain(state, false); }
BENCHMARK(BM_PlainPersonVehicleInserts)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  std::string missing;
  auto server = telvane::test::TestDbServer::FromEnvironment(&missing);
  if (!server) {
    std::fprintf(stderr, "bench_capture_writer: start the test server first (see the top of this file): %s\n",
                 missing.c_str());
    return 0;
  }
  g_db = std::make_unique<telvane::test::TestDb>(*server);
  if (!g_db->ok()) {
    std::fprintf(stderr, "bench_capture_writer: %s\n", g_db->error().c_str());
    return 1;
  }
  g_db->Execute("insert into attend_user(UserID,UserName,Face1) values (11,'Ann','/faces/ann.jpg');");
  DbSettings& account = GetSystemSettings().DbCfg;
  account.DbHost = g_db->host();
  account.DbPort = static_cast<int>(g_db->port());
  account.DbUser = g_db->user();
  account.DbPass = g_db->password();
  account.DbScheme = g_db->database();
  g_folder = std::filesystem::temp_directory_path() / ("bench_capture_writer_" + std::to_string(::getpid()));
  std::filesystem::create_directories(g_folder);
  const int result = bench::RunWithRatios(
      argc, argv,
      {{"face writer rows", "BM_FaceWriter/iterations:3/real_time", "BM_PlainFaceCalls/iterations:3/real_time", 1.3},
       {"person/vehicle writer rows", "BM_PersonVehicleWriter/iterations:3/real_time",
        "BM_PlainPersonVehicleInserts/iterations:3/real_time", 1.3}});
  std::filesystem::remove_all(g_folder);
  g_db.reset();
  return result;
}
