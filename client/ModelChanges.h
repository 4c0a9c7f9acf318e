// The change counters of the tables the project model caches. Several workstations share one database: each
// write of the program to one of these tables raises the table's counter (one row of sys_change a table) in the
// same transaction, and every workstation polls the counters and reads again only the tables whose counter moved.
// Pure functions and the record the poller hands to the window thread; no connection, no lock.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <string_view>

class XMysqlRecord;

namespace modelchange {

// The watched tables, as bits of a set.
enum Table : unsigned {
  kDevices = 1u << 0,      // sys_device
  kOrgans = 1u << 1,       // sys_organ
  kUsers = 1u << 2,        // sys_user
  kRoles = 1u << 3,        // sys_role
  kRoleDevices = 1u << 4,  // sys_role_device
  kRoleOrgans = 1u << 5,   // sys_role_organ
  kPlans = 1u << 6,        // sys_record_project
};
constexpr int kTableCount = 7;
constexpr unsigned kAllTables = (1u << kTableCount) - 1;

// The table's name in the schema, "" for anything but one table bit.
const char* TableName(unsigned table);
// The bit of table number n (0 to kTableCount - 1).
inline unsigned TableBit(int n) { return 1u << n; }

// The watched tables a write statement changes: the table after "insert [ignore] into", "replace into",
// "update" or "delete from" (case, white space and back-quotes as the server takes them); 0 for any other
// statement or table.
unsigned TablesWritten(std::string_view sql);

// Raises the counters of the tables, one row each in a fixed order (so that two writers never wait on each other
// in opposite orders); a row missing from an older database is created. Empty for no tables.
std::string BumpSql(unsigned tables);

// Counter value by table name.
using Versions = std::map<std::string, int64_t>;
// The query that reads every counter (columns tbl, ver).
extern const char* const kReadVersionsSql;
// The counters of a result of kReadVersionsSql.
Versions VersionsFromRows(const std::list<XMysqlRecord>& rows);
// The watched tables whose counter differs between the two readings (a table missing from one counts as 0).
unsigned ChangedTables(const Versions& seen, const Versions& now);

// The query that reads the rows the project model keeps of one table of the project (one table bit).
std::string TableQuery(unsigned table, int64_t projectId);

// What the poller read for the window thread: the rows of the changed tables, read after the counters.
struct Refresh {
  unsigned tables = 0;  // the tables read again
  Versions versions;    // the counters read before the rows
  std::map<unsigned, std::list<XMysqlRecord>> rows;  // by table bit
};

}  // namespace modelchange
