-- Captures and alarms: the person, vehicle, plate and face captures that the capture writers store, and the
-- alarms that the alarm writer stores and operators handle.
--
-- The record queries page newest first within a time range, optionally of one kind, device or handling
-- user; every such filter has an index that ends in AddTM, so a page is read in index order without a sort.
-- The views are plain joins the server merges into the query, so those indexes serve queries on the views.
--
-- RecvKey is the key the client gives a capture or an alarm when it arrives (16 bytes, written as UNHEX of 32
-- hex digits): a writer that lost its connection after sending a row sends it again, and the unique key makes the
-- second insert a no-op. Rows written without one (older clients, rows entered by hand) hold NULL.
--
-- This file is read whole and sent as one multi-statement request: no DELIMITER lines.

-- One stored capture. FileType is the kind (the last digit: 0 full scene, 1 face, 2 human body, 3 motor
-- vehicle, 4 plate, 5 non-motor vehicle); the vehicle and plate codes are -1 when the camera gave none.
CREATE TABLE device_pvfrec (
  RecordID       BIGINT        NOT NULL AUTO_INCREMENT,
  DeviceID       BIGINT        NOT NULL DEFAULT 0,
  FileType       INT           NOT NULL DEFAULT 0,
  AddTM          DATETIME      NOT NULL DEFAULT CURRENT_TIMESTAMP,
  ImagePath      VARCHAR(2048) NOT NULL DEFAULT '',
  Vehicle_cycle  INT           NOT NULL DEFAULT -1,
  Vehicle_type   INT           NOT NULL DEFAULT -1,
  Vehicle_color  INT           NOT NULL DEFAULT -1,
  Plate_color    INT           NOT NULL DEFAULT -1,
  Plate_num      VARCHAR(64)   NOT NULL DEFAULT '',
  RecvKey        BINARY(16)    NULL DEFAULT NULL,
  PRIMARY KEY (RecordID),
  UNIQUE KEY uq_pvfrec_recvkey (RecvKey),
  KEY idx_pvfrec_time (AddTM),
  KEY idx_pvfrec_kind_time (FileType, AddTM),
  KEY idx_pvfrec_device_time (DeviceID, AddTM)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE SQL SECURITY INVOKER VIEW device_pvfrec_v AS
SELECT r.RecordID, r.DeviceID, r.FileType, r.AddTM, r.ImagePath, r.Vehicle_cycle, r.Vehicle_type,
       r.Vehicle_color, r.Plate_color, r.Plate_num, d.name AS DevName
FROM device_pvfrec r
LEFT JOIN sys_device d ON d.id = r.DeviceID;

-- One stored alarm. The alarm writer fills the first columns; handling sets CheckInfo, CheckRet 1, the
-- handling program user's id (sys_user) and the time it was handled. CheckTM stays NULL until then.
CREATE TABLE device_alarm (
  RecordID     BIGINT        NOT NULL AUTO_INCREMENT,
  AlarmTypeID  INT           NOT NULL DEFAULT 0,
  DeviceID     BIGINT        NOT NULL DEFAULT 0,
  AddTM        DATETIME      NOT NULL DEFAULT CURRENT_TIMESTAMP,
  AlarmInfo    VARCHAR(1024) NOT NULL DEFAULT '',
  ImagePath    VARCHAR(2048) NOT NULL DEFAULT '',
  CheckInfo    TEXT          NOT NULL DEFAULT '',
  CheckRet     INT           NOT NULL DEFAULT 0,
  UserId       BIGINT        NOT NULL DEFAULT 0,
  CheckTM      DATETIME      NULL DEFAULT NULL,
  RecvKey      BINARY(16)    NULL DEFAULT NULL,
  PRIMARY KEY (RecordID),
  UNIQUE KEY uq_alarm_recvkey (RecvKey),
  KEY idx_alarm_time (AddTM),
  KEY idx_alarm_device_time (DeviceID, AddTM),
  KEY idx_alarm_user_time (UserId, AddTM),
  KEY idx_alarm_unhandled (CheckRet, RecordID)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE SQL SECURITY INVOKER VIEW device_alarm_v AS
SELECT a.RecordID, a.AlarmTypeID, a.DeviceID, a.AddTM, a.AlarmInfo, a.ImagePath, a.CheckInfo, a.CheckRet,
       a.UserId, a.CheckTM, d.name AS DevName, u.name AS UserName
FROM device_alarm a
LEFT JOIN sys_device d ON d.id = a.DeviceID
LEFT JOIN sys_user u ON u.id = a.UserId;
