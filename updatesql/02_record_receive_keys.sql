-- Captures and alarms carry the key the client gave them when they arrived, unique per table, so that a row sent
-- again after a lost connection is not stored twice. Rows already stored keep NULL. Safe to run again.
ALTER TABLE device_pvfrec ADD COLUMN IF NOT EXISTS RecvKey BINARY(16) NULL DEFAULT NULL,
  ADD UNIQUE KEY IF NOT EXISTS uq_pvfrec_recvkey (RecvKey);
ALTER TABLE device_alarm ADD COLUMN IF NOT EXISTS RecvKey BINARY(16) NULL DEFAULT NULL,
  ADD UNIQUE KEY IF NOT EXISTS uq_alarm_recvkey (RecvKey);
ALTER TABLE attend_record ADD COLUMN IF NOT EXISTS RecvKey BINARY(16) NULL DEFAULT NULL,
  ADD UNIQUE KEY IF NOT EXISTS uq_record_recvkey (RecvKey);

-- Stores one face recognition once per receive key (see dataserver/schema/08_attendance.sql).
CREATE OR REPLACE PROCEDURE p_Attend_AddFaceRecordOnce(
  IN p_RecvKey VARCHAR(32), IN p_DeviceID VARCHAR(32), IN p_UserId VARCHAR(64), IN p_FaceId VARCHAR(128),
  IN p_Similar INT, IN p_Alive INT, IN p_AddTM VARCHAR(64), IN p_ImagePath VARCHAR(2048), IN p_Result INT,
  IN p_DoorOpen INT, IN p_FaceMask INT, IN p_Temperature INT, IN p_TemperatureOk INT, IN p_Hat INT)
  SQL SECURITY INVOKER
proc: BEGIN
  DECLARE v_device BIGINT DEFAULT IFNULL(f_TextToInt(p_DeviceID), 0);
  DECLARE v_user BIGINT DEFAULT IFNULL(f_TextToInt(p_UserId), 0);
  DECLARE v_time DATETIME DEFAULT IFNULL(f_TextToDateTime(p_AddTM), NOW());
  DECLARE v_key BINARY(16) DEFAULT IF(p_RecvKey REGEXP '^[0-9A-Fa-f]{32}$', UNHEX(p_RecvKey), NULL);
  DECLARE v_state INT DEFAULT 0;

  IF v_key IS NOT NULL AND EXISTS (SELECT 1 FROM attend_record WHERE RecvKey = v_key) THEN
    LEAVE proc;
  END IF;
  IF v_user <> 0 AND EXISTS (SELECT 1 FROM attend_user WHERE UserID = v_user AND IsDel = 0) THEN
    SET v_state = 1;
  END IF;

  INSERT INTO attend_record (DevID, UserID, FaceID, Score, LiveScore, RecTime, AddTM, ImagePath, Result,
                             DoorOpen, FaceMask, Temperature, TempIsOK, Helmet, State, RecvKey)
  VALUES (v_device, v_user, LEFT(IFNULL(p_FaceId, ''), 128), IFNULL(p_Similar, 0), IFNULL(p_Alive, 0), v_time,
          NOW(), IFNULL(p_ImagePath, ''), IFNULL(p_Result, -1), IFNULL(p_DoorOpen, -1), IFNULL(p_FaceMask, -1),
          IFNULL(p_Temperature, 0), IFNULL(p_TemperatureOk, -1), IFNULL(p_Hat, -1), v_state, v_key)
  ON DUPLICATE KEY UPDATE RecordID = RecordID;

  IF v_state = 1 THEN
    BEGIN
      DECLARE CONTINUE HANDLER FOR SQLEXCEPTION BEGIN END;
      CALL p_Attend_ComputeRecordDay(v_user, v_device, v_time);
    END;
  END IF;
END;
