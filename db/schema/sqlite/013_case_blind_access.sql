-- The keys of the access levels compare without regard to letter case, as the
-- suite's other programs and the administration tool may write them in either:
-- the suite, module, section and level of the catalog and of the grants, and
-- the personnel number of a grant. A grant written as "kxr"/"e17" then serves
-- the program's lookup of "KXR"/"E17". Nothing is unique here, so every row stays.
--
-- SQLite changes a column's collation only by rebuilding its table.

CREATE TABLE UAMODULES_new (
    SUITE       VARCHAR(10)  COLLATE NOCASE NOT NULL,
    MODULE      VARCHAR(30)  COLLATE NOCASE NOT NULL,
    SECTION     VARCHAR(30)  COLLATE NOCASE NOT NULL,
    LEVEL       VARCHAR(4)   COLLATE NOCASE NOT NULL,
    MODULEDESC  VARCHAR(100),
    SECTIONDESC VARCHAR(100),
    LEVELDESC   VARCHAR(100),
    AVAILABLE   BOOLEAN      NOT NULL DEFAULT TRUE,
    UNIQUEKEY   VARCHAR(22)  NOT NULL PRIMARY KEY
);
INSERT INTO UAMODULES_new SELECT * FROM UAMODULES;
DROP TABLE UAMODULES;
ALTER TABLE UAMODULES_new RENAME TO UAMODULES;
CREATE INDEX UAMODULES_Place ON UAMODULES (SUITE, MODULE, SECTION, LEVEL);

CREATE TABLE AccessV4_new (
    SUITE     VARCHAR(10) COLLATE NOCASE NOT NULL,
    MODULE    VARCHAR(30) COLLATE NOCASE NOT NULL,
    SECTION   VARCHAR(30) COLLATE NOCASE NOT NULL,
    LEVEL     VARCHAR(4)  COLLATE NOCASE NOT NULL,
    PERNO     VARCHAR(10) COLLATE NOCASE NOT NULL,
    UNIQUEKEY VARCHAR(22) NOT NULL PRIMARY KEY
);
INSERT INTO AccessV4_new SELECT * FROM AccessV4;
DROP TABLE AccessV4;
ALTER TABLE AccessV4_new RENAME TO AccessV4;
CREATE INDEX AccessV4_Person ON AccessV4 (PERNO, SUITE, MODULE, SECTION);
