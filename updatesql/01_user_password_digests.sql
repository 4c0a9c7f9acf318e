-- Program users' passwords are stored as salted digests ("pbkdf2-sha256$<iterations>$<salt>$<key>", about 110
-- characters); databases made before them have room for 64. Widening keeps every row; the MD5 digests they
-- hold still log in and are replaced at each user's next login.
ALTER TABLE sys_user MODIFY pwd VARCHAR(255) NOT NULL DEFAULT '';
