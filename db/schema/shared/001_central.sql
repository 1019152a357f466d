-- Schema of a site's database, the text both engines run.
--
-- One database (on SQLite the file "Varnholt.db" beside the site configuration
-- file) holds every table of the suite: the central program list, the user
-- master, user access, configuration (CFG) and CAD tables. The rows of
-- ConnectLib all point at this database, so the suite's statements need no
-- database prefix.
--
-- Migrations: db/schema/shared/NNN_name.sql is what both engines share and runs
-- first; db/schema/<engine>/NNN_name.sql holds what differs (routines,
-- triggers, engine types) and runs after it, in the same transaction. In the
-- shared text {{IDENTITY}} stands for an integer primary key that the database
-- numbers (never reused after a delete) and {{BLOB}} for a binary column.
--
-- Names: tables and columns are created unquoted in the spelling the program
-- uses; PostgreSQL folds them to lower case and SQLite compares them without
-- regard to case, so the program's statements write them unquoted in any letter
-- case, and its datasets match field names without regard to case. Names that
-- are reserved words are created quoted, in the one spelling that every
-- statement must use between double quotes on both engines: "Default"
-- (FssUcrNibrsXref) and "PRIMARY" (CFGAGNCY).
--
-- Yes/no columns ("bit" columns of the suite) are BOOLEAN (SQLite stores 1 and 0).
-- Statements compare them with TRUE and FALSE, which both engines read
-- alike (PostgreSQL refuses 1 and 0 there), and bind Boolean parameters.
--
-- Row keys (UniqueKey) are 22 characters. Foreign keys take effect on SQLite
-- because every connection switches them on.

CREATE TABLE ConnectLib (
    ProgramID  VARCHAR(50)   NOT NULL PRIMARY KEY,
    ConnString VARCHAR(1000),
    HelpFile   VARCHAR(255),
    LogFile    VARCHAR(255),
    UseInitial BOOLEAN       NOT NULL DEFAULT FALSE
);
