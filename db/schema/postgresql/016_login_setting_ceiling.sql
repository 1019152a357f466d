-- A login setting above 1,000,000 counts as 1,000,000 (the rules:
-- src/db/VhLoginRoutines.h). No count of attempts reaches it, and a lock, an
-- age or a length made of it still fits the integer, interval and timestamp it
-- goes into; a larger one overflowed them and refused every login with a
-- database error.
CREATE OR REPLACE FUNCTION fnvh_LoginSetting(Id VARCHAR, Fallback NUMERIC) RETURNS NUMERIC
LANGUAGE plpgsql STABLE AS $$
DECLARE
    stored TEXT := (SELECT btrim(VariableValue) FROM SHAREDINI
                    WHERE VariableGroup = 'Login' AND VariableId = $1 LIMIT 1);
BEGIN
    IF stored ~ '^([0-9]+(\.[0-9]*)?|\.[0-9]+)$' THEN
        RETURN LEAST(stored::NUMERIC, 1000000);
    END IF;
    RETURN Fallback;
END;
$$;

-- Replacing a function drops its settings, so its search path is pinned again.
SELECT chargecfg_pin_search_path(ARRAY['fnvh_LoginSetting(VARCHAR, NUMERIC)']);
