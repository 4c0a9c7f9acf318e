// The remembered logins of this computer: "config\userlist.xml" (the last user and one entry per user who
// logged in here, with their choices and the scrambled password) and "config\autodata.xml" (the scrambled
// credentials that a restart with "autologin" logs in with). Plain code: the login window owns one list and
// calls these with the program folder's paths; tests call them with their own.
//
// Texts are UTF-8, in memory and in both files, which declare it; a file an earlier version wrote in the system
// (ANSI) code page, without that declaration, is still read and its texts converted. Both files are written
// whole through a temporary file and are readable by their owner only. "autodata.xml" exists only
// while the last user chose automatic login: it holds a password that needs no typing.
#pragma once

#include <string>
#include <vector>

// One remembered user.
struct _LOGIN_USER_ITEM {
  unsigned char AutoLogin = 0;   // log this user in as soon as the window opens
  std::string Name;              // as typed at login
  std::string Password;          // scrambled with the name as check name; written at every login
  unsigned char RememberPw = 0;  // fill the password box when this user is chosen
  unsigned char NoPassExit = 0;  // close the program without the exit dialog
  std::string Language;          // the language of this user's last login ("en-us"); empty: none chosen
};

struct LoginUserList {
  std::string DefaultUser;  // the last user who logged in
  std::vector<_LOGIN_USER_ITEM> Users;

  // The entry of exactly this name (letter case counts), null when there is none.
  _LOGIN_USER_ITEM* Find(const std::string& name);
};

// True when the file was read and holds "LoginSetting"; false leaves the list as it was.
bool LoadLoginUserList(const std::string& nativePath, LoginUserList& list);
// Writes the list (creating the folder when missing). False when it could not be written.
bool SaveLoginUserList(const std::string& nativePath, const LoginUserList& list);

// Writes name, CR LF and password scrambled with the program's fixed check name. False when it could not be
// written or the credentials are too long to scramble.
bool WriteAutoLoginData(const std::string& nativePath, const std::string& name, const std::string& password);
// True with name and password when the file holds "cfg"/"exeparam" that unscrambles and has a CR LF.
bool ReadAutoLoginData(const std::string& nativePath, std::string& name, std::string& password);
// Removes the file; true when it is gone afterwards.
bool RemoveAutoLoginData(const std::string& nativePath);

// Scrambles a password with the user name as check name; empty when it cannot be scrambled whole (name and
// password past kMaxCredentialBytes together): such a password is not remembered.
std::string ScrambleLoginPassword(const std::string& name, const std::string& password);
// The password of an entry, empty when it does not unscramble under its name.
std::string UnscrambleLoginPassword(const std::string& name, const std::string& scrambled);
