-- A bond amount is a number from 0 to 9999999999.99 with at most two decimals,
-- or NULL. NUMERIC(12, 2) held the range but rounded a third decimal away
-- without a word and took negative amounts: the column becomes an unbounded
-- NUMERIC (its values unchanged) and a trigger refuses what does not fit,
-- the same values SQLite's triggers refuse.
--
-- Existing rows stay as they are: an amount written before this rule is kept
-- until somebody changes it, and the row's other columns can still be changed
-- meanwhile.

ALTER TABLE FSS_AFIS ALTER COLUMN BONDAMT TYPE NUMERIC;

CREATE FUNCTION fss_afis_check_bond_amount() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    IF NEW.BONDAMT IS NOT NULL AND NOT (
        NEW.BONDAMT BETWEEN 0 AND 9999999999.99 AND NEW.BONDAMT = round(NEW.BONDAMT, 2)) THEN
        RAISE EXCEPTION USING ERRCODE = 'check_violation',
            MESSAGE = 'BONDAMT must be a number from 0 to 9999999999.99 with at most two decimals';
    END IF;
    RETURN NEW;
END
$$;

CREATE TRIGGER FSS_AFIS_BondAmountOnInsert BEFORE INSERT ON FSS_AFIS
    FOR EACH ROW EXECUTE FUNCTION fss_afis_check_bond_amount();

CREATE TRIGGER FSS_AFIS_BondAmountOnUpdate BEFORE UPDATE OF BONDAMT ON FSS_AFIS
    FOR EACH ROW WHEN (NEW.BONDAMT IS DISTINCT FROM OLD.BONDAMT)
    EXECUTE FUNCTION fss_afis_check_bond_amount();
