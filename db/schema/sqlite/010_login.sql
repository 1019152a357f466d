-- Logins (see src/db/VhLoginRoutines.h for the routines' rules).
--
-- User names compare without regard to case: the tables that hold them are
-- rebuilt with NOCASE user-name columns, so their indexes serve such lookups.

CREATE TABLE Users_new (
    UserName                 VARCHAR(15)  NOT NULL COLLATE NOCASE PRIMARY KEY,
    PerNo                    VARCHAR(10),
    WindowsUserName          VARCHAR(30),
    UseWindowsAuthentication BOOLEAN      NOT NULL DEFAULT FALSE,
    EncryptedPassword        VARCHAR(100),
    PwdLastChanged           TIMESTAMP,
    PwdChangeNow             BOOLEAN      NOT NULL DEFAULT FALSE,
    UniqueKey                VARCHAR(22)  NOT NULL UNIQUE
);
INSERT INTO Users_new SELECT UserName, PerNo, WindowsUserName, UseWindowsAuthentication, EncryptedPassword,
                             PwdLastChanged, PwdChangeNow, UniqueKey FROM Users;
DROP TABLE Users;
ALTER TABLE Users_new RENAME TO Users;
CREATE INDEX Users_WindowsUserName ON Users (WindowsUserName);
CREATE INDEX Users_PerNo ON Users (PerNo);

CREATE TABLE LoginSessions_new (
    LoginSessionKey VARCHAR(22)  NOT NULL PRIMARY KEY,
    UserName        VARCHAR(15)  NOT NULL COLLATE NOCASE,
    ModuleName      VARCHAR(128),
    ModuleVersion   VARCHAR(128),
    LoginTime       TIMESTAMP    NOT NULL DEFAULT CURRENT_TIMESTAMP,
    LogoutTime      TIMESTAMP
);
INSERT INTO LoginSessions_new SELECT LoginSessionKey, UserName, ModuleName, ModuleVersion, LoginTime, LogoutTime
                              FROM LoginSessions;
DROP TABLE LoginSessions;
ALTER TABLE LoginSessions_new RENAME TO LoginSessions;
CREATE INDEX LoginSessions_UserName ON LoginSessions (UserName);

CREATE TABLE LoginHistory_new (
    UniqueKey       VARCHAR(22)  NOT NULL PRIMARY KEY,
    UserName        VARCHAR(15)  NOT NULL COLLATE NOCASE,
    AttemptTime     TIMESTAMP    NOT NULL DEFAULT CURRENT_TIMESTAMP,
    Success         BOOLEAN      NOT NULL,
    PrimaryLogin    BOOLEAN      NOT NULL,
    ModuleName      VARCHAR(128),
    ModuleVersion   VARCHAR(128),
    LoginSessionKey VARCHAR(22)
);
INSERT INTO LoginHistory_new SELECT UniqueKey, UserName, AttemptTime, Success, PrimaryLogin, ModuleName,
                                    ModuleVersion, LoginSessionKey FROM LoginHistory;
DROP TABLE LoginHistory;
ALTER TABLE LoginHistory_new RENAME TO LoginHistory;
CREATE INDEX LoginHistory_UserName ON LoginHistory (UserName, AttemptTime);

-- Password hashes and lockout counters, apart from Users (on the server only
-- the routines may read them). Users.EncryptedPassword is where programs
-- write a new stored form; the triggers move it here and clear the lockout.
CREATE TABLE UserCredentials (
    UserName          VARCHAR(15)  NOT NULL COLLATE NOCASE PRIMARY KEY
                      REFERENCES Users (UserName) ON UPDATE CASCADE ON DELETE CASCADE,
    EncryptedPassword VARCHAR(100),
    FailedAttempts    INTEGER      NOT NULL DEFAULT 0,
    LockedUntil       TIMESTAMP
);

CREATE TRIGGER Users_StorePasswordOnInsert AFTER INSERT ON Users
WHEN NEW.EncryptedPassword IS NOT NULL
BEGIN
    INSERT INTO UserCredentials (UserName, EncryptedPassword) VALUES (NEW.UserName, NEW.EncryptedPassword)
    ON CONFLICT (UserName) DO UPDATE
        SET EncryptedPassword = excluded.EncryptedPassword, FailedAttempts = 0, LockedUntil = NULL;
    UPDATE Users SET EncryptedPassword = NULL WHERE UserName = NEW.UserName;
END;

CREATE TRIGGER Users_StorePasswordOnUpdate AFTER UPDATE OF EncryptedPassword ON Users
WHEN NEW.EncryptedPassword IS NOT NULL
BEGIN
    INSERT INTO UserCredentials (UserName, EncryptedPassword) VALUES (NEW.UserName, NEW.EncryptedPassword)
    ON CONFLICT (UserName) DO UPDATE
        SET EncryptedPassword = excluded.EncryptedPassword, FailedAttempts = 0, LockedUntil = NULL;
    UPDATE Users SET EncryptedPassword = NULL WHERE UserName = NEW.UserName;
END;

INSERT INTO UserCredentials (UserName, EncryptedPassword)
SELECT UserName, EncryptedPassword FROM Users WHERE EncryptedPassword IS NOT NULL;
UPDATE Users SET EncryptedPassword = NULL WHERE EncryptedPassword IS NOT NULL;
