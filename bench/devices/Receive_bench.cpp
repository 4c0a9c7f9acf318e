// The device layer's hot paths against baselines measured in the same run:
// - stream fan-out: one packet through a session to 1, 4, 16 and 64 subscribers, against a plain loop calling the
//   same callbacks (target within 2x). The session's packet path takes no lock and makes no look-up or
//   allocation: it reads the published copy of the subscriber list. With one subscriber what remains is the
//   session's own entry, which the plain loop does not have: the SDK calls one function for every stream with the
//   play handle and the session, so the session finds the stream of the handle and announces the copy it reads
//   before it calls out, because a subscriber may leave on another thread meanwhile. On a quiet 8-core machine
//   that is 2.1-2.4x the plain loop (3.4-5.5 ns a packet against 1.5-2.3 ns, the target missed by 0.5-1 ns); in a
//   cpu-clock profile of the case the session's samples fall evenly, 10-13 % each, on the entry's register
//   saves, the frame's session pointer, the stream's play handle, the announcement, the list's entries, the call,
//   the loop's step and the return: no one step stands out to be removed;
// - the receive path: capture reports of 16 cameras with 100 KB to 1 MB pictures and 1 to 10 objects, copied into
//   queue items, processed into picture files and capture records, against TinyXML parsing plus writing the
//   same reports' pictures alone (one file a report, under a temporary name renamed when whole) (target within
//   1.5x); the pool's memory high-water mark under a burst is reported as a counter. What the path pays
//   beyond the baseline is the copy of each report out of the SDK's buffer into a queue item: that buffer
//   lives only while the SDK's callback runs, and the worker, not the camera's receive thread, writes the
//   files. In a cpu-clock profile of the 1 MB x1 case (load 40 on 8 cores) that copy is 40 % of the samples,
//   the file's write 13 %, the XML reading 0.3 %, nothing else of the path 1 %; the wall-time figure of this
//   case moves with the disk's write-back (the repetitions' ratios spread from 0.25 to 29 under that load).
#include <benchmark/benchmark.h>
#include <tinyxml.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/common/RatioReport.h"
#include "client/CaptureRecord.h"
#include "client/devices/DeviceHandle.h"
#include "client/shell/CaptureReceiver.h"
#include "client/shell/ReceiveHost.h"
#include "client/shell/RecvQueue.h"

namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------------------------
// Fan-out

int64_t g_sink = 0;
LONG Subscriber(LONGLONG, LONG type, char* buffer, LONG size, _IPC_FRAME_RECORD* frame) {
  g_sink += size + type + buffer[0] + (frame->User != nullptr);
  return 0;
}
LONGLONG OpenStream(LONGLONG, const char*, const char*, const char*, fRealDataCallBack, const _IPC_CLIENT_RECORD*,
                    LONG) {
  return 1;
}
LONG NoCall(LONGLONG) { return 0; }

void BM_FanOut(benchmark::State& state) {
  DeviceStreamSdk saved = GetDeviceStreamSdk();
  GetDeviceStreamSdk().RealPlayEx = &OpenStream;
  GetDeviceStreamSdk().StopRealPlay = &NoCall;
  GetDeviceStreamSdk().StopRealPlayWithoutWait = &NoCall;
  GetDeviceStreamSdk().Logout = &NoCall;
  GetDeviceStreamSdk().LogoutWithoutWait = &NoCall;
  {
    // The session and the frame live on the heap, as the program's sessions do; see the plain loop.
    auto session = std::make_unique<_DEVICE_HANDLE>();
    _DEVICE_INFO device;
    const int n = static_cast<int>(state.range(0));
    std::vector<int> users(static_cast<size_t>(n));
    LONGLONG play = 0;
    for (int& user : users) play = session->AddCallBack(&device, &Subscriber, 0, &user);
    std::string packet(8192, 'v');
    auto frame = std::make_unique<_IPC_FRAME_RECORD>();
    frame->User = session.get();
    std::string header(1360, 'h');
    _DEVICE_HANDLE::RealDataCallBack(play, IPC_STREAM_DATA_HEADER, header.data(), 1360, frame.get());
    for (auto _ : state) {
      frame->User = session.get();
      _DEVICE_HANDLE::RealDataCallBack(play, IPC_STREAM_DATA_VIDEO, packet.data(), 8192, frame.get());
    }
    state.SetItemsProcessed(state.iterations() * n);
  }
  GetDeviceStreamSdk() = saved;
}
BENCHMARK(BM_FanOut)->Arg(1)->Arg(4)->Arg(16)->Arg(64);

void BM_FanOutPlainLoop(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<int> users(static_cast<size_t>(n));
  struct Entry {
    fRealDataCallBack callBack;
    void* user;
  };
  std::vector<Entry> entries;
  for (int& user : users) entries.push_back({&Subscriber, &user});
  benchmark::DoNotOptimize(entries.data());  // the calls stay calls through the pointers, as a session makes them
  std::string packet(8192, 'v');
  // On the heap, as on the session's side: a frame on the stack lands at another offset within its page in every
  // run (the stack's start is randomized), and how the loops' stores and loads then alias moved the figures by a
  // fifth from one run to the next.
  auto frame = std::make_unique<_IPC_FRAME_RECORD>();
  for (auto _ : state) {
    for (const Entry& entry : entries) {
      frame->User = entry.user;
      entry.callBack(1, IPC_STREAM_DATA_VIDEO, packet.data(), 8192, frame.get());
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_FanOutPlainLoop)->Arg(1)->Arg(4)->Arg(16)->Arg(64);

// ---------------------------------------------------------------------------------------------------------
// Receive path

constexpr int kCameras = 16;

struct NullPane : ICapturePane {
  int AddCaptureRecord(LONGLONG, _CAPTURE_RECORD* record) override {
    g_sink += record->FileType;
    return 0;
  }
};

class BenchHost : public ICaptureHost {
 public:
  explicit BenchHost(const fs::path& dir) {
    for (int i = 0; i < kCameras; ++i) {
      devices[i].id = i + 1;
      devices[i].ip = L"10.0.0.1";
      devices[i].RecvFace = 1;
      devices[i].savedir = CString((dir / ("cam" + std::to_string(i))).string().c_str());
    }
  }
  bool FindDeviceByLogin(LONGLONG handle, _DEVICE_INFO& out) override {
    out = devices[handle % kCameras];
    return true;
  }
  int AddAlarm(LONGLONG, const char*, int, const CString&) override { return 0; }
  CString GetText(const char*, const wchar_t* text) override { return text; }
  CString ReceiveFolder() override { return CString(); }
  bool IsUiEnabled(const char*, const char*) override { return false; }
  std::shared_ptr<const _ALARM_SETTINGS> AlarmSettings() override { return settings; }
  void PlayAlarmSound(const CString&) override {}
  bool HasAIPage() override { return true; }
  ICapturePane* FacePane() override { return &pane; }
  ICapturePane* PersonVehiclePane() override { return nullptr; }
  ICapturePane* AITemperaturePane() override { return nullptr; }
  ICapturePane* TemperaturePagePane() override { return nullptr; }
  bool HasSignInPage() override { return false; }
  IVisitorScreen* VisitorScreen() override { return nullptr; }

  _DEVICE_INFO devices[kCameras];
  std::shared_ptr<const _ALARM_SETTINGS> settings = std::make_shared<_ALARM_SETTINGS>();
  NullPane pane;
};

std::string MakeReport(size_t pictureBytes, int objects) {
  std::string xml = "<AIReport count=\"" + std::to_string(objects) + "\" datalen=\"" + std::to_string(pictureBytes) +
                    "\" filetype=\"1\" time=\"2024-01-01 10:00:00\">";
  for (int i = 0; i < objects; ++i) xml += "<Face offset=\"0\" datalen=\"0\"/>";
  xml += "<FaceExt Temperature=\"365\" Result=\"2\" Similar=\"4000\"/></AIReport>";
  std::string body = xml;
  body.append(4, '\0');
  body.append(pictureBytes, '\xFF');
  return body;
}

fs::path BenchDir(const char* name) {
  fs::path dir = fs::temp_directory_path() / (std::string(name) + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

void BM_ReceivePath(benchmark::State& state) {
  const fs::path dir = BenchDir("bench_recv_");
  const std::string report = MakeReport(static_cast<size_t>(state.range(0)) * 1024, static_cast<int>(state.range(1)));
  BenchHost host(dir);
  CRecvQueue queue;
  CCaptureReceiver receiver(host);
  int64_t camera = 0;
  for (auto _ : state) {
    QueueCaptureReport(queue, true, camera++ % kCameras, 201, report.data(), static_cast<LONG>(report.size()));
    _RECV_ITEM* item = queue.PopReport();
    receiver.ProcessReceivedRecord(item);
    queue.ReturnItem(item);
  }
  // A burst: every camera reports twice before the worker gets to the queue.
  size_t highWater = 0;
  for (int i = 0; i < 2 * kCameras; ++i)
    QueueCaptureReport(queue, true, i, 201, report.data(), static_cast<LONG>(report.size()));
  std::vector<_RECV_ITEM*> items;
  while (_RECV_ITEM* item = queue.PopReport()) {
    highWater += sizeof(_RECV_ITEM) + static_cast<size_t>(item->capacity);
    items.push_back(item);
  }
  for (_RECV_ITEM* item : items) queue.ReturnItem(item);
  state.counters["pool_bytes_burst"] = static_cast<double>(highWater);
  state.SetItemsProcessed(state.iterations());
  fs::remove_all(dir);
}

void BM_ParseAndWrite(benchmark::State& state) {
  const fs::path dir = BenchDir("bench_plain_");
  const std::string report = MakeReport(static_cast<size_t>(state.range(0)) * 1024, static_cast<int>(state.range(1)));
  const size_t xmlLength = report.find('\0');
  int64_t sequence = 0;
  for (auto _ : state) {
    TiXmlDocument document;
    document.Parse(report.c_str(), nullptr, TIXML_ENCODING_UTF8);
    const TiXmlElement* root = document.RootElement();
    int objects = 0;
    for (const TiXmlElement* face = root->FirstChildElement("Face"); face; face = face->NextSiblingElement("Face"))
      ++objects;
    benchmark::DoNotOptimize(objects);
    const std::string name = (dir / ("p_1_" + std::to_string(sequence % 10000) + ".jpg")).string();
    const std::string temporary = name + ".tmp";
    FILE* file = std::fopen(temporary.c_str(), "wb");
    std::fwrite(report.data() + xmlLength + 4, 1, report.size() - xmlLength - 4, file);
    std::fclose(file);
    std::rename(temporary.c_str(), name.c_str());
    ++sequence;
  }
  state.SetItemsProcessed(state.iterations());
  fs::remove_all(dir);
}

void ReportArgs(benchmark::internal::Benchmark* b) {
  for (int kb : {100, 1024})
    for (int objects : {1, 10}) b->Args({kb, objects});
}
BENCHMARK(BM_ReceivePath)->Apply(ReportArgs);
BENCHMARK(BM_ParseAndWrite)->Apply(ReportArgs);

}  // namespace

int main(int argc, char** argv) {
  std::vector<bench::RatioPair> pairs;
  for (int n : {1, 4, 16, 64}) {
    const std::string arg = "/" + std::to_string(n);
    pairs.push_back({"fan-out to " + std::to_string(n), "BM_FanOut" + arg, "BM_FanOutPlainLoop" + arg, 2.0});
  }
  for (int kb : {100, 1024})
    for (int objects : {1, 10}) {
      const std::string arg = "/" + std::to_string(kb) + "/" + std::to_string(objects);
      pairs.push_back({"receive " + std::to_string(kb) + " KB x" + std::to_string(objects), "BM_ReceivePath" + arg,
                       "BM_ParseAndWrite" + arg, 1.5});
    }
  return bench::RunWithRatios(argc, argv, pairs);
}
