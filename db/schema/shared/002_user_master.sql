-- User master: the suite's users, employees, login sessions and login history.

CREATE TABLE EmpMast (
    PERNO         VARCHAR(10) NOT NULL PRIMARY KEY,
    SSN           VARCHAR(11),
    FNAME         VARCHAR(20),
    MNAME         VARCHAR(20),
    LNAME         VARCHAR(30),
    NAME          VARCHAR(60),
    UNIT          VARCHAR(10),
    RANK          VARCHAR(20),
    EMPID         VARCHAR(10),
    BADGE_NUMBER  VARCHAR(10),
    CALLNO        VARCHAR(10),
    PrimaryAgency VARCHAR(4),
    Office_No     VARCHAR(20),
    DIVISION      VARCHAR(22),
    UniqueKey     VARCHAR(22) NOT NULL UNIQUE
);

CREATE TABLE Users (
    UserName                 VARCHAR(15)  NOT NULL PRIMARY KEY,
    PerNo                    VARCHAR(10),
    WindowsUserName          VARCHAR(30),
    UseWindowsAuthentication BOOLEAN      NOT NULL DEFAULT FALSE,
    EncryptedPassword        VARCHAR(100),
    PwdLastChanged           TIMESTAMP,
    PwdChangeNow             BOOLEAN      NOT NULL DEFAULT FALSE,
    UniqueKey                VARCHAR(22)  NOT NULL UNIQUE
);
CREATE INDEX Users_WindowsUserName ON Users (WindowsUserName);
CREATE INDEX Users_PerNo ON Users (PerNo);

-- One row per open or ended login session; the key is handed to the program.
CREATE TABLE LoginSessions (
    LoginSessionKey VARCHAR(22)  NOT NULL PRIMARY KEY,
    UserName        VARCHAR(15)  NOT NULL,
    ModuleName      VARCHAR(128),
    ModuleVersion   VARCHAR(128),
    LoginTime       TIMESTAMP    NOT NULL DEFAULT CURRENT_TIMESTAMP,
    LogoutTime      TIMESTAMP
);

-- One row per login attempt, successful or not.
CREATE TABLE LoginHistory (
    UniqueKey       VARCHAR(22)  NOT NULL PRIMARY KEY,
    UserName        VARCHAR(15)  NOT NULL,
    AttemptTime     TIMESTAMP    NOT NULL DEFAULT CURRENT_TIMESTAMP,
    Success         BOOLEAN      NOT NULL,
    PrimaryLogin    BOOLEAN      NOT NULL,
    ModuleName      VARCHAR(128),
    ModuleVersion   VARCHAR(128),
    LoginSessionKey VARCHAR(22)
);
CREATE INDEX LoginHistory_UserName ON LoginHistory (UserName, AttemptTime);
