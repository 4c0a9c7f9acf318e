// One configuration window of CConfigManage (ConfigManage.h): a child window with a list of pages on the left
// and the chosen page on the right. Pages: one per section of the camera's catalogue, then PTZ, preview and
// maintenance; before the catalogue arrives a waiting page, and when it cannot be read an error page.
//
// Ownership: CConfigManage owns the window and its inbox; the window owns its controls and its preview's player
// stream (keyed by the preview window's address).
// Threads: everything runs on the window's thread except Inbox::Push (any thread) and the preview's data callback
// (the stream's thread), which feeds the player under m_previewLock.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/camsdk/ConfigManage.h"
#include "platform/camsdk/config/ConfigCatalogue.h"
#include "platform/camsdk/config/ConfigTexts.h"
#include "platform/ui/button.h"
#include "platform/ui/wnd.h"

class CListBox;
class CProgressCtrl;
class CComboBox;
class CEdit;

namespace camsdk::config {

// Replies and events waiting for the window's thread.
struct Inbox {
  struct Item {
    bool reply = true;
    DWORD value = 0;  // reply: status << 24 | command; event: the code
    std::string data;
  };
  void Push(Item item);  // any thread; nudges the window
  std::deque<Item> Take();

  std::mutex lock;
  std::deque<Item> items;
  HWND window = nullptr;  // set once the window exists, cleared before it is destroyed
};

struct WindowParams {
  LONG id = -1;
  std::string language;
  LONGLONG login = 0;
  std::string user;
  std::string group;
  LONG mode = 0;
  CPtzActionInterface* actions = nullptr;
};

class ConfigWindow : public CWnd {
 public:
  ConfigWindow(WindowParams params, std::shared_ptr<Inbox> inbox);
  ~ConfigWindow() override;

  // Creates the window hidden under the parent and asks for the catalogue; false when the window cannot be made.
  bool Build(CWnd* parent);
  // Places the window over a rectangle in screen coordinates and shows it.
  void Place(const RECT& screen);
  // Ends the preview stream; called before the window is destroyed.
  void Shutdown();

  void SetConfigCallBack(fCFGConfigCallBack fn, void* user) { m_configFn = fn, m_configUser = user; }
  void SetEventCallBack(fCFGEventCallBack fn, void* user) { m_eventFn = fn, m_eventUser = user; }
  void SetStreamControl(fCFGStreamControl fn, void* user) { m_streamFn = fn, m_streamUser = user; }

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

  // A button that reports its press and its release (PTZ moves while it is held).
  class PressButton : public CButton {
   public:
    PressButton(ConfigWindow* owner, int command) : m_owner(owner), m_command(command) {}
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

   private:
    ConfigWindow* m_owner;
    int m_command;
  };

 private:
  enum class PageKind { Waiting, Error, Section, Ptz, Preview, Maintenance };
  struct FieldControl {
    const Field* field = nullptr;
    CWnd* label = nullptr;
    CWnd* control = nullptr;
    CWnd* hint = nullptr;
  };
  struct Page {
    PageKind kind = PageKind::Waiting;
    int section = -1;                 // index into m_catalogue.sections
    std::vector<CWnd*> controls;      // shown with the page
    std::vector<FieldControl> fields;  // section pages
    std::string block;                // the block last read (section pages)
    bool loaded = false;
    bool saving = false;
  };

  // Frame and pages (ConfigWindow.cpp).
  std::wstring T(Txt id) const { return Text(m_params.language, id); }
  std::wstring Title(const std::map<std::string, std::string>& titles, const std::string& fallback) const;
  template <typename Ctl>
  Ctl* Make() {
    auto control = std::make_unique<Ctl>();
    Ctl* raw = control.get();
    m_owned.push_back(std::move(control));
    return raw;
  }
  CWnd* AddStatic(Page& page, const std::wstring& text, int x, int y, int w, int h);
  CButton* AddButton(Page& page, const std::wstring& text, int x, int y, int w, int h, UINT id);
  UINT NextId() { return m_nextId++; }
  void Layout();
  void AddPage(Page page, const std::wstring& title);
  void SelectPage(int index);
  void SetStatus(const std::wstring& text);
  void Drain();
  void OnReply(DWORD value, const std::string& data);
  void OnEvent(LONG code, const std::string& data);
  void RequestCatalogue();
  void OnCatalogue(int status, const std::string& text);
  void BuildSectionPage(int sectionIndex);
  void ReadSection(Page& page);
  void FillSection(Page& page, int status, const std::string& block);
  void SaveSection(Page& page);
  void OnSaved(Page& page, int status);
  int FieldValue(const FieldControl& fc, std::string* value) const;
  void Notify(LONG event, const std::string& text);

  // PTZ, preview and maintenance (ConfigWindowTools.cpp).
  void BuildToolPages();
  void BuildPtzPage();
  void BuildPreviewPage();
  void BuildMaintenancePage();
  void PtzPress(int command);
  void PtzRelease();
  void PresetCommand(int command);
  void StartPreview();
  void StopPreview();
  static LONG PreviewData(LONG type, char* data, LONG length, LONG keyFrame, LONGLONG stamp, void* user);
  void Reboot();
  void FormatStorage();
  void Upgrade();
  void ExportConfig();
  void ImportConfig();
  void ShowProgress(int percent, const std::wstring& text);
  void OnProgressEvent(LONG code, const std::string& data);
  bool Confirm(Txt question);
  LONG SendSystem(LONG command, LONG value, const std::string& data);

  WindowParams m_params;
  std::shared_ptr<Inbox> m_inbox;
  Catalogue m_catalogue;
  std::vector<Page> m_pages;
  int m_current = -1;
  UINT m_nextId = 1000;
  std::vector<std::unique_ptr<CWnd>> m_owned;
  std::map<UINT, std::pair<int, int>> m_buttons;  // control id -> (page, action)
  HBRUSH m_background = nullptr;
  CFont m_font;

  CListBox* m_nav = nullptr;
  CWnd* m_userLine = nullptr;
  CWnd* m_status = nullptr;

  CComboBox* m_speed = nullptr;
  CEdit* m_preset = nullptr;
  bool m_moving = false;

  CWnd* m_video = nullptr;  // the preview's picture; its address keys the player stream
  int m_previewPage = -1;
  std::mutex m_previewLock;  // guards m_previewOn and the player stream against the data callback
  bool m_previewOn = false;
  bool m_previewOpened = false;

  CProgressCtrl* m_progress = nullptr;
  CWnd* m_progressText = nullptr;

  fCFGConfigCallBack m_configFn = nullptr;
  void* m_configUser = nullptr;
  fCFGEventCallBack m_eventFn = nullptr;
  void* m_eventUser = nullptr;
  fCFGStreamControl m_streamFn = nullptr;
  void* m_streamUser = nullptr;
};

}  // namespace camsdk::config
