-- The record, capture and alarm pages read newest first (time, then record id, both descending) and find a
-- page's ids in one index before reading its rows; their indexes run in that order, so that a page deep in a
-- week of records walks its index forward. Databases made before keep ascending time indexes: they are replaced
-- (once: a database that has the new indexes changes nothing). On a large table this takes a while.
ALTER TABLE device_pvfrec
  DROP INDEX IF EXISTS idx_pvfrec_time, DROP INDEX IF EXISTS idx_pvfrec_kind_time,
  DROP INDEX IF EXISTS idx_pvfrec_device_time,
  ADD INDEX IF NOT EXISTS idx_pvfrec_newest (AddTM DESC, RecordID DESC),
  ADD INDEX IF NOT EXISTS idx_pvfrec_kind_newest (FileType, AddTM DESC, RecordID DESC),
  ADD INDEX IF NOT EXISTS idx_pvfrec_device_newest (DeviceID, AddTM DESC, RecordID DESC);
ALTER TABLE device_alarm
  DROP INDEX IF EXISTS idx_alarm_time, DROP INDEX IF EXISTS idx_alarm_device_time,
  DROP INDEX IF EXISTS idx_alarm_user_time,
  ADD INDEX IF NOT EXISTS idx_alarm_newest (AddTM DESC, RecordID DESC),
  ADD INDEX IF NOT EXISTS idx_alarm_device_newest (DeviceID, AddTM DESC, RecordID DESC),
  ADD INDEX IF NOT EXISTS idx_alarm_user_newest (UserId, AddTM DESC, RecordID DESC);
ALTER TABLE attend_record
  DROP INDEX IF EXISTS idx_record_time, DROP INDEX IF EXISTS idx_record_user_time,
  DROP INDEX IF EXISTS idx_record_device_time,
  ADD INDEX IF NOT EXISTS idx_record_newest (RecTime DESC, RecordID DESC),
  ADD INDEX IF NOT EXISTS idx_record_user_newest (UserID, RecTime DESC, RecordID DESC),
  ADD INDEX IF NOT EXISTS idx_record_device_newest (DevID, RecTime DESC, RecordID DESC);
