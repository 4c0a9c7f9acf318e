// The grid's layout file "ScreenSave.xml" (layout and the camera of every playing pane, restored at the next
// start) and its camera tours (slots that show the cameras of their tour list one after another).
#include <tinyxml.h>

#include <cstdlib>

#include "client/DataCache.h"
#include "client/video/PlayBase.h"
#include "client/video/VideoManagerDlg.h"
#include "platform/win/codepage.h"
#include "platform/win/path.h"

namespace {

// A path of 256 characters or more is not used. The file is the program's own: its path is handed to the XML
// library in the file system's form, whatever letters the program folder holds.
constexpr int kPathChars = 256;
constexpr int kMaxIdChars = 127;
constexpr int64_t kIdleGraceSeconds = 15;

bool FilePath(const CString& path, std::string& out) {
  out = win::ToNativePath(path.GetString());
  return path.GetLength() < kPathChars;
}

int LeadingInt(const char* text) { return text == nullptr ? 0 : std::atoi(text); }

}  // namespace

void CVideoManagerDlg::LoadScreenSave() {
  std::string path;
  if (!FilePath(ScreenSavePath(), path)) return;
  TiXmlDocument doc;
  if (!doc.LoadFile(path.c_str()) || doc.RootElement() == nullptr) return;
  TiXmlElement* screens = doc.FirstChildElement("Screens");
  if (screens == nullptr) return;
  TiXmlElement* split = screens->FirstChildElement("SplitCount");
  CreatePaneWindows();
  SetSplitScreen(split != nullptr ? LeadingInt(split->GetText()) : 9);
  // Only the "Screen" elements after "SplitCount" count.
  TiXmlElement* screen = split != nullptr ? split->NextSiblingElement("Screen") : screens->FirstChildElement("Screen");
  for (; screen != nullptr; screen = screen->NextSiblingElement("Screen")) {
    const char* no = screen->Attribute("No");
    const char* din = screen->Attribute("CameraDin");
    const char* stream = screen->Attribute("Stream");
    CString idText(win::AnsiToWide(din != nullptr ? din : "").c_str());
    if (idText.GetLength() > kMaxIdChars) idText.Empty();
    const uint64_t id = std::wcstoull(idText.GetString(), nullptr, 10);
    CString key;
    key.Format(L"%llu", static_cast<unsigned long long>(id));
    _DEVICE_INFO* device = nullptr;
    if (g_pDataCache == nullptr || !g_pDataCache->getDeviceById(key, device) || device == nullptr) continue;
    PlayVideoInWnd(LeadingInt(no), static_cast<int64_t>(id), device->name, LeadingInt(stream));
  }
}

void CVideoManagerDlg::SaveScreenSave() {
  std::string path;
  if (!FilePath(ScreenSavePath(), path)) return;
  TiXmlDocument doc;
  auto* screens = new TiXmlElement("Screens");
  doc.LinkEndChild(screens);
  auto* split = new TiXmlElement("SplitCount");
  split->LinkEndChild(new TiXmlText(std::to_string(m_nShownCount).c_str()));
  screens->LinkEndChild(split);
  const bool anonymous = PlayMoreEnabled();
  for (int i = 0; i < kSlotCount; ++i) {
    CPlayBase* player = m_slots[i]->m_pPane->Player();
    // A pane without a video window means the grid is being torn down: the file keeps what it had.
    if (player == nullptr) return;
    if (player->PlayState() == 0) continue;
    auto* screen = new TiXmlElement("Screen");
    screen->SetAttribute("No", i);
    screen->SetAttribute("Stream", player->m_nStreamType);
    screen->SetAttribute("CameraDin",
                         std::to_string(anonymous ? 0 : static_cast<long long>(player->m_nDeviceId.load())).c_str());
    screens->LinkEndChild(screen);
  }
  doc.SaveFile(path.c_str());
}

void CVideoManagerDlg::TourStep(int index) {
  CPSManager* slot = Slot(index);
  if (slot == nullptr) return;
  CPlayBase* player = slot->m_pPane->Player();
  if (player == nullptr) return;
  if (player->PlayState() == 3) slot->m_bPlayed = 1;
  const bool idle = player->PlayState() == 0;
  const bool valid = slot->m_nTourIndex >= 0 && slot->m_nTourIndex < static_cast<int>(slot->m_tours.size());
  const int64_t remaining =
      valid ? slot->m_tours[slot->m_nTourIndex].start + slot->m_tours[slot->m_nTourIndex].dwell - NowSeconds() : 0;
  bool disable = false;
  if (remaining > 0) {
    if (!idle || remaining >= kIdleGraceSeconds) return;
    disable = true;
  } else {
    disable = idle;
  }
  if (disable && slot->m_bPlayed == 0 && valid) slot->m_tours[slot->m_nTourIndex].enabled = 0;
  const int next = NextTourIndex(slot);
  if (next < 0 || next >= static_cast<int>(slot->m_tours.size())) return;
  player->StopVideo();
  _TOUR_ENTRY& entry = slot->m_tours[next];
  player->PlayVideo(entry.deviceId, entry.name, 1);
  slot->m_bPlayed = 0;
  slot->m_nTourIndex = next;
  entry.start = NowSeconds();
}

int CVideoManagerDlg::NextTourIndex(CPSManager* slot) {
  const int count = static_cast<int>(slot->m_tours.size());
  for (int i = slot->m_nTourIndex + 1; i < count; ++i) {
    if (slot->m_tours[i].enabled != 0) return i;
  }
  for (int i = 0; i < slot->m_nTourIndex && i < count; ++i) {
    if (slot->m_tours[i].enabled != 0) return i;
  }
  return slot->m_nTourIndex;
}
