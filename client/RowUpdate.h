// The statement of an editor's save of one row, so that an edit at one workstation never undoes another's: it
// sets only the columns whose value the editor changed, and matches the row only while every column the editor
// shows still holds the value the editor opened. A save that matches no row therefore means another workstation
// changed (or deleted) the row meanwhile; the editor then shows the current row instead of overwriting it.
//
// Values come as SQL literals made on the connection (quoted texts, QuoteSecret for secrets, numbers); texts are
// compared byte for byte, so that a change of case or of trailing spaces elsewhere counts as a change.
#pragma once

#include <string>
#include <vector>

class RowUpdate {
 public:
  // table and keyCondition ("id=12") as they go into the statement; the key is formatted from integers.
  RowUpdate(std::string table, std::string keyCondition);

  // One column the editor shows: the literal it opened with and the literal it saves.
  void Text(const char* column, const std::string& opened, const std::string& edited);
  void Number(const char* column, long long opened, long long edited);

  // True when the editor changed at least one column (no statement is needed otherwise).
  bool Changed() const;
  // "update <table> set <changed columns> where <key> and <every column>=<opened>"; empty when nothing changed.
  std::string Statement() const;

 private:
  struct Column {
    std::string name;
    std::string opened;
    std::string edited;
    bool text;
  };
  std::string m_strTable;
  std::string m_strKey;
  std::vector<Column> m_columns;
};

// Results of the saves built on it (the data cache's dbUpdateUser, dbUpdateRole, dbUpdateOrgan, DbUpdateDevice).
enum RowSaveResult {
  kRowSaved = 1,             // stored, or nothing was changed
  kRowChangedElsewhere = 0,  // the row no longer holds what the editor opened (changed or deleted elsewhere)
  kRowRefused = -1,          // the server refused the statement
  kRowNameTaken = -2,        // a name (or address) that must be unique is another row's
};
