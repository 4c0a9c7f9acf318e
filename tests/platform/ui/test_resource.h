// Ids of the test resources (test.rc).
#define IDD_TEST_MODAL 100
#define IDD_TEST_PAGE 101
#define IDC_TEST_LABEL 1001
#define IDC_TEST_CHECK 1002
#define IDC_TEST_BUTTON 1003
#define IDC_TEST_RADIO1 1004
#define IDC_TEST_RADIO2 1005
#define IDC_TEST_GROUP 1006
#define IDS_TEST_HELLO 2001
