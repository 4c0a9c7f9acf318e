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

// Administration: the roles page, the role editor and the role's device allocation.
#define IDD_ROLEMANAGER_DLG 175
#define IDD_ROLEADD_DLG 177
#define IDD_ROLEALLOCDEV_DLG 186
#define IDC_LIST_ROLE 330
#define IDC_LIST_ROLEDEVICE 331
#define IDC_BTN_ADDROLE 343
#define IDC_BTN_MODIFYROLE 347
#define IDC_BTN_DELROLE 350
#define IDC_BTN_AUTHDEV 358
#define IDC_STATIC_ROLELIST 355
#define IDC_STATIC_ROLEINFO 361
#define IDC_STATIC_ROLENAME 365
#define IDC_STATIC_ROLEDESC 368
#define IDC_EDIT_ROLE_NAME 370
#define IDC_EDIT_ROLE_DESC 372
#define IDC_STATIC_DEVICES 376
#define IDC_EDIT_ROLEADD_NAME 474
#define IDC_EDIT_ROLEADD_DESC 477
#define IDC_TREE_ROLERIGHT 482
#define IDC_STATIC_ORGAN 510
#define IDC_TREE_ROLEALLOC 514
#define IDC_STATIC_ROLERIGHT 627
#define IDC_TREE_ROLEALLOC_CHECK 1007
#define IDC_TREE_ROLEORGAN 1303
#define IDC_TREE_ROLEADD_RIGHTS 2139
#define IDC_ROLEADD_ROLENAME 2163
#define IDC_ROLEADD_ROLEINFO 2164

// Administration: the organisation (device group) page, its editor and its device allocation.
#define IDD_ORGANMNG_DLG 180
#define IDD_ORGANADD_DLG 182
#define IDD_ORGANALLOCDEV_DLG 185
#define IDC_EDIT_ORGADD_NAME 285
#define IDC_ORGADD_NAMELABEL 308
#define IDC_LIST_ORGANDEVICE 331
#define IDC_BTN_ADD_MNGGRP 343
#define IDC_BTN_MODIFY_MNGGRP 347
#define IDC_BTN_DEL_MNGGRP 350
#define IDC_BTN_ORGAN_AUTHDEV 358
#define IDC_STATIC_ORGANDEVICES 376
#define IDC_LIST_ORGALLOC_FREE 421
#define IDC_LIST_ORGALLOC_CHOSEN 456
#define IDC_STATIC_ORGANLIST 502
#define IDC_TREE_ORGAN 504
#define IDC_EDIT_ORGANNAME 505
#define IDC_EDIT_ORGANDESC 506
#define IDC_STATIC_ORGANDESC 509
#define IDC_EDIT_ORGADD_DESC 511
#define IDC_BTN_ADD_ORG 343
#define IDC_BTN_DEL_ORG 350
#define IDC_ORANALLOC_DEV_ALLDEV 2178
#define IDC_ORANALLOC_DEV_SELECTED 2179
#define IDC_ORGSTATIC_NAME 2907

// Administration: the base settings page of the system tab.
#define IDD_SYSTEMBASECFG_DLG 870
#define IDC_EDIT_RECORDPATH 390
#define IDC_EDIT_RECVPATH 398
#define IDC_EDIT_FACEPATH 403
#define IDC_EDIT_APPTITLE 404
#define IDC_EDIT_SYNINTERVAL 405
#define IDC_EDIT_SYNDIFFVAL 406
#define IDC_BTN_SELECTDIR1 689
#define IDC_BTN_SELECTDIR2 695
#define IDC_BTN_SELECTDIR3 700
#define IDC_BTN_SELECTBLACKSOUND 701
#define IDC_BTN_SELECTUKSOUND 702
#define IDC_BTN_SELECTOTHERSOUND 703
#define IDC_SYSCFG_GROUP 828
#define IDC_SYSDLG_AUTOLOGIN 829
#define IDC_CHK_AUTOLOGIN 830
#define IDC_CHK_AUTOSYNTIME 832
#define IDC_CHK_PLAYMAINSTREAM 834
#define IDC_SYSDLG_AUTOLOGIN3 835
#define IDC_SYSDLG_AUTOLOGIN4 837
#define IDC_CHK_FULLFILL 838
#define IDC_SYSDLG_AUTOLOGIN5 839
#define IDC_SYSDLG_APPTITLENAME 840
#define IDC_SYSDLG_SYNINTERVAL 842
#define IDC_SYSDLG_BUFFERTIME_NAME 844
#define IDC_SYSDLG_HWDEC_NAME 846
#define IDC_SYSDLG_HWDEC_MAXCNT_NAME 848
#define IDC_SYSDLG_BLACKSOUND_FILE 850
#define IDC_SYSDLG_UNKNOWUSRSOUND_FILE 851
#define IDC_BLACKUSR_POPVIDEO 852
#define IDC_UNKNOWUSRSOUND_POPVIDEO 853
#define IDC_SYSDLG_OTHERALARM_FILE 854
#define IDC_OTHERALARM_POPVIDEO 855
#define IDC_BLACKUSR_POPREC 856
#define IDC_UNKNOWUSRSOUND_POPREC 857
#define IDC_OTHERALARM_POPREC 858
#define IDC_BTN_SAVECFG 2124
#define IDC_COMBO_BUFFERTICK 2159
#define IDC_COMBO_HWMAXCNT 2161
#define IDC_SYSCFG_ALARMGROPU 2214
#define IDC_CHK_EXITNOPASS 2334
#define IDC_SYSDLG_EXITNOPASS 2336
#define IDC_SYSDLG_SYNTIME 2340
#define IDC_SYSDLG_PLAYMAINSTREAM 2342
#define IDC_SYSDLG_SYNMADIF 2343
#define IDC_CHK_HWENABLE 2344
#define IDC_SYSDLG_HWDEC_MINRESNAME 2345
#define IDC_CHK_DSHOWDISPLAY 2347
#define IDC_EDIT_BLACKSOUND 2859
#define IDC_SYSDLG_BLACKSOUND_PLAY 2860
#define IDC_SYSDLG_UNKNOWUSRSOUND_PLAY 2862
#define IDC_SYSDLG_OTHERALARM_PLAY 2864
#define IDC_SYSDLG_ALARMTYPE_CONFIG 2865
#define IDC_COMBO_HWMINRES 2906
#define IDC_EDIT_OTHERSOUND 2913
#define IDC_EDIT_UKSOUND 2914
