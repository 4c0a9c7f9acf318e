/*
 * Runs a background job for a dialog page and brings its result back to the window thread.
 * StartJob arms animation and timer and starts the thread; PostJobResult posts a heap copy of the
 * text, and OnJobMessage hands it to OnJobResult and clears up through EndJob. If the timer fires
 * first, OnTimer delivers the time-out text instead. The copy has one owner at a time: the job
 * until the post succeeds, then the message, whose handler or OnDestroy frees it.
 */
#include "BaseClass/HttpRecordTBaseDialog.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "platform/ui/commctrl.h"
#include "platform/ui/window.h"

namespace {

// The paged-list controls whose texts every job page takes from the language table.
struct PAGED_LIST_TEXT {
  int id;
  const char* key;
  const wchar_t* defaultText;
};

constexpr PAGED_LIST_TEXT kPagedListTexts[] = {
    {759, "IDC_BTNADD", L"增加"},           {760, "IDC_BTNDEL", L"删除"},
    {2, "IDCANCEL", L"取消"},               {763, "IDC_BTNREADLIST", L"读取列表"},
    {771, "IDC_BNT_SELECTALL", L"全选"},    {770, "IDC_BTN_SELECTOTERH", L"反选"},
    {643, "IDC_BNT_NEXTPAGE", L"下一页"},   {738, "IDC_BNT_SELECTINV", L"反选"},
    {645, "IDC_BNT_GOTO", L"跳转"},         {647, "IDC_BNT_PREPAGE", L"上一页"},
    {666, "IDC_BNT_FINDLOG", L"查询"},      {667, "IDC_BNT_SELECTUSER", L"选择"},
    {691, "IDC_PAGE_ALLCOUNT", L"共0页，当前第0页"}, {698, "IDC_SKIPTOTIP", L"跳转至"},
};

constexpr int kBusyAnimationMargin = 90;

}  // namespace

IMPLEMENT_DYNAMIC(CHttpRecordTBaseDialog, TBaseDialog)

BEGIN_MESSAGE_MAP(CHttpRecordTBaseDialog, TBaseDialog)
  ON_MESSAGE(WM_HTTPRECORD_RESULT, OnJobMessage)
  ON_WM_TIMER()
END_MESSAGE_MAP()

CHttpRecordTBaseDialog::CHttpRecordTBaseDialog(UINT templateId, CWnd* parent, const wchar_t* skinImage,
                                               const wchar_t* lang)
    : TBaseDialog(templateId, parent, skinImage, lang) {}

// The derived page is already destroyed at this point, so its Thread override must have ended
// before; a virtual call no longer reaches it.
CHttpRecordTBaseDialog::~CHttpRecordTBaseDialog() { Kill(-1); }

// A body that returns without PostJobResult leaves the page waiting until the timer delivers the
// time-out result.
int CHttpRecordTBaseDialog::Thread() { return 0; }

int CHttpRecordTBaseDialog::OnJobIdle() { return 0; }

int CHttpRecordTBaseDialog::OnJobResult(const std::string&, int) { return 0; }

int CHttpRecordTBaseDialog::InitLayout() {
  SetPagedListTexts();
  return 0;
}

void CHttpRecordTBaseDialog::SetPagedListTexts() {
  for (const PAGED_LIST_TEXT& text : kPagedListTexts) {
    if (GetDlgItem(text.id) != nullptr) SetItemText(text.id, text.key, text.defaultText);
  }
}

void CHttpRecordTBaseDialog::DestroyBusyAnimation() {
  if (::IsWindow(m_gifPic.GetSafeHwnd())) m_gifPic.DestroyWindow();
}

void CHttpRecordTBaseDialog::PlaceBusyAnimation(int top, int left) {
  CWnd* parent = GetParent() != nullptr ? GetParent() : this;
  CRect client;
  parent->GetClientRect(&client);
  m_gifPic.ClearBackground();
  m_gifPic.SetImage(-1, CString(L"no_signal.png"));
  // One positive coordinate is enough, and a negative other one is centred: top 200, left -1 in a
  // client area 690 wide gives left 300. With both at -1 the picture is centred on this dialog; 0
  // and 0 neither place nor show it.
  if (top > 0 || left > 0) {
    if (left < 0) left = (client.Width() - kBusyAnimationMargin) / 2;
    if (top < 0) top = (client.Height() - kBusyAnimationMargin) / 2;
    m_gifPic.SetWindowPos(nullptr, left, top, kBusyAnimationSize, kBusyAnimationSize, SWP_NOZORDER | SWP_SHOWWINDOW);
    m_gifPic.BringWindowToTop();
  } else if (top == -1 && left == -1) {
    m_gifPic.SetWindowPos(nullptr, 0, 0, kBusyAnimationSize, kBusyAnimationSize, SWP_NOMOVE | SWP_NOZORDER);
    m_gifPic.CenterWindow(this);
    m_gifPic.ShowWindow(SW_SHOW);
    m_gifPic.BringWindowToTop();
  }
  // This has to follow the placing, since the colour is looked up beneath the picture's centre.
  m_gifPic.SetBackdropColor(ColorBeneathBusyAnimation());
  m_gifPic.Draw();
}

// The animation's frames are transparent around the spinner: they show the list it covers (black where no
// list lies beneath, as over a video).
COLORREF CHttpRecordTBaseDialog::ColorBeneathBusyAnimation() {
  CRect rect;
  m_gifPic.GetWindowRect(&rect);
  const CPoint centre = rect.CenterPoint();
  for (CWnd* child = GetWindow(GW_CHILD); child != nullptr; child = child->GetNextWindow(GW_HWNDNEXT)) {
    if (child->GetSafeHwnd() == m_gifPic.GetSafeHwnd() || !child->IsWindowVisible()) continue;
    wchar_t className[32] = {};
    ::GetClassName(child->GetSafeHwnd(), className, 31);
    CRect childRect;
    child->GetWindowRect(&childRect);
    if (std::wcscmp(className, L"SysListView32") == 0 && childRect.PtInRect(centre)) {
      return static_cast<COLORREF>(child->SendMessage(LVM_GETBKCOLOR));
    }
  }
  return RGB(0, 0, 0);
}

int CHttpRecordTBaseDialog::StartJob(int timeoutSec, int top, int left) {
  RearmJob(timeoutSec, top, left);
  // A job that still runs is kept and only gets the new time-out; the return value is 0 either
  // way.
  if (!IsRunning()) Start(kJobStackBytes);
  return 0;
}

int CHttpRecordTBaseDialog::RearmJob(int timeoutSec, int top, int left) {
  m_nTimeoutSec = timeoutSec;
  // EndJob destroys the picture window, so the next job creates it anew. Without a dialog window
  // neither picture nor timer is set up.
  if (!::IsWindow(m_gifPic.GetSafeHwnd()) && m_hWnd != nullptr) {
    m_gifPic.Create(L"gifPic", WS_CHILD, CRect(0, 0, 0, 0), this, CPictureEx::kBusyAnimationId);
  }
  if (::IsWindow(m_gifPic.GetSafeHwnd())) PlaceBusyAnimation(top, left);
  // Setting the same id again replaces the running timer, so the time-out counts from the latest
  // call.
  if (m_hWnd != nullptr) SetTimer(kJobTimeoutTimerId, static_cast<UINT>(timeoutSec) * 1000u, nullptr);
  return 0;
}

int CHttpRecordTBaseDialog::EndJob() {
  Kill(0);
  if (m_hWnd != nullptr) KillTimer(kJobTimeoutTimerId);
  DestroyBusyAnimation();
  return 0;
}

int CHttpRecordTBaseDialog::PostJobResult(const std::string& text, int flag) {
  if (!IsRunning() && flag == 0) return -1;  // stopped or timed out: the page has its answer already
  Kill(0);
  char* copy = nullptr;
  // Empty text travels as a null pointer, which OnJobMessage turns back into an empty string.
  if (!text.empty()) {
    copy = static_cast<char*>(std::malloc(text.size() + 1));
    std::memcpy(copy, text.c_str(), text.size() + 1);
  }
  if (!PostMessage(WM_HTTPRECORD_RESULT, reinterpret_cast<WPARAM>(copy), static_cast<LPARAM>(flag))) {
    std::free(copy);
    return -1;
  }
  return 0;
}

LRESULT CHttpRecordTBaseDialog::OnJobMessage(WPARAM wParam, LPARAM lParam) {
  auto* copy = reinterpret_cast<char*>(wParam);
  const std::string text = copy != nullptr ? std::string(copy) : std::string();
  std::free(copy);
  OnJobResult(text, static_cast<int>(lParam));
  // EndJob comes last, so it also takes down a timer or animation that was armed inside
  // OnJobResult.
  EndJob();
  return 0;
}

void CHttpRecordTBaseDialog::OnTimer(UINT_PTR id) {
  if (id == kJobTimeoutTimerId) {
    // Window timers repeat, so this one is stopped before OnJobResult; a handler that pumps
    // messages, as a message box does, could otherwise be entered a second time.
    KillTimer(kJobTimeoutTimerId);
    DestroyBusyAnimation();
    OnJobResult(kJobTimeoutResult, 0);
    Kill(0);
  }
  TBaseDialog::OnTimer(id);
}

void CHttpRecordTBaseDialog::OnDestroy() {
  // The job is stopped before the queue is emptied; the other way round, a result posted in
  // between could be left unfreed.
  Kill(0);
  // A result the job posted that the window will no longer handle: its text copy is freed here.
  MSG pending{};
  while (::PeekMessage(&pending, m_hWnd, WM_HTTPRECORD_RESULT, WM_HTTPRECORD_RESULT, PM_REMOVE)) {
    std::free(reinterpret_cast<char*>(pending.wParam));
  }
  TBaseDialog::OnDestroy();
}
