-- Single-use keys with which the program seals passwords for the login
-- routines, and the failed attempts of names that have no password (see
-- src/db/VhLoginRoutines.h and src/db/VhPasswordSeal.h).

CREATE TABLE PasswordKeys (
    Id      VARCHAR(22) NOT NULL PRIMARY KEY,
    Secret  BLOB        NOT NULL,
    Expires TIMESTAMP   NOT NULL
);

CREATE TABLE UnknownUserFailures (
    UserName       VARCHAR(15) NOT NULL COLLATE NOCASE PRIMARY KEY,
    FailedAttempts INTEGER     NOT NULL DEFAULT 0,
    LockedUntil    TIMESTAMP
);
