-- The keys of the access levels compare without regard to letter case, as the
-- suite's other programs and the administration tool may write them in either:
-- the suite, module, section and level of the catalog and of the grants, and
-- the personnel number of a grant. A grant written as "kxr"/"e17" then serves
-- the program's lookup of "KXR"/"E17". Nothing is unique here, so every row stays.
--
-- The columns take the case-blind collation of the other text keys; their
-- indexes are rebuilt in it.

ALTER TABLE UAMODULES
    ALTER COLUMN SUITE TYPE VARCHAR(10) COLLATE case_blind,
    ALTER COLUMN MODULE TYPE VARCHAR(30) COLLATE case_blind,
    ALTER COLUMN SECTION TYPE VARCHAR(30) COLLATE case_blind,
    ALTER COLUMN LEVEL TYPE VARCHAR(4) COLLATE case_blind;

ALTER TABLE AccessV4
    ALTER COLUMN SUITE TYPE VARCHAR(10) COLLATE case_blind,
    ALTER COLUMN MODULE TYPE VARCHAR(30) COLLATE case_blind,
    ALTER COLUMN SECTION TYPE VARCHAR(30) COLLATE case_blind,
    ALTER COLUMN LEVEL TYPE VARCHAR(4) COLLATE case_blind,
    ALTER COLUMN PERNO TYPE VARCHAR(10) COLLATE case_blind;
