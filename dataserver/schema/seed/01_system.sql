-- First contents of a new installation: the project, its root device group, the administrator role and
-- the administrator. The loader may set, in the same session:
--   @telvane_appid, @telvane_apppwd  the project's application id and password (defaults below; the
--                                   client's config.ini "Config" settings must hold the same values)
--   @telvane_admin_pwd_md5          the administrator's password digest (32 lower-case hex digits of the
--                                   MD5 of its code page 936 bytes); without it nobody can log in as admin
--
-- This file is read whole and sent as one multi-statement request: no DELIMITER lines.

INSERT INTO sys_project (id, manager_id, name, appid, apppwd, remark)
VALUES (1, 1, '本地项目', COALESCE(@telvane_appid, 'telvane'), COALESCE(@telvane_apppwd, 'telvane-local'), '');

INSERT INTO sys_organ (id, proj_id, name, parent_id, virtualRoot, remark)
VALUES (1, 1, '默认分组', 0, 1, '');

INSERT INTO sys_role (id, proj_id, name, level, roleRight, registered_role, remark, rolejson)
VALUES (1, 1, '管理员', 0, 0, 1, '', '{}');

INSERT INTO sys_user (id, proj_id, role_id, name, pwd, deleted_flag, registered_user, remark)
VALUES (1, 1, 1, 'admin', COALESCE(@telvane_admin_pwd_md5, ''), 0, 1, '');
