-- Names that must be unique are unique in the database, so that two workstations can never both store one:
-- users and roles by name in their project, device groups by name under their parent, devices by address and
-- control port in their project, meeting rooms by name. A database made before may hold duplicates; of each, the
-- row with the lowest id keeps its name (or address), and every other gets "#" and its own id appended, so that
-- nothing is deleted and the operator can tell the rows apart (a device renamed so no longer reaches a camera:
-- the program only ever used the first device of an address). The names compare as the keys do (letter case and
-- trailing spaces aside). Safe to run again: a database without duplicates and with the keys changes nothing.
UPDATE sys_user u
  JOIN (SELECT proj_id, name, MIN(id) AS keep FROM sys_user GROUP BY proj_id, name HAVING COUNT(*) > 1) d
    ON u.proj_id = d.proj_id AND u.name = d.name AND u.id <> d.keep
SET u.name = CONCAT(LEFT(u.name, 127 - CHAR_LENGTH(u.id)), '#', u.id);
ALTER TABLE sys_user DROP INDEX IF EXISTS idx_user_proj_name,
  ADD UNIQUE KEY IF NOT EXISTS uq_user_name (proj_id, name);

UPDATE sys_role r
  JOIN (SELECT proj_id, name, MIN(id) AS keep FROM sys_role GROUP BY proj_id, name HAVING COUNT(*) > 1) d
    ON r.proj_id = d.proj_id AND r.name = d.name AND r.id <> d.keep
SET r.name = CONCAT(LEFT(r.name, 127 - CHAR_LENGTH(r.id)), '#', r.id);
ALTER TABLE sys_role DROP INDEX IF EXISTS idx_role_proj,
  ADD UNIQUE KEY IF NOT EXISTS uq_role_name (proj_id, name);

UPDATE sys_organ o
  JOIN (SELECT proj_id, parent_id, name, MIN(id) AS keep FROM sys_organ
        GROUP BY proj_id, parent_id, name HAVING COUNT(*) > 1) d
    ON o.proj_id = d.proj_id AND o.parent_id = d.parent_id AND o.name = d.name AND o.id <> d.keep
SET o.name = CONCAT(LEFT(o.name, 254 - CHAR_LENGTH(o.id)), '#', o.id);
ALTER TABLE sys_organ ADD UNIQUE KEY IF NOT EXISTS uq_organ_name (proj_id, parent_id, name);

UPDATE sys_device v
  JOIN (SELECT proj_id, ip, ptzport, MIN(id) AS keep FROM sys_device
        GROUP BY proj_id, ip, ptzport HAVING COUNT(*) > 1) d
    ON v.proj_id = d.proj_id AND v.ip = d.ip AND v.ptzport = d.ptzport AND v.id <> d.keep
SET v.ip = CONCAT(LEFT(v.ip, 254 - CHAR_LENGTH(v.id)), '#', v.id);
ALTER TABLE sys_device ADD UNIQUE KEY IF NOT EXISTS uq_device_address (proj_id, ip, ptzport);

UPDATE signin_room m
  JOIN (SELECT RoomName, MIN(RoomID) AS keep FROM signin_room GROUP BY RoomName HAVING COUNT(*) > 1) d
    ON m.RoomName = d.RoomName AND m.RoomID <> d.keep
SET m.RoomName = CONCAT(LEFT(m.RoomName, 254 - CHAR_LENGTH(m.RoomID)), '#', m.RoomID);
ALTER TABLE signin_room DROP INDEX IF EXISTS idx_room_name,
  ADD UNIQUE KEY IF NOT EXISTS uq_room_name (RoomName);
