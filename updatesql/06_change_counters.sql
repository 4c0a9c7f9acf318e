-- The change counters the clients poll to see what another workstation changed (see
-- dataserver/schema/01_system.sql). Safe to run again: an existing table and its counters stay.
CREATE TABLE IF NOT EXISTS sys_change (
  tbl  VARCHAR(64)     NOT NULL,
  ver  BIGINT UNSIGNED NOT NULL DEFAULT 0,
  PRIMARY KEY (tbl)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

INSERT IGNORE INTO sys_change (tbl, ver) VALUES ('sys_device', 0), ('sys_organ', 0), ('sys_user', 0),
  ('sys_role', 0), ('sys_role_device', 0), ('sys_role_organ', 0), ('sys_record_project', 0);

-- Deletes a room: ret 1 while a meeting that has not ended uses it; otherwise its cameras leave the room
-- (sys_device.RoomID 0, counted in sys_change), the room is deleted and ret is 0. ret 2 for an id that is no
-- number.
-- The check runs inside the transaction with the room's row locked for the delete: a meeting save takes that
-- row in share mode before it stores a meeting of the room, so a meeting stored by another client either
-- commits first (and keeps the room) or waits and finds the room gone.
CREATE OR REPLACE PROCEDURE p_SignIn_DeleteRoom(IN p_RoomID VARCHAR(64))
  SQL SECURITY INVOKER
BEGIN
  DECLARE v_room BIGINT DEFAULT f_TextToInt(p_RoomID);
  DECLARE v_locked BIGINT DEFAULT NULL;
  DECLARE v_meetings BIGINT DEFAULT 0;
  DECLARE EXIT HANDLER FOR SQLEXCEPTION
  BEGIN
    ROLLBACK;
    RESIGNAL;
  END;
  IF v_room IS NULL THEN
    SELECT 2 AS ret;
  ELSE
    START TRANSACTION;
    SELECT COUNT(*) INTO v_locked FROM signin_room WHERE RoomID = v_room FOR UPDATE;
    SELECT COUNT(*) INTO v_meetings FROM signin_meeting WHERE RoomID = v_room AND EndTM >= NOW() LOCK IN SHARE MODE;
    IF v_meetings > 0 THEN
      ROLLBACK;
      SELECT 1 AS ret;
    ELSE
      UPDATE sys_device SET RoomID = 0 WHERE RoomID = v_room;
      -- The workstations that cache the cameras read them again.
      INSERT INTO sys_change (tbl, ver) VALUES ('sys_device', 1) ON DUPLICATE KEY UPDATE ver = ver + 1;
      DELETE FROM signin_room WHERE RoomID = v_room;
      COMMIT;
      SELECT 0 AS ret;
    END IF;
  END IF;
END;
