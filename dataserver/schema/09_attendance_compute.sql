-- The attendance computation: each person's daily results (attend_userdaily) from their recognition
-- records and their rule, leave entered by hand, and the monthly summaries (attend_report).
--
-- A person's day D is a day of their rule's calendar (attend_holiday). Its records are the person's
-- attend_record rows from attendance cameras (sys_device.IsAttend 1) from D 00:00:00 up to D+1 00:00:00,
-- or, when the rule's NextDateTM is earlier than its BeginTM, from D NextDateTM up to D+1 NextDateTM (a
-- night shift belongs to the day it began). BeginTM is on D; an EndTM or OverTM earlier than BeginTM falls
-- on D+1.
--   InTime    the first record; OutTime the last of two or more; OverTime the last at or after OverTM.
--   Work day  no record: 4 (absent). Otherwise 1 (normal), 2 (InTime after BeginTM, late), 3 (no OutTime,
--             or OutTime before EndTM: left early) or 5 (late and left early). Late and early minutes are
--             whole minutes rounded up (none counted without an OutTime); overtime minutes run from OverTM
--             to OverTime, rounded down; a day with an OverTime is an overtime day.
--   Day off   with records: State 1 and an overtime day, its overtime the minutes from InTime to the last
--             record; without records no row is kept.
-- A day entered by hand (EditTime set) keeps its entry; days after today are not computed; the day of a
-- person who is deleted, has no rule, or whose calendar lacks it is not computed and keeps what it holds.
--
-- This file is read whole and sent as one multi-statement request: no DELIMITER lines.

-- Minutes from one time to a later one, rounded up (rounded down with round_up 0); 0 when either is NULL
-- or the second is not later.
CREATE FUNCTION f_AttendMinutes(from_time DATETIME, to_time DATETIME, round_up INT) RETURNS INT
  DETERMINISTIC NO SQL SQL SECURITY INVOKER
BEGIN
  DECLARE seconds BIGINT;
  IF from_time IS NULL OR to_time IS NULL OR to_time <= from_time THEN
    RETURN 0;
  END IF;
  SET seconds = TIMESTAMPDIFF(SECOND, from_time, to_time);
  RETURN IF(round_up <> 0, CEIL(seconds / 60), FLOOR(seconds / 60));
END;

-- Computes one person's day and stores it in attend_userdaily (a day off without records keeps no computed
-- row). Leaves a day entered by hand as it is.
CREATE PROCEDURE p_Attend_ComputeDay(IN p_UserID BIGINT, IN p_Day DATE)
  SQL SECURITY INVOKER
compute_day: BEGIN
  DECLARE v_rule BIGINT;
  DECLARE v_begin TIME;
  DECLARE v_end TIME;
  DECLARE v_over TIME;
  DECLARE v_next TIME;
  DECLARE v_work INT;
  DECLARE v_window_start DATETIME;
  DECLARE v_window_end DATETIME;
  DECLARE v_begin_at DATETIME;
  DECLARE v_end_at DATETIME;
  DECLARE v_over_at DATETIME;
  DECLARE v_first DATETIME;
  DECLARE v_last DATETIME;
  DECLARE v_last_over DATETIME;
  DECLARE v_count INT DEFAULT 0;
  DECLARE v_out DATETIME;
  DECLARE v_state INT DEFAULT 0;
  DECLARE v_late INT DEFAULT 0;
  DECLARE v_early INT DEFAULT 0;
  DECLARE v_over_minutes INT DEFAULT 0;
  DECLARE v_over_day INT DEFAULT 0;

  IF p_UserID IS NULL OR p_Day IS NULL OR p_Day > CURDATE() THEN
    LEAVE compute_day;
  END IF;
  IF EXISTS (SELECT 1 FROM attend_userdaily WHERE UserID = p_UserID AND RecDate = p_Day AND EditTime IS NOT NULL) THEN
    LEAVE compute_day;
  END IF;

  SET v_rule = (SELECT RuleID FROM attend_user WHERE UserID = p_UserID AND IsDel = 0);
  SET v_work = (SELECT IsWorkDate FROM attend_holiday WHERE RuleID = v_rule AND RuleDate = p_Day);
  IF v_rule IS NULL OR v_rule <= 0 OR v_work IS NULL
      OR NOT EXISTS (SELECT 1 FROM attend_rule WHERE RuleID = v_rule) THEN
    LEAVE compute_day;
  END IF;
  SELECT BeginTM, EndTM, OverTM, NextDateTM INTO v_begin, v_end, v_over, v_next
  FROM attend_rule WHERE RuleID = v_rule;

  IF v_next < v_begin THEN
    SET v_window_start = TIMESTAMP(p_Day, v_next);
    SET v_window_end = TIMESTAMP(p_Day + INTERVAL 1 DAY, v_next);
  ELSE
    SET v_window_start = TIMESTAMP(p_Day);
    SET v_window_end = TIMESTAMP(p_Day + INTERVAL 1 DAY);
  END IF;
  SET v_begin_at = TIMESTAMP(p_Day, v_begin);
  SET v_end_at = TIMESTAMP(IF(v_end < v_begin, p_Day + INTERVAL 1 DAY, p_Day), v_end);
  SET v_over_at = TIMESTAMP(IF(v_over < v_begin, p_Day + INTERVAL 1 DAY, p_Day), v_over);

  SELECT MIN(r.RecTime), MAX(r.RecTime), COUNT(*), MAX(IF(r.RecTime >= v_over_at, r.RecTime, NULL))
  INTO v_first, v_last, v_count, v_last_over
  FROM attend_record r
  JOIN sys_device dev ON dev.id = r.DevID AND dev.IsAttend = 1
  WHERE r.UserID = p_UserID AND r.RecTime >= v_window_start AND r.RecTime < v_window_end;

  IF v_count = 0 AND v_work <> 1 THEN
    DELETE FROM attend_userdaily WHERE UserID = p_UserID AND RecDate = p_Day AND EditTime IS NULL;
    LEAVE compute_day;
  END IF;

  SET v_out = IF(v_count >= 2, v_last, NULL);
  IF v_count = 0 THEN
    SET v_state = 4;
    SET v_last_over = NULL;
  ELSEIF v_work = 1 THEN
    SET v_late = f_AttendMinutes(v_begin_at, v_first, 1);
    SET v_early = f_AttendMinutes(v_out, v_end_at, 1);
    SET v_state = CASE
      WHEN v_first > v_begin_at AND (v_out IS NULL OR v_out < v_end_at) THEN 5
      WHEN v_first > v_begin_at THEN 2
      WHEN v_out IS NULL OR v_out < v_end_at THEN 3
      ELSE 1 END;
    SET v_over_minutes = f_AttendMinutes(v_over_at, v_last_over, 0);
    SET v_over_day = IF(v_last_over IS NULL, 0, 1);
  ELSE
    SET v_state = 1;
    SET v_over_minutes = f_AttendMinutes(v_first, v_last, 0);
    SET v_over_day = 1;
  END IF;

  -- A hand entry written since the check above wins: an edited row keeps every column.
  INSERT INTO attend_userdaily (UserID, RecDate, InTime, OutTime, OverTime, State, Info, LateMinutes,
                                LeaveEarlyMinutes, OverMinutes, OverDay)
  VALUES (p_UserID, p_Day, v_first, v_out, v_last_over, v_state, '', v_late, v_early, v_over_minutes, v_over_day)
  ON DUPLICATE KEY UPDATE
    InTime = IF(EditTime IS NULL, VALUES(InTime), InTime),
    OutTime = IF(EditTime IS NULL, VALUES(OutTime), OutTime),
    OverTime = IF(EditTime IS NULL, VALUES(OverTime), OverTime),
    State = IF(EditTime IS NULL, VALUES(State), State),
    Info = IF(EditTime IS NULL, VALUES(Info), Info),
    LateMinutes = IF(EditTime IS NULL, VALUES(LateMinutes), LateMinutes),
    LeaveEarlyMinutes = IF(EditTime IS NULL, VALUES(LeaveEarlyMinutes), LeaveEarlyMinutes),
    OverMinutes = IF(EditTime IS NULL, VALUES(OverMinutes), OverMinutes),
    OverDay = IF(EditTime IS NULL, VALUES(OverDay), OverDay);
END;

-- Recomputes the day a new record of a person belongs to, when it came from an attendance camera.
CREATE PROCEDURE p_Attend_ComputeRecordDay(IN p_UserID BIGINT, IN p_DevID BIGINT, IN p_RecTime DATETIME)
  SQL SECURITY INVOKER
BEGIN
  DECLARE v_begin TIME;
  DECLARE v_next TIME;
  DECLARE CONTINUE HANDLER FOR NOT FOUND BEGIN END;
  IF EXISTS (SELECT 1 FROM sys_device WHERE id = p_DevID AND IsAttend = 1) THEN
    SELECT r.BeginTM, r.NextDateTM INTO v_begin, v_next
    FROM attend_user u JOIN attend_rule r ON r.RuleID = u.RuleID
    WHERE u.UserID = p_UserID AND u.IsDel = 0
    LIMIT 1;
    IF v_begin IS NOT NULL THEN
      CALL p_Attend_ComputeDay(p_UserID,
        IF(v_next < v_begin, DATE(p_RecTime - INTERVAL TIME_TO_SEC(v_next) SECOND), DATE(p_RecTime)));
    END IF;
  END IF;
END;

-- Stores a day entered by hand (leave, out of office, a corrected day) as entered: the three times are
-- times of day on the day (an end or overtime end earlier than the begin on the next day), EditTime now.
-- Late, early and overtime minutes are measured against the person's rule. Fails for an unknown person,
-- a text that is no day, or a state that is no number.
CREATE PROCEDURE p_Attend_AddAbsent(
  IN p_UserID VARCHAR(64), IN p_RuleDate VARCHAR(64), IN p_BeginTM VARCHAR(64), IN p_EndTM VARCHAR(64),
  IN p_OverTM VARCHAR(64), IN p_Info VARCHAR(1024), IN p_State VARCHAR(32))
  SQL SECURITY INVOKER
BEGIN
  DECLARE v_user BIGINT DEFAULT f_TextToInt(p_UserID);
  DECLARE v_day DATE DEFAULT DATE(f_TextToDateTime(p_RuleDate));
  DECLARE v_state BIGINT DEFAULT f_TextToInt(p_State);
  DECLARE v_begin TIME DEFAULT COALESCE(f_TextToTime(p_BeginTM), TIME(f_TextToDateTime(p_BeginTM)));
  DECLARE v_end TIME DEFAULT COALESCE(f_TextToTime(p_EndTM), TIME(f_TextToDateTime(p_EndTM)));
  DECLARE v_over TIME DEFAULT COALESCE(f_TextToTime(p_OverTM), TIME(f_TextToDateTime(p_OverTM)));
  DECLARE v_in DATETIME;
  DECLARE v_out DATETIME;
  DECLARE v_overtime DATETIME;
  DECLARE v_rule_begin TIME;
  DECLARE v_rule_end TIME;
  DECLARE v_rule_over TIME;
  DECLARE v_late INT DEFAULT 0;
  DECLARE v_early INT DEFAULT 0;
  DECLARE v_over_minutes INT DEFAULT 0;
  DECLARE CONTINUE HANDLER FOR NOT FOUND BEGIN END;

  IF v_user IS NULL OR NOT EXISTS (SELECT 1 FROM attend_user WHERE UserID = v_user) THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'p_Attend_AddAbsent: no such staff member';
  END IF;
  IF v_day IS NULL THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'p_Attend_AddAbsent: the day is no date';
  END IF;
  IF v_state IS NULL OR v_state < -2147483648 OR v_state > 2147483647 THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'p_Attend_AddAbsent: the state is no number';
  END IF;

  SET v_in = TIMESTAMP(v_day, v_begin);
  SET v_out = TIMESTAMP(IF(v_end < v_begin, v_day + INTERVAL 1 DAY, v_day), v_end);
  SET v_overtime = TIMESTAMP(IF(v_over < v_begin, v_day + INTERVAL 1 DAY, v_day), v_over);

  SELECT r.BeginTM, r.EndTM, r.OverTM INTO v_rule_begin, v_rule_end, v_rule_over
  FROM attend_user u JOIN attend_rule r ON r.RuleID = u.RuleID
  WHERE u.UserID = v_user
  LIMIT 1;
  IF v_rule_begin IS NOT NULL THEN
    IF v_state IN (2, 5) THEN
      SET v_late = f_AttendMinutes(TIMESTAMP(v_day, v_rule_begin), v_in, 1);
    END IF;
    IF v_state IN (3, 5) THEN
      SET v_early = f_AttendMinutes(v_out,
        TIMESTAMP(IF(v_rule_end < v_rule_begin, v_day + INTERVAL 1 DAY, v_day), v_rule_end), 1);
    END IF;
    SET v_over_minutes = f_AttendMinutes(
      TIMESTAMP(IF(v_rule_over < v_rule_begin, v_day + INTERVAL 1 DAY, v_day), v_rule_over), v_overtime, 0);
  END IF;

  INSERT INTO attend_userdaily (UserID, RecDate, InTime, OutTime, OverTime, State, Info, EditTime, LateMinutes,
                                LeaveEarlyMinutes, OverMinutes, OverDay)
  VALUES (v_user, v_day, v_in, v_out, v_overtime, v_state, IFNULL(p_Info, ''), NOW(), v_late, v_early,
          v_over_minutes, IF(v_over_minutes > 0, 1, 0))
  ON DUPLICATE KEY UPDATE
    InTime = VALUES(InTime), OutTime = VALUES(OutTime), OverTime = VALUES(OverTime), State = VALUES(State),
    Info = VALUES(Info), EditTime = VALUES(EditTime), LateMinutes = VALUES(LateMinutes),
    LeaveEarlyMinutes = VALUES(LeaveEarlyMinutes), OverMinutes = VALUES(OverMinutes), OverDay = VALUES(OverDay);
END;

-- Computes a person's month and stores its summary. p_Start and p_End are the first and last day
-- ("YYYY-MM-01", "YYYY-MM-31"; a last day past the month's end means its last day). The days from p_Start
-- to p_End, up to today, are computed again; then the month is summed over the rule's calendar:
--   AllDays the calendar's days, WorkDays its working days; on working days NormDays (State 1, 200),
--   SinginDays (1, 2, 3, 5, 80, 200), AbsentDays (4), LateDays (2, 5), LeaveEarlyDays (3, 5), LeaveDays
--   (10, 20, 40); OverDays the overtime days; the minute columns the sums of the days' minutes.
-- Answers one row, ret 0. Fails when the texts are no days or the last day is before the first. Commits
-- its own transaction: call it outside an open one.
CREATE PROCEDURE p_Attend_CreateReport(IN p_UserID BIGINT, IN p_RuleID BIGINT, IN p_Start VARCHAR(32),
                                       IN p_End VARCHAR(32))
  SQL SECURITY INVOKER
BEGIN
  DECLARE v_start DATE DEFAULT f_TextToMonthDay(p_Start);
  DECLARE v_end DATE DEFAULT f_TextToMonthDay(p_End);
  DECLARE v_day DATE;
  DECLARE EXIT HANDLER FOR SQLEXCEPTION
  BEGIN
    ROLLBACK;
    RESIGNAL;
  END;

  IF v_start IS NULL OR v_end IS NULL OR v_end < v_start THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'p_Attend_CreateReport: the month is no range of days';
  END IF;

  -- One transaction for the month: its days and summary are written together, with one commit.
  START TRANSACTION;
  SET v_day = v_start;
  WHILE v_day <= v_end AND v_day <= CURDATE() DO
    CALL p_Attend_ComputeDay(p_UserID, v_day);
    SET v_day = v_day + INTERVAL 1 DAY;
  END WHILE;

  INSERT INTO attend_report (UserID, RuleID, ReportMonth, AllDays, WorkDays, NormDays, SinginDays, OverDays,
                             AbsentDays, LateDays, LeaveEarlyDays, LeaveDays, LateMinutes, OverMinutes,
                             LeaveEarlyMinutes, AddTM)
  SELECT p_UserID, p_RuleID, DATE_FORMAT(v_start, '%Y-%m'),
         COUNT(h.RuleDate),
         IFNULL(SUM(h.IsWorkDate = 1), 0),
         IFNULL(SUM(h.IsWorkDate = 1 AND y.State IN (1, 200)), 0),
         IFNULL(SUM(h.IsWorkDate = 1 AND y.State IN (1, 2, 3, 5, 80, 200)), 0),
         IFNULL(SUM(y.OverDay = 1), 0),
         IFNULL(SUM(h.IsWorkDate = 1 AND y.State = 4), 0),
         IFNULL(SUM(h.IsWorkDate = 1 AND y.State IN (2, 5)), 0),
         IFNULL(SUM(h.IsWorkDate = 1 AND y.State IN (3, 5)), 0),
         IFNULL(SUM(h.IsWorkDate = 1 AND y.State IN (10, 20, 40)), 0),
         IFNULL(SUM(y.LateMinutes), 0),
         IFNULL(SUM(y.OverMinutes), 0),
         IFNULL(SUM(y.LeaveEarlyMinutes), 0),
         NOW()
  FROM attend_holiday h
  LEFT JOIN attend_userdaily y ON y.UserID = p_UserID AND y.RecDate = h.RuleDate
  WHERE h.RuleID = p_RuleID AND h.RuleDate >= v_start AND h.RuleDate <= v_end
  ON DUPLICATE KEY UPDATE
    RuleID = VALUES(RuleID), AllDays = VALUES(AllDays), WorkDays = VALUES(WorkDays), NormDays = VALUES(NormDays),
    SinginDays = VALUES(SinginDays), OverDays = VALUES(OverDays), AbsentDays = VALUES(AbsentDays),
    LateDays = VALUES(LateDays), LeaveEarlyDays = VALUES(LeaveEarlyDays), LeaveDays = VALUES(LeaveDays),
    LateMinutes = VALUES(LateMinutes), OverMinutes = VALUES(OverMinutes),
    LeaveEarlyMinutes = VALUES(LeaveEarlyMinutes), AddTM = VALUES(AddTM);
  COMMIT;

  SELECT 0 AS ret;
END;
