-- Meeting sign-in and visitor reception: visitors (staff records registered as visitors), meetings with
-- their participants, and the procedures that delete rooms and meetings and record a visitor's arrival.
-- Rooms themselves (signin_room) are part of the project model (01_system.sql).
--
-- This file is read whole and sent as one multi-statement request: no DELIMITER lines.

-- One row a visitor; VisID is the staff member's attend_user UserID. VisTM is the first arrival of the
-- current visit (NULL until the visitor arrived), VisLastTM the latest, LastDevName the camera that saw
-- the visitor last. VisState 0 registered, 1 arrived; VisType "vip" for a VIP visitor, empty otherwise.
CREATE TABLE signin_visitors (
  VisID        BIGINT       NOT NULL,
  VisAddTM     DATETIME     NOT NULL DEFAULT CURRENT_TIMESTAMP,
  VisTM        DATETIME     NULL DEFAULT NULL,
  VisState     INT          NOT NULL DEFAULT 0,
  VisType      VARCHAR(16)  NOT NULL DEFAULT '',
  VisLastTM    DATETIME     NULL DEFAULT NULL,
  LastDevName  VARCHAR(255) NOT NULL DEFAULT '',
  PRIMARY KEY (VisID),
  KEY idx_visitors_time (VisTM)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- The visitor list, read newest arrival first ("order by VisTM desc"), with the person's name, faces and
-- department.
CREATE SQL SECURITY INVOKER VIEW signin_visitors_v AS
SELECT v.VisID AS UserID, v.VisID, u.UserName, v.VisAddTM, v.VisTM, v.VisState, v.VisType, v.VisLastTM,
       v.LastDevName, u.Face1, u.Face2, u.Face3, u.DeptID, d.DeptName
FROM signin_visitors v
LEFT JOIN attend_user u ON u.UserID = v.VisID
LEFT JOIN attend_depart d ON d.DeptID = u.DeptID;

-- Meetings: a name, the room (its id and its name when the meeting was stored), the time, the host (a staff
-- member) and a description.
CREATE TABLE signin_meeting (
  MeetID        BIGINT        NOT NULL AUTO_INCREMENT,
  MeetName      VARCHAR(255)  NOT NULL DEFAULT '',
  RoomID        BIGINT        NOT NULL DEFAULT 0,
  RoomName      VARCHAR(255)  NOT NULL DEFAULT '',
  StartTM       DATETIME      NOT NULL DEFAULT CURRENT_TIMESTAMP,
  EndTM         DATETIME      NOT NULL DEFAULT CURRENT_TIMESTAMP,
  MeetUserID    BIGINT        NOT NULL DEFAULT 0,
  MeetUserName  VARCHAR(128)  NOT NULL DEFAULT '',
  AddTM         DATETIME      NOT NULL DEFAULT CURRENT_TIMESTAMP,
  MeetInfo      VARCHAR(1024) NOT NULL DEFAULT '',
  PRIMARY KEY (MeetID),
  KEY idx_meeting_room_end (RoomID, EndTM),
  KEY idx_meeting_start (StartTM)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- A meeting's participants (staff UserIDs).
CREATE TABLE signin_meetinguser (
  id      BIGINT NOT NULL AUTO_INCREMENT,
  MeetID  BIGINT NOT NULL DEFAULT 0,
  UserID  BIGINT NOT NULL DEFAULT 0,
  PRIMARY KEY (id),
  UNIQUE KEY uk_meetinguser_meeting_user (MeetID, UserID)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Deletes a room: ret 1 while a meeting that has not ended uses it; otherwise its cameras leave the room
-- (sys_device.RoomID 0, counted in sys_change), the room is deleted and ret is 0. ret 2 for an id that is no
-- number.
-- The check runs inside the transaction with the room's row locked for the delete: a meeting save takes that
-- row in share mode before it stores a meeting of the room, so a meeting stored by another client either
-- commits first (and keeps the room) or waits and finds the room gone.
CREATE PROCEDURE p_SignIn_DeleteRoom(IN p_RoomID VARCHAR(64))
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

-- Deletes a meeting with its participants: ret 0, or 1 when there is no such meeting.
CREATE PROCEDURE p_SignIn_DeleteMeeting(IN p_MeetID VARCHAR(64))
  SQL SECURITY INVOKER
BEGIN
  DECLARE v_meeting BIGINT DEFAULT f_TextToInt(p_MeetID);
  DECLARE EXIT HANDLER FOR SQLEXCEPTION
  BEGIN
    ROLLBACK;
    RESIGNAL;
  END;
  IF v_meeting IS NULL OR NOT EXISTS (SELECT 1 FROM signin_meeting WHERE MeetID = v_meeting) THEN
    SELECT 1 AS ret;
  ELSE
    START TRANSACTION;
    DELETE FROM signin_meetinguser WHERE MeetID = v_meeting;
    DELETE FROM signin_meeting WHERE MeetID = v_meeting;
    COMMIT;
    SELECT 0 AS ret;
  END IF;
END;

-- Records that a listed visitor was recognised at p_Time (a capture time text; the server's time when it
-- is no time): the first arrival of a visit sets VisTM, every arrival VisState 1 and VisLastTM. Nothing
-- happens for a person who is not a listed visitor.
CREATE PROCEDURE p_Visitor_RecvNewFace(IN p_UserID BIGINT, IN p_Time VARCHAR(64))
  SQL SECURITY INVOKER
BEGIN
  DECLARE v_time DATETIME DEFAULT IFNULL(f_TextToDateTime(p_Time), NOW());
  UPDATE signin_visitors
  SET VisTM = IFNULL(VisTM, v_time), VisState = 1, VisLastTM = v_time
  WHERE VisID = p_UserID;
END;
