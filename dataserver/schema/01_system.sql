-- Project model: the project row, device groups, devices, program users, roles and their rights,
-- recording plans, camera groups, the client version row and sign-in rooms.
--
-- Every table belongs to one project through proj_id (the client filters every query on it), except
-- sys_project itself, sys_version and signin_room, which the client reads unfiltered.
-- Columns the client inserts without naming them have defaults, so its inserts succeed in strict mode.
-- No foreign-key constraints: the client removes rows in its own order (a group before its devices move,
-- a role before its rights) and expects each statement to stand alone.
--
-- This file is read whole and sent as one multi-statement request: no DELIMITER lines.

CREATE TABLE sys_project (
  id              BIGINT       NOT NULL AUTO_INCREMENT,
  manager_id      BIGINT       NOT NULL DEFAULT 0,
  name            VARCHAR(255) NOT NULL DEFAULT '',
  appid           VARCHAR(127) NOT NULL DEFAULT '',
  apppwd          VARCHAR(127) NOT NULL DEFAULT '',
  create_date     DATETIME     NOT NULL DEFAULT CURRENT_TIMESTAMP,
  effective_date  DATETIME     NOT NULL DEFAULT CURRENT_TIMESTAMP,
  remark          VARCHAR(1024) NOT NULL DEFAULT '',
  PRIMARY KEY (id),
  KEY idx_project_app (appid)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Device groups: one tree per project hanging from the row whose virtualRoot is 1. Groups under one parent have
-- different names.
CREATE TABLE sys_organ (
  id           BIGINT        NOT NULL AUTO_INCREMENT,
  proj_id      BIGINT        NOT NULL DEFAULT 0,
  name         VARCHAR(255)  NOT NULL DEFAULT '',
  parent_id    BIGINT        NOT NULL DEFAULT 0,
  virtualRoot  INT           NOT NULL DEFAULT 0,
  remark       VARCHAR(1024) NOT NULL DEFAULT '',
  PRIMARY KEY (id),
  UNIQUE KEY uq_organ_name (proj_id, parent_id, name),
  KEY idx_organ_proj_root (proj_id, virtualRoot),
  KEY idx_organ_parent (parent_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Devices. No two devices of a project share an address and control port (a P2P address is stored with port 0),
-- whichever workstation adds them. InOut is a reserved word and is always quoted.
CREATE TABLE sys_device (
  id           BIGINT        NOT NULL AUTO_INCREMENT,
  proj_id      BIGINT        NOT NULL DEFAULT 0,
  organ_id     BIGINT        NOT NULL DEFAULT 0,
  name         VARCHAR(255)  NOT NULL DEFAULT '',
  din          BIGINT        NOT NULL DEFAULT 0,
  product_id   VARCHAR(128)  NOT NULL DEFAULT '',
  device_type  INT           NOT NULL DEFAULT 0,
  dt_name      VARCHAR(128)  NOT NULL DEFAULT '',
  sn           VARCHAR(128)  NOT NULL DEFAULT '',
  status       INT           NOT NULL DEFAULT 0,
  isShare      INT           NOT NULL DEFAULT 0,
  gatewayDin   VARCHAR(64)   NOT NULL DEFAULT '',
  ip           VARCHAR(255)  NOT NULL DEFAULT '',
  user         VARCHAR(128)  NOT NULL DEFAULT '',
  pwd          VARCHAR(255)  NOT NULL DEFAULT '',
  ptzport      INT           NOT NULL DEFAULT 0,
  videoport    INT           NOT NULL DEFAULT 0,
  savedir      VARCHAR(2048) NOT NULL DEFAULT '',
  RecvFace     INT           NOT NULL DEFAULT 0,
  position     VARCHAR(255)  NOT NULL DEFAULT '',
  remark       VARCHAR(1024) NOT NULL DEFAULT '',
  RecProjId    BIGINT        NOT NULL DEFAULT 0,
  RoomID       BIGINT        NOT NULL DEFAULT 0,
  `InOut`      INT           NOT NULL DEFAULT 0,
  IsAttend     INT           NOT NULL DEFAULT 0,
  PRIMARY KEY (id),
  UNIQUE KEY uq_device_address (proj_id, ip, ptzport),
  KEY idx_device_proj (proj_id, id),
  KEY idx_device_organ (organ_id),
  KEY idx_device_address (ip(64), ptzport),
  KEY idx_device_plan (RecProjId),
  KEY idx_device_room (RoomID)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Program users (operators of the client). pwd holds the password's salted digest
-- ("pbkdf2-sha256$<iterations>$<salt>$<key>", BaseClass/PasswordDigest.h), or in rows of earlier versions
-- the 32 hex digits of its MD5, replaced at the user's next login; never the password itself.
CREATE TABLE sys_user (
  id               BIGINT        NOT NULL AUTO_INCREMENT,
  proj_id          BIGINT        NOT NULL DEFAULT 0,
  role_id          BIGINT        NOT NULL DEFAULT 0,
  name             VARCHAR(128)  NOT NULL DEFAULT '',
  pwd              VARCHAR(255)  NOT NULL DEFAULT '',
  deleted_flag     INT           NOT NULL DEFAULT 0,
  registered_user  INT           NOT NULL DEFAULT 0,
  qq               VARCHAR(64)   NOT NULL DEFAULT '',
  mobile           VARCHAR(64)   NOT NULL DEFAULT '',
  weixin           VARCHAR(128)  NOT NULL DEFAULT '',
  remark           VARCHAR(1024) NOT NULL DEFAULT '',
  PRIMARY KEY (id),
  UNIQUE KEY uq_user_name (proj_id, name),
  KEY idx_user_role (role_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Roles. rolejson is a JSON object whose member names are the granted right keys; a non-zero
-- registered_role marks the installation's administrator role.
CREATE TABLE sys_role (
  id               BIGINT        NOT NULL AUTO_INCREMENT,
  proj_id          BIGINT        NOT NULL DEFAULT 0,
  name             VARCHAR(128)  NOT NULL DEFAULT '',
  level            INT           NOT NULL DEFAULT 0,
  roleRight        BIGINT        NOT NULL DEFAULT 0,
  registered_role  INT           NOT NULL DEFAULT 0,
  remark           VARCHAR(1024) NOT NULL DEFAULT '',
  rolejson         MEDIUMTEXT    NOT NULL DEFAULT '',
  PRIMARY KEY (id),
  UNIQUE KEY uq_role_name (proj_id, name)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Right keys of a role. The client keeps a role's rights in sys_role.rolejson and only removes the rows
-- of a deleted role here.
CREATE TABLE sys_role_right (
  id         BIGINT       NOT NULL AUTO_INCREMENT,
  proj_id    BIGINT       NOT NULL DEFAULT 0,
  role_id    BIGINT       NOT NULL DEFAULT 0,
  right_key  VARCHAR(128) NOT NULL DEFAULT '',
  PRIMARY KEY (id),
  KEY idx_role_right_role (role_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Devices a role may see; device_din holds the device's id.
CREATE TABLE sys_role_device (
  id          BIGINT NOT NULL AUTO_INCREMENT,
  proj_id     BIGINT NOT NULL DEFAULT 0,
  role_id     BIGINT NOT NULL DEFAULT 0,
  device_din  BIGINT NOT NULL DEFAULT 0,
  PRIMARY KEY (id),
  KEY idx_role_device_role (proj_id, role_id),
  KEY idx_role_device_device (proj_id, device_din)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Device groups a role may see.
CREATE TABLE sys_role_organ (
  id        BIGINT NOT NULL AUTO_INCREMENT,
  proj_id   BIGINT NOT NULL DEFAULT 0,
  role_id   BIGINT NOT NULL DEFAULT 0,
  organ_id  BIGINT NOT NULL DEFAULT 0,
  PRIMARY KEY (id),
  KEY idx_role_organ_role (proj_id, role_id),
  KEY idx_role_organ_organ (proj_id, organ_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Newest client version per application; the login dialog compares its own version with it.
CREATE TABLE sys_version (
  id       BIGINT       NOT NULL AUTO_INCREMENT,
  app      VARCHAR(64)  NOT NULL DEFAULT '',
  version  VARCHAR(64)  NOT NULL DEFAULT '',
  remark   VARCHAR(1024) NOT NULL DEFAULT '',
  PRIMARY KEY (id),
  KEY idx_version_app (app)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- One change counter per table that the clients cache (devices, groups, users, roles, their rights, recording
-- plans). Every client write to such a table raises its row in the same transaction; the clients poll the
-- counters and read again only what moved. A row missing here is created by the first write that counts it.
CREATE TABLE sys_change (
  tbl  VARCHAR(64)     NOT NULL,
  ver  BIGINT UNSIGNED NOT NULL DEFAULT 0,
  PRIMARY KEY (tbl)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

INSERT INTO sys_change (tbl, ver) VALUES ('sys_device', 0), ('sys_organ', 0), ('sys_user', 0), ('sys_role', 0),
  ('sys_role_device', 0), ('sys_role_organ', 0), ('sys_record_project', 0);

-- The upgrade scripts ("updatesql") that have run on this database, by file name: a workstation skips a script
-- that any workstation has run, so that its statements (an ALTER TABLE stalls a whole cluster) run once.
CREATE TABLE sys_upgrade_script (
  ScriptName  VARCHAR(255) NOT NULL,
  RunTM       DATETIME     NOT NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (ScriptName)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Recording plans. ProjTime is the Base64 text (236 characters) of the 175-byte weekly schedule:
-- 7 rows of 25 bytes, Monday first, one byte an hour and a terminating zero.
CREATE TABLE sys_record_project (
  ProjID      BIGINT        NOT NULL AUTO_INCREMENT,
  proj_id     BIGINT        NOT NULL DEFAULT 0,
  ProjType    INT           NOT NULL DEFAULT 0,
  FileLen     INT           NOT NULL DEFAULT 0,
  StreamType  INT           NOT NULL DEFAULT 0,
  AudioOn     INT           NOT NULL DEFAULT 0,
  IsEnabled   INT           NOT NULL DEFAULT 0,
  ProjName    VARCHAR(255)  NOT NULL DEFAULT '',
  ProjTime    TEXT          NOT NULL DEFAULT '',
  Dir1        VARCHAR(2048) NOT NULL DEFAULT '',
  Dir2        VARCHAR(2048) NOT NULL DEFAULT '',
  Dir3        VARCHAR(2048) NOT NULL DEFAULT '',
  PRIMARY KEY (ProjID),
  KEY idx_record_project_proj (proj_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Camera groups of a program user (the live view's saved window sets).
CREATE TABLE sys_cameraGroup (
  id       BIGINT        NOT NULL AUTO_INCREMENT,
  name     VARCHAR(255)  NOT NULL DEFAULT '',
  seq      INT           NOT NULL DEFAULT 0,
  circle   INT           NOT NULL DEFAULT 0,
  layout   INT           NOT NULL DEFAULT 0,
  delay    INT           NOT NULL DEFAULT 0,
  user_id  BIGINT        NOT NULL DEFAULT 0,
  remark   VARCHAR(1024) NOT NULL DEFAULT '',
  PRIMARY KEY (id),
  KEY idx_camera_group_user (user_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Meeting rooms; a device at a room's door carries the room's id in sys_device.RoomID.
CREATE TABLE signin_room (
  RoomID    BIGINT        NOT NULL AUTO_INCREMENT,
  RoomName  VARCHAR(255)  NOT NULL DEFAULT '',
  RoomInfo  VARCHAR(1024) NOT NULL DEFAULT '',
  PRIMARY KEY (RoomID),
  UNIQUE KEY uq_room_name (RoomName)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
