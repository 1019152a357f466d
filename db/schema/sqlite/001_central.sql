-- Schema of a site's database on SQLite.
--
-- One database file, "Varnholt.db" beside the site configuration file, holds
-- every table of the suite: the central program list, the user master, user
-- access, configuration (CFG) and CAD tables. The rows of ConnectLib all point
-- at this file, so the suite's statements need no database prefix.
--
-- Names: tables and columns are created unquoted in the spelling the program
-- uses; SQLite compares names without regard to case, and the program's
-- datasets match field names without regard to case. Names that are reserved
-- words are created quoted, in the one spelling that every statement must use
-- between double quotes on both engines: "Default" (FssUcrNibrsXref) and
-- "PRIMARY" (CFGAGNCY).
--
-- Yes/no columns ("bit" columns of the suite) are BOOLEAN, stored as 1 and 0.
-- Statements compare them with TRUE and FALSE, which both engines read
-- alike (PostgreSQL refuses 1 and 0 there), and bind Boolean parameters.
--
-- Row keys (UniqueKey) are 22 characters; numbers the database assigns are
-- AUTOINCREMENT keys, never reused after a delete. Foreign keys take effect
-- because every connection switches them on.

CREATE TABLE ConnectLib (
    ProgramID  VARCHAR(50)   NOT NULL PRIMARY KEY,
    ConnString VARCHAR(1000),
    HelpFile   VARCHAR(255),
    LogFile    VARCHAR(255),
    UseInitial BOOLEAN       NOT NULL DEFAULT FALSE
);
