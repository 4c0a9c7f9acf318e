// The plain pipeline of live video that the player benchmark measures ours against, for the benches that play
// camsim's streams: logins of the cameras, real plays of their sub streams handing each packet to a function,
// and libavcodec decoding + libswscale scaling to pane size on the receiving threads, shown with QPainter in plain
// Qt widgets. The figure of a measurement is this process's CPU seconds per wall second.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

#include <QCoreApplication>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/camsdk/NetSdk.h"
#include "platform/camsdk/StreamRecords.h"

namespace bench {

constexpr LONG kSubStream = 1;

inline double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}


// Logins of every camera, made once for the whole run.
class Logins {
 public:
  bool Open(const std::vector<int>& ports) {
    IP_NET_DVR_Init();
    IP_NET_DVR_SetStatusEventCallBack(&Logins::OnStatus, this);
    for (int port : ports) handles.push_back(IP_NET_DVR_Login("127.0.0.1", port, "admin", "907135", 0));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      {
        std::lock_guard lock(m_mutex);
        if (m_ok.size() == handles.size()) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  ~Logins() {
    for (LONGLONG handle : handles) IP_NET_DVR_Logout(handle);
    IP_NET_DVR_Cleanup();
  }
  std::vector<LONGLONG> handles;

 private:
  static LONG OnStatus(LONGLONG login, LONG event, char*, LONG, void* user) {
    auto* self = static_cast<Logins*>(user);
    if (event == IPC_EVENT_LOGIN_OK) {
      std::lock_guard lock(self->m_mutex);
      self->m_ok.insert(login);
    }
    return 0;
  }
  std::mutex m_mutex;
  std::set<LONGLONG> m_ok;
};


// One real play of a camera's sub stream whose packets go to `receive`; the frames it delivered are counted.
struct Play {
  std::function<void(LONG type, const char* data, LONG size, const _IPC_FRAME_RECORD& frame)> receive;
  std::atomic<int> frames{0};
  LONGLONG handle = 0;

  static LONG OnData(LONGLONG, LONG type, char* data, LONG size, _IPC_FRAME_RECORD* frame) {
    auto* self = static_cast<Play*>(frame->User);
    self->receive(type, data, size, *frame);
    if (type == IPC_STREAM_DATA_VIDEO) self->frames.fetch_add(1);
    return 0;
  }
  void Start(LONGLONG login) {
    const _IPC_CLIENT_RECORD client{554, 1, kSubStream, 0, this};
    handle = IP_NET_DVR_RealPlayEx(login, "127.0.0.1", "admin", "907135", &Play::OnData, &client, 1);
  }
  void Stop() {
    if (handle != 0) IP_NET_DVR_StopRealPlay(handle);
    handle = 0;
  }
};

// Runs the UI thread's events until every play delivered `frames` frames (or 20 s passed).
inline bool WaitForFrames(const std::vector<std::unique_ptr<Play>>& plays, int frames) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    bool all = true;
    for (const auto& play : plays) all = all && play->frames.load() >= frames;
    if (all) return true;
    QEventLoop events;
    QTimer::singleShot(20, &events, &QEventLoop::quit);
    events.exec();
  }
  return false;
}

// Plays the first `streams` cameras into `receive(stream, ...)`, waits until they all run, then measures; returns
// CPU seconds per wall second (0 when the streams did not start).
using Receive = std::function<void(int stream, LONG type, const char* data, LONG size, const _IPC_FRAME_RECORD&)>;

inline double MeasurePlays(const Logins& logins, int streams, int wallMs, const Receive& receive) {
  std::vector<std::unique_ptr<Play>> plays;
  for (int s = 0; s < streams; ++s) {
    auto play = std::make_unique<Play>();
    play->receive = [s, &receive](LONG type, const char* data, LONG size, const _IPC_FRAME_RECORD& frame) {
      receive(s, type, data, size, frame);
    };
    play->Start(logins.handles[static_cast<size_t>(s)]);
    plays.push_back(std::move(play));
  }
  const bool running = WaitForFrames(plays, 20);
  double cpu = 0;
  if (running) {
    const double cpuBefore = ProcessCpuSeconds();
    const auto wallBefore = std::chrono::steady_clock::now();
    QEventLoop events;
    QTimer::singleShot(wallMs, &events, &QEventLoop::quit);
    events.exec();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
    cpu = (ProcessCpuSeconds() - cpuBefore) / wall;
  }
  for (auto& play : plays) play->Stop();
  return cpu;
}


// The plain pipeline's parts: a decoder and a scaler per stream, driven by the receiving thread.
struct PlainStream {
  AVCodecContext* decoder = nullptr;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  SwsContext* scaler = nullptr;
  PlainStream() {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    decoder = avcodec_alloc_context3(codec);
    decoder->thread_count = 1;
    decoder->flags |= AV_CODEC_FLAG_LOW_DELAY;
    avcodec_open2(decoder, codec, nullptr);
  }
  ~PlainStream() {
    sws_freeContext(scaler);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
  }
  // Decodes one packet; calls `picture` with each decoded frame.
  void Decode(const char* data, LONG size, const std::function<void(AVFrame&)>& picture) {
    if (av_new_packet(packet, static_cast<int>(size)) != 0) return;
    std::memcpy(packet->data, data, static_cast<size_t>(size));
    avcodec_send_packet(decoder, packet);
    av_packet_unref(packet);
    while (avcodec_receive_frame(decoder, frame) >= 0) {
      picture(*frame);
      av_frame_unref(frame);
    }
  }
};

class PlainPane : public QWidget {
 public:
  explicit PlainPane(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }
  void SetPicture(QImage picture) {
    {
      std::lock_guard lock(m_mutex);
      m_picture = std::move(picture);
    }
    QMetaObject::invokeMethod(this, [this] { update(); }, Qt::QueuedConnection);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QImage picture;
    {
      std::lock_guard lock(m_mutex);
      picture = m_picture;
    }
    QPainter painter(this);
    if (!picture.isNull()) painter.drawImage(0, 0, picture);
  }

 private:
  std::mutex m_mutex;
  QImage m_picture;
};

// The plain pipeline's grid: a pane and a decoder per stream, panes of a 1920 x 1080 grid split 4 x 4 up to 16
// streams, else 8 x 8. Display off: decoding alone.
class PlainGrid {
 public:
  static constexpr int kWidth = 1920, kHeight = 1080;
  static int Columns(int streams) { return streams <= 16 ? 4 : 8; }

  PlainGrid(int streams, bool display)
      : m_display(display), m_paneWidth(kWidth / Columns(streams)), m_paneHeight(kHeight / Columns(streams)) {
    m_grid.setGeometry(0, 0, kWidth, kHeight);
    const int columns = Columns(streams);
    for (int i = 0; i < streams; ++i) {
      auto* pane = new PlainPane(&m_grid);
      pane->setGeometry((i % columns) * m_paneWidth, (i / columns) * m_paneHeight, m_paneWidth, m_paneHeight);
      m_panes.push_back(pane);
      m_decoders.push_back(std::make_unique<PlainStream>());
    }
    m_grid.show();
    QCoreApplication::processEvents();
  }
  // On a receiving thread: decodes a video packet of the stream and shows its pictures.
  void Receive(int s, LONG type, const char* data, LONG size) {
    if (type != IPC_STREAM_DATA_VIDEO) return;
    PlainStream& stream = *m_decoders[static_cast<size_t>(s)];
    stream.Decode(data, size, [&](AVFrame& frame) {
      if (!m_display) return;
      stream.scaler = sws_getCachedContext(stream.scaler, frame.width, frame.height,
                                           static_cast<AVPixelFormat>(frame.format), m_paneWidth, m_paneHeight,
                                           AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
      QImage picture(m_paneWidth, m_paneHeight, QImage::Format_RGB32);
      uint8_t* planes[4] = {picture.bits(), nullptr, nullptr, nullptr};
      int strides[4] = {static_cast<int>(picture.bytesPerLine()), 0, 0, 0};
      sws_scale(stream.scaler, frame.data, frame.linesize, 0, frame.height, planes, strides);
      m_panes[static_cast<size_t>(s)]->SetPicture(std::move(picture));
    });
  }
  // Plays the first `streams` cameras through the grid; CPU seconds per wall second over wallMs.
  double Measure(const Logins& logins, int streams, int wallMs) {
    return MeasurePlays(logins, streams, wallMs,
                        [this](int s, LONG type, const char* data, LONG size, const _IPC_FRAME_RECORD&) {
                          Receive(s, type, data, size);
                        });
  }

 private:
  const bool m_display;
  const int m_paneWidth, m_paneHeight;
  QWidget m_grid;
  std::vector<PlainPane*> m_panes;
  std::vector<std::unique_ptr<PlainStream>> m_decoders;
};

}  // namespace bench
