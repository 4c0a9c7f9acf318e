// The language table: lookups with their fallbacks, language codes, the dialog font, loading "lang.xml", and
// the window-facing calls through the host.
#include "core/Lang.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/Globals.h"

namespace {

// Writes the body to a file named after the process, so test runs side by side do not overwrite
// each other's tables. The temporary stream is closed at the end of its statement, so the file is
// complete before the path is returned.
std::string TempFile(const std::string& name, const std::string& body) {
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("telvane_lang_" + std::to_string(::getpid()) + "_" + name);
  std::ofstream(path, std::ios::binary) << body;
  return path.string();
}

// CCFGShowDlg_dlgtitleinfo appears in each language because LoadLangXml refuses a file in which it
// is not found. The remaining entries differ on purpose: a key only zh-cn has, an empty element,
// nested elements, and font attributes that are missing, out of range or start with empty faces.
const char kLangXml[] = R"(<?xml version="1.0" encoding="utf-8"?>
<lang>
  <Resources lan="zh-cn" fontlist="宋体">
    <CCFGShowDlg_dlgtitleinfo>设备配置</CCFGShowDlg_dlgtitleinfo>
    <IDC_BTNADD>增加(表)</IDC_BTNADD>
    <ONLY_ZH>仅中文</ONLY_ZH>
  </Resources>
  <Resources lan="en-us" fontlist=",,Tahoma,Verdana" fontsize="14">
    <CCFGShowDlg_dlgtitleinfo>Device configuration</CCFGShowDlg_dlgtitleinfo>
    <IDC_BTNADD>Add</IDC_BTNADD>
    <EMPTY_TEXT></EMPTY_TEXT>
    <Group><Inner>Nested text</Inner></Group>
    <WRAPPED><b>Bold first</b> tail</WRAPPED>
  </Resources>
  <Resources lan="ru-ru" fontsize="7">
    <CCFGShowDlg_dlgtitleinfo>Настройка устройства</CCFGShowDlg_dlgtitleinfo>
    <IDC_BTNADD>Добавить</IDC_BTNADD>
  </Resources>
</lang>)";

// Records what CLang asks of the window layer. Windows are opaque pointers; fonts are numbered handles.
class FakeHost final : public CLangWindowHost {
 public:
  // Refused faces return null without being counted, so fontCount holds just the fonts really made
  // and can be compared with deletedFonts. Counting up before the cast makes the first handle 1,
  // never null.
  HFONT CreateDialogFont(const wchar_t* face, int height) override {
    if (refusedFaces.count(face) != 0) return nullptr;
    createdFaces.push_back(face);
    lastHeight = height;
    return reinterpret_cast<HFONT>(static_cast<uintptr_t>(++fontCount));
  }
  void DeleteDialogFont(HFONT) override { ++deletedFonts; }
  // A window counts as existing only once a test stores it in liveWindow, which lets a test hold
  // an owner pointer before its window is created.
  bool IsLiveWindow(CWnd* window) override { return window != nullptr && window == liveWindow; }
  void SetWindowFont(CWnd* window, HFONT font) override {
    fontWindow = window;
    sentFont = font;
  }
  bool SetControlText(CWnd* window, int id, const wchar_t* text) override {
    controlTexts.emplace_back(id, text);
    return true;
  }
  int ShowMessageBox(CWnd* window, const wchar_t* text, const wchar_t* caption) override {
    boxWindow = window;
    boxText = text;
    boxCaption = caption;
    return 1;
  }
  bool FindResourceData(const char* type, const wchar_t* name, std::string* data) override {
    // The resource name includes the quotation marks as part of the text. An empty builtin acts as
    // a program without the resource.
    if (builtin.empty() || std::string(type) != "XML" || std::wstring(name) != L"\"LANG.XML\"") return false;
    *data = builtin;
    return true;
  }

  std::set<std::wstring> refusedFaces;
  std::vector<std::wstring> createdFaces;
  int lastHeight = 0;
  int fontCount = 0;
  int deletedFonts = 0;
  CWnd* liveWindow = nullptr;
  CWnd* fontWindow = nullptr;
  HFONT sentFont = nullptr;
  std::vector<std::pair<int, std::wstring>> controlTexts;
  // Starts as a non-null marker, so a message box sent to the desktop, which passes null, can be
  // told from no box at all.
  CWnd* boxWindow = reinterpret_cast<CWnd*>(1);
  std::wstring boxText, boxCaption;
  std::string builtin;
};

// The address of a local variable serves as a unique window pointer; it is compared but never
// dereferenced as a CWnd.
CWnd* FakeWindow(int& anchor) { return reinterpret_cast<CWnd*>(&anchor); }

class LangTest : public ::testing::Test {
 protected:
  // The table is shared by all CLang objects, so each test starts by replacing whatever the one
  // before it loaded.
  void SetUp() override { ASSERT_EQ(CLang::LoadLangXml(TempFile("table.xml", kLangXml).c_str()), 0); }
  // The fake hosts are local to their tests; leaving one registered would give later calls a
  // dangling pointer.
  void TearDown() override { CLang::SetWindowHost(nullptr); }
};

TEST_F(LangTest, LookupsFallBackToZhCnAndThenToTheDefault) {
  CLang lang(L"zh-cn", nullptr);
  struct Case {
    const wchar_t* language;
    const char* key;
    const wchar_t* expected;
  };
  const Case cases[] = {
      {L"en-us", "IDC_BTNADD", L"Add"},
      {L"ru-ru", "IDC_BTNADD", L"Добавить"},
      {L"zh-cn", "IDC_BTNADD", L"增加(表)"},
      {L"en-us", "ONLY_ZH", L"default"},      // no fallback per key: only per language
      {L"en-us", "EMPTY_TEXT", L"default"},   // an element without text
      {L"en-us", "NO_SUCH_KEY", L"default"},
      {L"de-de", "IDC_BTNADD", L"增加(表)"},  // a language without element reads zh-cn
      {L"EN-US", "IDC_BTNADD", L"增加(表)"},  // codes are compared exactly
      {L"en-us", "Group/Inner", L"Nested text"},
      {L"en-us", "WRAPPED", L"Bold first"},  // the first text below the key, through first children
      {L"en-us", "", L"default"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lang.GetText(c.key, L"default", c.language), CString(c.expected)) << c.key << " in " << c.language;
  }
}

// "en" and "rs" map to en-us and ru-ru. "EN" is not mapped and matches no element, so it ends at
// the zh-cn texts, as the empty code does.
TEST_F(LangTest, ShortCodesMapAndTheObjectsLanguageIsTheDefault) {
  CLang english(L"en", nullptr);
  CLang russian(L"rs", nullptr);
  CLang upper(L"EN", nullptr);
  CLang empty(L"", nullptr);
  EXPECT_EQ(english.GetLanguage(), CString(L"en-us"));
  EXPECT_EQ(english.GetText("IDC_BTNADD", L"x"), CString(L"Add"));
  EXPECT_EQ(russian.GetText("IDC_BTNADD", L"x"), CString(L"Добавить"));
  EXPECT_EQ(upper.GetText("IDC_BTNADD", L"x"), CString(L"增加(表)"));
  EXPECT_EQ(empty.GetText("IDC_BTNADD", L"x"), CString(L"增加(表)"));
  // An explicit language wins over the object's own.
  EXPECT_EQ(english.GetText("IDC_BTNADD", L"x", L"ru-ru"), CString(L"Добавить"));
}

TEST_F(LangTest, SetLanguageReportsAMissingElementAndAlwaysReloadsTexts) {
  // While the CLang constructor runs, virtual calls do not reach this override, so loads counts
  // only the calls made after construction.
  struct Counting : CLang {
    Counting() : CLang(L"en-us", nullptr) {}
    int LoadText() override { return ++loads; }
    int loads = 0;
  } lang;
  EXPECT_EQ(lang.SetLanguage(L"ru-ru"), 0);
  EXPECT_EQ(lang.loads, 1);
  ASSERT_EQ(CLang::LoadLangXml(TempFile("nozh.xml", R"(<lang><Resources lan="en-us">
      <CCFGShowDlg_dlgtitleinfo>x</CCFGShowDlg_dlgtitleinfo></Resources></lang>)")
                                   .c_str()),
            0);
  // This table has neither de-de nor zh-cn, so there is nothing to fall back to: the call reports
  // -1, lookups give the caller's default, and LoadText still runs.
  EXPECT_EQ(lang.SetLanguage(L"de-de"), -1);
  EXPECT_EQ(lang.loads, 2);
  EXPECT_EQ(lang.GetText("IDC_BTNADD", L"默认"), CString(L"默认"));
}

TEST_F(LangTest, FontComesFromFontListAndFontSize) {
  struct Case {
    const char* attributes;
    int height;
    const wchar_t* face;
  };
  // Sizes come out between 12 and 60: 7 gives 12 and 61 gives 60, while text that is no number
  // gives 12. The last face has 36 characters and is cut to 31.
  const Case cases[] = {
      {R"(fontsize="7")", 12, L"Arial"},
      {R"(fontsize="61")", 60, L"Arial"},
      {R"(fontsize="big")", 12, L"Arial"},
      {R"(fontsize="20" fontlist="")", 20, L"Arial"},
      {R"(fontlist=",,Tahoma,Verdana")", 12, L"Tahoma"},
      {R"(fontlist="NoSuchFace,微软雅黑")", 12, L"微软雅黑"},  // the host cannot make the first face
      {R"(fontlist="ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789")", 12, L"ABCDEFGHIJKLMNOPQRSTUVWXYZ01234"},
  };
  FakeHost host;
  host.refusedFaces.insert(L"NoSuchFace");
  CLang::SetWindowHost(&host);
  for (const Case& c : cases) {
    const std::string xml = std::string("<lang><Resources lan=\"zh-cn\" ") + c.attributes +
                            "><CCFGShowDlg_dlgtitleinfo>x</CCFGShowDlg_dlgtitleinfo></Resources></lang>";
    ASSERT_EQ(CLang::LoadLangXml(TempFile("font.xml", xml).c_str()), 0);
    // Must be made after the load, since the font is chosen from the table at construction. It is
    // destroyed at the end of each pass, which is what lets the count of deleted fonts match
    // below.
    CLang lang(L"zh-cn", nullptr);
    EXPECT_EQ(lang.GetFontHeight(), c.height) << c.attributes;
    EXPECT_EQ(lang.GetFontName(), CString(c.face)) << c.attributes;
    EXPECT_NE(lang.GetFont(), nullptr);
    EXPECT_EQ(host.lastHeight, c.height);
  }
  // Every font made was freed with its object.
  EXPECT_EQ(host.deletedFonts, host.fontCount);
}

// The table's list ",,Tahoma,Verdana" starts with two empty entries, which are skipped. Name and
// height are still set without a host, but no font handle exists.
TEST_F(LangTest, WithoutHostTheFirstNonEmptyFaceIsChosen) {
  CLang lang(L"en-us", nullptr);
  EXPECT_EQ(lang.GetFontName(), CString(L"Tahoma"));
  EXPECT_EQ(lang.GetFontHeight(), 14);
  EXPECT_EQ(lang.GetFont(), nullptr);
}

TEST_F(LangTest, RefusedFilesKeepThePreviousTable) {
  CLang lang(L"en-us", nullptr);
  struct Case {
    const char* path;
    int result;
  };
  // Well-formed and with an en-us element, but without the CCFGShowDlg_dlgtitleinfo entry, so it
  // gets a result code of its own. Its "Other" text would show up in the lookup below if the
  // refused table had been taken over.
  const std::string noCheck = TempFile("nocheck.xml", R"(<lang><Resources lan="en-us">
      <IDC_BTNADD>Other</IDC_BTNADD></Resources></lang>)");
  const std::string notXml = TempFile("notxml.xml", "this is <not xml");
  const std::string emptyFile = TempFile("empty.xml", "");
  const std::string checkNotFirst = TempFile("second.xml", R"(<lang><Other/><Resources lan="en-us">
      <CCFGShowDlg_dlgtitleinfo>x</CCFGShowDlg_dlgtitleinfo></Resources></lang>)");
  const Case cases[] = {
      {nullptr, 45536},
      {"", 45536},
      {"/nonexistent/telvane/lang.xml", 45535},
      {notXml.c_str(), 45535},
      {emptyFile.c_str(), 45535},
      {noCheck.c_str(), 20002},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CLang::LoadLangXml(c.path), c.result) << (c.path ? c.path : "(null)");
    EXPECT_EQ(lang.GetText("IDC_BTNADD", L"x"), CString(L"Add"));
  }
  // "Resources" need not be the very first child as long as it exists.
  EXPECT_EQ(CLang::LoadLangXml(checkNotFirst.c_str()), 0);
}

TEST_F(LangTest, ReplacingTheTableNeverLeavesAStaleCachedLanguage) {
  CLang lang(L"en-us", nullptr);
  // This lookup has to come before the reload: it gives the object the chance to remember the
  // en-us element of the old table, which must not be used once that table is replaced.
  EXPECT_EQ(lang.GetText("IDC_BTNADD", L"x"), CString(L"Add"));
  ASSERT_EQ(CLang::LoadLangXml(TempFile("second_table.xml", R"(<lang><Resources lan="en-us">
      <CCFGShowDlg_dlgtitleinfo>x</CCFGShowDlg_dlgtitleinfo><IDC_BTNADD>Add row</IDC_BTNADD></Resources></lang>)")
                                   .c_str()),
            0);
  EXPECT_EQ(lang.GetText("IDC_BTNADD", L"x"), CString(L"Add row"));
}

TEST_F(LangTest, LongTextsAreCutAndInvalidBytesReplaced) {
  CLang lang(L"zh-cn", nullptr);
  std::string longText;
  for (int i = 0; i < 6000; ++i) longText += "\xE4\xB8\xAD";  // 中
  // Each character takes three bytes, and 6000 of them come back as 5119. The next case shows that
  // exactly 5120 characters, or 15360 bytes, pass uncut.
  EXPECT_EQ(lang.Utf8ToText(longText.c_str()).GetLength(), 5119);
  longText.resize(5120 * 3);
  EXPECT_EQ(lang.Utf8ToText(longText.c_str()).GetLength(), 5120);
  EXPECT_TRUE(lang.Utf8ToText("").IsEmpty());
  EXPECT_TRUE(lang.Utf8ToText(nullptr).IsEmpty());
  // The invalid byte becomes U+FFFD and the text after it survives. Both literals are split so
  // that the hex escape does not take in the "b".
  EXPECT_EQ(lang.Utf8ToText("a\xFF" "b"), CString(L"a\xFFFD" L"b"));
}

TEST_F(LangTest, WindowCallsGoThroughTheHost) {
  FakeHost host;
  CLang::SetWindowHost(&host);
  int anchor = 0;
  CWnd* window = FakeWindow(anchor);

  CLang ownerless(L"en-us", nullptr);
  // Without an owner window the call fails before the host is asked, as the empty list of control
  // texts shows.
  EXPECT_EQ(ownerless.SetItemText(759, "IDC_BTNADD", L"增加"), -1);
  EXPECT_TRUE(host.controlTexts.empty());

  CLang dialogLang(L"ru-ru", window);
  // SetItemText needs only an owner pointer and goes to the host even though liveWindow is still
  // null; the font and the message box depend on IsLiveWindow.
  EXPECT_EQ(dialogLang.SetItemText(759, "IDC_BTNADD", L"增加"), 0);
  EXPECT_EQ(dialogLang.SetItemText(2, "IDCANCEL", L"取消"), 0);
  ASSERT_EQ(host.controlTexts.size(), 2u);
  EXPECT_EQ(host.controlTexts[0], std::make_pair(759, std::wstring(L"Добавить")));
  EXPECT_EQ(host.controlTexts[1], std::make_pair(2, std::wstring(L"取消")));

  // The window does not exist yet: no font is sent, and the message box goes to the desktop.
  EXPECT_EQ(host.fontWindow, nullptr);
  dialogLang.ShowMessageByKey("IDC_BTNADD", "");
  EXPECT_EQ(host.boxWindow, nullptr);
  EXPECT_EQ(host.boxText, L"Добавить");
  EXPECT_EQ(host.boxCaption, L"Telvane");

  // Once it exists, Init again hands it the font, and messages are shown over it.
  host.liveWindow = window;
  // Init also switches the object from ru-ru to en-us, which is why the caption below reads "Add".
  // A message key without a text shows an empty box, not the key.
  dialogLang.Init(L"en", window);
  EXPECT_EQ(host.fontWindow, window);
  EXPECT_EQ(host.sentFont, dialogLang.GetFont());
  dialogLang.ShowMessageByKey("NO_SUCH_KEY", "IDC_BTNADD");
  EXPECT_EQ(host.boxWindow, window);
  EXPECT_EQ(host.boxText, L"");
  EXPECT_EQ(host.boxCaption, L"Add");
  // A box shown without a caption, or with an empty one, carries the program's title.
  for (const wchar_t* caption : {static_cast<const wchar_t*>(nullptr), L""}) {
    dialogLang.ShowMessage(L"x", caption);
    EXPECT_EQ(host.boxCaption, L"Telvane");
  }
}

TEST_F(LangTest, ColumnTextIsBoundedByTheItemsBuffer) {
  CLang lang(L"en-us", nullptr);
  // A local type with the two fields LangColumnText uses, which works because the function accepts
  // any item type having them.
  struct Item {
    wchar_t* pszText;
    int cchTextMax;
  };
  wchar_t buffer[8];
  std::fill(std::begin(buffer), std::end(buffer), L'#');
  // The size counts the terminator: 3 leaves room for "De" and the NUL, so the fourth element must
  // keep its '#'.
  Item item{buffer, 3};
  LangColumnText(lang, item, "CCFGShowDlg_dlgtitleinfo", L"设备");
  EXPECT_EQ(std::wstring(buffer), L"De");
  EXPECT_EQ(buffer[3], L'#');
  item.cchTextMax = 8;
  LangColumnText(lang, item, "NO_SUCH_KEY", L"设备");
  EXPECT_EQ(std::wstring(buffer), L"设备");
}

TEST_F(LangTest, TheFirstUserLoadsTheBuiltInTableOnce) {
  // g_Lang is the only user left once the objects of earlier tests are gone; let it go for this test.
  ASSERT_EQ(g_nLangRef, 1);
  // With the count at zero, the next CLang made is the first user again and loads the built-in
  // table. Any object leaked by an earlier test would keep the count up and stop this test at the
  // assertion above.
  g_Lang.Release();
  g_Lang.Release();  // releasing twice counts once
  ASSERT_EQ(g_nLangRef, 0);

  FakeHost host;
  // This table has no CCFGShowDlg_dlgtitleinfo entry and is accepted all the same, unlike a file
  // given to LoadLangXml.
  host.builtin = R"(<lang><Resources lan="zh-cn"><IDC_BTNADD>内置</IDC_BTNADD></Resources></lang>)";
  // Has to be set before the first object is made, because the built-in table is fetched through
  // the host during construction.
  CLang::SetWindowHost(&host);
  {
    CLang first(L"zh-cn", nullptr);
    EXPECT_EQ(first.GetText("IDC_BTNADD", L"x"), CString(L"内置"));
    EXPECT_EQ(g_nLangRef, 1);
    ASSERT_EQ(CLang::LoadLangXml(TempFile("after_builtin.xml", kLangXml).c_str()), 0);
    // Had this object loaded the built-in table again, the lookup would give the built-in text
    // instead of the one from the file.
    CLang second(L"zh-cn", nullptr);  // the count is above zero: the loaded table stays
    EXPECT_EQ(second.GetText("IDC_BTNADD", L"x"), CString(L"增加(表)"));
    EXPECT_EQ(g_nLangRef, 2);
  }
  EXPECT_EQ(g_nLangRef, 0);
  EXPECT_EQ(g_Lang.GetText("IDC_BTNADD", L"x"), CString(L"增加(表)"));  // never emptied at zero
  // The host goes first because it is about to leave scope while g_Lang lives on. Init then makes
  // g_Lang a user again, restoring the count of 1 that other tests and a repeated run of this one
  // start from.
  CLang::SetWindowHost(nullptr);
  g_Lang.Init(L"zh-cn", nullptr);
  EXPECT_EQ(g_nLangRef, 1);
}

TEST_F(LangTest, ProgramWideObjectStartsInZhCn) {
  EXPECT_EQ(g_Lang.GetLanguage(), CString(L"zh-cn"));
  EXPECT_NE(g_csLang, nullptr);
  EXPECT_EQ(g_Lang.GetText("IDC_BTNADD", L"x"), CString(L"增加(表)"));
}

// Job threads look texts up while the window thread does the same with objects of its own.
TEST_F(LangTest, LookupsFromSeveralThreads) {
  // One object is read by all four threads, while each thread also makes and destroys its own, so
  // the shared user count and table are used concurrently with the lookups.
  CLang shared(L"en-us", nullptr);
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // The thread number is captured by value, since the loop changes t while the threads run.
    // Mismatches go into an atomic counter and are checked once, after all threads have been
    // joined.
    threads.emplace_back([&, t] {
      CLang own(t % 2 == 0 ? L"ru-ru" : L"en", nullptr);
      for (int i = 0; i < 2000; ++i) {
        if (shared.GetText("IDC_BTNADD", L"x") != CString(L"Add")) ++wrong;
        const CString mine = own.GetText("IDC_BTNADD", L"x");
        if (mine != CString(t % 2 == 0 ? L"Добавить" : L"Add")) ++wrong;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
