-- Server routines of the suite. On SQLite the same routines are C++ code that
-- the program supplies to each connection.
--
-- fnvh_GetUniqueID(guid text) -> varchar(22)
--     The row key of a GUID: its hexadecimal digits cut in groups of three
--     from the end (the first group may be shorter), each group written as two
--     base-64 digits over 0-9, A-Z, a-z, "{" and "|".
-- fnvh_GetUniqueID() -> varchar(22)
--     The row key of a new random GUID; used where a statement inserts a row
--     whose key the server supplies (SHAREDINI).
--
-- The contracts of all the suite's server routines are listed in
-- src/db/VhServerRoutines.h; the others come with the modules that call them.

CREATE FUNCTION fnvh_GetUniqueID(guid TEXT) RETURNS VARCHAR(22)
LANGUAGE plpgsql IMMUTABLE STRICT AS $$
DECLARE
    alphabet CONSTANT TEXT := '0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz{|';
    hex   TEXT := upper(regexp_replace(guid, '[^0-9A-Fa-f]', '', 'g'));
    key   TEXT := '';
    pos   INTEGER := 1;
    width INTEGER;
    grp   INTEGER;
BEGIN
    width := length(hex) % 3;
    IF width = 0 THEN
        width := 3;
    END IF;
    WHILE pos <= length(hex) LOOP
        grp := ('x' || lpad(substr(hex, pos, width), 8, '0'))::BIT(32)::INTEGER;
        key := key || substr(alphabet, grp / 64 + 1, 1) || substr(alphabet, grp % 64 + 1, 1);
        pos := pos + width;
        width := 3;
    END LOOP;
    RETURN key;
END;
$$;

CREATE FUNCTION fnvh_GetUniqueID() RETURNS VARCHAR(22)
LANGUAGE sql VOLATILE AS $$
    SELECT fnvh_GetUniqueID(gen_random_uuid()::TEXT)
$$;
