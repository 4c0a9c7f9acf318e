// The change counters' text rules: which statements count as a write of a watched table (the program's own
// spellings, odd spacing, back-quotes, a schema prefix, reads and other tables that must not count), the counter
// statement's fixed order, and which tables two readings of the counters tell apart.
#include "client/ModelChanges.h"

#include <gtest/gtest.h>

namespace {

using namespace modelchange;

// Each statement maps to a bit mask of the tables it writes, and 0 means no watched table. The
// near misses matter most: sys_devices and sys_device_log both begin with a watched name, so a
// match on the prefix alone would give kDevices where 0 is expected.
TEST(ModelChangesTest, WritesOfWatchedTablesAreFoundAndNothingElse) {
  struct Case {
    const char* sql;
    unsigned tables;
  } cases[] = {
      {"insert into sys_device(proj_id, organ_id) values(1,1)", kDevices},
      {"INSERT IGNORE INTO `sys_user` (name) VALUES ('a')", kUsers},
      {"  update  sys_organ set name='x' where id=2", kOrgans},
      {"delete  from sys_organ where id=3 ", kOrgans},
      {"DELETE FROM sys_role_device where proj_id=1", kRoleDevices},
      {"insert into sys_role_organ(proj_id,role_id,organ_id ) values(1,2,3)", kRoleOrgans},
      {"update sys_role set name = 'r' where id = 2 ", kRoles},
      {"insert into  sys_record_project(proj_id) values(1);", kPlans},
      {"replace into telvane.sys_device (id) values (1)", kDevices},
      {"update low_priority sys_device set IsAttend=0", kDevices},
      {"update sys_devices set x=1", 0},
      {"update sys_device_log set x=1", 0},
      {"insert into device_pvfrec (DeviceID) values (1)", 0},
      {"select * from sys_device", 0},
      {"start transaction", 0},
      {"call p_SignIn_DelRoom(1)", 0},
      {"", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    // The whole mask is compared, so a bit set for a second table fails the case as surely as a
    // missing one.
    EXPECT_EQ(TablesWritten(c.sql), c.tables);
  }
}

TEST(ModelChangesTest, CounterStatementRaisesEachTableOnceInAFixedOrder) {
  // No tables gives an empty text rather than an insert with an empty value list.
  EXPECT_EQ(BumpSql(0), "");
  // The order of the names comes from BumpSql, not from the caller. A table without a row starts
  // at 1, and an existing row goes up by one.
  EXPECT_EQ(BumpSql(kRoleDevices | kDevices),
            "insert into sys_change (tbl, ver) values ('sys_device',1),('sys_role_device',1)"
            " on duplicate key update ver=ver+1");
  // The position found must equal the length of the opening text, so the seven-table list has to
  // follow "values " directly. A missing or reordered table makes find return npos.
  EXPECT_EQ(BumpSql(kAllTables).find("('sys_device',1),('sys_organ',1),('sys_user',1),('sys_role',1),"
                                     "('sys_role_device',1),('sys_role_organ',1),('sys_record_project',1)"),
            std::string("insert into sys_change (tbl, ver) values ").size());
}

TEST(ModelChangesTest, ReadingsDifferInTheTablesWhoseCounterMoved) {
  // The zero for sys_organ is deliberate: no reading below has that row, yet no case expects
  // kOrgans, so an absent row counts as 0. By the same rule sys_device going from 4 to no row is a
  // change.
  const Versions seen = {{"sys_device", 4}, {"sys_role", 2}, {"sys_organ", 0}};
  struct Case {
    const char* name;
    Versions now;
    unsigned changed;
  } cases[] = {
      {"same", {{"sys_device", 4}, {"sys_role", 2}}, 0},
      {"device moved", {{"sys_device", 5}, {"sys_role", 2}}, kDevices},
      {"a row that appeared", {{"sys_device", 4}, {"sys_role", 2}, {"sys_user", 1}}, kUsers},
      {"a row that went (database restored)", {{"sys_role", 2}}, kDevices},
      {"unwatched tables do not count", {{"sys_device", 4}, {"sys_role", 2}, {"other", 9}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ChangedTables(seen, c.now), c.changed);
  }
}

}  // namespace
