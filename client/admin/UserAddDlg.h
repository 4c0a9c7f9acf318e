// CUserAddDlg: the modal editor of a program user. Mode 0 adds a user (the users page's add button), mode 1
// edits the given user (its modify button), mode 2 edits the logged-in user's own account (the main
// window's change-password command). Whenever the edited user is the logged-in one, whichever way the editor
// was opened, it asks for the current password and the role stays. Saving goes through SaveUser
// (AdminModel.h), which checks rights, escalation and that password and writes the database before the cache.
// When another workstation changed the user meanwhile, the editor says so and shows the user as now stored.
#pragma once

#include <cstdint>
#include <memory>

#include "BaseClass/TBaseDialog.h"
#include "platform/ui/combobox.h"

struct _USER_INFO;

class CUserAddDlg : public TBaseDialog {
  DECLARE_DYNAMIC(CUserAddDlg)

 public:
  enum Mode { MODE_ADD = 0, MODE_EDIT = 1, MODE_OWN = 2 };

  CUserAddDlg(CWnd* parent, const wchar_t* lang);

  BOOL OnInitDialog() override;
  int LoadText() override;
  void OnOK() override;

  int m_nMode = MODE_ADD;
  int64_t m_nUserId = -1;
  CString m_strName;
  CString m_strPassword;
  CString m_strStoredDigest;
  CString m_strQQ;
  CString m_strWeixin;
  CString m_strMobile;
  int m_nEnabled = 1;
  int64_t m_nRoleId = 0;
  int m_nRegistered = 0;
  CComboBox m_roleList;
  std::shared_ptr<const _USER_INFO> m_pOpened;  // the edited user as last shown

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  DECLARE_MESSAGE_MAP()

 private:
  void FillRoles(int64_t currentRoleId);
  // Fills the fields from the cache's record of the edited user (opening, and after a save found the user
  // changed at another workstation); the role it holds.
  int64_t ShowStoredUser();
  bool IsOwnAccount() const;
  void Message(const char* key, const wchar_t* text);
};
