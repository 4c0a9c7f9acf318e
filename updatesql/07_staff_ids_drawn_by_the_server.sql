-- New staff ids come from AUTO_INCREMENT, not from the largest id plus one: two workstations (or two nodes of a
-- cluster) adding staff at once drew the same id and one of them failed. Existing ids stay as they are; drawn ids
-- follow the largest. Safe to run again.
ALTER TABLE attend_user MODIFY UserID BIGINT NOT NULL AUTO_INCREMENT;

-- Stores one imported staff member (see dataserver/schema/08_attendance.sql).
CREATE OR REPLACE PROCEDURE p_Attend_ImportUser(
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
