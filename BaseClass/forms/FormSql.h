// The value side of generated forms that needs no window: the checks of entered texts and the SQL statements
// built from collected values. CDataBaseDlg calls these with its fields and values; tests call them directly.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "BaseClass/forms/FormField.h"
#include "platform/win/cstring.h"

class CLang;

// Escapes one UTF-8 value for a single-quoted MySQL string literal.
typedef std::function<std::string(const std::string&)> SqlValueEscaper;

// The check of a field's text by its format ("int", "num", "noempty"; others accept everything). Empty when the
// text is accepted, else "输入[" caption "]" and the failing rule's message, from the language table when one is
// given.
CString CheckFormText(const std::string& format, int minValue, int maxValue, const CString& caption,
                      const CString& text, CLang* lang);

// Table, procedure and column names are taken only when made of ASCII letters, digits and "_".
bool IsSqlName(const std::string& name);

// "call  proc('a' ,'b' );" over the comma-separated names in list order; a listed name without a value is
// passed as NULL in its place. Returns the number of names, or -1 (empty statement, error text) for a name
// that is not a plain SQL name.
int BuildCallStatement(const std::string& procedure, const std::string& names, const FormValueMap& values,
                       const SqlValueEscaper& escape, std::string& sql, CString& error, CLang* lang);
// "insert into  table (a,b) value ('1' ,'2' );" over every value in name order. Returns the number of columns,
// or -1 (empty statement, error text) for a name that is not a plain SQL name.
int BuildInsertStatement(const std::string& table, const FormValueMap& values, const SqlValueEscaper& escape,
                         std::string& sql, CString& error, CLang* lang);
// "update table set a='1' ,b='2'  where k='3'   and  l='4' " with the values that differ from the record. 1 when
// a column is set; -1 when none changed (the statement then has no assignment and must not run); -1 with an
// empty statement and an error text when there is no key, a key has no value or a name is not a plain SQL
// name: an update is never built without its WHERE.
int BuildUpdateStatement(const std::string& table, const std::vector<std::string>& keys, const FormValueMap& values,
                         const FormValueMap& record, const SqlValueEscaper& escape, std::string& sql,
                         CString& error, CLang* lang);
