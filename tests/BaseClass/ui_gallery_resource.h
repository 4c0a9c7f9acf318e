// Ids of the gallery's own dialog (ui_gallery.rc); the program's dialogs come from resources/resource.h.
#define IDD_GALLERY_CONTROLS 320

// Standard controls of the window layer.
#define IDC_G_LABEL 1201
#define IDC_G_EDIT 1202
#define IDC_G_LABEL2 1203
#define IDC_G_PASSWORD 1204
#define IDC_G_COMBO 1205
#define IDC_G_LIST 1206
#define IDC_G_PUSH 1207
#define IDC_G_DEFPUSH 1208
#define IDC_G_DISABLED 1209
#define IDC_G_GROUP 1210
#define IDC_G_CHECK 1211
#define IDC_G_RADIO1 1212
#define IDC_G_RADIO2 1213
#define IDC_G_DATETIME 1214
#define IDC_G_SLIDER 1215
#define IDC_G_SCROLL 1216
#define IDC_G_PROGRESS 1217
#define IDC_G_LISTVIEW 1218
#define IDC_G_TREE 1219
#define IDC_G_TAB 1220
#define IDC_G_IPADDRESS 1221

// The skinned and owner-drawn controls of the dialog foundation.
#define IDC_G_PNG_NORMAL 1301
#define IDC_G_PNG_LOGIN 1302
#define IDC_G_PNG_DISABLED 1303
#define IDC_G_PNG_TAB 1304
#define IDC_G_PNG_LEFT 1305
#define IDC_G_PNG_RIGHT 1306
#define IDC_G_PNG_STRETCH 1307
#define IDC_G_SKINCHECK 1308
#define IDC_G_SKINCHECK_BUILTIN 1309
#define IDC_G_SKINCHECK_PVF 1310
#define IDC_G_SKINGROUP 1311
#define IDC_G_COLOR 1312
#define IDC_G_TRANSPARENT 1313
#define IDC_G_BUSY 1314
#define IDC_G_ALARM 1315
#define IDC_G_CANVAS 1316
#define IDC_G_CLOSE 2125
#define IDC_G_STATUS 2337

// A paged record page with a job running: the paging controls take their texts from the job-thread base.
#define IDD_GALLERY_JOBPAGE 321
#define IDC_G_PAGE_LIST 484
#define IDC_G_PAGE_NEXT 643
#define IDC_G_PAGE_GOTO 645
#define IDC_G_PAGE_PREV 647
#define IDC_G_PAGE_EDIT 665
#define IDC_G_PAGE_FIND 666
#define IDC_G_PAGE_COUNT 691
#define IDC_G_PAGE_SKIPTO 698
#define IDC_G_PAGE_INVERT 738
#define IDC_G_PAGE_ADD 759
#define IDC_G_PAGE_DELETE 760
#define IDC_G_PAGE_READ 763
#define IDC_G_PAGE_SELECTALL 771
