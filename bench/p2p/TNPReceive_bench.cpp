// The receive path of the camera protocol: framing, ordering, I-frame decryption and delivery to a counting
// handler, for one camera streaming on 4 video channels at 30 frames per second each with 1 MB I-frames; against
// the same bytes copied and their I-frame starts decrypted with OpenSSL alone, in the same run. Then the
// threads and resident memory each connected camera costs beyond its registration, at 1, 16 and 64 cameras (the
// cameras run in a child process so that only the library's side is counted).
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/common/RatioReport.h"
#include "p2p/P2PEngineHandler.h"
#include "p2p/QNCamera.h"
#include "p2p/QNLog.h"
#include "p2p/Quillon.h"
#include "p2p/TNPEngine.h"
#include "p2p/TNPWire.h"
#include "tests/p2p/TestCamera.h"

namespace {

using namespace quillon;

constexpr int kChannels = 4;
constexpr int kFramesPerChannel = 30;  // one second of video
constexpr size_t kIFrameBytes = 1000000;
constexpr size_t kPFrameBytes = 32 * 1024;
const char kPassword[] = "bench-password";

struct Packet {
  size_t offset;  // of the TNP header in the stream
  int channel;
};

// One second of the camera's stream as it arrives: headers, frame info and media, every 30th frame an I-frame
// (on the 1 MiB channels 2 and 4), every tenth pair of P-frames swapped by the channels.
struct Stream {
  std::vector<uint8_t> bytes;
  std::vector<Packet> packets;
  uint64_t mediaBytes = 0;

  Stream() {
    std::vector<int> order;
    for (int n = 0; n < kChannels * kFramesPerChannel; ++n) order.push_back(n);
    for (size_t n = 5; n + 1 < order.size(); n += 10) std::swap(order[n], order[n + 1]);
    for (int n : order) add(static_cast<uint16_t>(n + 1), n % 30 == 0, n % 30 == 0 ? 2 + (n / 30 % 2) * 2 : 3 + n % 2 * 2);
  }

  void add(uint16_t seq, bool iFrame, int channel) {
    std::vector<uint8_t> media(iFrame ? kIFrameBytes : kPFrameBytes, static_cast<uint8_t>(seq));
    if (iFrame) media = quillon::test::TestCamera::encryptIFrameStart(kPassword, media);
    TNPHeader header;
    header.tnpVersion = 2;
    header.ioType = 2;
    header.dataSize = static_cast<uint32_t>(kTNPFrameInfoSize + media.size());
    QNFrameInfo info;
    info.flags = iFrame ? 1 : 0;
    info.seqNumber = seq;
    size_t at = bytes.size();
    bytes.resize(at + kTNPHeaderSize + kTNPFrameInfoSize);
    encodeHeader(header, bytes.data() + at);
    encodeFrameInfo(info, bytes.data() + at + kTNPHeaderSize);
    bytes.insert(bytes.end(), media.begin(), media.end());
    packets.push_back({at, channel});
    mediaBytes += media.size();
  }
};

const Stream& stream() {
  static Stream s;
  return s;
}

// Counts what it is handed and releases it, as a host would.
class CountingHandler : public P2PEngineHandler {
 public:
  void onCameraState(QNCamera*, int) override {}
  void onP2PError(QNCamera*, int) override {}
  void onCommandResponse(QNCamera*, P2PCommand*, int) override {}
  void onConnectResult(QNCamera*, int, bool) override {}
  void onRecvVideoFrame(QNCamera*, QNVideoFrame* frame) override {
    frames += 1;
    bytes += frame->dataSize;
    delete frame;
  }
  void onRecvAudioFrame(QNCamera*, QNAudioFrame* frame) override { delete frame; }
  void onSessionTooMany(QNCamera*, int, bool) override {}
  int getStreamType(QNCamera*, int requested) override { return requested; }
  uint64_t frames = 0;
  uint64_t bytes = 0;
};

void BM_ReceivePath(benchmark::State& state) {
  const Stream& s = stream();
  CountingHandler handler;
  TNPEngine engine(&handler);
  TNPCamera camera;
  camera.setCameraID("BENCH-CAMERA");
  camera.setPassword(kPassword);
  camera.setSessionPassword(kPassword);
  camera.setFlags(kFlagVideoOn);
  for (auto _ : state) {
    camera.lastVideoSeqNumber = 0;
    for (const Packet& packet : s.packets) {
      const uint8_t* at = s.bytes.data() + packet.offset;
      TNPHeader header = decodeHeader(at);
      if (header.dataSize >= static_cast<uint32_t>(receiveBufferSize(packet.channel))) state.SkipWithError("frame too big");
      engine.processVideoData(&camera, at + kTNPHeaderSize, static_cast<int>(header.dataSize), header.sessionCount);
    }
  }
  if (handler.frames != state.iterations() * s.packets.size()) state.SkipWithError("frames lost");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.mediaBytes));
}
BENCHMARK(BM_ReceivePath)->Unit(benchmark::kMillisecond);

void BM_CopyAndDecryptBaseline(benchmark::State& state) {
  const Stream& s = stream();
  uint8_t key[16] = {};
  std::string keyText = std::string(kPassword) + "0";
  std::memcpy(key, keyText.data(), 16);
  uint64_t sink = 0;
  for (auto _ : state) {
    for (const Packet& packet : s.packets) {
      const uint8_t* at = s.bytes.data() + packet.offset;
      uint32_t size = static_cast<uint32_t>(at[4]) << 24 | at[5] << 16 | at[6] << 8 | at[7];
      const uint8_t* media = at + kTNPHeaderSize + kTNPFrameInfoSize;
      size_t mediaSize = size - kTNPFrameInfoSize;
      auto* copy = new uint8_t[mediaSize];
      std::memcpy(copy, media, mediaSize);
      if (at[kTNPHeaderSize + 2] == 1) {
        EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
        EVP_DecryptInit_ex(context, EVP_aes_128_ecb(), nullptr, key, nullptr);
        EVP_CIPHER_CTX_set_padding(context, 0);
        int written = 0;
        EVP_DecryptUpdate(context, copy + 4, &written, copy + 4, 32);
        EVP_CIPHER_CTX_free(context);
      }
      sink += copy[mediaSize / 2];
      delete[] copy;
    }
  }
  benchmark::DoNotOptimize(sink);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.mediaBytes));
}
BENCHMARK(BM_CopyAndDecryptBaseline)->Unit(benchmark::kMillisecond);

// ---- Threads and resident memory per connected camera ----

constexpr int kMaxCameras = 64;
std::vector<std::string> g_serverStrings;  // of the cameras in the child process
pid_t g_cameraHost = -1;
int g_cameraHostStop = -1;

// Runs the test cameras in a child process, before this process starts any thread.
void startCameraHost() {
  int ready[2], stop[2];
  if (pipe(ready) != 0 || pipe(stop) != 0) return;
  g_cameraHost = fork();
  if (g_cameraHost == 0) {
    close(ready[0]);
    close(stop[1]);
    std::vector<std::unique_ptr<quillon::test::TestCamera>> cameras;
    std::string servers;
    for (int i = 0; i < kMaxCameras; ++i) {
      cameras.push_back(std::make_unique<quillon::test::TestCamera>("MEMCAM-" + std::to_string(i)));
      servers += cameras.back()->serverString() + "\n";
    }
    if (write(ready[1], servers.data(), servers.size()) < 0) _exit(1);
    close(ready[1]);
    char byte;
    while (read(stop[0], &byte, 1) > 0) {
    }
    _exit(0);
  }
  close(ready[1]);
  close(stop[0]);
  g_cameraHostStop = stop[1];
  std::string text;
  char buffer[4096];
  ssize_t got;
  while ((got = read(ready[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(got));
  close(ready[0]);
  for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    g_serverStrings.push_back(text.substr(start, end - start));
}

void stopCameraHost() {
  if (g_cameraHost <= 0) return;
  close(g_cameraHostStop);
  waitpid(g_cameraHost, nullptr, 0);
}

struct ProcessUse {
  long threads = 0;
  long residentKiB = 0;
};

ProcessUse processUse() {
  ProcessUse use;
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Threads:", 0) == 0) use.threads = std::stol(line.substr(8));
    if (line.rfind("VmRSS:", 0) == 0) use.residentKiB = std::stol(line.substr(6));
  }
  return use;
}

class SilentListener : public QuillonListener {
 public:
  void onCameraState(const char*, int) override {}
  void onP2PError(const char*, int) override {}
  void onConnectResult(const char*, int value, bool) override {
    if (value >= 0) connected++;
  }
  void onVideoFrame(QNVideoFrame* frame) override { delete frame; }
  void onAudioFrame(QNAudioFrame* frame) override { delete frame; }
  void onStreamDowngrade(const char*, int) override {}
  std::atomic<int> connected{0};
};

SilentListener g_listener;
ProcessUse g_before;

// The library with every camera registered (each has its thread from then on); what connecting costs is
// measured from here.
Quillon* library() {
  static Quillon* q = [] {
    Quillon* created = getQuillon(&g_listener);
    created->init();
    for (int i = 0; i < kMaxCameras; ++i) {
      std::string id = "MEMCAM-" + std::to_string(i);
      created->registerCamera(id.c_str(), 0, "", "", false, g_serverStrings[static_cast<size_t>(i)].c_str(), "");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the camera threads are up
    g_before = processUse();
    return created;
  }();
  return q;
}

void BM_ConnectedCameras(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  if (static_cast<int>(g_serverStrings.size()) < count) {
    state.SkipWithError("camera host did not start");
    return;
  }
  Quillon* q = library();
  ProcessUse connected;
  for (auto _ : state) {
    g_listener.connected = 0;
    for (int i = 0; i < count; ++i) q->connectCamera(("MEMCAM-" + std::to_string(i)).c_str(), false);
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (g_listener.connected < count && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    connected = processUse();
    if (g_listener.connected < count) state.SkipWithError("not every camera connected");
    for (int i = 0; i < count; ++i) q->disconnectCamera(("MEMCAM-" + std::to_string(i)).c_str());
  }
  state.counters["threads_per_camera"] = static_cast<double>(connected.threads - g_before.threads) / count;
  state.counters["rss_KiB_per_camera"] = static_cast<double>(connected.residentKiB - g_before.residentKiB) / count;
}
BENCHMARK(BM_ConnectedCameras)->Arg(1)->Arg(16)->Arg(64)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  startCameraHost();
  setGlobalLogLevel(3);
  setGlobalLogMask(0);
  int rc = bench::RunWithRatios(argc, argv,
                                {{"receive path vs copy+decrypt", "BM_ReceivePath", "BM_CopyAndDecryptBaseline", 1.5}});
  stopCameraHost();
  return rc;
}
