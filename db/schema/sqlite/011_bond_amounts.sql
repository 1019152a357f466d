-- A bond amount is a number from 0 to 9999999999.99 with at most two decimals,
-- or NULL, as the server's fixed-point column holds it. SQLite keeps any value
-- in any column, so the two triggers refuse what the server would refuse.
--
-- The column's NUMERIC affinity has already turned numeric text into a number
-- when a BEFORE trigger runs; text left over is not a number. An amount given
-- as the nearest double to its decimal passes the round() test.
--
-- Existing rows stay as they are: an amount written before this rule is kept
-- (the program shows it as stored) until somebody changes it, and the row's
-- other columns can still be changed meanwhile.

CREATE TRIGGER FSS_AFIS_BondAmountOnInsert BEFORE INSERT ON FSS_AFIS
WHEN NEW.BONDAMT IS NOT NULL AND NOT (
    typeof(NEW.BONDAMT) IN ('integer', 'real')
    AND NEW.BONDAMT BETWEEN 0 AND 9999999999.99
    AND round(NEW.BONDAMT, 2) = NEW.BONDAMT)
BEGIN
    SELECT RAISE(ABORT, 'BONDAMT must be a number from 0 to 9999999999.99 with at most two decimals');
END;

CREATE TRIGGER FSS_AFIS_BondAmountOnUpdate BEFORE UPDATE OF BONDAMT ON FSS_AFIS
WHEN NEW.BONDAMT IS NOT OLD.BONDAMT AND NEW.BONDAMT IS NOT NULL AND NOT (
    typeof(NEW.BONDAMT) IN ('integer', 'real')
    AND NEW.BONDAMT BETWEEN 0 AND 9999999999.99
    AND round(NEW.BONDAMT, 2) = NEW.BONDAMT)
BEGIN
    SELECT RAISE(ABORT, 'BONDAMT must be a number from 0 to 9999999999.99 with at most two decimals');
END;
