// The system tables take the client's statements as the client writes them (quoted numbers, unquoted
// column names that are keywords, columns left to their defaults, strict mode) and give back what the
// project model reads.
#include "tests/support/TestDb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using telvane::test::SeededDbTestGroup;

namespace {

class SystemSchema : public SeededDbTestGroup {
 protected:
  void RunAll(const std::vector<std::string>& statements) {
    for (const std::string& statement : statements) {
      std::string error;
      EXPECT_TRUE(Db().Execute(statement, &error)) << statement << "\n" << error;
    }
  }
  std::string Value(const std::string& sql) { return Db().QueryValue(sql).value_or("<none>"); }
};

// A Base64 text of 236 characters, the length of an encoded 175-byte schedule.
std::string ScheduleText() {
  // 232 characters are 58 full groups of four, which decode to 174 bytes; the last group "AA=="
  // carries one byte more, giving 175.
  std::string text(232, 'M');
  return text + "AA==";
}

}  // namespace

TEST_F(SystemSchema, ProjectModelLoadsRunOnTheSeed) {
  // Only success counts here, not the rows: a renamed or dropped table or column makes its
  // statement fail. The mix of '1' and 1 for proj_id is kept because both forms must be accepted.
  RunAll({
      "SELECT * FROM sys_project  where appid='telvane' and apppwd='telvane-local'",
      "SELECT * FROM sys_organ  where proj_id='1' and virtualRoot=1",
      "SELECT * FROM sys_organ  where proj_id='1' order by id asc",
      "SELECT * FROM sys_device where proj_id='1' order by id asc",
      "SELECT * FROM sys_user  where proj_id='1' order by id asc",
      "SELECT * FROM sys_role  where proj_id='1' order by id asc",
      "SELECT * FROM sys_role_device where proj_id='1' order by role_id  asc",
      "SELECT * FROM sys_role_organ where proj_id='1' order by role_id  asc",
      "SELECT * FROM sys_version order by id  asc",
      "SELECT * FROM sys_record_project  where proj_id='1' order by ProjID asc",
      "select id,RecProjId from sys_device where proj_id=1;",
      "select id,RoomID from sys_device where proj_id=1;",
      "select id from  sys_user limit 1;",
      "select RuleID,RuleName from  attend_rule;",
      "select DeptID,DeptName from  attend_depart;",
      "select * from attend_depart ;",
      "select * from signin_room ;",
  });
}

TEST_F(SystemSchema, DeviceWritesKeepSixtyFourBitIdsAndTexts) {
  // The backslashes are escaped twice, for C++ and for SQL: O\\'Brien in this source reaches the
  // server as O\'Brien and is stored as O'Brien. The later statements address the new row as id 1,
  // so it must be the first device of the table. In the last update ids 2 and 3 match no device,
  // which is no error.
  RunAll({
      // DbInsertDevice: din is seconds since 1970 times 1,000 plus a random number.
      "insert into sys_device(proj_id, organ_id,name, din,product_id,device_type,dt_name,sn,status,isShare,"
      "gatewayDin,ip,user,pwd,ptzport,videoport,savedir,RecvFace) values('1','1','大门 O\\'Brien', "
      "'1734567890123', 'P-1', '1', 'face', 'SN\\\\9', '0','1','','192.168.1.20','admin','pa\\'ss',8000,554,"
      "'D:\\\\rec',3)",
      "update sys_device set proj_id=1, organ_id=1,name='大门', din=1,product_id='P-1',device_type=18,"
      "dt_name='face',sn='SN9',status=1,isShare=1,gatewayDin='',ip='192.168.1.21',user='admin',pwd='x',"
      "ptzport=8001,videoport=554,savedir='',RecvFace=1 where id=1 ;",
      "update sys_device set organ_id = '1' where id = '1' and proj_id='1' ",
      "update sys_device set IsAttend=0;",
      "update sys_device set IsAttend=1 where id in(1,2,3);",
  });
  // RecProjId, RoomID, InOut, position and remark are written by none of the statements, so this
  // reads their defaults. concat_ws leaves out NULL values together with their separator; the two
  // bars at the end therefore show that position and remark are not NULL. InOut needs its
  // backquotes because it is a reserved word.
  EXPECT_EQ(Value("select concat_ws('|', name, ip, ptzport, device_type, IsAttend, RecProjId, RoomID, `InOut`, "
                  "position, remark) from sys_device where id = 1"),
            "大门|192.168.1.21|8001|18|1|0|0|0||");
  EXPECT_EQ(Value("select din from sys_device where id = 1"), "1");
  // 1734567890123 lies far above 4,294,967,295, the largest unsigned 32-bit number. The update
  // before had set din to 1, so the value read back next can only come from this write.
  RunAll({"update sys_device set din=1734567890123 where id=1"});
  EXPECT_EQ(Value("select din from sys_device where id = 1"), "1734567890123");
  // Rights are removed before the device they point to, the device_din there being the device's id
  // as text. No right exists for this device, and a DELETE that matches nothing still succeeds.
  RunAll({
      "DELETE FROM sys_role_device where proj_id=1 and  device_din='1' ;",
      "DELETE FROM sys_device where id='1'  and  proj_id=1 ;",
  });
  // The seed brings no devices, so deleting the one inserted above leaves the table empty.
  EXPECT_EQ(Value("select count(*) from sys_device"), "0");
}

TEST_F(SystemSchema, UserRoleAndRightsWritesRoundTrip) {
  // The updates and rights name user 2 and role 2, the numbers that follow the seed's own first
  // rows. The old rights of the role are deleted before the new ones go in, so saving a role
  // replaces its rights and does not add to them. Devices 17 and 18 have no row in sys_device; the
  // rights table takes them all the same.
  RunAll({
      "insert into sys_user(proj_id,name,pwd,mobile,qq,weixin,role_id,remark,registered_user) "
      "values('1','op\\'1','0cc175b9c0f1b6a831c399e269772661','138','10001','wx','2','','0')",
      "update sys_user set name = 'op2',pwd='92eb5ffee6ae2fec3ad71c777531578f', mobile='', qq='',weixin='',"
      "deleted_flag='1',role_id='2' where id=2 ",
      "insert into sys_role(proj_id,name,rolejson,level,registered_role,  remark) "
      "values('1','操作员', '{\"video\":1,\"video_ptzctrl\":1}',  '1','0', '')",
      "update sys_role set name = '操作员',rolejson='{\"video\":1}', remark='r' where id = 2 ",
      "DELETE FROM sys_role_device where proj_id=1 and role_id=2",
      "DELETE FROM sys_role_organ where proj_id=1 and role_id=2",
      "insert into sys_role_organ(proj_id,role_id,organ_id ) values('1','2','1')",
      "insert into sys_role_device(proj_id,role_id,device_din ) values('1','2','17')",
      "insert into sys_role_device(proj_id,device_din,role_id) values('1','18','2');",
      "insert into sys_cameraGroup(name,seq,circle,layout,delay,user_id,remark)  "
      "values('分组1','1','0','4','10','2','')",
  });
  // registered_user is still the 0 of the insert because the update does not name it; the other
  // four values are those of the update.
  EXPECT_EQ(Value("select concat_ws('|', name, pwd, deleted_flag, role_id, registered_user) from sys_user "
                  "where id = 2"),
            "op2|92eb5ffee6ae2fec3ad71c777531578f|1|2|0");
  // The second rolejson replaces the first as a whole, so video_ptzctrl is gone. roleRight was
  // never written and reads as its default, 0.
  EXPECT_EQ(Value("select concat_ws('|', name, level, registered_role, rolejson, roleRight) from sys_role "
                  "where id = 2"),
            "操作员|1|0|{\"video\":1}|0");
  // The cache keys devices by their id text; device_din must read back as that text.
  EXPECT_EQ(Value("select group_concat(device_din order by device_din) from sys_role_device where role_id = 2"),
            "17,18");
  // These deletes are checked for running without error only. The role goes before its entries in
  // the rights tables, so the schema must not hold a role back while sys_role_organ and
  // sys_role_device still refer to it.
  RunAll({
      "delete  from sys_role where id=2 ",
      "delete  from sys_role_right where role_id=2 ",
      "DELETE FROM sys_role_organ where proj_id='1' and organ_id=1",
      "delete  from sys_user where id=2",
  });
}

TEST_F(SystemSchema, GroupsRoomsAndPlansRoundTrip) {
  const std::string schedule = ScheduleText();
  // The plan statements below name the plan they create as id 1: start from a project without the built-in
  // plans of the seed.
  RunAll({"delete from sys_record_project", "alter table sys_record_project auto_increment = 1"});
  // The statements depend on their order, since each update names the id its insert has just
  // drawn: group 2 after the seed's root group 1, room 1, plan 1. Roomid and RoomID are one
  // column, as column names ignore case. The id list (-1) matches no device, so that update
  // succeeds and changes nothing. VALUE is accepted as another spelling of VALUES.
  RunAll({
      "insert into sys_organ(proj_id,name,parent_id, virtualRoot, remark) values('1','东门','1','0', '')",
      "update sys_organ set name = '东门2',remark='r' where id = 2 ",
      "insert into signin_room (RoomName) values('会议室 A');",
      "update  signin_room set RoomName='会议室 B' where RoomID='1';",
      "update sys_device set Roomid=0 where Roomid=1;",
      "update sys_device set Roomid=1 where id in (5,6);",
      "insert into  sys_record_project(proj_id,ProjType,FileLen,StreamType,AudioOn,IsEnabled,ProjName,ProjTime,"
      "Dir1,Dir2,Dir3) values(1,1,30,0,1,1,'全天','" + schedule + "','D:\\\\rec','','');",
      "update sys_device set RecProjId=1 where id in(-1);",
      "update sys_record_project set  proj_id=1,ProjType=2,FileLen=60,StreamType=1,AudioOn=0,IsEnabled=1,"
      "ProjName='工作日',ProjTime='" + schedule + "',Dir1='',Dir2='',Dir3='' where ProjID=1 ",
      "update sys_device set RecProjId=0 where RecProjId=1",
      "insert into attend_depart(DeptID,DeptName)  value(1,'白名单')  on duplicate key update DeptName='白名单';",
      "insert into attend_depart(DeptID,DeptName)  value(1,'访客')  on duplicate key update DeptName='访客';",
      "insert into attend_depart (DeptID,DeptName) values('12','研发');",
  });
  // Renaming writes name and remark only, so the group stays below the root group 1.
  EXPECT_EQ(Value("select concat_ws('|', name, parent_id, virtualRoot) from sys_organ where id = 2"), "东门2|1|0");
  EXPECT_EQ(Value("select RoomName from signin_room where RoomID = 1"), "会议室 B");
  // The column has to hold all 236 characters; a cut or altered schedule would differ here.
  EXPECT_EQ(Value("select ProjTime from sys_record_project where ProjID = 1"), schedule);
  // There is no WHERE because a single plan is left: the old ones were deleted before and the
  // update changed plan 1 in place. FileLen went from 30 to 60 and ProjType from 1 to 2.
  EXPECT_EQ(Value("select concat_ws('|', ProjName, ProjType, FileLen, Dir1) from sys_record_project"),
            "工作日|2|60|");
  // Department 1 was sent twice. The second insert met the existing key and renamed the row, so
  // there are two departments and not three; ordering by DeptID puts 1 before 12.
  EXPECT_EQ(Value("select group_concat(DeptName order by DeptID) from attend_depart"), "访客,研发");
  RunAll({
      "delete  from sys_record_project where ProjID=1",
      "delete  from sys_organ where id=2 ",
  });
}

// Two workstations of one database may never store one name twice: the keys refuse the second, whichever
// program sends it.
TEST_F(SystemSchema, NamesThatMustBeUniqueAreRefusedTheSecondTime) {
  // These rows mark how far each key reaches, as all of them must be accepted: the same user name
  // in another project, the same group name under another parent, and the same device address with
  // another port or in another project.
  RunAll({
      "insert into sys_user(proj_id,name) values(1,'li'),(2,'li')",
      "insert into sys_role(proj_id,name) values(1,'ops')",
      "insert into sys_organ(proj_id,name,parent_id) values(1,'Gate',1),(1,'Gate',0)",
      "insert into sys_device(proj_id,ip,ptzport) values(1,'10.0.0.1',80),(1,'10.0.0.1',81),(2,'10.0.0.1',80)",
      "insert into signin_room(RoomName) values('Hall')",
  });
  // Each of these repeats a row from above within the same scope. "LI" is refused as well because
  // the comparison of user names ignores case.
  for (const char* second : {"insert into sys_user(proj_id,name) values(1,'li')",
                             "insert into sys_user(proj_id,name) values(1,'LI')",
                             "insert into sys_role(proj_id,name) values(1,'ops')",
                             "insert into sys_organ(proj_id,name,parent_id) values(1,'Gate',1)",
                             "insert into sys_device(proj_id,ip,ptzport) values(1,'10.0.0.1',80)",
                             "insert into signin_room(RoomName) values('Hall')"}) {
    std::string error;
    EXPECT_FALSE(Db().Execute(second, &error)) << second;
    // Checking the message makes sure the key refused the row; a misspelt column would fail too,
    // but with another text.
    EXPECT_NE(error.find("Duplicate"), std::string::npos) << error;
  }
}

// A database made before the keys may hold duplicates: the upgrade script keeps every row, gives each duplicate
// but the first its id, and adds the keys; run again, it changes nothing.
TEST_F(SystemSchema, TheUniqueNamesScriptKeepsEveryRowOfADatabaseWithDuplicates) {
  // The first five statements take the unique keys away and put back the plain indexes of an older
  // database, without which the duplicates below could not be inserted. The rows start at id 20,
  // clear of the seed's, so that the checks can pick them out with id>=20.
  RunAll({
      "ALTER TABLE sys_user DROP INDEX uq_user_name, ADD INDEX idx_user_proj_name (proj_id, name)",
      "ALTER TABLE sys_role DROP INDEX uq_role_name, ADD INDEX idx_role_proj (proj_id)",
      "ALTER TABLE sys_organ DROP INDEX uq_organ_name",
      "ALTER TABLE sys_device DROP INDEX uq_device_address",
      "ALTER TABLE signin_room DROP INDEX uq_room_name, ADD INDEX idx_room_name (RoomName)",
      "insert into sys_user(id,proj_id,name) values(20,1,'li'),(21,1,'li'),(22,1,'LI'),(23,2,'li'),(24,1,'wang')",
      "insert into sys_role(id,proj_id,name) values(20,1,'ops'),(21,1,'ops'),(22,1,'guards')",
      "insert into sys_organ(id,proj_id,name,parent_id) values(20,1,'Gate',1),(21,1,'Gate',1),(22,1,'Gate',0)",
      "insert into sys_device(id,proj_id,ip,ptzport) values(20,1,'10.0.0.1',80),(21,1,'10.0.0.1',80),"
      "(22,1,'10.0.0.1',81),(23,2,'10.0.0.1',80)",
      "insert into signin_room(RoomID,RoomName) values(20,'Hall'),(21,'Hall')",
  });
  std::ifstream file(std::string(TELVANE_SOURCE_DIR) + "/updatesql/05_unique_names.sql");
  // Ends the test at once if the script cannot be opened; the loop below would otherwise run an
  // empty text.
  ASSERT_TRUE(file.good());
  std::stringstream script;
  script << file.rdbuf();
  // Folds the rows of five tables into one text, in id order and with " / " between the tables, so
  // a single comparison covers them all.
  const std::string rows =
      "select concat_ws(' / ',"
      "(select group_concat(concat(id,':',name) order by id) from sys_user where id>=20),"
      "(select group_concat(concat(id,':',name) order by id) from sys_role where id>=20),"
      "(select group_concat(concat(id,':',name) order by id) from sys_organ where id>=20),"
      "(select group_concat(concat(id,':',ip,':',ptzport) order by id) from sys_device where id>=20),"
      "(select group_concat(concat(RoomID,':',RoomName) order by RoomID) from signin_room where RoomID>=20))";
  const std::string expected =
      "20:li,21:li#21,22:LI#22,23:li,24:wang / 20:ops,21:ops#21,22:guards / 20:Gate,21:Gate#21,22:Gate / "
      "20:10.0.0.1:80,21:10.0.0.1#21:80,22:10.0.0.1:81,23:10.0.0.1:80 / 20:Hall,21:Hall#21";
  // information_schema.statistics has one row for each column of an index, so a key over three
  // columns, such as uq_device_address, is listed three times and uq_room_name once.
  const std::string keys =
      "select group_concat(concat(table_name,'.',index_name) order by table_name, index_name) from "
      "information_schema.statistics where table_schema=database() and non_unique=0 and index_name like 'uq_%' "
      "and table_name in ('sys_user','sys_role','sys_organ','sys_device','signin_room')";
  // The second run meets names that are already unique: 21 must remain "li#21" and not gain
  // another suffix, and adding keys that exist must not fail.
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE("run " + std::to_string(run + 1));
    std::string error;
    ASSERT_TRUE(Db().Execute(script.str(), &error)) << error;
    EXPECT_EQ(Value(rows), expected);
    EXPECT_EQ(Value(keys),
              "signin_room.uq_room_name,sys_device.uq_device_address,sys_device.uq_device_address,"
              "sys_device.uq_device_address,sys_organ.uq_organ_name,sys_organ.uq_organ_name,sys_organ.uq_organ_name,"
              "sys_role.uq_role_name,sys_role.uq_role_name,sys_user.uq_user_name,sys_user.uq_user_name");
  }
  // The plain indexes put back at the start must be gone too, since the unique keys now take their
  // place.
  EXPECT_EQ(Value("select count(*) from information_schema.statistics where table_schema=database() and "
                  "index_name in ('idx_user_proj_name','idx_role_proj','idx_room_name')"),
            "0");
}

// The upgrade scripts ship with every program folder and run at its first start, also on a database this version's
// schema made: each runs whole there, in the order the start runs them.
TEST_F(SystemSchema, EveryUpgradeScriptRunsWholeOnTheSchemaOfThisVersion) {
  // The scripts are collected from the folder and not listed here, so a new one is covered as soon
  // as it is added.
  std::vector<std::filesystem::path> scripts;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(TELVANE_SOURCE_DIR) + "/updatesql")) {
    if (entry.path().extension() == ".sql") scripts.push_back(entry.path());
  }
  // A directory is read in no particular order. Sorting the paths as text gives the running order,
  // which is why the file names begin with a number padded by a zero, as in 05_unique_names.sql.
  std::sort(scripts.begin(), scripts.end());
  // An empty folder would otherwise pass, with nothing run.
  ASSERT_FALSE(scripts.empty());
  // The scripts share one database, so each runs on what those before it left behind. The trace
  // puts the file name into a failure message.
  for (const std::filesystem::path& path : scripts) {
    SCOPED_TRACE(path.filename().string());
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    std::string error;
    // An expectation and not an assertion, so the scripts after a failing one still run and
    // report.
    EXPECT_TRUE(Db().Execute(text.str(), &error)) << error;
  }
}
