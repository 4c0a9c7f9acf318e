#include "platform/camsdk/player/PlayerStream.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/buffer.h>
#include <libavutil/frame.h>
}

#include <QImage>
#include <QImageWriter>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

#include "platform/camsdk/NetSdk.h"
#include "platform/camsdk/SdkLog.h"
#include "platform/camsdk/player/SoundOut.h"
#include "platform/ui/gdi.h"
#include "platform/ui/surface.h"
#include "platform/ui/window.h"

namespace camsdk::player {
namespace {

using namespace std::chrono_literals;

constexpr auto kIdleWake = 250ms;           // how often an idle thread looks at its window's size
constexpr auto kClockSlack = 2000ms;        // a time stamp this far off the clock starts it again
constexpr auto kLongestUndrawn = 200ms;     // a stream that is behind still draws this often
constexpr size_t kMostQueuedAudio = 64;     // audio frames waiting while sound is on
constexpr int kMaxBufferTick = 10000;
constexpr size_t kMostSpareBuffers = 4;     // decoded frames' buffers kept for the next input
constexpr size_t kBufferGrain = 64 * 1024;  // input buffers are made in these steps, so that they fit again
constexpr int kObjectKind = 0, kObjectCount = 4, kObjectPoints = 8, kObjectColour = 1032;
constexpr int kRectangleKind = 1;

std::atomic<void*> g_soloKey{nullptr};

int32_t ReadInt(const DisplayObject& object, int offset) {
  int32_t value = 0;
  std::memcpy(&value, object.bytes.data() + offset, sizeof value);
  return value;
}

// Where a picture of width x height lands in a window of the given size.
RECT PictureRect(int windowWidth, int windowHeight, int width, int height, bool fill) {
  if (fill || width <= 0 || height <= 0) return RECT{0, 0, windowWidth, windowHeight};
  const int64_t byWidth = static_cast<int64_t>(windowWidth) * height, byHeight = static_cast<int64_t>(windowHeight) * width;
  if (byWidth <= byHeight) {
    const int h = static_cast<int>(std::max<int64_t>(1, byWidth / width));
    const int top = (windowHeight - h) / 2;
    return RECT{0, top, windowWidth, top + h};
  }
  const int w = static_cast<int>(std::max<int64_t>(1, byHeight / height));
  const int left = (windowWidth - w) / 2;
  return RECT{left, 0, left + w, windowHeight};
}

void DrawObjects(HDC dc, const std::map<std::string, DisplayObject>& objects) {
  for (const auto& [name, object] : objects) {
    if (ReadInt(object, kObjectKind) != kRectangleKind || ReadInt(object, kObjectCount) < 2) continue;
    const int x1 = ReadInt(object, kObjectPoints), y1 = ReadInt(object, kObjectPoints + 4);
    const int x2 = ReadInt(object, kObjectPoints + 12), y2 = ReadInt(object, kObjectPoints + 16);
    const uint32_t colour = static_cast<uint32_t>(ReadInt(object, kObjectColour));
    HPEN pen = CreatePen(PS_SOLID, 2, RGB((colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2));
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
  }
}

}  // namespace

struct PlayerStream::Tools {
  VideoDecoder decoder;
  FrameScaler scaler;    // to the window
  FrameScaler snapshot;  // to the stream's own size
  FrameScaler native;    // to the stream's own size, for the display-finish callback
  SoundOut sound;
  // The memory DC a display-finish callback draws on, kept while the picture size stays.
  HDC memDc = nullptr;
  HBITMAP memBitmap = nullptr;
  HGDIOBJ oldBitmap = nullptr;
  int memWidth = 0, memHeight = 0;
  ~Tools() { FreeMemDc(); }
  void FreeMemDc() {
    if (memDc != nullptr) {
      SelectObject(memDc, oldBitmap);
      DeleteDC(memDc);
    }
    if (memBitmap != nullptr) DeleteObject(memBitmap);
    memDc = nullptr;
    memBitmap = nullptr;
    memWidth = memHeight = 0;
  }
};

void PlayerStream::SetSoloSound(void* key) { g_soloKey.store(key); }
void* PlayerStream::SoloSound() { return g_soloKey.load(); }

PlayerStream::PlayerStream(void* key) : m_key(key) {}

PlayerStream::~PlayerStream() { Stop(true); }

LONG PlayerStream::OpenVideo(const _IPC_VIDEO_HEADER& header) {
  // The camera's only video codec; a header that names another one is refused rather than decoded as garbage.
  if (header.Codec != IPC_CODEC_H264 && header.Codec != IPC_CODEC_NONE) return IPC_ERR_PLAYER_DECODER;
  std::lock_guard lock(m_mutex);
  m_videoHeader = header;
  if (m_videoHeader.ExtraSize < 0 || m_videoHeader.ExtraSize > IPC_VIDEO_EXTRA_MAX) m_videoHeader.ExtraSize = 0;
  for (const Packet& packet : m_video) m_queuedBytes -= static_cast<int64_t>(packet.size);
  m_video.clear();
  m_reopen = true;
  m_clockSet = false;
  m_wake.notify_one();
  return IPC_OK;
}

LONG PlayerStream::OpenAudio(const _IPC_AUDIO_HEADER& header) {
  if (header.Codec != IPC_CODEC_AAC && header.Codec != IPC_CODEC_NONE) return IPC_ERR_PLAYER_DECODER;
  std::lock_guard lock(m_mutex);
  for (const Packet& packet : m_audio) m_queuedBytes -= static_cast<int64_t>(packet.size);
  m_audio.clear();
  return IPC_OK;
}

LONG PlayerStream::Play(HWND window) {
  std::lock_guard lock(m_mutex);
  if (m_stop.load()) return IPC_ERR_NO_PLAYER;
  m_window = window;
  m_redraw = true;
  StartThread();
  return IPC_OK;
}

void PlayerStream::StartThread() {
  if (!m_thread.joinable() && !m_stop.load()) m_thread = std::thread(&PlayerStream::Run, this);
  m_wake.notify_one();
}

void PlayerStream::SetBufferTick(LONG ticks) {
  std::lock_guard lock(m_mutex);
  m_bufferTick = std::clamp<int>(ticks, 0, kMaxBufferTick);
}

void PlayerStream::SetFullFill(LONG fullFill) {
  std::lock_guard lock(m_mutex);
  m_fullFill = fullFill != 0 ? 1 : 0;
  m_redraw = true;
  m_wake.notify_one();
}

bool PlayerStream::BufferIsFull(LONG level) {
  std::lock_guard lock(m_mutex);
  if (m_queuedBytes >= kMaxQueuedBytes) return true;
  if (m_video.size() < 2) return false;
  const int64_t span = m_video.back().timeStamp - m_video.front().timeStamp;
  return span > static_cast<int64_t>(std::max<LONG>(level, 0)) * m_bufferTick;
}

LONG PlayerStream::InputVideo(const BYTE* data, LONG size, bool keyFrame, LONGLONG timeStamp) {
  if (data == nullptr || size <= 0) return IPC_ERR_INVALID_ARGUMENT;
  {
    std::lock_guard lock(m_mutex);
    if (m_stop.load()) return IPC_ERR_NO_PLAYER;
    if (m_queuedBytes + size > kMaxQueuedBytes) return IPC_ERR_PLAYER_FULL;
    BufferPtr copy = SpareBuffer(static_cast<size_t>(size));
    if (!copy) return IPC_ERR_PLAYER_FULL;
    std::memcpy(copy->data, data, static_cast<size_t>(size));
    std::memset(copy->data + size, 0, AV_INPUT_BUFFER_PADDING_SIZE);
    m_video.push_back(Packet{std::move(copy), size, keyFrame, timeStamp, Clock::now()});
    m_queuedBytes += size;
  }
  // Woken after the lock is let go: a thread woken under it would only wait again for the lock (a second switch
  // for every frame). The caller's reference keeps the stream alive until here.
  m_wake.notify_one();
  return IPC_OK;
}

// A buffer of at least size + padding bytes: a spare one of a decoded frame when one fits (a steady stream
// then allocates nothing per frame), else a new one. m_mutex held.
BufferPtr PlayerStream::SpareBuffer(size_t size) {
  const size_t needed = size + AV_INPUT_BUFFER_PADDING_SIZE;
  for (auto it = m_spare.begin(); it != m_spare.end(); ++it) {
    if ((*it)->size >= needed) {
      BufferPtr buffer = std::move(*it);
      m_spare.erase(it);
      return buffer;
    }
  }
  return BufferPtr(av_buffer_alloc((needed + kBufferGrain - 1) / kBufferGrain * kBufferGrain));
}

LONG PlayerStream::InputAudio(const BYTE* data, LONG size) {
  if (data == nullptr || size <= 0) return IPC_ERR_INVALID_ARGUMENT;
  void* solo = g_soloKey.load();
  std::lock_guard lock(m_mutex);
  if (m_stop.load()) return IPC_ERR_NO_PLAYER;
  // Unheard sound is not kept.
  if (!(solo != nullptr ? solo == m_key : m_soundOn)) return IPC_OK;
  if (m_audio.size() >= kMostQueuedAudio) {
    m_queuedBytes -= static_cast<int64_t>(m_audio.front().size);
    m_audio.pop_front();
  }
  BufferPtr copy = CopyToBuffer(data, size);
  if (!copy) return IPC_ERR_PLAYER_FULL;
  m_audio.push_back(Packet{std::move(copy), size, true, 0});
  m_queuedBytes += size;
  m_wake.notify_one();
  return IPC_OK;
}

void PlayerStream::ClearBuffer() {
  std::lock_guard lock(m_mutex);
  m_video.clear();
  m_audio.clear();
  m_queuedBytes = 0;
  m_flush = true;
  m_clockSet = false;
  m_wake.notify_one();
}

void PlayerStream::Refresh() {
  std::lock_guard lock(m_mutex);
  m_redraw = true;
  m_wake.notify_one();
}

void PlayerStream::AddDisplayObject(const std::string& name, const DisplayObject& object) {
  std::lock_guard lock(m_mutex);
  m_objects[name] = object;
  m_redraw = true;
  m_wake.notify_one();
}

void PlayerStream::SetDisplayFinish(fDisplayFinishCallBack callback, void* user) {
  std::lock_guard lock(m_mutex);
  m_displayFinish = callback;
  m_displayUser = user;
}

void PlayerStream::SetStatusCallback(fPlayerStatusCallBack callback, void* user) {
  std::lock_guard lock(m_mutex);
  m_callback = callback;
  m_callbackUser = user;
}

LONG PlayerStream::CatchPicture(const std::string& nativePath) {
  if (nativePath.empty()) return IPC_ERR_INVALID_ARGUMENT;
  std::lock_guard lock(m_mutex);
  if (m_stop.load()) return IPC_ERR_NO_PLAYER;
  m_snapshots.push_back(nativePath);
  m_wake.notify_one();
  return IPC_OK;
}

void PlayerStream::SetSound(bool on) {
  std::lock_guard lock(m_mutex);
  m_soundOn = on;
  if (!on) {
    for (const Packet& packet : m_audio) m_queuedBytes -= static_cast<int64_t>(packet.size);
    m_audio.clear();
  }
  m_wake.notify_one();
}

LONG PlayerStream::ShowPicture(HWND window, const std::string& nativePath) {
  QImage image(QString::fromStdString(nativePath));
  if (image.isNull()) {
    Log(1, "player %p: cannot read the picture %s", m_key, nativePath.c_str());
    return IPC_ERR_OPEN_FILE;
  }
  image = image.convertToFormat(QImage::Format_RGB32);  // B, G, R, 255 in memory
  FramePtr frame = FrameFromBgra(image.constBits(), image.width(), image.height(), static_cast<int>(image.bytesPerLine()));
  if (!frame) return IPC_ERR_OPEN_FILE;
  std::lock_guard lock(m_mutex);
  if (m_stop.load()) return IPC_ERR_NO_PLAYER;
  for (const Packet& packet : m_video) m_queuedBytes -= static_cast<int64_t>(packet.size);
  m_video.clear();
  m_window = window;
  m_picture = std::move(frame);
  StartThread();
  return IPC_OK;
}

LONG PlayerStream::CatchYuv(BYTE* area, LONG* size, LONG* width, LONG* height, LONG* stride) {
  if (size == nullptr) return IPC_ERR_INVALID_ARGUMENT;
  std::lock_guard lock(m_frameMutex);
  if (!m_lastFrame) return IPC_ERR_NO_FRAME;
  int lumaStride = 0;
  const int64_t copied = CopyYuv420(*m_lastFrame, area, std::max<LONG>(*size, 0), &lumaStride);
  if (copied == 0) return IPC_ERR_NO_FRAME;
  if (copied < 0) {
    *size = static_cast<LONG>(-copied);
    return IPC_ERR_YUV_AREA_SMALL;
  }
  *size = static_cast<LONG>(copied);
  if (width != nullptr) *width = m_lastFrame->width;
  if (height != nullptr) *height = m_lastFrame->height;
  if (stride != nullptr) *stride = lumaStride;
  return static_cast<LONG>(copied);
}

void PlayerStream::Stop(bool wait) {
  {
    std::lock_guard lock(m_mutex);
    m_stop.store(true);
    m_wake.notify_one();
  }
  if (wait && m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) m_thread.join();
}

void PlayerStream::Run() {
  Tools tools;
  while (Pass(tools)) {
  }
}

PlayerStream::Clock::time_point PlayerStream::DueTime(const Packet& packet, Clock::time_point now) {
  const auto tick = std::chrono::milliseconds(m_bufferTick);
  if (!m_clockSet) {
    // The clock starts at the first frame's arrival, not when the thread first gets to it.
    m_clockSet = true;
    m_baseStamp = packet.timeStamp;
    m_baseWall = packet.arrival != Clock::time_point{} ? std::min(packet.arrival, now) : now;
  }
  // A frame that arrived earlier on the camera's clock than the first one did moves the clock forward: the
  // buffer then holds frames BufferTick ms after the quickest arrival, not after whatever delay the first one had.
  if (packet.arrival != Clock::time_point{}) {
    const auto earliest = packet.arrival - std::chrono::milliseconds(packet.timeStamp - m_baseStamp);
    if (earliest < m_baseWall) m_baseWall = earliest;
  }
  auto due = m_baseWall + std::chrono::milliseconds(packet.timeStamp - m_baseStamp) + tick;
  if (due > now + tick + kClockSlack) {
    // The camera's clock jumped ahead (or a stamp is garbage): this frame starts the clock again.
    m_baseStamp = packet.timeStamp;
    m_baseWall = now;
    due = now + tick;
  } else if (due < now - kClockSlack) {
    // Far behind (a stalled thread, a clock that went back): show from now on without the old debt.
    m_baseStamp = packet.timeStamp;
    m_baseWall = now - tick;
    due = now;
  }
  return due;
}

bool PlayerStream::Pass(Tools& tools) {
  std::unique_lock lock(m_mutex);
  if (m_stop.load()) return false;
  const auto now = Clock::now();
  std::optional<Packet> video;
  bool newerDue = false;
  auto wakeAt = now + kIdleWake;
  if (!m_video.empty()) {
    const auto due = DueTime(m_video.front(), now);
    if (due <= now) {
      video = std::move(m_video.front());
      m_video.pop_front();
      m_queuedBytes -= static_cast<int64_t>(video->size);
      newerDue = !m_video.empty() && DueTime(m_video.front(), now) <= now;
    } else {
      wakeAt = std::min(wakeAt, due);
    }
  }
  bool haveFrame;
  {
    std::lock_guard frameLock(m_frameMutex);
    haveFrame = m_lastFrame != nullptr;
  }
  const bool work = video || m_reopen || m_flush || m_redraw || m_picture || !m_audio.empty() ||
                    (!m_snapshots.empty() && haveFrame);
  if (!work) {
    m_wake.wait_until(lock, wakeAt);
    const HWND window = m_window;
    lock.unlock();
    // A window that changed size gets the last picture again at its new size.
    if (haveFrame && window != nullptr) {
      const auto surface = ui::WindowSurface(window);
      if (surface && (surface->Size().width() != m_drawnWidth || surface->Size().height() != m_drawnHeight)) Draw(tools);
    }
    return true;
  }
  const bool reopen = std::exchange(m_reopen, false);
  const _IPC_VIDEO_HEADER header = m_videoHeader;
  const bool flush = std::exchange(m_flush, false);
  bool redraw = std::exchange(m_redraw, false);
  FramePtr picture = std::move(m_picture);
  std::deque<Packet> audio;
  audio.swap(m_audio);
  for (const Packet& packet : audio) m_queuedBytes -= static_cast<int64_t>(packet.size);
  void* solo = g_soloKey.load();
  const bool soundOn = solo != nullptr ? solo == m_key : m_soundOn;
  lock.unlock();

  if (reopen) {
    if (!tools.decoder.Open(header.Extra, header.ExtraSize))
      Log(1, "player %p: no H.264 decoder could be opened", m_key);
    m_waitKey = true;
  }
  if (flush) {
    tools.decoder.Flush();
    m_waitKey = true;
  }
  if (!soundOn) {
    tools.sound.Close();
  } else {
    for (const Packet& packet : audio) tools.sound.Play(packet.data->data, packet.size);
  }
  if (picture) {
    SetLastFrame(std::move(picture));
    redraw = true;
  }
  if (video) {
    const auto before = m_lastDraw;
    Decode(tools, *video, newerDue);
    if (m_lastDraw != before) redraw = false;
    // The decoder keeps no reference to a buffer it has consumed unless it says so by holding it.
    if (video->data && av_buffer_is_writable(video->data.get()) != 0) {
      std::lock_guard relock(m_mutex);
      if (m_spare.size() < kMostSpareBuffers) m_spare.push_back(std::move(video->data));
    }
  }
  std::vector<std::string> snapshots;
  {
    std::lock_guard relock(m_mutex);
    std::lock_guard frameLock(m_frameMutex);
    if (m_lastFrame) snapshots.swap(m_snapshots);
  }
  if (!snapshots.empty()) WriteSnapshots(tools, snapshots);
  if (redraw) Draw(tools);
  return true;
}

void PlayerStream::Decode(Tools& tools, const Packet& packet, bool newerDue) {
  if (m_waitKey && !packet.keyFrame) return;
  FramePtr frame;
  switch (tools.decoder.Decode(*packet.data, packet.size, frame)) {
    case VideoDecoder::Result::Picture:
      m_waitKey = false;
      SetLastFrame(std::move(frame));
      // Frames that are late anyway are decoded but not drawn: only the newest one shows.
      if (!newerDue || Clock::now() - m_lastDraw > kLongestUndrawn) Draw(tools);
      return;
    case VideoDecoder::Result::NoPicture:
      m_waitKey = false;
      return;
    case VideoDecoder::Result::Error:
      // The picture would be damaged until the next key frame; keep the last clean one until then.
      if (m_errors++ % 100 == 0)
        Log(1, "player %p: a video frame did not decode (%d so far); waiting for the next key frame", m_key, m_errors);
      tools.decoder.Flush();
      m_waitKey = true;
      return;
  }
}

void PlayerStream::SetLastFrame(FramePtr frame) {
  std::lock_guard lock(m_frameMutex);
  m_lastFrame = std::move(frame);
}

void PlayerStream::Draw(Tools& tools) {
  HWND window;
  bool fill;
  std::map<std::string, DisplayObject> objects;
  fDisplayFinishCallBack displayFinish;
  void* displayUser;
  {
    std::lock_guard lock(m_mutex);
    window = m_window;
    fill = m_fullFill != 0;
    objects = m_objects;
    displayFinish = m_displayFinish;
    displayUser = m_displayUser;
  }
  m_lastDraw = Clock::now();
  if (window == nullptr) return;
  const auto surface = ui::WindowSurface(window);
  if (!surface) return;
  const int windowWidth = surface->Size().width(), windowHeight = surface->Size().height();
  m_drawnWidth = windowWidth;
  m_drawnHeight = windowHeight;
  if (windowWidth <= 0 || windowHeight <= 0) return;
  FramePtr frame;
  {
    std::lock_guard lock(m_frameMutex);
    if (!m_lastFrame) return;
    frame = RefFrame(m_lastFrame.get());
  }
  if (!frame) return;
  if (displayFinish == nullptr && DrawIntoSurface(tools, *surface, *frame, fill, window, objects)) return;
  const RECT place = PictureRect(windowWidth, windowHeight, frame->width, frame->height, fill);
  const int width = place.right - place.left, height = place.bottom - place.top;
  const uint8_t* rows = displayFinish != nullptr ? tools.native.ToBgra(*frame, frame->width, frame->height)
                                                 : tools.scaler.ToBgra(*frame, width, height);
  if (rows == nullptr) return;
  HDC dc = ::GetDC(window);
  if (dc == nullptr) return;
  if (!fill) {
    // The bars around a picture that keeps its aspect.
    HBRUSH black = reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    const RECT bars[] = {{0, 0, windowWidth, place.top}, {0, place.bottom, windowWidth, windowHeight},
                         {0, place.top, place.left, place.bottom}, {place.right, place.top, windowWidth, place.bottom}};
    for (const RECT& bar : bars)
      if (bar.right > bar.left && bar.bottom > bar.top) FillRect(dc, &bar, black);
  }
  BITMAPINFO info{};
  if (displayFinish != nullptr) {
    // At the stream's own size into a memory DC, the callback draws on it, then one stretch onto the window.
    if (tools.memDc == nullptr || tools.memWidth != frame->width || tools.memHeight != frame->height) {
      tools.FreeMemDc();
      tools.memDc = CreateCompatibleDC(dc);
      tools.memBitmap = CreateCompatibleBitmap(dc, frame->width, frame->height);
      tools.oldBitmap = SelectObject(tools.memDc, tools.memBitmap);
      tools.memWidth = frame->width;
      tools.memHeight = frame->height;
    }
    info.bmiHeader =
        BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), frame->width, -frame->height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    SetDIBitsToDevice(tools.memDc, 0, 0, static_cast<DWORD>(frame->width), static_cast<DWORD>(frame->height), 0, 0,
                      0, static_cast<UINT>(frame->height), rows, &info, DIB_RGB_COLORS);
    displayFinish(m_key, tools.memDc, frame->width, frame->height, displayUser);
    SetStretchBltMode(dc, HALFTONE);
    StretchBlt(dc, place.left, place.top, width, height, tools.memDc, 0, 0, frame->width, frame->height, SRCCOPY);
  } else {
    info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    SetDIBitsToDevice(dc, place.left, place.top, static_cast<DWORD>(width), static_cast<DWORD>(height), 0, 0, 0,
                      static_cast<UINT>(height), rows, &info, DIB_RGB_COLORS);
  }
  DrawObjects(dc, objects);
  ::ReleaseDC(window, dc);
}

// The usual drawing: the frame scaled into the window's surface under its lock, with no device context in between;
// display objects go over it through a DC before the lock is let go, so the window never shows the picture without
// them. A picture width of whole vector blocks is scaled straight into the surface; any other width (a pane's
// width is whatever the layout leaves, often odd) is scaled into the scaler's own rows before the lock is taken,
// so the window thread never waits for the scaling, and copied in row by row. False when the surface does not allow it or
// changed size meanwhile (the caller then draws through SetDIBitsToDevice).
bool PlayerStream::DrawIntoSurface(Tools& tools, ui::Surface& surface, const AVFrame& frame, bool fill, HWND window,
                                   const std::map<std::string, DisplayObject>& objects) {
  const QSize size = surface.Size();
  const int windowWidth = size.width(), windowHeight = size.height();
  const RECT place = PictureRect(windowWidth, windowHeight, frame.width, frame.height, fill);
  const int width = place.right - place.left, height = place.bottom - place.top;
  if (windowWidth <= 0 || windowHeight <= 0 || width <= 0 || height <= 0) return false;
  const bool straight = width % FrameScaler::kWholeBlocks == 0;
  // libswscale converts to an odd width on a path without vector code, four times slower than to the even width
  // beside it: an odd picture is scaled one pixel wider and its last column left out.
  const int scaledWidth = width + (width & 1);
  const uint8_t* scaled = straight ? nullptr : tools.scaler.ToBgra(frame, scaledWidth, height);
  if (!straight && scaled == nullptr) return false;
  // GetDC looks the window up under the window layer's lock, so it comes before the surface's lock, never inside.
  HDC dc = objects.empty() ? nullptr : ::GetDC(window);
  bool drawn = false;
  {
    std::lock_guard lock(surface.Mutex());
    QImage& image = surface.Image();
    const qsizetype stride = image.bytesPerLine();
    if (image.format() == QImage::Format_RGB32 && image.size() == size) {
      uint8_t* first = image.bits() + place.top * stride + static_cast<qsizetype>(place.left) * 4;
      if (straight) {
        drawn = tools.scaler.ToBgra(frame, width, height, first, static_cast<int>(stride));
      } else {
        const size_t rowBytes = static_cast<size_t>(width) * 4, scaledBytes = static_cast<size_t>(scaledWidth) * 4;
        for (int y = 0; y < height; ++y) std::memcpy(first + y * stride, scaled + y * scaledBytes, rowBytes);
        drawn = true;
      }
    }
    if (drawn) {
      QRect changed(place.left, place.top, width, height);
      if (!fill) {
        // The bars around a picture that keeps its aspect, opaque black.
        const QRect bars[] = {{0, 0, windowWidth, place.top},
                              {0, place.bottom, windowWidth, windowHeight - place.bottom},
                              {0, place.top, place.left, height},
                              {place.right, place.top, windowWidth - place.right, height}};
        for (const QRect& bar : bars) {
          if (bar.isEmpty()) continue;
          for (int y = bar.top(); y <= bar.bottom(); ++y)
            std::fill_n(reinterpret_cast<QRgb*>(image.scanLine(y)) + bar.left(), bar.width(), 0xFF000000u);
          changed |= bar;
        }
      }
      if (dc != nullptr) DrawObjects(dc, objects);
      surface.MarkDirty(changed);
    }
  }
  if (dc != nullptr) ::ReleaseDC(window, dc);
  return drawn;
}

void PlayerStream::WriteSnapshots(Tools& tools, const std::vector<std::string>& paths) {
  FramePtr frame;
  {
    std::lock_guard lock(m_frameMutex);
    frame = RefFrame(m_lastFrame.get());
  }
  const uint8_t* rows = frame ? tools.snapshot.ToBgra(*frame, frame->width, frame->height) : nullptr;
  for (const std::string& path : paths) {
    bool written = false;
    if (rows != nullptr) {
      const QImage image(rows, frame->width, frame->height, frame->width * 4, QImage::Format_RGB32);
      // Through a temporary file, so that a viewer never opens half a picture.
      const std::string part = path + ".part";
      QImageWriter writer(QString::fromStdString(part), "jpg");
      writer.setQuality(90);
      written = writer.write(image) && std::rename(part.c_str(), path.c_str()) == 0;
      if (!written) std::remove(part.c_str());
    }
    if (!written) {
      Log(1, "player %p: the snapshot %s could not be written", m_key, path.c_str());
      continue;
    }
    fPlayerStatusCallBack callback;
    void* user;
    {
      std::lock_guard lock(m_mutex);
      callback = m_callback;
      user = m_callbackUser;
    }
    if (callback != nullptr) callback(m_key, IPC_PLAYER_EVENT_SNAPSHOT_DONE, 0, user);
  }
}

}  // namespace camsdk::player
