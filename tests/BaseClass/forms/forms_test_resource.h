// Ids of the form and record-page tests' dialogs (forms_test.rc).
#define IDD_FT_RECORD_PAGE 320
#define IDD_FT_STATE 321
#define IDD_FT_HOST 322
#define IDC_FT_CHECK 1201
#define IDC_FT_PUSH 1202
#define IDC_FT_EDIT 1203
#define IDC_FT_PASSWORD 1204
#define IDC_FT_COMBO 1205
#define IDC_FT_SLIDER 1206
#define IDC_FT_DATE 1207
#define IDC_FT_SCROLL 1208
#define IDC_FT_TITLE 1209
#define IDC_FT_NEW_ONLY 1210
#define IDC_FT_STATIC_NONE -1
