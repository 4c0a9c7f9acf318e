-- The change counters the clients poll to see what another workstation changed (see
-- dataserver/schema/01_system.sql). Safe to run again: an existing table and its counters stay.
CREATE TABLE IF NOT EXISTS sys_change (
  tbl  VARCHAR(64)     NOT NULL,
  ver  BIGINT UNSIGNED NOT NULL DEFAULT 0,
  PRIMARY KEY (tbl)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

INSERT IGNORE INTO sys_change (tbl, ver) VALUES ('sys_device', 0), ('sys_organ', 0), ('sys_user', 0),
  ('sys_role', 0), ('sys_role_device', 0), ('sys_role_organ', 0), ('sys_record_project', 0);
