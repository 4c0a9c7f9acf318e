-- Attendance: departments, staff, attendance rules with their yearly calendars, face-recognition records,
-- each person's daily results and monthly reports; the procedures that store records, departments, staff
-- and rules. The daily results and the monthly reports are computed by 09_attendance_compute.sql.
--
-- Ids the client passes as texts are parsed with f_TextToInt (05_functions.sql); a text that is no number
-- is refused, never compared as text. Procedures take every value as a parameter: none builds SQL text.
-- Views are plain joins the server merges into the client's query, so its filters use the tables' indexes.
--
-- This file is read whole and sent as one multi-statement request: no DELIMITER lines.

-- Departments. Ids up to 10 belong to the built-in groups (黑名单, 白名单, VIP用户, 普通用户 …), which the
-- client writes under their own ids; departments the database numbers start at 11.
CREATE TABLE attend_depart (
  DeptID    BIGINT        NOT NULL AUTO_INCREMENT,
  DeptName  VARCHAR(255)  NOT NULL DEFAULT '',
  DeptInfo  VARCHAR(1024) NOT NULL DEFAULT '',
  PRIMARY KEY (DeptID),
  KEY idx_depart_name (DeptName)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 AUTO_INCREMENT=11;

-- Attendance rules. The four times are times of day; an EndTM or OverTM earlier than BeginTM falls on the
-- next day, and a NextDateTM earlier than BeginTM makes a day run from its NextDateTM to the next day's
-- (a night shift). WorkDate lists the working weekdays, 1 Monday to 7 Sunday, joined by ",".
CREATE TABLE attend_rule (
  RuleID      BIGINT       NOT NULL AUTO_INCREMENT,
  RuleName    VARCHAR(255) NOT NULL DEFAULT '',
  WorkDate    VARCHAR(64)  NOT NULL DEFAULT '',
  BeginTM     TIME         NOT NULL DEFAULT '08:00:00',
  EndTM       TIME         NOT NULL DEFAULT '18:00:00',
  OverTM      TIME         NOT NULL DEFAULT '19:00:00',
  NextDateTM  TIME         NOT NULL DEFAULT '23:59:59',
  WorkTime    INT          NOT NULL DEFAULT 480,
  PRIMARY KEY (RuleID),
  KEY idx_rule_name (RuleName)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE SQL SECURITY INVOKER VIEW attend_rule_v AS
SELECT RuleID, RuleName, WorkDate, BeginTM, EndTM, OverTM, NextDateTM, WorkTime
FROM attend_rule;

-- A rule's calendar: one row a day, written a year at a time by p_Attend_InitRule and edited day by day.
-- IsWorkDate 1 is a working day, 0 a day off.
CREATE TABLE attend_holiday (
  HoldID      BIGINT       NOT NULL AUTO_INCREMENT,
  RuleID      BIGINT       NOT NULL DEFAULT 0,
  RuleDate    DATE         NOT NULL,
  IsWorkDate  INT          NOT NULL DEFAULT 1,
  WorkTime    INT          NOT NULL DEFAULT 480,
  Info        VARCHAR(255) NOT NULL DEFAULT '',
  PRIMARY KEY (HoldID),
  UNIQUE KEY uk_holiday_rule_date (RuleID, RuleDate)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Staff. Persons are never removed: a delete sets IsDel 1, so an id is never given out twice. New ids come
-- from AUTO_INCREMENT, which two workstations (or two nodes of a cluster) adding at once never both draw; an id
-- given by hand is kept, and later drawn ids follow the largest. RuleID 0 or below means no attendance. The validity times, the face picture paths and the extra columns are written
-- by the client as quoted texts, empty ones included, so the extra columns are texts.
CREATE TABLE attend_user (
  UserID       BIGINT        NOT NULL AUTO_INCREMENT,
  UserName     VARCHAR(128)  NOT NULL DEFAULT '',
  UserCardID   VARCHAR(128)  NOT NULL DEFAULT '',
  Phone        VARCHAR(64)   NOT NULL DEFAULT '',
  DeptID       BIGINT        NOT NULL DEFAULT 0,
  RuleID       BIGINT        NOT NULL DEFAULT 0,
  StartTM      DATETIME      NOT NULL DEFAULT '2010-01-01 00:00:00',
  EndTM        DATETIME      NOT NULL DEFAULT '2038-01-01 00:00:00',
  AddTM        DATETIME      NOT NULL DEFAULT CURRENT_TIMESTAMP,
  Face1        VARCHAR(2048) NOT NULL DEFAULT '',
  Face2        VARCHAR(2048) NOT NULL DEFAULT '',
  Face3        VARCHAR(2048) NOT NULL DEFAULT '',
  IsDel        INT           NOT NULL DEFAULT 0,
  CompanyName  VARCHAR(255)  NOT NULL DEFAULT '',
  Birthday     VARCHAR(32)   NOT NULL DEFAULT '',
  JoinInTime   VARCHAR(32)   NOT NULL DEFAULT '',
  UserLevel    VARCHAR(64)   NOT NULL DEFAULT '',
  HealthInfo   VARCHAR(255)  NOT NULL DEFAULT '',
  Info1        VARCHAR(255)  NOT NULL DEFAULT '',
  Info2        VARCHAR(255)  NOT NULL DEFAULT '',
  Info3        VARCHAR(255)  NOT NULL DEFAULT '',
  PRIMARY KEY (UserID),
  KEY idx_user_dept (DeptID),
  KEY idx_user_rule (RuleID),
  KEY idx_user_name (UserName)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Staff not deleted, in id order, with their department and rule names and AllInDay, the days since
-- JoinInTime (empty when that is no date).
CREATE SQL SECURITY INVOKER VIEW attend_user_v AS
SELECT u.UserID, u.UserName, u.UserCardID, u.Phone, u.DeptID, d.DeptName, u.RuleID, r.RuleName, u.StartTM,
       u.EndTM, u.AddTM, u.Face1, u.Face2, u.Face3, u.IsDel, u.CompanyName, u.Birthday, u.JoinInTime,
       DATEDIFF(CURDATE(), f_TextToDateTime(u.JoinInTime)) AS AllInDay, u.UserLevel, u.HealthInfo, u.Info1,
       u.Info2, u.Info3
FROM attend_user u
LEFT JOIN attend_depart d ON d.DeptID = u.DeptID
LEFT JOIN attend_rule r ON r.RuleID = u.RuleID
WHERE u.IsDel = 0
ORDER BY u.UserID;

-- Face pictures of staff kept apart from attend_user; backed up with the staff tables.
CREATE TABLE attend_userface (
  FaceID    BIGINT        NOT NULL AUTO_INCREMENT,
  UserID    BIGINT        NOT NULL DEFAULT 0,
  FacePath  VARCHAR(2048) NOT NULL DEFAULT '',
  AddTM     DATETIME      NOT NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (FaceID),
  KEY idx_userface_user (UserID)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Face recognitions, one row per p_Attend_AddFaceRecordV2 call: RecTime is the camera's capture time,
-- AddTM the server's time of the write. UserID is 0 for a stranger. State 1: the UserID named a staff
-- member when the row was written; 0: it did not; 200: a record entered by hand. Score and LiveScore are
-- the similarity and liveness scores; Temperature in tenths of a degree; TempIsOK, FaceMask and Helmet
-- are negative when the camera does not check, 0 for no (abnormal), positive for yes (normal). RecvKey: the
-- key the face capture writer gave the capture when it arrived (NULL for records pulled from a camera or
-- entered by hand); a capture sent again after a lost connection finds its row and adds none.
CREATE TABLE attend_record (
  RecordID     BIGINT        NOT NULL AUTO_INCREMENT,
  DevID        BIGINT        NOT NULL DEFAULT 0,
  UserID       BIGINT        NOT NULL DEFAULT 0,
  FaceID       VARCHAR(128)  NOT NULL DEFAULT '',
  Score        INT           NOT NULL DEFAULT 0,
  LiveScore    INT           NOT NULL DEFAULT 0,
  RecTime      DATETIME      NOT NULL DEFAULT CURRENT_TIMESTAMP,
  AddTM        DATETIME      NOT NULL DEFAULT CURRENT_TIMESTAMP,
  ImagePath    VARCHAR(2048) NOT NULL DEFAULT '',
  Result       INT           NOT NULL DEFAULT -1,
  DoorOpen     INT           NOT NULL DEFAULT -1,
  FaceMask     INT           NOT NULL DEFAULT -1,
  Temperature  INT           NOT NULL DEFAULT 0,
  TempIsOK     INT           NOT NULL DEFAULT -1,
  Helmet       INT           NOT NULL DEFAULT -1,
  State        INT           NOT NULL DEFAULT 0,
  RecvKey      BINARY(16)    NULL DEFAULT NULL,
  PRIMARY KEY (RecordID),
  UNIQUE KEY uq_record_recvkey (RecvKey),
  KEY idx_record_newest (RecTime DESC, RecordID DESC),
  KEY idx_record_user_newest (UserID, RecTime DESC, RecordID DESC),
  KEY idx_record_device_newest (DevID, RecTime DESC, RecordID DESC)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- The person, department and rule stand in one nested outer join on the person's key, so that a count over the
-- view (the record page's total) reads attend_record alone: the server drops joins whose columns it never uses.
CREATE SQL SECURITY INVOKER VIEW attend_record_v AS
SELECT r.RecordID, r.DevID, r.UserID, r.FaceID, r.Score, r.LiveScore, r.RecTime, r.AddTM, r.ImagePath,
       r.Result, r.DoorOpen, r.FaceMask, r.Temperature, r.TempIsOK, r.Helmet, r.State, u.UserName, u.DeptID,
       d.DeptName, u.RuleID, ru.RuleName, dev.name AS DevName
FROM attend_record r
LEFT JOIN (attend_user u
           LEFT JOIN attend_depart d ON d.DeptID = u.DeptID
           LEFT JOIN attend_rule ru ON ru.RuleID = u.RuleID) ON u.UserID = r.UserID
LEFT JOIN sys_device dev ON dev.id = r.DevID;

-- A person's result for one day of their rule's calendar. InTime is the first record of the day, OutTime
-- the last of two or more, OverTime the last at or after the rule's OverTM. State: 1 normal, 2 late, 3 left
-- early (or no OutTime), 4 absent, 5 late and left early; entered by hand also 10, 20, 40 (leave), 80 (out
-- of office) and 200 (entered). EditTime is set on a day entered by hand, which the computation then keeps.
-- OverDay marks a day that counts as an overtime day.
CREATE TABLE attend_userdaily (
  RecID              BIGINT        NOT NULL AUTO_INCREMENT,
  UserID             BIGINT        NOT NULL DEFAULT 0,
  RecDate            DATE          NOT NULL,
  InTime             DATETIME      NULL DEFAULT NULL,
  OutTime            DATETIME      NULL DEFAULT NULL,
  OverTime           DATETIME      NULL DEFAULT NULL,
  State              INT           NOT NULL DEFAULT 0,
  Info               VARCHAR(1024) NOT NULL DEFAULT '',
  EditTime           DATETIME      NULL DEFAULT NULL,
  LateMinutes        INT           NOT NULL DEFAULT 0,
  LeaveEarlyMinutes  INT           NOT NULL DEFAULT 0,
  OverMinutes        INT           NOT NULL DEFAULT 0,
  OverDay            INT           NOT NULL DEFAULT 0,
  PRIMARY KEY (RecID),
  UNIQUE KEY uk_userdaily_user_date (UserID, RecDate),
  KEY idx_userdaily_date (RecDate)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- The daily results as the daily report lists them, by day and person; RuleDate is the day and IsWorkDate
-- comes from the person's rule calendar (NULL when the calendar has no such day).
CREATE SQL SECURITY INVOKER VIEW attend_dailyreport_v AS
SELECT y.RecID, y.UserID, u.UserName, y.RecDate AS RuleDate, u.DeptID, d.DeptName, y.InTime, y.OutTime,
       y.OverTime, h.IsWorkDate, y.State, y.Info, y.EditTime, y.LateMinutes, y.LeaveEarlyMinutes,
       y.OverMinutes, u.RuleID
FROM attend_userdaily y
LEFT JOIN attend_user u ON u.UserID = y.UserID
LEFT JOIN attend_depart d ON d.DeptID = u.DeptID
LEFT JOIN attend_holiday h ON h.RuleID = u.RuleID AND h.RuleDate = y.RecDate
ORDER BY y.RecDate, y.UserID;

-- A person's monthly summary (ReportMonth "YYYY-MM"), written by p_Attend_CreateReport; the view lists them
-- by person.
CREATE TABLE attend_report (
  ReptID             BIGINT   NOT NULL AUTO_INCREMENT,
  UserID             BIGINT   NOT NULL DEFAULT 0,
  RuleID             BIGINT   NOT NULL DEFAULT 0,
  ReportMonth        CHAR(7)  NOT NULL DEFAULT '',
  AllDays            INT      NOT NULL DEFAULT 0,
  WorkDays           INT      NOT NULL DEFAULT 0,
  NormDays           INT      NOT NULL DEFAULT 0,
  SinginDays         INT      NOT NULL DEFAULT 0,
  OverDays           INT      NOT NULL DEFAULT 0,
  AbsentDays         INT      NOT NULL DEFAULT 0,
  LateDays           INT      NOT NULL DEFAULT 0,
  LeaveEarlyDays     INT      NOT NULL DEFAULT 0,
  LeaveDays          INT      NOT NULL DEFAULT 0,
  LateMinutes        INT      NOT NULL DEFAULT 0,
  OverMinutes        INT      NOT NULL DEFAULT 0,
  LeaveEarlyMinutes  INT      NOT NULL DEFAULT 0,
  AddTM              DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (ReptID),
  UNIQUE KEY uk_report_user_month (UserID, ReportMonth),
  KEY idx_report_month (ReportMonth)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE SQL SECURITY INVOKER VIEW attend_report_v AS
SELECT r.ReptID, r.UserID, u.UserName, r.ReportMonth, u.DeptID, d.DeptName, r.RuleID, r.AllDays, r.WorkDays,
       r.NormDays, r.SinginDays, r.OverDays, r.AbsentDays, r.LateDays, r.LeaveEarlyDays, r.LeaveDays,
       r.LateMinutes, r.OverMinutes, r.LeaveEarlyMinutes, r.AddTM
FROM attend_report r
LEFT JOIN attend_user u ON u.UserID = r.UserID
LEFT JOIN attend_depart d ON d.DeptID = u.DeptID
ORDER BY r.UserID;

-- Stores one face recognition (the face capture writer and the device record pull). The capture time
-- text becomes RecTime; a text that is no time is stored with the server's time, so the record is kept.
-- A record of a staff member from an attendance camera recomputes that person's day; a failure there
-- leaves the record stored (the day is computed again with the next record or the monthly report).
-- p_RecvKey: 32 hex digits of the capture's receive key, or NULL (any other text stores no key). A key that
-- is already stored makes the call a no-op: no second row and no second computation of the day.
CREATE PROCEDURE p_Attend_AddFaceRecordOnce(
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

-- p_Attend_AddFaceRecordOnce without a receive key (the device record pull and older callers).
CREATE PROCEDURE p_Attend_AddFaceRecordV2(
  IN p_DeviceID VARCHAR(32), IN p_UserId VARCHAR(64), IN p_FaceId VARCHAR(128), IN p_Similar INT,
  IN p_Alive INT, IN p_AddTM VARCHAR(64), IN p_ImagePath VARCHAR(2048), IN p_Result INT, IN p_DoorOpen INT,
  IN p_FaceMask INT, IN p_Temperature INT, IN p_TemperatureOk INT, IN p_Hat INT)
  SQL SECURITY INVOKER
BEGIN
  CALL p_Attend_AddFaceRecordOnce(NULL, p_DeviceID, p_UserId, p_FaceId, p_Similar, p_Alive, p_AddTM, p_ImagePath,
                                  p_Result, p_DoorOpen, p_FaceMask, p_Temperature, p_TemperatureOk, p_Hat);
END;

-- Deletes a department: ret 0 deleted, 1 while a staff member who is not deleted belongs to it, 2 when
-- there is no such department.
CREATE PROCEDURE p_Attend_DeleteDepart(IN p_DeptID VARCHAR(64))
  SQL SECURITY INVOKER
BEGIN
  DECLARE v_dept BIGINT DEFAULT f_TextToInt(p_DeptID);
  IF v_dept IS NULL OR NOT EXISTS (SELECT 1 FROM attend_depart WHERE DeptID = v_dept) THEN
    SELECT 2 AS ret;
  ELSE
    DELETE FROM attend_depart
    WHERE DeptID = v_dept AND NOT EXISTS (SELECT 1 FROM attend_user WHERE DeptID = v_dept AND IsDel = 0);
    SELECT IF(ROW_COUNT() > 0, 0, 1) AS ret;
  END IF;
END;

-- Stores one imported staff member and answers one row: the person's id, or -1 when the import is
-- refused (no name, or an id that is no positive number). UserID "0" or empty draws a new id
-- (AUTO_INCREMENT: after the largest, deleted persons included); an existing id is updated and, when deleted, restored. A
-- department id of 0 or below is found, or created, by the department name. Empty times take the
-- validity defaults; an empty card number or face picture keeps the stored one of an existing person.
CREATE PROCEDURE p_Attend_ImportUser(
  IN p_UserName VARCHAR(255), IN p_UserCardID VARCHAR(255), IN p_DeptName VARCHAR(255), IN p_StartTM VARCHAR(64),
  IN p_EndTM VARCHAR(64), IN p_DeptID VARCHAR(64), IN p_RuleID VARCHAR(64), IN p_Face1 VARCHAR(2048),
  IN p_Face2 VARCHAR(2048), IN p_Face3 VARCHAR(2048), IN p_UserID VARCHAR(64))
  SQL SECURITY INVOKER
import_user: BEGIN
  DECLARE v_name VARCHAR(128) DEFAULT LEFT(TRIM(IFNULL(p_UserName, '')), 128);
  DECLARE v_card VARCHAR(128) DEFAULT LEFT(IFNULL(p_UserCardID, ''), 128);
  DECLARE v_dept_name VARCHAR(255) DEFAULT TRIM(IFNULL(p_DeptName, ''));
  DECLARE v_dept BIGINT DEFAULT IFNULL(f_TextToInt(p_DeptID), 0);
  DECLARE v_rule BIGINT DEFAULT IFNULL(f_TextToInt(p_RuleID), 0);
  DECLARE v_start DATETIME DEFAULT IFNULL(f_TextToDateTime(p_StartTM), '2010-01-01 00:00:00');
  DECLARE v_end DATETIME DEFAULT IFNULL(f_TextToDateTime(p_EndTM), '2038-01-01 00:00:00');
  DECLARE v_face1 VARCHAR(2048) DEFAULT IFNULL(p_Face1, '');
  DECLARE v_face2 VARCHAR(2048) DEFAULT IFNULL(p_Face2, '');
  DECLARE v_face3 VARCHAR(2048) DEFAULT IFNULL(p_Face3, '');
  DECLARE v_id BIGINT DEFAULT NULL;
  DECLARE v_taken INT DEFAULT 0;

  IF TRIM(IFNULL(p_UserID, '')) = '' THEN
    SET v_id = 0;
  ELSE
    SET v_id = f_TextToInt(p_UserID);
  END IF;
  IF v_name = '' OR v_id IS NULL OR v_id < 0 THEN
    SELECT -1 AS UserID;
    LEAVE import_user;
  END IF;

  IF v_dept <= 0 AND v_dept_name <> '' THEN
    SET v_dept = IFNULL((SELECT MIN(DeptID) FROM attend_depart WHERE DeptName = v_dept_name), 0);
    IF v_dept = 0 THEN
      INSERT INTO attend_depart (DeptName) VALUES (v_dept_name);
      SET v_dept = LAST_INSERT_ID();
    END IF;
  END IF;
  IF v_dept < 0 THEN
    SET v_dept = 0;
  END IF;

  IF v_id > 0 AND EXISTS (SELECT 1 FROM attend_user WHERE UserID = v_id) THEN
    UPDATE attend_user
    SET UserName = v_name, UserCardID = IF(v_card = '', UserCardID, v_card), DeptID = v_dept, RuleID = v_rule,
        StartTM = v_start, EndTM = v_end, Face1 = IF(v_face1 = '', Face1, v_face1),
        Face2 = IF(v_face2 = '', Face2, v_face2), Face3 = IF(v_face3 = '', Face3, v_face3), IsDel = 0
    WHERE UserID = v_id;
    SELECT v_id AS UserID;
    LEAVE import_user;
  END IF;

  -- A new person. Without an id, AUTO_INCREMENT draws one; a given id that another import stored a moment
  -- before makes a new person with a drawn id.
  BEGIN
    DECLARE CONTINUE HANDLER FOR 1062 SET v_taken = 1;
    INSERT INTO attend_user (UserID, UserName, UserCardID, DeptID, RuleID, StartTM, EndTM, Face1, Face2, Face3)
    VALUES (IF(v_id = 0, NULL, v_id), v_name, v_card, v_dept, v_rule, v_start, v_end, v_face1, v_face2, v_face3);
  END;
  IF v_taken = 1 THEN
    INSERT INTO attend_user (UserID, UserName, UserCardID, DeptID, RuleID, StartTM, EndTM, Face1, Face2, Face3)
    VALUES (NULL, v_name, v_card, v_dept, v_rule, v_start, v_end, v_face1, v_face2, v_face3);
  END IF;
  IF v_id = 0 OR v_taken = 1 THEN
    SET v_id = LAST_INSERT_ID();
  END IF;
  SELECT v_id AS UserID;
END;

-- Writes a rule's calendar for a year: every day of the year, a working day when its weekday is in the
-- rule's WorkDate, with the rule's WorkTime. The year's earlier days of the rule are replaced. Fails for
-- an unknown rule or a year outside 1900 to 9999.
CREATE PROCEDURE p_Attend_InitRule(IN p_RuleID BIGINT, IN p_Year INT)
  SQL SECURITY INVOKER
BEGIN
  DECLARE v_workdate VARCHAR(64);
  DECLARE v_worktime INT;
  DECLARE v_first DATE;
  DECLARE EXIT HANDLER FOR SQLEXCEPTION
  BEGIN
    ROLLBACK;
    RESIGNAL;
  END;

  IF p_Year IS NULL OR p_Year < 1900 OR p_Year > 9999 THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'p_Attend_InitRule: the year must lie between 1900 and 9999';
  END IF;
  IF NOT EXISTS (SELECT 1 FROM attend_rule WHERE RuleID = p_RuleID) THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'p_Attend_InitRule: no such rule';
  END IF;
  SELECT REPLACE(WorkDate, ' ', ''), WorkTime INTO v_workdate, v_worktime FROM attend_rule WHERE RuleID = p_RuleID;
  SET v_first = MAKEDATE(p_Year, 1);

  START TRANSACTION;
  DELETE FROM attend_holiday WHERE RuleID = p_RuleID AND RuleDate >= v_first AND RuleDate < v_first + INTERVAL 1 YEAR;
  INSERT INTO attend_holiday (RuleID, RuleDate, IsWorkDate, WorkTime, Info)
  SELECT p_RuleID, v_first + INTERVAL seq DAY,
         IF(FIND_IN_SET(WEEKDAY(v_first + INTERVAL seq DAY) + 1, v_workdate) > 0, 1, 0), v_worktime, ''
  FROM seq_0_to_365
  WHERE v_first + INTERVAL seq DAY < v_first + INTERVAL 1 YEAR;
  COMMIT;
END;

-- Deletes a rule with its calendar: ret 0 deleted, 1 while a staff member who is not deleted uses it, 2 when
-- there is no such rule.
CREATE PROCEDURE p_Attend_DeleteRule(IN p_RuleID VARCHAR(64))
  SQL SECURITY INVOKER
BEGIN
  DECLARE v_rule BIGINT DEFAULT f_TextToInt(p_RuleID);
  IF v_rule IS NULL OR NOT EXISTS (SELECT 1 FROM attend_rule WHERE RuleID = v_rule) THEN
    SELECT 2 AS ret;
  ELSE
    DELETE FROM attend_rule
    WHERE RuleID = v_rule AND NOT EXISTS (SELECT 1 FROM attend_user WHERE RuleID = v_rule AND IsDel = 0);
    IF ROW_COUNT() > 0 THEN
      DELETE FROM attend_holiday WHERE RuleID = v_rule;
      SELECT 0 AS ret;
    ELSE
      SELECT 1 AS ret;
    END IF;
  END IF;
END;
