/*
 * Runs the configuration window: it asks the camera for its catalogue, builds a page per section,
 * fills the pages and sends changed sections back. Requests go out through m_params.actions, and
 * their answers arrive later through the Inbox, whose Push posts a message that makes the window's
 * thread call Drain. OnReply then leads to OnCatalogue, FillSection or OnSaved. Build has to come
 * first; m_pages and the rows of the navigation list run in parallel, so a page's index is also
 * its row.
 */
#include "platform/camsdk/config/ConfigWindow.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cwchar>

#include "platform/camsdk/Protocol.h"
#include "platform/camsdk/SdkLog.h"
#include "platform/ui/combobox.h"
#include "platform/ui/edit.h"
#include "platform/ui/listbox.h"
#include "platform/ui/progress.h"
#include "platform/ui/static.h"
#include "platform/win/codepage.h"

namespace camsdk::config {
namespace {

constexpr UINT kDrainMessage = WM_APP + 0x3C0;  // the inbox has items
constexpr UINT kStartMessage = WM_APP + 0x3C1;  // the first request, once the creator knows the window's id
constexpr UINT kNavId = 100;
constexpr int kMargin = 12;
constexpr int kNavWidth = 170;
constexpr int kTop = 36;
// Left edge of every page: 12 + 170 + 14 = 196, just right of the navigation list.
constexpr int kPageX = kMargin + kNavWidth + 14;
constexpr int kRowHeight = 32;
constexpr int kLabelWidth = 200;
constexpr int kControlWidth = 240;
constexpr int kRequestBuffer = 256;
constexpr COLORREF kBackground = RGB(244, 246, 249);

// Actions of a section page's two buttons, stored in m_buttons with the section's index.
enum Action { kActRefresh = 1, kActSave = 2 };

// The arguments have to match the format exactly, as nothing checks them at run time. A
// std::wstring can't pass through the variable arguments, so callers hand over c_str(). The
// buffer's size is given in wide characters, not bytes.
std::wstring FormatText(const wchar_t* format, ...) {
  wchar_t text[1024];
  va_list args;
  va_start(args, format);
  std::vswprintf(text, sizeof text / sizeof text[0], format, args);
  va_end(args);
  return text;
}

// The code ends up between quotes in the XML request, so everything that could need escaping there
// is dropped: en"us becomes enus. With at most 16 characters left, the request in RequestCatalogue
// takes at most 29 + 16 = 45 characters of its 256.
std::string SafeLanguage(const std::string& language) {
  std::string code;
  for (char c : language)
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '-') code += c;
  return code.substr(0, 16);
}

}  // namespace

// May run on any thread. While the window has no handle yet, or none any more, the item just stays
// queued. The message is posted after the lock is released, and posting does not wait for the
// window's thread.
void Inbox::Push(Item item) {
  HWND target = nullptr;
  {
    std::lock_guard<std::mutex> guard(lock);
    items.push_back(std::move(item));
    target = window;
  }
  if (target != nullptr) ::PostMessage(target, kDrainMessage, 0, 0);
}

// Takes everything at once, so the items are handled without the lock and Push can go on
// meanwhile.
std::deque<Inbox::Item> Inbox::Take() {
  std::lock_guard<std::mutex> guard(lock);
  std::deque<Item> taken;
  taken.swap(items);
  return taken;
}

ConfigWindow::ConfigWindow(WindowParams params, std::shared_ptr<Inbox> inbox)
    : m_params(std::move(params)), m_inbox(std::move(inbox)) {}

// The order matters. The handle is cleared under the inbox's lock first, so that later pushes no
// longer post to this window. Then the window goes while this is still a complete ConfigWindow,
// then the control objects, whose windows went with their parent, and last the brush the window
// paints with.
ConfigWindow::~ConfigWindow() {
  Shutdown();
  {
    std::lock_guard<std::mutex> guard(m_inbox->lock);
    m_inbox->window = nullptr;
  }
  if (m_hWnd != nullptr) DestroyWindow();
  m_owned.clear();
  if (m_background != nullptr) ::DeleteObject(m_background);
}

std::wstring ConfigWindow::Title(const std::map<std::string, std::string>& titles, const std::string& fallback) const {
  return win::Utf8ToWide(PickTitle(titles, m_params.language, fallback));
}

// Created without WS_VISIBLE: the control appears when its page is selected, or when Build shows
// the frame's controls. The page keeps a plain pointer for showing and hiding.
CWnd* ConfigWindow::AddStatic(Page& page, const std::wstring& text, int x, int y, int w, int h) {
  auto* label = Make<CStatic>();
  label->Create(text.c_str(), WS_CHILD | SS_LEFT, CRect(x, y, x + w, y + h), this, NextId());
  label->SetFont(&m_font, FALSE);
  page.controls.push_back(label);
  return label;
}

// The caller chooses the id because OnCommand finds a button's action in m_buttons by it.
CButton* ConfigWindow::AddButton(Page& page, const std::wstring& text, int x, int y, int w, int h, UINT id) {
  auto* button = Make<CButton>();
  button->Create(text.c_str(), WS_CHILD | WS_TABSTOP | BS_PUSHBUTTON, CRect(x, y, x + w, y + h), this, id);
  button->SetFont(&m_font, FALSE);
  page.controls.push_back(button);
  return button;
}

bool ConfigWindow::Build(CWnd* parent) {
  m_background = ::CreateSolidBrush(kBackground);
  const LPCTSTR cls = AfxRegisterWndClass(0, nullptr, m_background);
  // The window starts hidden and at a provisional size; Place shows it and gives it its rectangle.
  if (!CreateEx(0, cls, L"", WS_CHILD | WS_CLIPCHILDREN, CRect(0, 0, 800, 500), parent, 0)) return false;
  {
    std::lock_guard<std::mutex> guard(m_inbox->lock);
    // From here on Push posts to this window. Items queued earlier are taken along by the next
    // Drain.
    m_inbox->window = m_hWnd;
  }
  m_font.CreatePointFont(90, L"宋体");
  // Never added to m_pages, so SelectPage doesn't hide its controls.
  Page frame;  // the frame's own controls, always shown
  m_userLine = AddStatic(frame, FormatText(T(Txt::UserLine).c_str(), win::Utf8ToWide(m_params.user).c_str(),
                                      win::Utf8ToWide(m_params.group).c_str()),
                         kMargin, 10, 600, 20);
  m_nav = Make<CListBox>();
  m_nav->Create(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | LBS_NOTIFY, CRect(0, 0, kNavWidth, 200), this,
                kNavId);
  m_nav->SetFont(&m_font, FALSE);
  m_status = AddStatic(frame, L"", kMargin, 0, 600, 20);
  for (CWnd* c : frame.controls) c->ShowWindow(SW_SHOW);

  // Has to be the first page: OnReply accepts a catalogue while the front page is of kind Waiting,
  // and OnCatalogue replaces that page.
  Page waiting;
  waiting.kind = PageKind::Waiting;
  AddStatic(waiting, T(Txt::Loading), kPageX, kTop + 4, 560, 40);
  AddPage(std::move(waiting), T(Txt::Loading));
  BuildToolPages();
  SelectPage(0);
  Layout();
  // Asked from the message loop: the creator stores the window's id before a reply can arrive for it.
  PostMessage(kStartMessage);
  return true;
}

void ConfigWindow::Place(const RECT& screen) {
  CRect rect(screen);
  // A child window is moved in its parent's client coordinates, so the screen rectangle is
  // converted first.
  if (CWnd* parent = GetParent()) parent->ScreenToClient(&rect);
  MoveWindow(&rect, TRUE);
  ShowWindow(SW_SHOW);
}

void ConfigWindow::Layout() {
  if (m_hWnd == nullptr || m_nav == nullptr || m_status == nullptr) return;  // WM_SIZE of the creation
  CRect client;
  GetClientRect(&client);
  // The lower bound keeps the list's height positive in a very small window. At a height of 500
  // the list gets 500 - 36 - 40 = 424 and ends at 460, with the status line at 472; at 200 or less
  // it gets 124.
  const int height = std::max(client.Height(), 200);
  m_nav->MoveWindow(kMargin, kTop, kNavWidth, height - kTop - 40, TRUE);
  m_status->MoveWindow(kMargin, height - 28, std::max(client.Width() - 2 * kMargin, 100), 20, TRUE);
}

// Page and list row are added together, which keeps their indexes equal.
void ConfigWindow::AddPage(Page page, const std::wstring& title) {
  m_pages.push_back(std::move(page));
  m_nav->AddString(title.c_str());
}

void ConfigWindow::SelectPage(int index) {
  // Also covers the -1 that GetCurSel gives when no row is selected.
  if (index < 0 || index >= int(m_pages.size())) return;
  const bool wasPreview = m_current >= 0 && m_current < int(m_pages.size()) &&
                          m_pages[size_t(m_current)].kind == PageKind::Preview;
  for (size_t i = 0; i < m_pages.size(); ++i)
    for (CWnd* c : m_pages[i].controls) c->ShowWindow(int(i) == index ? SW_SHOW : SW_HIDE);
  m_current = index;
  // Needed when the selection comes from code and not from a click. SetCurSel sends no
  // LBN_SELCHANGE, so this doesn't call SelectPage again.
  if (m_nav->GetCurSel() != index) m_nav->SetCurSel(index);
  const bool isPreview = m_pages[size_t(index)].kind == PageKind::Preview;
  // Preview starts and stops on a change of page kind, so selecting the preview page again leaves
  // a running preview alone.
  if (wasPreview && !isPreview) StopPreview();
  if (isPreview && !wasPreview) StartPreview();
}

void ConfigWindow::SetStatus(const std::wstring& text) {
  if (m_status != nullptr) m_status->SetWindowText(text.c_str());
}

void ConfigWindow::Notify(LONG event, const std::string& text) {
  // The callback gets a pointer into the caller's string and has to copy the text if it needs it
  // after returning.
  if (m_eventFn != nullptr) m_eventFn(m_params.id, event, text.c_str(), m_eventUser);
}

LRESULT ConfigWindow::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kDrainMessage) {
    Drain();
    return 0;
  }
  if (message == kStartMessage) {
    RequestCatalogue();
    return 0;
  }
  if (message == WM_CTLCOLORSTATIC) {
    // Labels and switches on the window's own colour.
    ::SetBkColor(reinterpret_cast<HDC>(wParam), kBackground);
    // The returned brush paints the control's background. It stays the window's own and is deleted
    // in the destructor.
    return reinterpret_cast<LRESULT>(m_background);
  }
  if (message == WM_SIZE) {
    const LRESULT result = CWnd::WindowProc(message, wParam, lParam);
    Layout();
    return result;
  }
  return CWnd::WindowProc(message, wParam, lParam);
}

// The low word of wParam is the control's id, the high word its notification code. Clicks on
// buttons in m_buttons are handled here; what is neither such a click nor from the navigation list
// goes to the base class.
BOOL ConfigWindow::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  const UINT code = HIWORD(wParam);
  if (id == kNavId) {
    if (code == LBN_SELCHANGE) SelectPage(m_nav->GetCurSel());
    return TRUE;
  }
  auto it = m_buttons.find(id);
  if (it == m_buttons.end() || code != BN_CLICKED) return CWnd::OnCommand(wParam, lParam);
  const auto [section, action] = it->second;
  // Section buttons carry their section's index, and a negative one marks the tool pages' buttons.
  // The page is searched by that index instead of being kept as a pointer, since inserting into or
  // erasing from m_pages moves the pages.
  if (section >= 0) {
    for (Page& page : m_pages)
      if (page.kind == PageKind::Section && page.section == section) {
        if (action == kActRefresh) ReadSection(page);
        if (action == kActSave) SaveSection(page);
      }
    return TRUE;
  }
  switch (action) {
    case 10: PresetCommand(39); break;
    case 11: PresetCommand(8); break;
    case 12: PresetCommand(9); break;
    case 20: Reboot(); break;
    case 21: FormatStorage(); break;
    case 22: Upgrade(); break;
    case 23: ExportConfig(); break;
    case 24: ImportConfig(); break;
    default: break;
  }
  return TRUE;
}

// Each Push posts its own message, but one call takes all waiting items, so later messages may
// find the inbox empty.
void ConfigWindow::Drain() {
  for (Inbox::Item& item : m_inbox->Take()) {
    if (item.reply)
      OnReply(item.value, item.data);
    else
      OnEvent(LONG(item.value), item.data);
  }
}

void ConfigWindow::RequestCatalogue() {
  char request[kRequestBuffer];
  std::snprintf(request, sizeof request, "<REQUEST_PARAM Language=\"%s\" />", SafeLanguage(m_params.language).c_str());
  LONG returned = 0;
  const LONG result =
      m_params.actions->GetDVRConfig(proto::kConfigCatalogueCommand, 0, request, LONG(sizeof request), &returned);
  // The result only tells whether the request went out. The catalogue itself comes through the
  // inbox, and the waiting page stays until then.
  if (result < 0) SetStatus(FormatText(T(Txt::RequestFailed).c_str(), int(result)));
}

// The low 24 bits are the command and the high 8 the status, 0 for success: 0x0100020D is command
// 525 with status 1.
void ConfigWindow::OnReply(DWORD value, const std::string& data) {
  const int32_t command = int32_t(value & 0x00FFFFFFu);
  const int status = int(value >> 24);
  if (command == proto::kConfigCatalogueCommand) {
    // Once the front page has become a section or an error page, a further catalogue is ignored,
    // so the pages are built once.
    if (!m_pages.empty() && m_pages.front().kind == PageKind::Waiting) OnCatalogue(status, data);
    return;
  }
  for (Page& page : m_pages) {
    if (page.kind != PageKind::Section) continue;
    const Section& section = m_catalogue.sections[size_t(page.section)];
    // Asked before the read command, so that a section using one number for both takes the reply
    // as the answer to its save while one is under way. A write reply without a pending save is
    // not treated as one.
    if (page.saving && section.setCommand == command) {
      OnSaved(page, status);
      return;
    }
    if (section.command == command) {
      FillSection(page, status, data);
      return;
    }
  }
  if (command == 1017) SetStatus(status == 0 ? T(Txt::FormatDone) : FormatText(T(Txt::RequestFailed).c_str(), status));
}

void ConfigWindow::OnCatalogue(int status, const std::string& text) {
  std::string error;
  Catalogue catalogue;
  if (status != 0)
    error = "the camera answered with status " + std::to_string(status);
  else if (ParseCatalogue(text, &catalogue, &error) == 0)
    error.clear();
  Page& waiting = m_pages.front();
  if (!error.empty()) {
    Log(1, "configuration window %ld: %s", long(m_params.id), error.c_str());
    // The page stays and its label now shows the error. As it is no longer of kind Waiting, later
    // catalogue replies are dropped.
    waiting.kind = PageKind::Error;
    waiting.controls.front()->SetWindowText(
        FormatText(T(Txt::CatalogueError).c_str(), win::Utf8ToWide(error).c_str()).c_str());
    Notify(kCfgEventCatalogueError, error);
    return;
  }
  // A tool page the user chose while waiting stays chosen; the waiting page gives way to the first section.
  const PageKind shown = m_current > 0 ? m_pages[size_t(m_current)].kind : PageKind::Section;
  for (CWnd* c : waiting.controls) c->DestroyWindow();
  // The reference waiting is invalid from here on. Page and list row 0 go together to keep the
  // indexes equal.
  m_pages.erase(m_pages.begin());
  m_nav->DeleteString(0);
  // Must be in its final place before the pages are built: each FieldControl keeps a pointer to
  // its Field in here, so m_catalogue must not be changed or replaced afterwards.
  m_catalogue = std::move(catalogue);
  for (size_t i = 0; i < m_catalogue.sections.size(); ++i) BuildSectionPage(int(i));
  // Index 0 is the first section, which exists because ParseCatalogue refuses a catalogue without
  // sections.
  int select = 0;
  for (size_t i = 0; i < m_pages.size(); ++i)
    if (shown != PageKind::Section && m_pages[i].kind == shown) select = int(i);
  m_current = select;  // the same page: no preview restarts
  m_nav->SetCurSel(select);
  for (size_t i = 0; i < m_pages.size(); ++i)
    for (CWnd* c : m_pages[i].controls) c->ShowWindow(int(i) == select ? SW_SHOW : SW_HIDE);
  // Sends one read per section. The fields stay disabled until FillSection gets the reply for
  // their page.
  for (Page& page : m_pages)
    if (page.kind == PageKind::Section) ReadSection(page);
}

// Lays out one row per field from y = 36 in steps of 32, then the two buttons: three fields stand
// at 36, 68 and 100, the buttons at 132 + 8 = 140.
void ConfigWindow::BuildSectionPage(int sectionIndex) {
  const Section& section = m_catalogue.sections[size_t(sectionIndex)];
  Page page;
  page.kind = PageKind::Section;
  page.section = sectionIndex;
  int y = kTop;
  for (const Field& field : section.fields) {
    FieldControl fc;
    fc.field = &field;
    fc.label = AddStatic(page, Title(field.titles, field.path), kPageX, y + 4, kLabelWidth, 20);
    const int cx = kPageX + kLabelWidth + 10;
    std::wstring hint;
    switch (field.kind) {
      case FieldKind::Number:
      case FieldKind::Text: {
        auto* edit = Make<CEdit>();
        edit->Create(WS_CHILD | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, CRect(cx, y, cx + kControlWidth, y + 24), this,
                     NextId());
        if (field.kind == FieldKind::Number) {
          hint = FormatText(L"%lld – %lld", field.min, field.max);
        } else if (field.maxLength > 0) {
          // The edit control counts characters while CheckValue counts UTF-8 bytes, so the check
          // at saving is still needed. With a limit of 31, an edit takes 31 Chinese characters,
          // which make 93 bytes.
          edit->SetLimitText(UINT(field.maxLength));
          hint = FormatText(L"≤ %d", field.maxLength);
        }
        fc.control = edit;
        break;
      }
      case FieldKind::Choice: {
        auto* combo = Make<CComboBox>();
        // The height of 200 includes the opened list, not just the closed box.
        combo->Create(WS_CHILD | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, CRect(cx, y, cx + kControlWidth, y + 200),
                      this, NextId());
        // Added in catalogue order to a list that doesn't sort, so an entry's index is also its
        // index in field.options. FillSection and FieldValue depend on that.
        for (const Option& option : field.options) combo->AddString(Title(option.titles, option.value).c_str());
        fc.control = combo;
        break;
      }
      case FieldKind::Switch: {
        auto* check = Make<CButton>();
        check->Create(L"", WS_CHILD | WS_TABSTOP | BS_AUTOCHECKBOX, CRect(cx, y + 2, cx + 24, y + 22), this,
                      NextId());
        fc.control = check;
        break;
      }
    }
    fc.control->SetFont(&m_font, FALSE);
    fc.control->EnableWindow(FALSE);  // until the values are read
    page.controls.push_back(fc.control);
    if (!hint.empty()) fc.hint = AddStatic(page, hint, cx + kControlWidth + 10, y + 4, 160, 20);
    page.fields.push_back(fc);
    y += kRowHeight;
  }
  const UINT refresh = NextId();
  const UINT save = NextId();
  AddButton(page, T(Txt::Refresh), kPageX + kLabelWidth + 10, y + 8, 110, 28, refresh);
  AddButton(page, T(Txt::Save), kPageX + kLabelWidth + 130, y + 8, 110, 28, save);
  m_buttons[refresh] = {sectionIndex, kActRefresh};
  m_buttons[save] = {sectionIndex, kActSave};
  for (CWnd* c : page.controls) c->ShowWindow(SW_HIDE);
  // Section pages come before the tool pages.
  const auto at = std::find_if(m_pages.begin(), m_pages.end(), [](const Page& p) { return p.kind != PageKind::Section; });
  // Worked out before the insert, which makes the iterator invalid, and used for the list row as
  // well, so both get the same position.
  const int index = int(at - m_pages.begin());
  m_pages.insert(at, std::move(page));
  m_nav->InsertString(index, Title(section.titles, std::to_string(section.command)).c_str());
}

// Just asks; the values on the page stay until the reply arrives and FillSection overwrites them,
// including anything typed meanwhile.
void ConfigWindow::ReadSection(Page& page) {
  const Section& section = m_catalogue.sections[size_t(page.section)];
  char request[kRequestBuffer] = {0};
  LONG returned = 0;
  const LONG result = m_params.actions->GetDVRConfig(section.command, 0, request, LONG(sizeof request), &returned);
  if (result < 0) SetStatus(FormatText(T(Txt::RequestFailed).c_str(), int(result)));
}

void ConfigWindow::FillSection(Page& page, int status, const std::string& block) {
  const Section& section = m_catalogue.sections[size_t(page.section)];
  std::map<std::string, std::string> values;
  if (status != 0 || ReadBlock(section, block, &values) != 0) {
    Log(1, "configuration window %ld: section %d could not be read (status %d)", long(m_params.id),
        int(section.command), status);
    SetStatus(FormatText(T(Txt::ReadFailed).c_str(), status));
    // The page stays as it was: one never read remains disabled and can't be saved, one read
    // before keeps its values.
    return;
  }
  // The raw block is kept because SaveSection writes the values over it, which preserves
  // attributes the catalogue doesn't list.
  page.block = block;
  page.loaded = true;
  for (const FieldControl& fc : page.fields) {
    fc.control->EnableWindow(TRUE);
    auto it = values.find(fc.field->path);
    // A field missing from the block is shown as empty: blank text, or a switch that is off.
    const std::string value = it != values.end() ? it->second : std::string();
    switch (fc.field->kind) {
      case FieldKind::Number:
      case FieldKind::Text: fc.control->SetWindowText(win::Utf8ToWide(value).c_str()); break;
      case FieldKind::Choice: {
        // Without a matching option the selection is cleared, so the box doesn't show a choice the
        // camera didn't report. If the user then picks nothing, saving normally stops with the
        // message for -4.
        int index = -1;
        for (size_t i = 0; i < fc.field->options.size(); ++i)
          if (fc.field->options[i].value == value) index = int(i);
        static_cast<CComboBox*>(fc.control)->SetCurSel(index);
        break;
      }
      case FieldKind::Switch: static_cast<CButton*>(fc.control)->SetCheck(value == "1" ? BST_CHECKED : BST_UNCHECKED); break;
    }
  }
}

// Reads the control back into the text form the block uses and returns CheckValue's code for it.
// *value is set even when the check fails.
int ConfigWindow::FieldValue(const FieldControl& fc, std::string* value) const {
  switch (fc.field->kind) {
    case FieldKind::Number:
    case FieldKind::Text: {
      CString text;
      fc.control->GetWindowText(text);
      *value = win::WideToUtf8(text.GetString());
      if (fc.field->kind == FieldKind::Number) {
        // Blanks around a number are no part of it.
        const size_t first = value->find_first_not_of(' ');
        // " 80 " becomes "80". Text made of blanks alone becomes empty, which CheckValue refuses
        // with -1.
        const size_t last = value->find_last_not_of(' ');
        *value = first == std::string::npos ? std::string() : value->substr(first, last - first + 1);
      }
      break;
    }
    case FieldKind::Choice: {
      // Negative when nothing is selected; the value is then empty.
      const int index = static_cast<CComboBox*>(fc.control)->GetCurSel();
      *value = index >= 0 && index < int(fc.field->options.size()) ? fc.field->options[size_t(index)].value : "";
      break;
    }
    case FieldKind::Switch:
      *value = static_cast<CButton*>(fc.control)->GetCheck() == BST_CHECKED ? "1" : "0";
      break;
  }
  return CheckValue(*fc.field, *value);
}

// Needs a block read before, as the values are written over it. The first wrong field ends the
// save with a message naming it and gets the focus.
void ConfigWindow::SaveSection(Page& page) {
  if (!page.loaded) {
    SetStatus(T(Txt::NotRead));
    return;
  }
  std::map<std::string, std::string> values;
  for (const FieldControl& fc : page.fields) {
    std::string value;
    const int check = FieldValue(fc, &value);
    const std::wstring title = Title(fc.field->titles, fc.field->path);
    if (check != 0) {
      // Nothing is sent while a field is wrong: the camera gets whole sections only.
      if (check == -1) SetStatus(FormatText(T(Txt::NotWhole).c_str(), title.c_str()));
      if (check == -2) SetStatus(FormatText(T(Txt::OutOfRange).c_str(), title.c_str(), fc.field->min, fc.field->max));
      if (check == -3) SetStatus(FormatText(T(Txt::TooLong).c_str(), title.c_str(), fc.field->maxLength));
      if (check == -4) SetStatus(FormatText(T(Txt::NoChoice).c_str(), title.c_str()));
      fc.control->SetFocus();
      return;
    }
    values[fc.field->path] = value;
  }
  const Section& section = m_catalogue.sections[size_t(page.section)];
  const std::string block = WriteBlock(section, page.block, values);
  const LONG result = m_params.actions->SetDVRConfig(section.setCommand, 0, block.c_str(), LONG(block.size()));
  if (result < 0) {
    SetStatus(FormatText(T(Txt::RequestFailed).c_str(), int(result)));
    return;
  }
  // Setting the flag after the call is early enough: a reply is queued by Push and handled later
  // from the message loop, not inside SetDVRConfig. A request that failed to go out leaves flag
  // and block unchanged.
  page.saving = true;
  // The sent block becomes the base for the next save and is what OnSaved hands to the callback.
  page.block = block;
}

void ConfigWindow::OnSaved(Page& page, int status) {
  page.saving = false;
  const Section& section = m_catalogue.sections[size_t(page.section)];
  if (status == 0) {
    SetStatus(T(Txt::Saved));
    Notify(kCfgEventSaved, std::to_string(section.setCommand));
  } else {
    Log(1, "configuration window %ld: the camera refused section %d (status %d)", long(m_params.id),
        int(section.setCommand), status);
    SetStatus(FormatText(T(Txt::SaveFailed).c_str(), status));
    Notify(kCfgEventSaveFailed, std::to_string(section.setCommand));
    // The reply comes later, so page.block is still the block that was sent when the callback
    // below runs.
    ReadSection(page);  // show what the camera kept
  }
  // Called for accepted and refused saves alike, with the status telling them apart. The block's
  // characters belong to the page, so the callback has to copy what it wants to keep.
  if (m_configFn != nullptr) m_configFn(m_params.id, section.setCommand, status, page.block.c_str(), m_configUser);
}

}  // namespace camsdk::config
