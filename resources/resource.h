// Ids of the program's resources (Telvane.rc): dialog templates, bitmaps, cursors and the controls the code
// reaches by id. Only plain #define lines: the resource-script compiler reads this file too.
#pragma once

// Dialog templates.
#define IDD_UPDATE_DLG 866  // the add/edit dialog that hosts a generated form
#define IDD_ABOUTBOX 100             // the about box
#define IDD_RANVIKCLIENT_DIALOG 102  // the main window
#define IDD_TAB_DLG 129              // the navigation bar across the top of the main window
#define IDD_SPLASH_DLG 163           // the loading window of the start-up
#define IDD_LEFTVIEW_DLG 173         // the left column of the main window
#define IDD_USERLOGIN_DLG 224        // the login window

// Bitmaps and cursors.
#define IDB_CHECKBOX_STRIP 198       // built-in check-box strip: unchecked, unchecked, checked, unchecked
#define IDB_CALENDAR_TOOLBAR 206
#define IDB_TREE_IMAGES 143          // the device trees' twenty 16 x 16 pictures on magenta, the transparent colour     // calendar toolbar glyphs on magenta, the transparent colour
#define IDC_CURSOR_HAND_GRAB 203     // the time bar's grabbing hand while a row is dragged
#define IDC_CURSOR_HAND_POINT 204    // the time bar's pointing hand over its rows

// Controls every skinned dialog may have.
#define IDC_BTN_CLOSE 2125           // the title strip's close box, caption "X"
#define IDC_STATIC_STATUS 2337       // the status text that posted texts go to by default
#define IDC_GIFPIC 34952             // the busy animation of job pages

// The main window's buttons, the loading window, the about box and the login window.
#define IDC_BTN_MAINCLOSE 290
#define IDC_BTN_MINIMIZE 292
#define IDC_BTN_LOGO 296
#define IDC_BTN_MAXIMIZE 587
#define IDC_BTN_RESTORE 449
#define IDC_BTN_SETTINGS 516
#define IDC_SPLASH_PROGRESS 722
#define IDC_ABOUT_VERSIONTEXT 517
#define IDC_ABOUT_VERSIONLABEL 4167
#define IDC_ABOUT_NAMELABEL 4168
#define IDC_ABOUT_NAMETEXT 4169
#define IDC_LOGIN_USERLABEL 308
#define IDC_LOGIN_PWDLABEL 309
#define IDC_LOGIN_USER 327
#define IDC_LOGIN_PASSWORD 411
#define IDC_LOGIN_STATUS 513
#define IDC_LOGIN_CONFIG 3
#define IDC_LOGIN_LANGLABEL 310
#define IDC_LOGIN_LANGUAGE 328
#define IDC_LOGIN_AUTOLOGIN 562
#define IDC_LOGIN_REMEMBERPW 563

// The navigation bar's page buttons and alarm picture, and the settings menu's commands.
#define IDC_BTN_VIEW 293
#define IDC_BTN_USER 328
#define IDC_BTN_PLAYBACK 470
#define IDC_BTN_DEVICE 468
#define IDC_BTN_DEVCFG 1469
#define IDC_BTN_SYSCONF 472
#define IDC_BTN_ATTENDS 789
#define IDC_BTN_OPERATIONS 586
#define IDC_BTN_SIGNIN 659
#define IDC_TAB_ALARMPIC 684
#define ID_MENU_AUTOLOGIN 972
#define ID_MENU_CHANGEPASSWD 975
#define ID_MENU_EXITADMIN 974
#define ID_MENU_ABOUT 959

// The left view, its list container, the device tree panel, the full-screen window and the main tab pages.
#define IDD_LISTCONTAINER_DLG 237
#define IDD_DEVDLG 131
#define IDD_FULLSCREEN_DLG 167
#define IDD_MAINTAB_DLG 790
#define IDC_BTN_PTZ 603
#define IDC_BTN_ALARMLIST 3603
#define IDC_BTN_DEVICELIST 468
#define IDC_BTN_GROUPLIST 448
#define IDC_BTN_MAPLIST 658
#define IDC_DEV_SEARCHTEXT 409
#define IDC_DEV_SEARCH 973
#define IDC_DEV_TREE 298

// The exit dialog.
#define IDD_EXIT_DLG 252
#define IDC_EXIT_USER 650
#define IDC_EXIT_TITLE 584
#define IDC_EXIT_NOSHOW 2339

// The add/edit dialog.
#define IDC_GROUP_FORM 859           // the frame of the generated form
#define IDC_BNT_SAVE 861

// The paged record lists: the list, the paging row and the selection buttons.
#define IDC_LIST_RECORD 484
#define IDC_BNT_NEXTPAGE 643
#define IDC_BNT_GOTO 645
#define IDC_BNT_PREPAGE 647
#define IDC_EDIT_PAGE 665
#define IDC_BNT_FINDLOG 666
#define IDC_BNT_SELECTUSER 667
#define IDC_PAGE_ALLCOUNT 691
#define IDC_SKIPTOTIP 698
#define IDC_BNT_SELECTINV 738
#define IDC_BTNADD 759
#define IDC_BTNDEL 760
#define IDC_BTNREADLIST 763
#define IDC_BTN_SELECTOTERH 770
#define IDC_BNT_SELECTALL 771
#define IDC_BNT_CONFIRM 772
#define IDC_EDIT_USERID 804

// Administration: the operation-log page and the database backup page.
#define IDD_USERLOG_DLG 261
#define IDD_SYSTEMBACKUP_DLG 871
#define IDC_COMBO_LOGTYPE 317
#define IDC_EDIT_LOGUSER 383
#define IDC_EDIT_BACKUPDIR 390
#define IDC_EDIT_LOGIP 394
#define IDC_BTN_STARTBACKUP 690
#define IDC_BTN_BROWSEDIR 695
#define IDC_TREE_BACKUP 836
#define IDC_USERLOGTYPE 2160
#define IDC_IPADDR 2162
#define IDC_TIP_SAVEPATH 2335
#define IDC_SYSTEM_BACKUPGROUP 2352
#define IDC_USERLOGNAME 2908

// Administration: the program users page and the user editor.
#define IDD_USER_DLG 176
#define IDD_USERADD_DLG 179
#define IDC_EDIT_USERNAME 285
#define IDC_EDIT_USERPASS 286
#define IDC_EDIT_CURPASS 287
#define IDC_COMBO_ROLE 321
#define IDC_STATIC_USERLIST 377
#define IDC_LIST_USER 379
#define IDC_EDIT_ROLENAME 392
#define IDC_EDIT_QQ 492
#define IDC_EDIT_MOBILE 494
#define IDC_EDIT_WEIXIN 496
#define IDC_USRDLG_QQ 649
#define IDC_BTN_ADDUSER 707
#define IDC_USRDLG_USER 2132
#define IDC_USRDLG_PASS 2133
#define IDC_USRDLG_WX 2134
#define IDC_USRDLG_PHONE 2135
#define IDC_USRDLG_ROLE 2136
#define IDC_USRDLG_ENABLE 2137
#define IDC_USRDLG_CURPASS 2138
#define IDC_USERDLG_GROUP 2165
#define IDC_USERDLG_USERNAME 2166
#define IDC_USERDLG_QQ 2167
#define IDC_USERDLG_WX 2168
#define IDC_USERDLG_PHONE 2169
#define IDC_USERDLG_ROLE 2170
#define IDC_BTN_MODIFYUSER 2171
#define IDC_BTN_DELUSER 2172
#define IDC_USERDLG_ENABLE 2892

// Meeting sign-in: the rooms page, the meetings page and the meeting editor.
#define IDD_SIGNINROOM_DLG 872
#define IDD_SIGNINMEETING_DLG 873
#define IDD_SIGNINADDMEETING_DLG 2895
#define IDC_EDIT_MEETNAME 391
#define IDC_EDIT_MEETHOST 399
#define IDC_DATETIME_START 522
#define IDC_DATETIME_END 524
#define IDC_BNT_SAVEMEETING 612
#define IDC_BTN_SELECTHOST 613
#define IDC_BTN_ADDTOGROUP 687
#define IDC_BTN_DELFROMGROUP 707
#define IDC_BTN_SIGNMONITOR 761
#define IDC_BTNMODIFY 762
#define IDC_BNT_SENDTODEVICE 776
#define IDC_SIGIN_STARTTM 808
#define IDC_TREE_ROOMDEV 812
#define IDC_TREE_FREEDEV 813
#define IDC_TIP_SELECTDEVICE 824
#define IDC_TIP_RECORDNOSELDEV 825
#define IDC_SIGIN_ROOMID 841
#define IDC_SIGIN_ROOMNAME 843
#define IDC_SIGIN_MEETHOST 847
#define IDC_BTN_FULLSCREEN 1070
#define IDC_BTN_DELPERSON 2127
#define IDC_BTN_ADDPERSON 2128
#define IDC_COMBO_MEETROOM 2129
#define IDC_COMBO_MEETSTATE 2130
#define IDC_SIGIN_MEETROOM 2331
#define IDC_SIGIN_MEETSTATE 2333
#define IDC_EDIT_ROOMID 2341
#define IDC_SIGIN_MEETNAME 2350
#define IDC_EDIT_ROOMNAME 2351
#define IDC_SIGIN_ENDTM 2355
#define IDC_BTN_LISTPERSON 2897

// The batch address dialog (camera tools and device pages).
#define IDD_DLG_MODIFYIPDLG 1310
#define IDC_BNT_SAVEIP 1105
#define IDC_IPADDR_STARTIP 1109
#define IDC_IPADDR_NETMASK 1111
#define IDC_IPADDR_GATEWAY 1114
#define IDC_IPADDR_DNS1 1117
#define IDC_IPADDR_DNS2 1118
#define IDC_CHK_ENABLEDHCP 1119
#define IDC_TIP_STARTIP 1267
#define IDC_TIP_NETMASK 1268
#define IDC_TIP_GATEWAY 1269
#define IDC_TIP_DNS1 1271
#define IDC_TIP_DNS2 1273

// The camera tools page, its password dialog and its menus.
#define IDD_PELLANVISIONTOOLS_DLG 1293
#define IDD_INPUT_DEFPASSDLG 1292
#define IDR_TOOLS_MENU 1317
#define IDC_TOOLS_LIST 736
#define IDC_TOOLS_VIDEO 1019
#define IDC_TOOLS_SELECTALL 2886
#define IDC_TOOLS_SELECTOTHER 1306
#define IDC_TOOLS_PLAYSOUND 1073
#define IDC_TOOLS_PLAYTPS 1470
#define IDC_TOOLS_FASTUPGRADE 1472
#define IDC_TOOLS_DEVSTATE 1285
#define IDC_TOOLS_LANGBOX 1338
#define IDC_TOOLS_COUNTLABEL 1255
#define IDC_TOOLS_COUNT 1236
#define IDC_TOOLS_SEARCH 1020
#define IDC_TOOLS_PRINTQR 1080
#define IDC_TOOLS_PRINTERLABEL 1254
#define IDC_TOOLS_PRINTER 1081
#define IDC_TOOLS_UPGRADEGROUP 1121
#define IDC_TOOLS_BINDIR 1034
#define IDC_TOOLS_BROWSEDIR 1308
#define IDC_TOOLS_BINFILE 1326
#define IDC_TOOLS_BROWSEFILE 1028
#define IDC_TOOLS_CFGFILE 1325
#define IDC_TOOLS_BROWSECFG 2890
#define IDC_TOOLS_BATCHGROUP 1256
#define IDC_TOOLS_UPGRADEDIR 1054
#define IDC_TOOLS_UPGRADEFILE 1058
#define IDC_TOOLS_UPLOADCFG 1063
#define IDC_TOOLS_CHANGEIP 1021
#define IDC_TOOLS_RESTORE 1040
#define IDC_TOOLS_DOWNLOADCFG 1047
#define IDC_TOOLS_FACTORYCFG 1050
#define IDC_TOOLS_OSD 1041
#define IDC_TOOLS_PASSWORD 1043
#define IDC_TOOLS_LANGUAGE 1045
#define IDC_TOOLS_TIME 1046
#define IDC_TOOLS_REBOOT 1120
#define IDC_TOOLS_AFLOCK 1286
#define IDC_TOOLS_FORMATSD 1288
#define IDC_TOOLS_PLAYVIDEO 1322
#define IDC_TOOLS_OPENCFGDIR 1222
#define IDC_TOOLS_PTZACTION 1238
#define IDC_TOOLS_EXPORT 1324
#define IDC_TOOLS_ADDDEVICES 1097
#define IDC_TOOLS_BATCFG 1098
#define IDC_TOOLS_IMPORT 2325
#define IDC_TOOLS_P2PKEY 2326
#define ID_TOOLS_LANG_EN 1289
#define ID_TOOLS_LANG_CN 1290
#define ID_TOOLS_LANG_TW 1291
#define ID_TOOLS_LANG_JP 1999
#define ID_TOOLS_LANG_KO 2000
#define ID_AUTOSYNPCTIME 1318
#define ID_CHANGETIME 1319
#define ID_AUTOBAT_CHANGEIP 1320
#define ID_EDITBAT_IP 1321
#define ID_EDITBAT_FIXIP 2320
#define IDC_DEFPASS_EDIT1 1090
#define IDC_DEFPASS_EDIT2 1094
#define IDC_DEFPASS_TIP1 1100
#define IDC_DEFPASS_TIP2 1103
#define IDC_DEFPASS_SAVE 1294

// The batch add dialog of the camera tools.
#define IDD_BATADDDEV_DLG 1237
#define IDC_BATADD_STARTIP 1297
#define IDC_BATADD_ENDIP 1298
#define IDC_BATADD_ENDLABEL 1967
#define IDC_BATADD_USERLABEL 1270
#define IDC_BATADD_USER 1299
#define IDC_BATADD_PASSLABEL 1272
#define IDC_BATADD_PASS 1024
#define IDC_BATADD_PORTLABEL 2894
#define IDC_BATADD_PORT 1026
