-- Who holds each record lock. The lock itself is a byte lock in the file
-- "<database>.locks" beside the database, held by the connection's open file
-- description; a row whose lock is no longer held is left over from a program
-- that ended without releasing it, and the next taker overwrites it.
CREATE TABLE VhRecordLocks (
    LockName      VARCHAR(400) NOT NULL PRIMARY KEY,
    DatabaseName  VARCHAR(30),
    TableName     VARCHAR(100),
    UniqueKey     VARCHAR(22),
    ComputerName  VARCHAR(30),
    UserName      VARCHAR(30),
    ProgramName   VARCHAR(30),
    TimeLocked    TIMESTAMP,
    HolderSession VARCHAR(100) NOT NULL
);
