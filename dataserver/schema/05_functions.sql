-- Conversions the stored procedures share. Procedures take the client's values as texts where the client
-- passes texts; these helpers turn such a text into a number or a time without raising an error, so that a
-- malformed value can be refused or replaced by the caller instead of failing the whole call in strict mode.
--
-- This file is read whole and sent as one multi-statement request: no DELIMITER lines.

-- A whole decimal number (blanks around it and a sign allowed, at most 18 digits), or NULL.
CREATE FUNCTION f_TextToInt(value VARCHAR(255)) RETURNS BIGINT
  DETERMINISTIC NO SQL SQL SECURITY INVOKER
BEGIN
  IF value IS NULL OR value NOT REGEXP '^[[:space:]]*[-+]?[0-9]{1,18}[[:space:]]*$' THEN
    RETURN NULL;
  END IF;
  RETURN CAST(TRIM(value) AS SIGNED);
END;

-- A date and time written year-month-day with an optional time ("2024-05-02 08:30:00", "2024-5-2 8:30",
-- "2024-05-02"), or NULL when the text is no such value or names no real day or time.
CREATE FUNCTION f_TextToDateTime(value VARCHAR(255)) RETURNS DATETIME
  DETERMINISTIC NO SQL SQL SECURITY INVOKER
BEGIN
  DECLARE result DATETIME DEFAULT NULL;
  DECLARE EXIT HANDLER FOR SQLEXCEPTION, SQLWARNING RETURN NULL;
  IF value IS NULL OR value NOT REGEXP
      '^[[:space:]]*[0-9]{4}-[0-9]{1,2}-[0-9]{1,2}([ T][0-9]{1,2}:[0-9]{1,2}(:[0-9]{1,2}([.][0-9]+)?)?)?[[:space:]]*$' THEN
    RETURN NULL;
  END IF;
  SET result = CAST(TRIM(value) AS DATETIME);
  IF result IS NULL OR result < '1000-01-01' THEN
    RETURN NULL;
  END IF;
  RETURN result;
END;

-- A time of day "hh:mm" or "hh:mm:ss" (hours 0 to 23), or NULL.
CREATE FUNCTION f_TextToTime(value VARCHAR(255)) RETURNS TIME
  DETERMINISTIC NO SQL SQL SECURITY INVOKER
BEGIN
  DECLARE EXIT HANDLER FOR SQLEXCEPTION, SQLWARNING RETURN NULL;
  IF value IS NULL OR value NOT REGEXP '^[[:space:]]*([01]?[0-9]|2[0-3]):[0-5]?[0-9](:[0-5]?[0-9])?[[:space:]]*$' THEN
    RETURN NULL;
  END IF;
  RETURN CAST(TRIM(value) AS TIME);
END;

-- A day written year-month-day where the day may run past the end of its month up to 31: "2023-02-31"
-- gives 2023-02-28, the month's last day. NULL for anything else. A time after the day is ignored.
CREATE FUNCTION f_TextToMonthDay(value VARCHAR(255)) RETURNS DATE
  DETERMINISTIC NO SQL SQL SECURITY INVOKER
BEGIN
  DECLARE y INT;
  DECLARE m INT;
  DECLARE d INT;
  DECLARE first_day DATE;
  DECLARE EXIT HANDLER FOR SQLEXCEPTION, SQLWARNING RETURN NULL;
  IF value IS NULL OR value NOT REGEXP '^[[:space:]]*[0-9]{4}-[0-9]{1,2}-[0-9]{1,2}([^0-9]|$)' THEN
    RETURN NULL;
  END IF;
  SET value = REGEXP_REPLACE(value, '^[[:space:]]*([0-9]{4})-([0-9]{1,2})-([0-9]{1,2}).*$', '\\1 \\2 \\3');
  SET y = CAST(SUBSTRING_INDEX(value, ' ', 1) AS UNSIGNED);
  SET m = CAST(SUBSTRING_INDEX(SUBSTRING_INDEX(value, ' ', 2), ' ', -1) AS UNSIGNED);
  SET d = CAST(SUBSTRING_INDEX(value, ' ', -1) AS UNSIGNED);
  IF y < 1000 OR m < 1 OR m > 12 OR d < 1 OR d > 31 THEN
    RETURN NULL;
  END IF;
  SET first_day = MAKEDATE(y, 1) + INTERVAL (m - 1) MONTH;
  RETURN LEAST(LAST_DAY(first_day), first_day + INTERVAL (d - 1) DAY);
END;
