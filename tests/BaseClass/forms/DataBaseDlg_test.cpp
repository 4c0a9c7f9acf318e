// The form builder in a real host window: every field type filled from a record and read back, the rows' places
// (caption column, control column, wrapping boxes, the frame), building again without and after ClearForm, the
// JSON variant, and the ten forms the program carries.
#include <gtest/gtest.h>

#include <string>

#include "BaseClass/forms/DataBaseDlg.h"
#include "BaseClass/forms/FormDescriptions.h"
#include "platform/ui/combobox.h"
#include "platform/ui/dialog.h"
#include "platform/ui/edit.h"
#include "platform/ui/slider.h"
#include "platform/ui/testing.h"
#include "tests/BaseClass/UiBaseFixture.h"
#include "tests/BaseClass/forms/forms_test_resource.h"

namespace {

// Tests the form builder by laying out its controls in a real host window and comparing what those
// controls show, where they stand and what they give back. Build turns a description into child
// controls of the host and returns the height the form takes. Field then finds a built field by
// name, and Place and Text read one of its controls. Value tests follow the same path: build, then
// FillValues or a direct edit of a control, then CollectValues into a map. Fields live in the form
// until ClearForm, so a test that builds twice without it works on the earlier fields.
class FormHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host.Create(IDD_FT_HOST, nullptr));
    host.ShowWindow(SW_SHOW);
    // The narrow literals used as record values below hold Chinese text in UTF-8.
    form.m_bUtf8 = 1;
  }
  void TearDown() override {
    // The form's controls are children of the host, so they are cleared while the host window
    // still exists.
    form.ClearForm();
    host.DestroyWindow();
  }
  int Build(const CString& description) {
    // The area is set afresh for each build because the builder changes it: a form 480 wide turns
    // the right edge from 640 into 480. The top of 40 is the base of the expected vertical
    // positions below.
    area = CRect(0, 40, 640, 600);
    return form.OnCreateShowCtrl(kFormFrameId, description, area);
  }
  // Converts from screen to host client coordinates, the system in which the build area is given,
  // so results compare directly with numbers such as the area top of 40.
  CRect Place(CWnd* control) {
    CRect rect;
    control->GetWindowRect(&rect);
    host.ScreenToClient(&rect);
    return rect;
  }
  CString Text(CWnd* control) {
    CString text;
    control->GetWindowText(text);
    return text;
  }
  // A null result records a failure, so tests that expect a field to be absent call form.FindField
  // directly.
  _FORM_FIELD* Field(const char* name) {
    _FORM_FIELD* field = form.FindField(name);
    EXPECT_NE(field, nullptr) << name;
    return field;
  }

  // The form keeps a pointer to the host, so the host is declared first: members are destroyed in
  // reverse order and the form goes before it.
  CDialog host{IDD_FT_HOST};
  CDataBaseDlg form{&host};
  CRect area;
};

// Twelve fields give fourteen values: Face spreads over its four child elements as Face1 to Face4,
// Tip has none, and the other ten give one each. The values of Days are joined from the value
// attributes, such as "Mon,Wed", not from the captions.
const wchar_t* const kEveryType =
    L"<T>"
    L"<Name type='text' format='text' cn='姓名'/>"
    L"<Age type='text' format='int' min='1' max='100' cn='年龄'/>"
    L"<Kind type='itemlist' listvalue='1,2' cnlist='一,二'/>"
    L"<On type='checkbox'/>"
    L"<Days type='checkboxlist'><d value='Mon' cn='一'/><d value='Tue' cn='二'/><d value='Wed' cn='三'/></Days>"
    L"<Face type='imagelist'><p/><p/><p/><p/></Face>"
    L"<Level type='int' min='0' max='10' value='3'/>"
    L"<Day type='date' format='date'/>"
    L"<At type='date' format='time'/>"
    L"<Stamp type='date' format='datetime'/>"
    L"<Note type='showtext'/>"
    L"<Tip type='help' cn='说明'/>"
    L"</T>";

TEST_F(FormHostTest, EveryTypeFillsFromARecordAndCollectsBack) {
  ASSERT_GT(Build(kEveryType), 0);
  const FormValueMap record = {{"Name", "张三"},       {"Age", "42"},          {"Kind", "2"},
                               {"On", "1"},            {"Days", "Mon,Wed"},    {"Face1", "/no/a.jpg"},
                               {"Face2", "/no/b.jpg"}, {"Face3", "/no/c.jpg"}, {"Face4", "/no/d.jpg"},
                               {"Level", "7"},         {"Day", "2024-02-29"},  {"At", "10:20:30"},
                               {"Stamp", "2024-02-29 10:20:30"},               {"Note", "kept"}};
  form.m_mapRecord = record;
  ASSERT_EQ(form.FillValues(record), 0);

  FormValueMap values;
  CString error;
  EXPECT_EQ(form.CollectValues(values, error), static_cast<int>(record.size()));
  EXPECT_TRUE(error.IsEmpty()) << CStringA(error).GetString();
  EXPECT_EQ(values, record);  // nothing under "Face" or "Tip"

  // Exactly the boxes of the listed values are checked.
  EXPECT_EQ(form.FillValues({{"Days", "Tue"}}), 0);
  form.CollectValues(values, error);
  EXPECT_EQ(values["Days"], "Tue");
}

TEST_F(FormHostTest, CollectStopsAtTheFirstFailedCheck) {
  Build(kEveryType);
  // The bad text cannot be brought in through FillValues, which reduces "5a" to "5".
  form.FillValues({{"Age", "5a"}});  // an "int" field shows the number read from the value
  EXPECT_EQ(Text(Field("Age")->ctrls[0]), CString(L"5"));
  // Writing straight to the edit box bypasses that conversion, so the letter is still there when
  // CollectValues checks the text.
  Field("Age")->ctrls[0]->SetWindowText(L"5a");
  FormValueMap values;
  CString error;
  // A failed check gives -1 in place of the number of values, and the message names the field by
  // its caption, not by "Age".
  EXPECT_EQ(form.CollectValues(values, error), -1);
  EXPECT_EQ(error, CString(L"输入[年龄]只能为整数!"));
}

TEST_F(FormHostTest, RowsStandInTheCaptionAndControlColumnsAndBoxesWrap) {
  const int height = Build(kFormRuleAdd);  // width 480
  EXPECT_EQ(area.right, 480);
  _FORM_FIELD* name = Field("RuleName");
  const CRect caption = Place(name->label), edit = Place(name->ctrls[0]);
  // The frame sits at (10, area top + 10) and the first row 25 below it.
  EXPECT_EQ(edit.left, 165);
  // With the area top at 40 this is 75. The caption starts at 20 and is 140 wide, so it ends at
  // 160, 5 short of the control column at 165.
  EXPECT_EQ(edit.top, 40 + 10 + 25);
  EXPECT_EQ(caption.left, 20);
  EXPECT_EQ(caption.top, edit.top + 3);  // (25 - 18) / 2
  EXPECT_EQ(caption.Width(), 140);
  EXPECT_EQ(Place(Field("BeginTM")->ctrls[0]).top, edit.top + 30);

  _FORM_FIELD* days = Field("WorkDate");
  // The caption stands 3 below the top of its row, so taking 3 away gives the row's own top.
  const int row = Place(days->label).top - 3;
  const int expectedX[7] = {175, 235, 295, 355, 415, 175, 235};
  for (int i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    const CRect box = Place(days->ctrls[i]);
    EXPECT_EQ(box.left, expectedX[i]);
    EXPECT_EQ(box.top, i < 5 ? row : row + 26);
    EXPECT_EQ(box.Width(), 50);
  }
  // The frame closes 10 below the last row; the form counts 10 more.
  const CRect frame = Place(host.GetDlgItem(kFormFrameId));
  EXPECT_EQ(frame.left, 10);
  EXPECT_EQ(frame.top, 50);
  // The form's width of 480 less a margin of 10 on both sides.
  EXPECT_EQ(frame.Width(), 460);
  // The frame's bottom is in host coordinates while the height counts from the area top, hence the
  // 40 taken away.
  EXPECT_EQ(height, frame.bottom - 40 + 10);
}

TEST_F(FormHostTest, AShowTextCaptionStandsAtTheRowTop) {
  Build(kFormRuleHoliday);
  _FORM_FIELD* id = Field("RuleID");
  // Unlike the edit row above, no offset of 3 centres the caption against its control.
  EXPECT_EQ(Place(id->label).top, Place(id->ctrls[0]).top);
}

TEST_F(FormHostTest, BuildingAgainKeepsFieldsAndFollowsTheNewValues) {
  Build(L"<T><Kind type='itemlist' listvalue='1,2,3' cnlist='a,b,c' value='2'/>"
        L"<Level type='int' min='0' max='10' value='3'/></T>");
  // The control count and the id are noted before the second build, so that a control created anew
  // instead of reused would show up as a difference.
  const int controls = static_cast<int>(form.m_lstCtrls.size());
  const int kindId = Field("Kind")->ctrlId;
  Build(L"<T><Kind type='itemlist' listvalue='1,2,3' cnlist='a,b,c' value='3'/>"
        L"<Level type='int' min='0' max='10' value='9'/></T>");
  EXPECT_EQ(static_cast<int>(form.m_lstCtrls.size()), controls);
  EXPECT_EQ(form.m_mapFieldsByName.size(), 2u);
  EXPECT_EQ(Field("Kind")->ctrlId, kindId);
  // The value '3' is the third list value, so the selected index is 2.
  EXPECT_EQ(static_cast<CComboBox*>(Field("Kind")->ctrls[0])->GetCurSel(), 2);
  EXPECT_EQ(static_cast<CSliderCtrl*>(Field("Level")->ctrls[0])->GetPos(), 9);
  // An int field has a second control that shows the slider's position as text, and it has to
  // follow the new value too.
  EXPECT_EQ(Text(Field("Level")->ctrls[1]), CString(L"9"));

  form.ClearForm();
  EXPECT_TRUE(form.m_lstCtrls.empty());
  Build(L"<T><Kind type='itemlist' listvalue='1' cnlist='a'/></T>");
  EXPECT_GT(Field("Kind")->ctrlId, kindId);  // the ids go on
}

TEST_F(FormHostTest, ListsTakeAsManyEntriesAsTextsAndSelectTheirValue) {
  // In these cases the entry count is that of the shorter list, with empty parts skipped: ',1,,2'
  // counts as 1 and 2, so value 2 selects index 1. A value that is not listed, such as 9, or no
  // value at all selects the first entry.
  struct Case {
    const wchar_t* description;
    int entries;
    int selected;
  } cases[] = {
      {L"<T><K type='itemlist' listvalue='1,2' cnlist='a'/></T>", 1, 0},
      {L"<T><K type='itemlist' listvalue=',1,,2' cnlist='a,b' value='2'/></T>", 2, 1},
      {L"<T><K type='itemlist' listvalue='1,2' cnlist='a,b' value='9'/></T>", 2, 0},
      {L"<T><K type='selectlist' listvalue='1' cnlist='a,b,c'/></T>", 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(CStringA(c.description).GetString());
    // The cases share the field name K, and a field of the same name would otherwise be carried
    // over from the previous case.
    form.ClearForm();
    Build(c.description);
    auto* combo = static_cast<CComboBox*>(Field("K")->ctrls[0]);
    EXPECT_EQ(combo->GetCount(), c.entries);
    EXPECT_EQ(combo->GetCurSel(), c.selected);
  }
}

TEST_F(FormHostTest, ATimeFieldShowsItsTimeWithUpDownArrows) {
  // The value carries a date as well, but only its time part comes back.
  Build(L"<T><At type='date' format='time' value='2020-03-01 08:00:00'/></T>");
  CWnd* picker = Field("At")->ctrls[0];
  EXPECT_NE(picker->GetStyle() & DTS_UPDOWN, 0u);
  FormValueMap values;
  CString error;
  form.CollectValues(values, error);
  EXPECT_EQ(values["At"], "08:00:00");
}

TEST_F(FormHostTest, JsonFormsBuildSupportedSettings) {
  const std::string json =
      R"({"data":[{"func":"Area","supp":"true","type":"xywh","value":"10/20/30/40"},)"
      R"({"func":"Half","supp":"true","type":"xywh","value":"1/2/3"},)"
      R"({"func":"Off","supp":"false","type":"string","value":"x"},)"
      R"({"func":"Mode","supp":"true","type":"enum","range":"auto#manual","value":"manual"},)"
      R"({"func":"Gain","supp":"true","type":"int","range":"5,50","value":"20"}]})";
  // Build takes the XML entry point, so the area is prepared here by hand.
  area = CRect(0, 40, 640, 600);
  EXPECT_GT(form.OnCreateShowCtrlByJson(kFormFrameId, json, area), 0);
  EXPECT_EQ(form.FindField("Off"), nullptr);
  // The four value boxes are at the odd indices 1, 3, 5 and 7. "1/2/3" has only three parts, so
  // none of it is shown and the field later collects as "delete".
  for (int i = 1; i < 8; i += 2) EXPECT_TRUE(Text(Field("Half")->ctrls[i]).IsEmpty());
  auto* mode = static_cast<CComboBox*>(Field("Mode")->ctrls[0]);
  CString entry;
  mode->GetLBText(1, entry);
  EXPECT_EQ(entry, CString(L"manual"));  // entries show their values
  EXPECT_EQ(mode->GetCurSel(), 1);

  FormValueMap values;
  CString error;
  form.CollectValues(values, error);
  EXPECT_EQ(values["Area"], "10/20/30/40");
  EXPECT_EQ(values["Half"], "delete");
  EXPECT_EQ(values["Mode"], "manual");
  EXPECT_EQ(values["Gain"], "20");
  // Index 5 is the third box, holding 30. One empty box is enough to turn the whole value into
  // "delete", though the other three are still filled.
  Field("Area")->ctrls[5]->SetWindowText(L"");
  form.CollectValues(values, error);
  EXPECT_EQ(values["Area"], "delete");
}

TEST_F(FormHostTest, BrokenXmlThatIsJsonBuildsAJsonForm) {
  EXPECT_GT(Build(L"{\"data\":{\"Version\":\"1.2\"}}"), 0);
  // Here data is a plain object instead of an array of settings, and its key becomes the name of a
  // showtext field.
  EXPECT_EQ(Field("Version")->type, "showtext");
  EXPECT_EQ(Build(L""), 0);
  // The JSON form is cleared first, so the 0 for a root without children comes from an empty form.
  form.ClearForm();
  EXPECT_EQ(Build(L"<T/>"), 0);
}

TEST_F(FormHostTest, TheProgramsFormsBuildEveryFieldInARow) {
  struct Case {
    const char* name;
    CString description;
  } cases[] = {{"absent", kFormAbsent},           {"holiday", kFormRuleHoliday},
               {"rule add", kFormRuleAdd},        {"rule edit", kFormRuleEdit},
               {"user add", kFormUserAdd},        {"user edit", MakeUserForm(true, [](const char*) { return true; })},
               {"batch", kFormUserBatchEdit},     {"p2p", kFormP2PKey},
               {"play", kFormDevicePlay},         {"db", kFormDbConfig}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    form.ClearForm();
    // Shown again before each build, so that the frame being hidden at the end is the work of the
    // last form. The database case therefore has to stay last.
    host.GetDlgItem(kFormFrameId)->ShowWindow(SW_SHOW);
    const int height = Build(c.description);
    EXPECT_GT(height, 0);
    for (const auto& entry : form.m_mapFieldsById) {
      CWnd* row = entry.second->label;
      ASSERT_NE(row, nullptr) << entry.second->name;
      const CRect place = Place(row);
      // Each caption must lie between the area top and the height that the build reported, which
      // catches a height that falls short of the rows.
      EXPECT_GE(place.top, 40) << entry.second->name;
      EXPECT_LE(place.bottom, 40 + height) << entry.second->name;
    }
    // The predicate given to MakeUserForm accepts whatever name it is asked about, so Birthday is
    // expected in this form.
    if (std::string(c.name) == "user edit") {
      EXPECT_NE(form.FindField("Birthday"), nullptr);
    }
  }
  EXPECT_FALSE(host.GetDlgItem(kFormFrameId)->IsWindowVisible());  // the database form has no frame
}

}  // namespace
