-- The next-number service (see vhsp_GetNextNumber in src/db/VhServerRoutines.h).
--
-- vhsp_GetNextNumber(NumberType, Agency, ServerKey, NextNumber in/out)
--     Hands out the next number of a type for an agency: the counter row of
--     CfgNextNumber for the type, the agency and the caller's server key, or
--     else the agency's row for every server (ServerKey ''). The number is
--     PREFIX followed by LASTNUMBER + 1 padded with zeros to NUMBERLENGTH.
--     RETURN_VALUE 0 gives the number in NextNumber; otherwise NextNumber
--     describes the error: 1 the type has no counter for the agency, 2 the
--     agency does not exist, 3 the counter has run out of digits.
--     The counter row stays locked until the caller's transaction ends, so
--     concurrent callers each get a number of their own.

CREATE FUNCTION vhsp_GetNextNumber(NumberType VARCHAR, Agency VARCHAR, ServerKey VARCHAR,
                                   INOUT NextNumber VARCHAR, OUT RETURN_VALUE INTEGER)
LANGUAGE plpgsql AS $$
#variable_conflict use_column
DECLARE
    counter CfgNextNumber%ROWTYPE;
    next_value BIGINT;
BEGIN
    IF NOT EXISTS (SELECT 1 FROM CFGAGNCY WHERE ORG_ABBREV = vhsp_GetNextNumber.Agency) THEN
        RETURN_VALUE := 2;
        NextNumber := format('Agency %s does not exist', vhsp_GetNextNumber.Agency);
        RETURN;
    END IF;
    SELECT * INTO counter
    FROM CfgNextNumber
    WHERE TYPE = vhsp_GetNextNumber.NumberType
      AND AGENCY = vhsp_GetNextNumber.Agency
      AND ServerKey IN (COALESCE(vhsp_GetNextNumber.ServerKey, ''), '')
    ORDER BY ServerKey = ''
    LIMIT 1
    FOR UPDATE;
    IF NOT FOUND THEN
        RETURN_VALUE := 1;
        NextNumber := format('No number type %s for agency %s', vhsp_GetNextNumber.NumberType,
                             vhsp_GetNextNumber.Agency);
        RETURN;
    END IF;
    next_value := counter.LASTNUMBER::BIGINT + 1;
    IF length(next_value::TEXT) > counter.NUMBERLENGTH THEN
        RETURN_VALUE := 3;
        NextNumber := format('Number type %s for agency %s has run out of numbers',
                             vhsp_GetNextNumber.NumberType, vhsp_GetNextNumber.Agency);
        RETURN;
    END IF;
    UPDATE CfgNextNumber SET LASTNUMBER = next_value WHERE UniqueKey = counter.UniqueKey;
    RETURN_VALUE := 0;
    NextNumber := counter.PREFIX || lpad(next_value::TEXT, counter.NUMBERLENGTH, '0');
END;
$$;
