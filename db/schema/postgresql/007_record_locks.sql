-- Who holds each record lock. The lock itself is a session advisory lock on a
-- key hashed from the lock name; a row whose session no longer holds that key
-- is left over and the next taker overwrites it. Unlogged: the rows matter
-- only while their sessions live.
CREATE UNLOGGED TABLE VhRecordLocks (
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
