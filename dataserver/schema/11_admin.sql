-- Administration: the operation log of the program users' actions.
--
-- This file is read whole and sent as one multi-statement request: no DELIMITER lines.

-- One logged operation: when, in which project, by which program user (id and name as they were) from
-- which address, of which type (the operation codes of the log viewer), with a description. The viewer
-- filters by type, user name and address and pages newest first.
CREATE TABLE sys_systemlog (
  id        BIGINT        NOT NULL AUTO_INCREMENT,
  AddTM     DATETIME      NOT NULL DEFAULT CURRENT_TIMESTAMP,
  proj_id   BIGINT        NOT NULL DEFAULT 0,
  user_id   BIGINT        NOT NULL DEFAULT 0,
  username  VARCHAR(128)  NOT NULL DEFAULT '',
  IP        VARCHAR(64)   NOT NULL DEFAULT '',
  type      INT           NOT NULL DEFAULT 0,
  Info      VARCHAR(4096) NOT NULL DEFAULT '',
  PRIMARY KEY (id),
  KEY idx_systemlog_time (AddTM),
  KEY idx_systemlog_type_time (type, AddTM),
  KEY idx_systemlog_user_time (username, AddTM)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
