/*
 * Supplies the input dialogs as wide XML texts: the root element names the form, and its children
 * describe the fields by control type, format, limits, preset and caption. Parts used by more than
 * one form are macros, because adjacent string literals are joined at compile time while pointer
 * constants cannot be. Most forms are finished constants; the staff form can also be put together
 * at run time by MakeUserForm, which sets chosen optional fields between the same head and tail.
 * The included header gives the constants external linkage, which a const at namespace scope would
 * otherwise not have.
 */
#include "BaseClass/forms/FormDescriptions.h"

// Pieces shared by several forms.
#define RULE_FIELDS                                                                                       \
  L"<RuleName type='text' format='text' max='255' cn='规则名称'/>"                                                  \
  L"<BeginTM type='date' format='time' cn='上班时间'/>"                                                   \
  L"<EndTM type='date' format='time' cn='下班时间'/>"                                                     \
  L"<OverTM type='date' format='time' cn='加班开始时间'/>"                                                \
  L"<NextDateTM type='date' format='time' cn='跨天时间'/>"                                                \
  L"<WorkTime type='text' format='int' min='240' max='1440' cn='工作时长(分钟)'/>"                        \
  L"<WorkDate type='checkboxlist' width='50' cn='工作日'>"                                                \
  L"<day value='1' cn='一'/><day value='2' cn='二'/><day value='3' cn='三'/><day value='4' cn='四'/>"     \
  L"<day value='5' cn='五'/><day value='6' cn='六'/><day value='7' cn='日'/>"                             \
  L"</WorkDate>"

// Leaves out the root's end tag, so whatever uses this macro has to append it. listvalue, cnlist
// and enlist run in parallel: in RuleID, 0 goes with 不考勤 and 1 with 默认规则. Face has three pictures,
// within the four that a _FORM_FIELD has room for.
#define USER_TAIL                                                                                         \
  L"<RuleID type='itemlist' listvalue='0,1' cnlist='不考勤,默认规则' enlist='No attendance,Default rule' " \
  L"value='-1' cn='考勤规则'/>"                                                                           \
  L"<DeptID type='selectlist' listvalue='0' cnlist='默认部门' enlist='Default department' cn='部门'/>"     \
  L"<UserCardID type='text' format='text' max='128' cn='员工卡号'/>"                                                    \
  L"<Phone type='text' format='text' max='64' cn='员工手机号'/>"                                                         \
  L"<StartTM type='date' format='datetime' cn='生效开始'/>"                                               \
  L"<EndTM type='date' format='datetime' cn='生效结束'/>"                                                 \
  L"<Face type='imagelist' height='100' width='100' cn='人脸图片'><p/><p/><p/></Face>"

// Opens the UserDlg element and leaves it open; the text is well-formed only once the end tag
// follows.
#define USER_ADD_HEAD \
  L"<UserDlg text='用户增加' resid='add'><UserName type='text' format='text' max='128' cn='员工姓名'/>"
// Has the same root name as the add head, so both forms share their language keys
// (UserDlg_UserName, for instance). Renaming the root or a field changes those keys and loses the
// translations.
#define USER_EDIT_HEAD \
  L"<UserDlg text='用户信息修改' resid='edit'><UserID type='showtext' cn='员工ID'/>" \
  L"<UserName type='text' format='text' max='128' cn='员工姓名'/>"

// State pairs cnlist with listvalue by position, eight entries each: 1 is 正常打卡, 10 is 请事假, 200 is
// 人工录入. A value is therefore not an entry index, and the preset 10 belongs to the fourth entry.
// Inserting an entry into one list alone would shift the meaning of those after it.
const wchar_t* const kFormAbsent =
    L"<AbsentDlg text='请假/异常录入'>"
    L"<UserID type='showtext' cn='员工ID'/>"
    L"<UserName type='showtext' format='text' cn='员工姓名'/>"
    L"<RuleDate type='showtext' cn='日期' value=''/>"
    L"<BeginTM type='date' format='time' cn='上班时间' value='2020-03-01 08:00:00'/>"
    L"<EndTM type='date' format='time' cn='下班时间' value='2020-03-01 18:00:00'/>"
    L"<OverTM type='date' format='time' cn='加班结束时间' value='2020-03-01 19:00:00'/>"
    L"<State type='itemlist' value='10' cnlist='正常打卡,迟到,早退,请事假,请病假,请婚假,外出,人工录入' "
    L"listvalue='1,2,3,10,20,40,80,200' cn='录入操作类型'/>"
    L"<Info type='text' format='text' max='1024' cn='录入原因'/>"
    L"</AbsentDlg>";

// WorkTime counts minutes: the preset 480 is 8 hours, and the limits 240 and 1440 are 4 and 24
// hours. IsWorkDate is preset to 1, 工作日.
const wchar_t* const kFormRuleHoliday =
    L"<RuleDlg text='修改日历日' resid='editholday' width='520'>"
    L"<RuleID type='showtext' cn='规则编号'/>"
    L"<RuleDate type='showtext' cn='日期'/>"
    L"<IsWorkDate type='itemlist' listvalue='0,1' value='1' cnlist='休息日,工作日' enlist='Day off,Workday' "
    L"cn='是否工作日'/>"
    L"<WorkTime type='text' format='int' min='240' max='1440' value='480' cn='工作时长(分钟)'/>"
    L"<Info type='text' format='text' max='255' cn='备注'/>"
    L"</RuleDlg>";

// WorkDate in RULE_FIELDS numbers the days from Monday, so Sunday is 7 and not 0. Its seven boxes
// fit the nine control places of a _FORM_FIELD.
const wchar_t* const kFormRuleAdd = L"<RuleDlg text='增加考勤规则' resid='add' width='480'>" RULE_FIELDS L"</RuleDlg>";

// Shares RULE_FIELDS with the add form, so a field added there appears in both. Tip tells the user
// that attendance results already generated are not recalculated when the rule changes.
const wchar_t* const kFormRuleEdit =
    L"<RuleDlg text='修改考勤规则' resid='edit' width='640'>"
    L"<RuleID type='showtext' cn='规则编号'/>" RULE_FIELDS
    L"<Tip type='help' cn='修改规则后，已生成的考勤结果不会自动重算。'/>"
    L"</RuleDlg>";

// The same text that MakeUserForm(false, ...) gives when no optional field is shown.
const wchar_t* const kFormUserAdd = USER_ADD_HEAD USER_TAIL L"</UserDlg>";

const wchar_t* const kFormUserEdit = USER_EDIT_HEAD USER_TAIL L"</UserDlg>";

// Written out instead of using USER_TAIL, since its lists need an entry for leaving a value alone:
// -10000 is the listed value behind --不修改--, and the help text promises that such items keep their
// old value. Code reading this form has to recognise -10000 before it writes a rule or department.
const wchar_t* const kFormUserBatchEdit =
    L"<UserDlg text='批量修改' resid='batedit' width='410'>"
    L"<RuleID type='selectlist' listvalue='-10000' value='-20000' cnlist='--不修改--' enlist='--Unchanged--' "
    L"cn='考勤规则'/>"
    L"<DeptID type='selectlist' listvalue='-10000' value='-10000' cnlist='--不修改--' enlist='--Unchanged--' "
    L"cn='部门'/>"
    L"<StartTM type='date' format='datetime' cn='生效开始'/>"
    L"<EndTM type='date' format='datetime' cn='生效结束'/>"
    L"<EditHelpInfo type='help' width='340' height='25' cn='选择“--不修改--”的项保持原值。'/>"
    L"</UserDlg>";

const wchar_t* const kFormP2PKey =
    L"<IPCP2PKeyDlg width='640' height='300'>"
    L"<DeviceIP type='showtext' cn='设备地址'/>"
    L"<DeviceSN type='showtext' cn='序列号'/>"
    L"<TipInfo type='showtext' cn='提示'/>"
    L"<KeyInfo type='textarea' cn='P2P密钥'/>"
    L"</IPCP2PKeyDlg>";

// The values of FileType are the fixed words VIDEO and AUDIOVIDEO; only the texts beside them
// depend on the language.
const wchar_t* const kFormDevicePlay =
    L"<IPCDevicePlay width='480' height='200'>"
    L"<DeviceName type='showtext' cn='设备名称'/>"
    L"<BeginTM type='date' format='date' cn='日期'/>"
    L"<FileType type='itemlist' listvalue='VIDEO,AUDIOVIDEO' cnlist='视频,音视频' enlist='Video,Audio and video' "
    L"cn='文件类型'/>"
    L"</IPCDevicePlay>";

// The port takes the range of the settings record (1 to 65534), so a port that cannot be stored is refused by
// the form; the password field has no check of its own (empty keeps the stored password for the same server).
// dbSslCa: the certificate authority file a server on another machine must prove itself by (empty: the system's).
const wchar_t* const kFormDbConfig =
    L"<DbConfig text='数据库配置' width='480' height='400' nogroup='1'>"
    L"<dbHost type='text' format='text' cn='服务地址'/>"
    L"<dbPort type='text' format='int' min='1' max='65534' cn='服务端口'/>"
    L"<dbScheme type='text' format='text' cn='数据库名'/>"
    L"<dbUser type='text' format='text' cn='登录帐号'/>"
    L"<dbPasswd type='password' format='password' minlen='6' maxlen='20' cn='登录密码'/>"
    L"<dbSslCa type='text' format='text' cn='CA证书文件'/>"
    L"</DbConfig>";

const wchar_t* const kFormAdminProof =
    L"<AdminProof text='管理员验证' width='420' height='260' nogroup='1'>"
    L"<adminName type='text' format='text' cn='管理员帐号'/>"
    L"<adminPasswd type='password' format='password' cn='管理员密码'/>"
    L"</AdminProof>";

// MakeUserForm appends the rows in this order. The field text is what the shown callback receives
// and repeats the tag name inside the element, so the two have to be changed together.
const USER_FORM_OPTION kUserFormOptions[] = {
    {"CompanyName", L"<CompanyName type='text' format='text' max='255' cn='公司名称'/>"},
    {"Birthday", L"<Birthday type='date' format='date' empty='1' cn='出生日期'/>"},
    {"JoinInTime", L"<JoinInTime type='date' format='date' empty='1' cn='入职时间'/>"},
    {"UserLevel", L"<UserLevel type='text' format='text' max='64' cn='用户级别'/>"},
    {"HealthInfo", L"<HealthInfo type='text' format='text' max='255' cn='健康状态'/>"},
    {"Info1", L"<Info1 type='text' format='text' max='255' cn='备用1'/>"},
    {"Info2", L"<Info2 type='text' format='text' max='255' cn='备用2'/>"},
    {"Info3", L"<Info3 type='text' format='text' max='255' cn='备用3'/>"},
};
// Computed from the array, so a new row is counted by itself. Users of the header see the array
// without its bound and cannot apply sizeof to it, hence the separate count.
const int kUserFormOptionCount = static_cast<int>(sizeof kUserFormOptions / sizeof kUserFormOptions[0]);

// Joins head, chosen options, tail and end tag in that order. With edit false and shown true for
// Birthday alone, the fields run UserName, Birthday, RuleID and then the rest of the tail.
CString MakeUserForm(bool edit, const std::function<bool(const char* field)>& shown) {
  CString form = edit ? USER_EDIT_HEAD : USER_ADD_HEAD;
  for (const USER_FORM_OPTION& option : kUserFormOptions) {
    // An empty function means no optional fields; calling it without this test would throw
    // std::bad_function_call.
    if (shown && shown(option.field)) form += option.element;
  }
  form += USER_TAIL;
  form += L"</UserDlg>";
  return form;
}
