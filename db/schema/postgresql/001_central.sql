-- Schema of a site's database on PostgreSQL.
--
-- One database holds every table of the suite: the central program list, the
-- user master, user access, configuration (CFG) and CAD tables. The rows of
-- ConnectLib all point at this database, so the suite's statements need no
-- database prefix.
--
-- Names: tables and columns are created unquoted, so PostgreSQL folds them to
-- lower case; the program's statements write them unquoted in any letter case
-- and reach the same objects, and its datasets match field names without
-- regard to case. Only names that are reserved words are created quoted, in
-- the one spelling that every statement must use between double quotes:
-- "Default" (FssUcrNibrsXref) and "PRIMARY" (CFGAGNCY).
--
-- Yes/no columns ("bit" columns of the suite) are BOOLEAN.
-- Statements compare them with TRUE and FALSE, which both engines read
-- alike (PostgreSQL refuses 1 and 0 there), and bind Boolean parameters.
--
-- Row keys (UniqueKey) are 22 characters; numbers the database assigns are
-- identity columns.

CREATE TABLE ConnectLib (
    ProgramID  VARCHAR(50)   NOT NULL PRIMARY KEY,
    ConnString VARCHAR(1000),
    HelpFile   VARCHAR(255),
    LogFile    VARCHAR(255),
    UseInitial BOOLEAN       NOT NULL DEFAULT FALSE
);
