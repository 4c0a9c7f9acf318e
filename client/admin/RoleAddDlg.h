// CRoleAddDlg: the modal role editor of the roles page: a role's name, description and rights, ticked in a
// tree of the rights catalogue (which the roles page builds). Mode 0 adds a role, mode 1 modifies the role
// whose id, name, description and rights text the caller set. OK saves through SaveRole (AdminModel.h), which
// writes the database before the cache; a save keeps the stored keys this client's tree does not show. For a
// user who is not the administrator the rights that user does not hold are locked in their stored state.
#pragma once

#include <cstdint>
#include <string>

#include "BaseClass/TBaseDialog.h"
#include "client/admin/RightsCheckTree.h"
#include "client/admin/RightsTree.h"

class CRoleAddDlg : public TBaseDialog {
  DECLARE_DYNAMIC(CRoleAddDlg)

 public:
  enum Mode { MODE_ADD = 0, MODE_EDIT = 1 };

  CRoleAddDlg(CWnd* parent, const wchar_t* lang);

  BOOL OnInitDialog() override;
  int LoadText() override;
  void OnOK() override;
  // The rights text a save writes: the ticked keys and the stored keys the tree does not show.
  std::string BuildRightsText();

  int m_nMode = MODE_ADD;
  int64_t m_nRoleId = -1;  // after an add, the new role's id
  CString m_strName;
  CString m_strRemark;
  std::string m_strRights;  // given in modify mode; the saved text after OK
  CRightsCheckTree m_tree;
  RightKeyItemMap m_keyToItem;
  RightItemKeyMap m_itemToKey;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  DECLARE_MESSAGE_MAP()

 private:
  void LockUnheldRights();
  // Ticks the rights of m_strRights (an edited role's).
  void ShowRights();
  void ShowStoredRole();
  void Message(const char* key, const wchar_t* text);
};
