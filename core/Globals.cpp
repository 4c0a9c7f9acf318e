#include "core/Globals.h"

#include "core/Lang.h"

// Construction order matters: every object below may be used by the ones after it, and by the application
// object and every other static of the program. Their priorities put them before all statics without one,
// in the order written here, and destroy them after those at exit; within this file, declaration order holds.
#define PROGRAM_WIDE __attribute__((init_priority(1000)))

CPostedTextRegistry g_TextRegistry PROGRAM_WIDE;

// The language table: the document shared by every CLang, its lock, the count of its users and the
// program-wide CLang, which starts in "zh-cn" and tries the built-in table before "lang.xml" is loaded.
TiXmlDocument g_LangDoc PROGRAM_WIDE;
CRITICAL_SECTION* g_csLang = nullptr;
static CLangLockOwner s_langLockOwner PROGRAM_WIDE;
int32_t g_nLangRef = 0;
CLang g_Lang PROGRAM_WIDE(L"zh-cn", nullptr);

WriteLog g_WriteLog PROGRAM_WIDE("./jslog", "telvane", 3);

#define TZ(minutes, label, places) \
  { minutes, CString(L##label L##places) }
#define TZL(minutes, label, places) \
  { minutes, CString(L##label) }
#define TIME_ZONE_ROWS(ROW)                                                      \
  ROW(0, "(GMT-12:00)", "埃尼威托克，夸贾林岛"),                                   \
  ROW(60, "(GMT-11:00)", "中途岛，萨摩亚群岛"),                                     \
  ROW(120, "(GMT-10:00)", "夏威夷"),                                               \
  ROW(180, "(GMT-09:00)", "阿拉斯加"),                                             \
  ROW(240, "(GMT-08:00)", "太平洋时间（美国和加拿大）；蒂华"),                       \
  ROW(300, "(GMT-07:00)", "山地时间（美国和加拿大）；亚利桑那"),                     \
  ROW(360, "(GMT-06:00)", "中部时间（美国和加拿大）；中美洲，墨西哥城"),             \
  ROW(420, "(GMT-05:00)", "东部时间（美国和加拿大）；波哥达，利马"),                 \
  ROW(450, "(GMT-04:30)", ""),                                                     \
  ROW(480, "(GMT-04:00)", "大西洋时间（加拿大）；加拉加斯，圣地亚哥"),               \
  ROW(510, "(GMT-03:30)", "纽芬兰"),                                               \
  ROW(540, "(GMT-03:00)", "巴西利亚，布宜诺斯艾利斯，乔治敦，格陵兰"),               \
  ROW(600, "(GMT-02:00)", "中大西洋"),                                             \
  ROW(660, "(GMT-01:00)", "佛得角群岛，亚速尔群岛"),                               \
  ROW(720, "(GMT)", "格林威治平时；都柏林，爱丁堡，伦敦，里斯本"),                   \
  ROW(780, "(GMT+01:00)", "阿姆斯特丹，柏林，罗马，斯得哥尔摩，巴黎"),               \
  ROW(840, "(GMT+02:00)", "开罗，雅典，伊斯坦布尔，明斯克，耶路撒冷"),               \
  ROW(900, "(GMT+03:00)", "巴格达，科威特，利雅得，莫斯科，圣彼得堡"),               \
  ROW(930, "(GMT+03:30)", "德黑兰"),                                               \
  ROW(960, "(GMT+04:00)", "阿布扎比，马斯喀特，巴库，第比利斯，埃里温"),             \
  ROW(990, "(GMT+04:30)", "喀布尔"),                                               \
  ROW(1020, "(GMT+05:00)", "叶卡捷林堡，伊斯兰堡，卡拉奇，塔什干"),                 \
  ROW(1050, "(GMT+05:30)", "马德拉斯，加尔各答，孟买，新德里"),                     \
  ROW(1065, "(GMT+05:45)", "加德满都"),                                            \
  ROW(1080, "(GMT+06:00)", "阿拉木图，新西伯利亚，阿斯塔纳，达卡"),                 \
  ROW(1110, "(GMT+06:30)", "仰光"),                                                \
  ROW(1140, "(GMT+07:00)", "曼谷，雅加达，河内"),                                  \
  ROW(1200, "(GMT+08:00)", "北京，重庆，乌鲁木齐，香港特别行政区，台北"),           \
  ROW(1260, "(GMT+09:00)", "东京，大坂，札幌，汉城，雅库茨克"),                     \
  ROW(1290, "(GMT+09:30)", "达尔文，阿德莱德"),                                    \
  ROW(1320, "(GMT+10:00)", "布里斯班，关岛，堪培拉，墨尔本，悉尼"),                 \
  ROW(1380, "(GMT+11:00)", "马加丹，索罗门群岛，新喀里多尼亚"),                     \
  ROW(1440, "(GMT+12:00)", "富士，勘察加半岛，马绍尔群岛，惠灵顿"),                 \
  ROW(1500, "(GMT+13:00)", "努库阿洛法")

_TIMEZONE_ROW g_TimeZoneTable[kTimeZoneRows + 1] PROGRAM_WIDE = {TIME_ZONE_ROWS(TZ), {-1, CString()}};
_TIMEZONE_ROW g_TimeZoneLabels[kTimeZoneRows + 1] PROGRAM_WIDE = {TIME_ZONE_ROWS(TZL), {-1, CString()}};

CString g_strLanguage PROGRAM_WIDE(L"zh-cn");
std::string g_strApiHost PROGRAM_WIDE;
std::string g_strMsgHost PROGRAM_WIDE;
CString g_strMsgTitle PROGRAM_WIDE(L"Telvane");
CString g_strProgramDir PROGRAM_WIDE;
CString g_strSkinDir PROGRAM_WIDE;
