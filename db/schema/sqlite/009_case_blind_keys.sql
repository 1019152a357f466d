-- Text keys that the suite's other programs write too compare without regard
-- to letter case: program names (ConnectLib), settings groups and identifiers
-- (SHAREDINI), agency abbreviations (CFGAGNCY and the next-number counters) and
-- the state of the UCR and NIBRS codes.
--
-- The columns take the NOCASE collation, which every "=" on them and every
-- index over them then uses (it folds the letters A to Z, which is all these
-- keys hold). Uniqueness is case-blind as well: "CFG" and "cfg" are one program.
-- SQLite changes a column's collation only by rebuilding its table: each table
-- is created anew, its rows copied, the old one dropped and the new one renamed.
--
-- The migration runs in a transaction with foreign keys on, where dropping
-- CFGAGNCY would delete its logos along: the logos wait in a temporary table
-- meanwhile. CfgUcrNibrsChoices takes its number counter along, so that no
-- CodeID handed out before is handed out again.

CREATE TABLE ConnectLib_new (
    ProgramID  VARCHAR(50)   COLLATE NOCASE NOT NULL PRIMARY KEY,
    ConnString VARCHAR(1000),
    HelpFile   VARCHAR(255),
    LogFile    VARCHAR(255),
    UseInitial BOOLEAN       NOT NULL DEFAULT FALSE
);
INSERT INTO ConnectLib_new SELECT * FROM ConnectLib;
DROP TABLE ConnectLib;
ALTER TABLE ConnectLib_new RENAME TO ConnectLib;

CREATE TABLE SHAREDINI_new (
    VariableGroup VARCHAR(50)  COLLATE NOCASE NOT NULL,
    VariableId    VARCHAR(50)  COLLATE NOCASE NOT NULL,
    VariableValue VARCHAR(255),
    UniqueKey     VARCHAR(22)  NOT NULL PRIMARY KEY
);
INSERT INTO SHAREDINI_new SELECT * FROM SHAREDINI;
DROP TABLE SHAREDINI;
ALTER TABLE SHAREDINI_new RENAME TO SHAREDINI;
CREATE INDEX SHAREDINI_Variable ON SHAREDINI (VariableGroup, VariableId);

CREATE TEMP TABLE CFGLOGO_kept AS SELECT * FROM CFGLOGO;
DELETE FROM CFGLOGO;
CREATE TABLE CFGAGNCY_new (
    UNIQUEKEY  VARCHAR(22) NOT NULL PRIMARY KEY,
    "PRIMARY"  BOOLEAN     NOT NULL DEFAULT FALSE,
    ORG_ABBREV VARCHAR(4)  COLLATE NOCASE NOT NULL UNIQUE,
    ORG        VARCHAR(60),
    ORG_COUNTY VARCHAR(30),
    ORG_STATE  VARCHAR(30),
    ORG_STATEA VARCHAR(2),
    ORG_HEAD   VARCHAR(40),
    ORG_TITLE  VARCHAR(40),
    ORG_ADD    VARCHAR(60),
    ORG_CITY   VARCHAR(30),
    ORG_ZIP    VARCHAR(10),
    ORG_MADD   VARCHAR(60),
    ORG_MCITY  VARCHAR(30),
    ORG_MSTATE VARCHAR(2),
    ORG_MZIP   VARCHAR(10),
    ORG_PHONE  VARCHAR(20),
    ORI        VARCHAR(9),
    Pop_Served INTEGER,
    UseNIBRS   BOOLEAN     NOT NULL DEFAULT FALSE,
    ServerKey  VARCHAR(22)
);
INSERT INTO CFGAGNCY_new SELECT * FROM CFGAGNCY;
DROP TABLE CFGAGNCY;
ALTER TABLE CFGAGNCY_new RENAME TO CFGAGNCY;
INSERT INTO CFGLOGO SELECT * FROM temp.CFGLOGO_kept;
DROP TABLE temp.CFGLOGO_kept;

CREATE TABLE CfgNextNumber_new (
    TYPE         VARCHAR(3)  NOT NULL,
    AGENCY       VARCHAR(4)  COLLATE NOCASE NOT NULL,
    ServerKey    VARCHAR(22) NOT NULL DEFAULT '',
    PREFIX       VARCHAR(10) NOT NULL DEFAULT '',
    LASTNUMBER   INTEGER     NOT NULL DEFAULT 0,
    NUMBERLENGTH INTEGER     NOT NULL DEFAULT 6,
    UniqueKey    VARCHAR(22) NOT NULL PRIMARY KEY,
    UNIQUE (TYPE, AGENCY, ServerKey)
);
INSERT INTO CfgNextNumber_new SELECT * FROM CfgNextNumber;
DROP TABLE CfgNextNumber;
ALTER TABLE CfgNextNumber_new RENAME TO CfgNextNumber;

CREATE TABLE CfgUcrNibrsChoices_new (
    CodeID      INTEGER      PRIMARY KEY AUTOINCREMENT,
    Code        VARCHAR(4)   NOT NULL,
    Description VARCHAR(100),
    TypeID      INTEGER      NOT NULL,
    STATE       VARCHAR(2)   COLLATE NOCASE NOT NULL,
    UniqueKey   VARCHAR(22)  NOT NULL UNIQUE
);
INSERT INTO CfgUcrNibrsChoices_new SELECT * FROM CfgUcrNibrsChoices;
DELETE FROM sqlite_sequence WHERE name = 'CfgUcrNibrsChoices_new';
UPDATE sqlite_sequence SET name = 'CfgUcrNibrsChoices_new' WHERE name = 'CfgUcrNibrsChoices';
DROP TABLE CfgUcrNibrsChoices;
ALTER TABLE CfgUcrNibrsChoices_new RENAME TO CfgUcrNibrsChoices;
CREATE INDEX CfgUcrNibrsChoices_State ON CfgUcrNibrsChoices (STATE, TypeID, Code);
