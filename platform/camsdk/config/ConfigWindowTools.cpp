// The configuration window's PTZ, preview and maintenance pages.
#include <tinyxml.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "platform/camsdk/CameraXml.h"
#include "platform/camsdk/NetSdk.h"
#include "platform/camsdk/PlayerStreams.h"
#include "platform/camsdk/SdkLog.h"
#include "platform/camsdk/config/ConfigWindow.h"
#include "platform/ui/combobox.h"
#include "platform/ui/edit.h"
#include "platform/ui/filedialog.h"
#include "platform/ui/msgbox.h"
#include "platform/ui/progress.h"
#include "platform/ui/static.h"
#include "platform/win/codepage.h"

namespace camsdk::config {
namespace {

constexpr int kMargin = 12;
// Left edge of the tool pages' controls: 12 + 170 + 14 = 196. The worked positions in the build
// methods start from it and from kTop.
constexpr int kPageX = kMargin + 170 + 14;
constexpr int kTop = 36;
// Sent by PtzRelease with both speeds at 0; it ends zooming as well as panning and tilting.
constexpr int kPtzStop = 26;
constexpr LONG kPreviewChannel = 1;  // the sub stream: the preview is small
constexpr int kPreviewWidth = 480;
constexpr int kPreviewHeight = 270;

// Stored as the second half of an m_buttons entry. The tool pages register these with -1 as the
// page, in place of a page index.
enum ToolAction {
  kActPresetGo = 10,
  kActPresetSet = 11,
  kActPresetDelete = 12,
  kActReboot = 20,
  kActFormat = 21,
  kActUpgrade = 22,
  kActExport = 23,
  kActImport = 24,
};

// One button of the 3 x 3 pad: the command sent while it is held, its label and its cell, counted
// from 0 at the top left.
struct Direction {
  int command;
  const wchar_t* text;
  int column, row;
};

// The eight directions around the automatic pan, as the camera numbers them.
const Direction kDirections[] = {{21, L"↖", 0, 0}, {17, L"↑", 1, 0}, {22, L"↗", 2, 0}, {19, L"←", 0, 1},
                                 {25, L"⟳", 1, 1}, {20, L"→", 2, 1}, {23, L"↙", 0, 2}, {18, L"↓", 1, 2},
                                 {24, L"↘", 2, 2}};

// The format is usually a translated text, so the compiler cannot check the arguments against it.
// Each language's text must keep the same placeholders, in the same order and of the same types,
// as the calls pass.
std::wstring FormatText(const wchar_t* format, ...) {
  wchar_t text[1024];
  va_list args;
  va_start(args, format);
  std::vswprintf(text, sizeof text / sizeof text[0], format, args);
  va_end(args);
  return text;
}

// A path as the SDK takes it (the program's code page), quoted for an XML attribute.
std::string XmlPath(const CString& path) {
  std::string escaped;
  // Escaping keeps an ampersand or a quote in a file name from breaking the attribute the path is
  // placed in.
  TiXmlBase::EncodeString(win::WideToAnsi(path.GetString()), &escaped);
  return escaped;
}

// Turns a progress event into 0 to 100, or -1 when there is nothing usable to show: no root
// element, a negative start, or a filesize that is missing or not positive. A missing start counts
// as 0.
int Percent(const std::string& xml) {
  TiXmlDocument doc;
  ReadCameraXml(doc, xml, {0, "progress event"});  // a malformed text keeps what it held before
  const TiXmlElement* e = doc.RootElement();
  if (e == nullptr) return -1;
  const long long done = std::atoll(e->Attribute("start") ? e->Attribute("start") : "0");
  const long long total = std::atoll(e->Attribute("filesize") ? e->Attribute("filesize") : "0");
  if (total <= 0 || done < 0) return -1;
  // Multiplying first keeps the fraction: start 512 of filesize 2048 gives 51200 / 2048 = 25,
  // while dividing first would give 0 until the end. The 64-bit type matters, since times 100 a
  // file of about 22 MB already exceeds 32 bits. A start beyond the size is capped at 100.
  return int(std::min<long long>(done * 100 / total, 100));
}

}  // namespace

// The message still goes on to the button, which needs it for its pressed look and for capturing
// the mouse. With the capture held, a release outside the button arrives here too and stops the
// movement.
LRESULT ConfigWindow::PressButton::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_LBUTTONDOWN) m_owner->PtzPress(m_command);
  if (message == WM_LBUTTONUP) m_owner->PtzRelease();
  return CButton::WindowProc(message, wParam, lParam);
}

void ConfigWindow::BuildToolPages() {
  BuildPtzPage();
  BuildPreviewPage();
  BuildMaintenancePage();
}

void ConfigWindow::BuildPtzPage() {
  Page page;
  page.kind = PageKind::Ptz;
  constexpr int kCell = 48;
  for (const Direction& d : kDirections) {
    // Built by hand because Make can only default-construct a control, and PressButton needs its
    // owner and command.
    auto button = std::make_unique<PressButton>(this, d.command);
    // Cells repeat every 48 + 6 = 54 pixels, so column 2 starts at 196 + 108 = 304.
    const int x = kPageX + d.column * (kCell + 6);
    const int y = kTop + d.row * (kCell + 6);
    button->Create(d.text, WS_CHILD | BS_PUSHBUTTON, CRect(x, y, x + kCell, y + kCell), this, NextId());
    button->SetFont(&m_font, FALSE);
    // The raw pointer has to be taken before the move below, which leaves button empty. The page
    // merely refers to the control; m_owned keeps it alive.
    page.controls.push_back(button.get());
    m_owned.push_back(std::move(button));
  }
  const int zoomX = kPageX + 3 * (kCell + 6) + 20;
  int y = kTop;
  // Zoom works like the pad: the camera zooms while the button is held, and PtzRelease stops it.
  for (const auto& [command, text] : {std::pair{11, Txt::ZoomIn}, std::pair{12, Txt::ZoomOut}}) {
    auto button = std::make_unique<PressButton>(this, command);
    button->Create(T(text).c_str(), WS_CHILD | BS_PUSHBUTTON, CRect(zoomX, y, zoomX + 100, y + 32), this, NextId());
    button->SetFont(&m_font, FALSE);
    page.controls.push_back(button.get());
    m_owned.push_back(std::move(button));
    y += 40;
  }
  y = kTop + 3 * (kCell + 6) + 12;
  AddStatic(page, T(Txt::Speed), kPageX, y + 4, 90, 20);
  m_speed = Make<CComboBox>();
  // For a drop-down combo box the height includes the opened list, hence 240 for a control that
  // looks one line high.
  m_speed->Create(WS_CHILD | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, CRect(kPageX + 100, y, kPageX + 180, y + 240),
                  this, NextId());
  m_speed->SetFont(&m_font, FALSE);
  // The order of the entries matters, because PtzPress derives the speed from the index. The box
  // is created without sorting, which would put "10" right after "1".
  for (int speed = 1; speed <= 10; ++speed) m_speed->AddString(std::to_wstring(speed).c_str());
  // Index 5 is speed 6, the same value PtzPress falls back to when there is no speed box.
  m_speed->SetCurSel(5);
  page.controls.push_back(m_speed);
  y += 36;
  AddStatic(page, T(Txt::Preset), kPageX, y + 4, 90, 20);
  m_preset = Make<CEdit>();
  m_preset->Create(WS_CHILD | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL | ES_NUMBER,
                   CRect(kPageX + 100, y, kPageX + 180, y + 24), this, NextId());
  m_preset->SetFont(&m_font, FALSE);
  // Three digits still allow 0 and 256 to 999, so PresetCommand checks the range itself.
  m_preset->SetLimitText(3);
  page.controls.push_back(m_preset);
  int x = kPageX + 190;
  for (const auto& [action, text] :
       {std::pair{kActPresetGo, Txt::PresetGo}, std::pair{kActPresetSet, Txt::PresetSet},
        std::pair{kActPresetDelete, Txt::PresetDelete}}) {
    const UINT id = NextId();
    AddButton(page, T(text), x, y - 2, 80, 28, id);
    m_buttons[id] = {-1, action};
    x += 88;
  }
  // Hidden before AddPage takes the page over by move; after that the local page can no longer be
  // used to reach its controls.
  for (CWnd* c : page.controls) c->ShowWindow(SW_HIDE);
  AddPage(std::move(page), T(Txt::Ptz));
}

// Starts a movement that lasts until PtzRelease. The one chosen speed goes into both axes,
// whatever the direction: index 5 in the list sends hspeed 6 and vspeed 6. A negative result is
// shown in the status line.
void ConfigWindow::PtzPress(int command) {
  const int speed = m_speed != nullptr ? m_speed->GetCurSel() + 1 : 6;
  char text[160];
  std::snprintf(text, sizeof text,
                "<xml><cmd>PTZControl</cmd><command>%d</command><hspeed>%d</hspeed><vspeed>%d</vspeed></xml>",
                command, speed, speed);
  m_moving = true;
  const LONG result = m_params.actions->PTZControlEx(text);
  if (result < 0) SetStatus(FormatText(T(Txt::RequestFailed).c_str(), int(result)));
}

void ConfigWindow::PtzRelease() {
  // Every release stops the camera, whatever was pressed: a camera never keeps moving after the button is let go.
  m_moving = false;
  char text[160];
  std::snprintf(text, sizeof text,
                "<xml><cmd>PTZControl</cmd><command>%d</command><hspeed>0</hspeed><vspeed>0</vspeed></xml>",
                kPtzStop);
  m_params.actions->PTZControlEx(text);
}

// Sends the preset command for the number typed, using the same PTZControlEx entry as the
// movements. Numbers outside 1 to 255 are refused here with a message and nothing reaches the
// camera.
void ConfigWindow::PresetCommand(int command) {
  CString typed;
  m_preset->GetWindowText(typed);
  // Text that does not start with a number gives 0, which the lower limit then rejects.
  const long number = std::wcstol(typed.GetString(), nullptr, 10);
  if (typed.IsEmpty() || number < 1 || number > 255) {
    // The limits are passed as 64-bit values, so the OutOfRange text must use matching
    // placeholders.
    SetStatus(FormatText(T(Txt::OutOfRange).c_str(), T(Txt::Preset).c_str(), 1LL, 255LL));
    return;
  }
  char text[160];
  std::snprintf(text, sizeof text, "<xml><cmd>PTZPreset</cmd><command>%d</command><preset>%ld</preset></xml>",
                command, number);
  const LONG result = m_params.actions->PTZControlEx(text);
  if (result < 0) SetStatus(FormatText(T(Txt::RequestFailed).c_str(), int(result)));
}

void ConfigWindow::BuildPreviewPage() {
  Page page;
  page.kind = PageKind::Preview;
  // Static, so that every configuration window registers its picture class with the same brush
  // instead of creating one each.
  static HBRUSH black = ::CreateSolidBrush(RGB(0, 0, 0));
  auto video = std::make_unique<CWnd>();
  video->CreateEx(0, AfxRegisterWndClass(0, nullptr, black), L"", WS_CHILD,
                  CRect(kPageX, kTop, kPageX + kPreviewWidth, kTop + kPreviewHeight), this, NextId());
  // Moving the unique_ptr into m_owned does not move the window object, so this address stays
  // valid as the player's key.
  m_video = video.get();
  page.controls.push_back(video.get());
  m_owned.push_back(std::move(video));
  // Must remain the last control added to this page: StartPreview finds its message line with
  // controls.back().
  AddStatic(page, L"", kPageX, kTop + kPreviewHeight + 8, kPreviewWidth, 20);
  for (CWnd* c : page.controls) c->ShowWindow(SW_HIDE);
  AddPage(std::move(page), T(Txt::Preview));
}

// Asks the host for the sub stream and shows the outcome under the picture. The picture itself
// starts later, when PreviewData receives a stream header.
void ConfigWindow::StartPreview() {
  Page* page = nullptr;
  for (Page& p : m_pages)
    if (p.kind == PageKind::Preview) page = &p;
  CWnd* line = page != nullptr ? page->controls.back() : nullptr;
  {
    // Set before the stream is requested, because data may arrive on the stream's thread before
    // the request returns; with the flag still off, PreviewData would drop the header and nothing
    // would play. The lock is released before the request, so a callback made during it can take
    // the lock.
    std::lock_guard<std::mutex> guard(m_previewLock);
    m_previewOn = true;
    m_previewOpened = false;
  }
  const LONG result = m_streamFn != nullptr ? m_streamFn(kPreviewChannel, &PreviewData, this, m_streamUser) : -1;
  // Zero counts as a refusal too, and a missing stream callback is treated as -1. The flag is
  // taken back so that StopPreview has nothing to end.
  if (result <= 0) {
    {
      std::lock_guard<std::mutex> guard(m_previewLock);
      m_previewOn = false;
    }
    Log(1, "configuration window %ld: the preview stream was refused (%ld)", long(m_params.id), long(result));
    if (line != nullptr) line->SetWindowText(FormatText(T(Txt::PreviewFailed).c_str(), int(result)).c_str());
    return;
  }
  if (line != nullptr) line->SetWindowText(T(Txt::PreviewWaiting).c_str());
}

// Does nothing when no preview is on, so repeated calls are harmless. Otherwise the order is: stop
// the source, turn the flag off, delete the player stream.
void ConfigWindow::StopPreview() {
  {
    std::lock_guard<std::mutex> guard(m_previewLock);
    if (!m_previewOn) return;
  }
  // Called without the lock: if the host waits here for its stream thread, a PreviewData call
  // waiting for the lock would otherwise block both.
  if (m_streamFn != nullptr) m_streamFn(kPreviewChannel, nullptr, nullptr, m_streamUser);
  {
    // Taking the lock waits for a PreviewData call in progress, and later calls see the flag off
    // and return. The player stream can then be deleted without anyone feeding it.
    std::lock_guard<std::mutex> guard(m_previewLock);
    m_previewOn = false;
    m_previewOpened = false;
  }
  IP_TPS_DeleteStream(m_video);
}

void ConfigWindow::Shutdown() { StopPreview(); }

// Receives the stream on its own thread, with the window passed as user. The lock is held through
// the player calls, so StopPreview cannot delete the stream in the middle of one. A header opens
// the player; video is passed on once that has succeeded.
LONG ConfigWindow::PreviewData(LONG type, char* data, LONG length, LONG keyFrame, LONGLONG stamp, void* user) {
  auto* self = static_cast<ConfigWindow*>(user);
  if (self == nullptr || data == nullptr || length <= 0) return 0;
  std::lock_guard<std::mutex> guard(self->m_previewLock);
  if (!self->m_previewOn) return 0;
  void* key = self->m_video;
  if (type == IPC_STREAM_DATA_HEADER) {
    if (length < LONG(sizeof(_STREAM_HEADER))) return 0;
    _STREAM_HEADER header;
    // Copied out because the incoming buffer is plain bytes with no promised alignment for the
    // structure.
    std::memcpy(&header, data, sizeof header);
    // Other codecs leave m_previewOpened off, so their frames are dropped below.
    if (header.VideoPresent == 0 || header.Video.Codec != IPC_CODEC_H264) return 0;
    if (IP_TPS_OpenStream(key, reinterpret_cast<const BYTE*>(&header.Video), LONG(sizeof header.Video), 0, 30) != 0)
      return 0;
    IP_TPS_SetBufferTick(key, 0);
    IP_TPS_SetFullFillStatus(key, 0);
    IP_TPS_Play(key, self->m_video->m_hWnd);
    self->m_previewOpened = true;
    return 0;
  }
  if (type == IPC_STREAM_DATA_VIDEO && self->m_previewOpened)
    IP_TPS_InputVideoData(key, reinterpret_cast<const BYTE*>(data), length, keyFrame, stamp);
  return 0;
}

// Five buttons, 38 pixels apart from y = 36, leave y at 226; the progress bar then starts at 236
// and its text at 264.
void ConfigWindow::BuildMaintenancePage() {
  Page page;
  page.kind = PageKind::Maintenance;
  int y = kTop;
  for (const auto& [action, text] :
       {std::pair{kActReboot, Txt::Reboot}, std::pair{kActFormat, Txt::Format}, std::pair{kActUpgrade, Txt::Upgrade},
        std::pair{kActExport, Txt::ExportConfig}, std::pair{kActImport, Txt::ImportConfig}}) {
    const UINT id = NextId();
    AddButton(page, T(text), kPageX, y, 200, 30, id);
    m_buttons[id] = {-1, action};
    y += 38;
  }
  m_progress = Make<CProgressCtrl>();
  m_progress->Create(WS_CHILD, CRect(kPageX, y + 10, kPageX + 420, y + 30), this, NextId());
  m_progress->SetRange(0, 100);
  page.controls.push_back(m_progress);
  m_progressText = AddStatic(page, L"", kPageX, y + 38, 420, 20);
  for (CWnd* c : page.controls) c->ShowWindow(SW_HIDE);
  AddPage(std::move(page), T(Txt::Maintenance));
}

// Cancelling or closing the box counts as no. The box runs its own message loop, so the window can
// still handle other messages while the question is open.
bool ConfigWindow::Confirm(Txt question) {
  return ::MessageBox(m_hWnd, T(question).c_str(), T(Txt::Maintenance).c_str(), MB_OKCANCEL | MB_ICONQUESTION) ==
         IDOK;
}

// A result of 0 or more means the request was sent, not that the camera has finished it. Failures
// are logged and shown here, so callers need only add their own message on success.
LONG ConfigWindow::SendSystem(LONG command, LONG value, const std::string& data) {
  const LONG result = m_params.actions->SystemControl(command, value, data.c_str());
  if (result < 0) {
    Log(1, "configuration window %ld: system command %ld not sent (%ld)", long(m_params.id), long(command),
        long(result));
    SetStatus(FormatText(T(Txt::RequestFailed).c_str(), int(result)));
  }
  return result;
}

void ConfigWindow::Reboot() {
  if (!Confirm(Txt::ConfirmReboot)) return;
  if (SendSystem(1007, 0, "") >= 0) SetStatus(T(Txt::Rebooting));
}

void ConfigWindow::FormatStorage() {
  if (!Confirm(Txt::ConfirmFormat)) return;
  if (SendSystem(1017, 0, "") >= 0) SetStatus(T(Txt::Formatting));
}

void ConfigWindow::Upgrade() {
  CFileDialog dialog(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, T(Txt::FirmwareFilter).c_str(),
                     this);
  if (dialog.DoModal() != IDOK) return;
  // Asked after the file is chosen; backing out of either dialog sends nothing.
  if (!Confirm(Txt::ConfirmUpgrade)) return;
  const std::string request =
      "<REQUEST_PARAM FilePath=\"" + XmlPath(dialog.GetPathName()) + "\" FileType=\"1\" FileStatus=\"1\" />";
  // Puts the bar back to 0 so that an earlier transfer's figure does not remain; OnEvent moves it
  // from here.
  if (SendSystem(1022, 0, request) >= 0) ShowProgress(0, FormatText(T(Txt::Uploading).c_str(), 0));
}

void ConfigWindow::ExportConfig() {
  CFileDialog dialog(FALSE, L"xml", L"config.xml", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                     T(Txt::ConfigFilter).c_str(), this);
  if (dialog.DoModal() != IDOK) return;
  // Export names its target in SavePath, while the two uploads name their source in FilePath.
  const std::string request = "<REQUEST_PARAM FileType=\"2\" SavePath=\"" + XmlPath(dialog.GetPathName()) + "\" />";
  if (SendSystem(1023, 0, request) >= 0) ShowProgress(0, FormatText(T(Txt::Downloading).c_str(), 0));
}

void ConfigWindow::ImportConfig() {
  CFileDialog dialog(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, T(Txt::ConfigFilter).c_str(), this);
  if (dialog.DoModal() != IDOK) return;
  const std::string request =
      "<REQUEST_PARAM FilePath=\"" + XmlPath(dialog.GetPathName()) + "\" FileType=\"0\" FileStatus=\"1\" />";
  // Same command as the firmware upgrade, told apart by FileType 0 instead of 1. Both show their
  // progress through the same upload events.
  if (SendSystem(1022, 0, request) >= 0) ShowProgress(0, FormatText(T(Txt::Uploading).c_str(), 0));
}

// Both controls are null until BuildMaintenancePage has run; an earlier event then changes
// nothing. The percentage must fit the bar's range of 0 to 100.
void ConfigWindow::ShowProgress(int percent, const std::wstring& text) {
  if (m_progress != nullptr) m_progress->SetPos(percent);
  if (m_progressText != nullptr) m_progressText->SetWindowText(text.c_str());
}

// Shows the camera's events: transfers on the maintenance page, connection changes in the status
// line. Codes not listed are ignored.
void ConfigWindow::OnEvent(LONG code, const std::string& data) {
  switch (code) {
    case IPC_EVENT_UPLOAD_PROGRESS: {
      const int percent = Percent(data);
      // An unusable progress text leaves the bar and its caption as they were.
      if (percent < 0) return;
      ShowProgress(percent, percent >= 100 ? T(Txt::UploadDone) : FormatText(T(Txt::Uploading).c_str(), percent));
      break;
    }
    case IPC_EVENT_DOWNLOAD_START:
    case IPC_EVENT_DOWNLOAD_RESTART: ShowProgress(0, FormatText(T(Txt::Downloading).c_str(), 0)); break;
    case IPC_EVENT_DOWNLOAD_PROGRESS: {
      const int percent = Percent(data);
      // Unlike an upload, a download at 100 still reads as downloading; the closing text waits for
      // IPC_EVENT_DOWNLOAD_OK.
      if (percent >= 0) ShowProgress(percent, FormatText(T(Txt::Downloading).c_str(), percent));
      break;
    }
    case IPC_EVENT_DOWNLOAD_OK: ShowProgress(100, T(Txt::DownloadDone)); break;
    case IPC_EVENT_DOWNLOAD_FAILED: ShowProgress(0, T(Txt::DownloadFailed)); break;
    case IPC_EVENT_NETWORK_ERROR: SetStatus(T(Txt::CameraOffline)); break;
    case IPC_EVENT_LOGIN_OK: SetStatus(T(Txt::CameraOnline)); break;
    default: break;
  }
}

}  // namespace camsdk::config
