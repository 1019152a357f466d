-- Text keys that the suite's other programs write too compare without regard
-- to letter case: program names (ConnectLib), settings groups and identifiers
-- (SHAREDINI), agency abbreviations (CFGAGNCY and the next-number counters) and
-- the state of the UCR and NIBRS codes.
--
-- The columns take a nondeterministic ICU collation that ignores case but not
-- accents. Their types stay VARCHAR(n), so datasets see the same fields; the
-- column's collation wins over the default collation of a bound parameter, so
-- every "=" on these columns is case-blind; the primary keys, unique
-- constraints and indexes are rebuilt in the collation and serve those
-- comparisons. Uniqueness is case-blind as well: "CFG" and "cfg" are one
-- program. PostgreSQL 15 refuses LIKE on such a column: compare with "=".

CREATE COLLATION case_blind (provider = icu, locale = 'und-u-ks-level2', deterministic = false);

ALTER TABLE ConnectLib ALTER COLUMN ProgramID TYPE VARCHAR(50) COLLATE case_blind;

ALTER TABLE SHAREDINI
    ALTER COLUMN VariableGroup TYPE VARCHAR(50) COLLATE case_blind,
    ALTER COLUMN VariableId TYPE VARCHAR(50) COLLATE case_blind;

ALTER TABLE CFGAGNCY ALTER COLUMN ORG_ABBREV TYPE VARCHAR(4) COLLATE case_blind;

ALTER TABLE CfgNextNumber ALTER COLUMN AGENCY TYPE VARCHAR(4) COLLATE case_blind;

ALTER TABLE CfgUcrNibrsChoices ALTER COLUMN STATE TYPE VARCHAR(2) COLLATE case_blind;
