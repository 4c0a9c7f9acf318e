-- First contents of a new installation: the project, its root device group, the administrator role and
-- the administrator. The loader may set, in the same session:
--   @telvane_appid, @telvane_apppwd  the project's application id and password (defaults below; the
--                                   client's config.ini "Config" settings must hold the same values)
--   @telvane_admin_pwd_digest       the administrator's password digest in a form the client reads
--                                   (BaseClass/PasswordDigest.h); without it nobody can log in as admin
--
-- This file is read whole and sent as one multi-statement request: no DELIMITER lines.

INSERT INTO sys_project (id, manager_id, name, appid, apppwd, remark)
VALUES (1, 1, '本地项目', COALESCE(@telvane_appid, 'telvane'), COALESCE(@telvane_apppwd, 'telvane-local'), '');

INSERT INTO sys_organ (id, proj_id, name, parent_id, virtualRoot, remark)
VALUES (1, 1, '默认分组', 0, 1, '');

INSERT INTO sys_role (id, proj_id, name, level, roleRight, registered_role, remark, rolejson)
VALUES (1, 1, '管理员', 0, 0, 1, '', '{}');

INSERT INTO sys_user (id, proj_id, role_id, name, pwd, deleted_flag, registered_user, remark)
VALUES (1, 1, 1, 'admin', COALESCE(@telvane_admin_pwd_digest, ''), 0, 1, '');

-- The two built-in recording plans (the plan page shows these names in its own language): plan 18
-- records the whole day, plan 19 Monday to Friday from 8 to 18 h. Both are off and have no devices. The
-- schedule is 7 rows (Monday first) of 24 hour bytes '1'/'0' and a terminating zero, Base64-encoded.
INSERT INTO sys_record_project (ProjID, proj_id, ProjType, FileLen, StreamType, AudioOn, IsEnabled, ProjName, ProjTime)
VALUES
  (18, 1, 0, 0, 0, 0, 0, '全天录像',
   REPLACE(TO_BASE64(REPEAT(CONCAT(REPEAT('1', 24), CHAR(0)), 7)), '\n', '')),
  (19, 1, 0, 0, 0, 0, 0, '工作时间录像',
   REPLACE(TO_BASE64(CONCAT(
     REPEAT(CONCAT(REPEAT('0', 8), REPEAT('1', 10), REPEAT('0', 6), CHAR(0)), 5),
     REPEAT(CONCAT(REPEAT('0', 24), CHAR(0)), 2))), '\n', ''));

-- Departments 1 to 10 are reserved for the built-in ones; departments the users create start at 11.
ALTER TABLE attend_depart AUTO_INCREMENT = 11;
