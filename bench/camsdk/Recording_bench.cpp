// Recording and the playback day scan.
// Recording: 16 camera streams (the simulated cameras' sub stream with sound, 640 x 360 at 15 fps) recorded at
// once, each on a thread of its own, 30 s of stream per thread fed as fast as the recorder takes it: ours is the
// plan recorder (fragmented .mp4 in day folders, files of 10 s); the baseline muxes the same packets into the same
// fragmented .mp4 files of 10 s with libavformat alone. Target: ours within 1.2x of the baseline's wall time.
// Day scan: a day folder of 10,000 recording files; ours collects them and builds the time-bar segments; the
// baseline lists the folder's names. Target: within 2x.
// Every benchmark runs many short repetitions (the recording pair 35 of 5 iterations, the scan pair 25 of 0.2 s),
// the repetitions of all four shuffled together so that a change of the machine's load falls on both sides of a
// pair alike; a ratio compares the medians of the repetitions. The recording benchmarks also count the process's
// CPU milliseconds per iteration (cpu_ms: the recording threads, since the main thread only waits for them).
#include <benchmark/benchmark.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench/common/RatioReport.h"
#include "client/video/PlaybackModel.h"
#include "platform/camsdk/PlanRecorder.h"
#include "platform/win/codepage.h"
#include "tools/camsim/Media.h"

namespace {

namespace fs = std::filesystem;

constexpr int kStreams = 16;
constexpr int kStreamSeconds = 30;
constexpr int kDayFiles = 10000;
constexpr int kFileSeconds = 10;
constexpr int kRecordIterations = 5;
constexpr int kRecordRepetitions = 35;
constexpr int kScanRepetitions = 25;
constexpr double kScanRepetitionSeconds = 0.2;

double ProcessCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

const camsim::MediaLoop& Loop() {
  static const auto loop = camsim::LoopFor(camsim::ShapeFor(1, 0x3080E0, true));
  return *loop;
}

struct Packet {
  LONG type;
  bool key;
  int64_t stamp;
  const std::string* data;
};

// The packets of kStreamSeconds of one stream, video and audio interleaved by time.
const std::vector<Packet>& Packets() {
  static const std::vector<Packet> packets = [] {
    std::vector<Packet> out;
    const camsim::MediaLoop& loop = Loop();
    const int64_t start = 1'700'000'000'000;
    const int loops = kStreamSeconds * 1000 / camsim::kLoopMs;
    for (int l = 0; l < loops; ++l) {
      const int64_t base = start + int64_t(l) * camsim::kLoopMs;
      size_t a = 0;
      for (size_t v = 0; v < loop.video.size(); ++v) {
        const int64_t stamp = base + int64_t(v) * 1000 / loop.fps;
        for (; a < loop.audio.size() && base + int64_t(a) * loop.audioFrameMs <= stamp; ++a)
          out.push_back({IPC_STREAM_DATA_AUDIO, true, base + int64_t(a) * loop.audioFrameMs, &loop.audio[a].data});
        out.push_back({IPC_STREAM_DATA_VIDEO, loop.video[v].key != 0, stamp, &loop.video[v].data});
      }
    }
    return out;
  }();
  return packets;
}

fs::path Scratch(const char* name) {
  const fs::path path = fs::temp_directory_path() / ("telvane-bench-" + std::to_string(::getpid())) / name;
  fs::remove_all(path);
  fs::create_directories(path);
  return path;
}

// The recorder's clock follows the stream's time, as it does when a camera streams live, so that each file opens
// in a second of its own.
thread_local int64_t t_streamClockMs = 0;
int64_t StreamClock() { return t_streamClockMs; }

void RecordOurs(int index, const fs::path& root) {
  const _STREAM_HEADER& header = *reinterpret_cast<const _STREAM_HEADER*>(Loop().header.data());
  camsdk::PlanRecorder recorder(camsdk::PlanRecordSettings{(root / std::to_string(index)).string(), kFileSeconds, 0, 1},
                                &StreamClock);
  recorder.SetHeader(reinterpret_cast<const BYTE*>(&header), sizeof header);
  const std::vector<Packet>& packets = Packets();
  const int64_t wallStart = int64_t(std::time(nullptr)) * 1000, first = packets.front().stamp;
  for (const Packet& p : packets) {
    t_streamClockMs = wallStart + (p.stamp - first);
    recorder.Input(p.type, reinterpret_cast<const BYTE*>(p.data->data()), p.data->size(), p.key, p.stamp);
  }
  recorder.Close();
}

// One fragmented .mp4 with libavformat alone, from the packets [begin, end).
void MuxPlain(const std::string& path, std::vector<Packet>::const_iterator begin,
              std::vector<Packet>::const_iterator end) {
  const _STREAM_HEADER& header = *reinterpret_cast<const _STREAM_HEADER*>(Loop().header.data());
  AVFormatContext* format = nullptr;
  avformat_alloc_output_context2(&format, nullptr, "mp4", path.c_str());
  AVStream* video = avformat_new_stream(format, nullptr);
  video->time_base = {1, 1000};
  video->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
  video->codecpar->codec_id = AV_CODEC_ID_H264;
  video->codecpar->width = header.Video.Width;
  video->codecpar->height = header.Video.Height;
  video->codecpar->extradata = static_cast<uint8_t*>(av_mallocz(header.Video.ExtraSize + AV_INPUT_BUFFER_PADDING_SIZE));
  std::memcpy(video->codecpar->extradata, header.Video.Extra, header.Video.ExtraSize);
  video->codecpar->extradata_size = header.Video.ExtraSize;
  AVStream* audio = avformat_new_stream(format, nullptr);
  audio->time_base = {1, 1000};
  audio->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
  audio->codecpar->codec_id = AV_CODEC_ID_AAC;
  audio->codecpar->sample_rate = header.Audio.SampleRate;
  av_channel_layout_default(&audio->codecpar->ch_layout, header.Audio.Channels);
  audio->codecpar->extradata = static_cast<uint8_t*>(av_mallocz(header.Audio.ExtraSize + AV_INPUT_BUFFER_PADDING_SIZE));
  std::memcpy(audio->codecpar->extradata, header.Audio.Extra, header.Audio.ExtraSize);
  audio->codecpar->extradata_size = header.Audio.ExtraSize;
  avio_open(&format->pb, path.c_str(), AVIO_FLAG_WRITE);
  AVDictionary* options = nullptr;
  av_dict_set(&options, "movflags", "frag_keyframe+empty_moov+default_base_moof", 0);
  const int written = avformat_write_header(format, &options);
  av_dict_free(&options);
  if (written < 0) {
    // The baseline could not be measured: the ratio would mean nothing.
    std::fprintf(stderr, "the plain muxer refused the header of %s\n", path.c_str());
    std::exit(1);
  }
  AVPacket* packet = av_packet_alloc();
  const int64_t first = begin->stamp;
  int64_t last[2] = {-1, -1};
  for (auto p = begin; p != end; ++p) {
    const int stream = p->type == IPC_STREAM_DATA_VIDEO ? 0 : 1;
    const size_t skip = stream == 1 ? 7 : 0;  // the ADTS header
    packet->data = const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>(p->data->data())) + skip;
    packet->size = int(p->data->size() - skip);
    packet->stream_index = stream;
    int64_t ts = av_rescale_q(p->stamp - first, {1, 1000}, format->streams[stream]->time_base);
    if (ts <= last[stream]) ts = last[stream] + 1;
    last[stream] = ts;
    packet->pts = packet->dts = ts;
    packet->flags = p->key ? AV_PKT_FLAG_KEY : 0;
    av_write_frame(format, packet);
  }
  av_packet_free(&packet);
  av_write_trailer(format);
  avio_closep(&format->pb);
  avformat_free_context(format);
}

// The same files as the plan recorder's: a new file at the first key frame after each 10 s.
void RecordPlain(int index, const fs::path& root) {
  const std::vector<Packet>& packets = Packets();
  const fs::path folder = root / std::to_string(index);
  fs::create_directories(folder);
  auto begin = packets.begin();
  while (begin != packets.end() && !(begin->type == IPC_STREAM_DATA_VIDEO && begin->key)) ++begin;
  int file = 0;
  while (begin != packets.end()) {
    auto end = begin + 1;
    for (; end != packets.end(); ++end)
      if (end->type == IPC_STREAM_DATA_VIDEO && end->key && end->stamp - begin->stamp >= kFileSeconds * 1000) break;
    MuxPlain((folder / (std::to_string(file++) + ".mp4")).string(), begin, end);
    begin = end;
  }
}

void RunStreams(benchmark::State& state, void (*record)(int, const fs::path&), const char* name) {
  Packets();
  double cpuMs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path root = Scratch(name);
    state.ResumeTiming();
    const double cpuStart = ProcessCpuMs();
    std::vector<std::thread> threads;
    for (int i = 0; i < kStreams; ++i) threads.emplace_back(record, i, root);
    for (std::thread& t : threads) t.join();
    cpuMs += ProcessCpuMs() - cpuStart;
  }
  state.counters["stream_s"] = double(kStreams * kStreamSeconds);
  state.counters["cpu_ms"] = benchmark::Counter(cpuMs, benchmark::Counter::kAvgIterations);
}

void BM_RecordPlanRecorder(benchmark::State& state) { RunStreams(state, &RecordOurs, "ours"); }
void BM_RecordLibavformatAlone(benchmark::State& state) { RunStreams(state, &RecordPlain, "plain"); }
BENCHMARK(BM_RecordPlanRecorder)
    ->Iterations(kRecordIterations)
    ->Repetitions(kRecordRepetitions)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecordLibavformatAlone)
    ->Iterations(kRecordIterations)
    ->Repetitions(kRecordRepetitions)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

const fs::path& DayFolder() {
  static const fs::path folder = [] {
    const fs::path day = Scratch("scan") / "2024-01-10";
    fs::create_directories(day);
    for (int i = 0; i < kDayFiles; ++i) {
      const int second = i * 8;  // every 8 s: 10,000 files fill the day
      char name[32];
      std::snprintf(name, sizeof name, "%02d%02d%02d-7.mp4", second / 3600 % 24, second / 60 % 60, second % 60);
      std::ofstream(day / name);
    }
    return day.parent_path();
  }();
  return folder;
}

void BM_DayScanAndSegments(benchmark::State& state) {
  const std::vector<CString> folders = {CString(win::Utf8ToWide(DayFolder().string() + "/").c_str())};
  size_t segments = 0;
  for (auto _ : state) {
    std::map<CString, CString> files;
    ScanRecordDay(folders, 2024, 1, 10, files, nullptr);
    segments = BuildPlaybackDay(files, nullptr).segments.size();
    benchmark::DoNotOptimize(segments);
  }
  state.counters["segments"] = double(segments);
}

void BM_DayListingAlone(benchmark::State& state) {
  const fs::path day = DayFolder() / "2024-01-10";
  for (auto _ : state) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(day)) names.push_back(entry.path().filename().string());
    benchmark::DoNotOptimize(names.data());
  }
}
BENCHMARK(BM_DayScanAndSegments)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DayListingAlone)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (Loop().video.empty()) {
    std::fprintf(stderr, "no camera stream: %s\n", Loop().error.c_str());
    return 1;
  }
  // The scans take the default repetitions' count and length from here; the recordings fix their own.
  bench::RunOptions options;
  options.repetitions = kScanRepetitions;
  options.min_seconds = kScanRepetitionSeconds;
  const std::string recordSuffix =
      "/iterations:" + std::to_string(kRecordIterations) + "/repeats:" + std::to_string(kRecordRepetitions) + "/real_time";
  const int result = bench::RunWithRatios(
      argc, argv,
      {{"plan recorder / libavformat alone", "BM_RecordPlanRecorder" + recordSuffix,
        "BM_RecordLibavformatAlone" + recordSuffix, 1.2},
       {"day scan and segments / listing alone", "BM_DayScanAndSegments", "BM_DayListingAlone", 2.0}},
      options);
  fs::remove_all(fs::temp_directory_path() / ("telvane-bench-" + std::to_string(::getpid())));
  return result;
}
