-- Passwords reach the routines sealed, and every routine that compares a
-- password with a user's obeys and counts the lockout (the rules:
-- src/db/VhLoginRoutines.h; the sealed form: src/db/VhPasswordSeal.h).
--
-- A statement log shows the parameters of every call, but not the rows a
-- call returns: the program takes a single-use key from vhsp_GetPasswordKey's
-- result and passes the password sealed with it, which the routine opens and
-- whose key it deletes, so a logged form opens to nothing.

-- Keys handed out and not yet used; only the routines read them.
CREATE TABLE PasswordKeys (
    Id      VARCHAR(22) NOT NULL PRIMARY KEY,
    Secret  BYTEA       NOT NULL,
    Expires TIMESTAMP   NOT NULL
);
REVOKE ALL ON PasswordKeys FROM PUBLIC;

-- Failed attempts for names that have no password, so that such a name
-- locks as a real one does and tells nobody that it does not exist.
CREATE TABLE UnknownUserFailures (
    UserName       VARCHAR(15) COLLATE case_blind NOT NULL PRIMARY KEY,
    FailedAttempts INTEGER     NOT NULL DEFAULT 0,
    LockedUntil    TIMESTAMP
);
REVOKE ALL ON UnknownUserFailures FROM PUBLIC;

CREATE FUNCTION vhsp_GetPasswordKey(INOUT KeyId VARCHAR, INOUT PasswordKey VARCHAR, OUT RETURN_VALUE INTEGER)
LANGUAGE plpgsql VOLATILE SECURITY DEFINER AS $$
DECLARE
    secret BYTEA := gen_random_bytes(32);
BEGIN
    DELETE FROM PasswordKeys k WHERE k.Expires <= clock_timestamp()::TIMESTAMP;
    KeyId := fnvh_GetUniqueID();
    INSERT INTO PasswordKeys (Id, Secret, Expires)
    VALUES (KeyId, secret, clock_timestamp()::TIMESTAMP + INTERVAL '2 minutes');
    PasswordKey := encode(secret, 'hex');
    RETURN_VALUE := 1;
END;
$$;

-- The password in a sealed form, using up its key; NULL when the key is gone
-- or expired or the form is not one.
CREATE FUNCTION fnvh_OpenPassword(Sealed VARCHAR) RETURNS VARCHAR
LANGUAGE plpgsql VOLATILE AS $$
DECLARE
    secret BYTEA;
    sealed_bytes BYTEA;
    plain BYTEA;
    stream BYTEA := '';
    size INTEGER;
BEGIN
    IF $1 IS NULL OR $1 !~ '^[0-9A-Za-z{|]{22}:([0-9a-f]{128}){4}$' THEN
        RETURN NULL;
    END IF;
    DELETE FROM PasswordKeys k WHERE k.Id = split_part($1, ':', 1)
    RETURNING CASE WHEN k.Expires > clock_timestamp()::TIMESTAMP THEN k.Secret END INTO secret;
    IF secret IS NULL THEN
        RETURN NULL;
    END IF;
    sealed_bytes := decode(split_part($1, ':', 2), 'hex');
    FOR block IN 0 .. length(sealed_bytes) / 32 - 1 LOOP
        stream := stream || hmac(int4send(block), secret, 'sha256');
    END LOOP;
    plain := sealed_bytes;
    FOR i IN 0 .. length(plain) - 1 LOOP
        plain := set_byte(plain, i, get_byte(sealed_bytes, i) # get_byte(stream, i));
    END LOOP;
    size := get_byte(plain, 0) * 256 + get_byte(plain, 1);
    IF size > length(plain) - 2 THEN
        RETURN NULL;
    END IF;
    BEGIN
        RETURN convert_from(substr(plain, 3, size), 'UTF8');
    EXCEPTION WHEN character_not_in_repertoire OR untranslatable_character THEN
        RETURN NULL;
    END;
END;
$$;
REVOKE EXECUTE ON FUNCTION fnvh_OpenPassword(VARCHAR) FROM PUBLIC;

-- A bcrypt hash of nothing anyone knows, of the cost of new stored forms: a name
-- without a password is compared with it, so that it takes as long as a real one.
CREATE FUNCTION fnvh_DummyPassword() RETURNS VARCHAR
LANGUAGE sql IMMUTABLE AS $$
    SELECT '$2a$10$qdoJJNpMxCLXiybHuAunP.CVq30Mzpk.DLBFGICf5qJAA70lpSZ1.'::VARCHAR
$$;

-- Judges one attempt at a user's password under the lockout and counts it.
-- Refusal is '' when the password is the user's, else the text for the user
-- (Locked: a lockout text); StoredName is the name as stored, else as given.
CREATE FUNCTION fnvh_TryPassword(UserName VARCHAR, Password VARCHAR, OUT StoredName VARCHAR,
                                 OUT Refusal VARCHAR, OUT Locked BOOLEAN, OUT Expired BOOLEAN)
LANGUAGE plpgsql VOLATILE AS $$
DECLARE
    wrong CONSTANT TEXT := 'The user name or password is incorrect.';
    given VARCHAR := left(COALESCE($1, ''), 15);
    max_age NUMERIC := fnvh_LoginSetting('PasswordMaxAgeDays', 90);
    allowed INTEGER := floor(fnvh_LoginSetting('LockoutAttempts', 5))::INTEGER;
    lock_minutes NUMERIC := fnvh_LoginSetting('LockoutMinutes', 15);
    locked_until TIMESTAMP;
    account RECORD;
    known BOOLEAN;
    failed INTEGER;
BEGIN
    SELECT u.UserName AS name, c.UserName AS credentials, c.EncryptedPassword AS stored, c.LockedUntil,
           u.PwdChangeNow OR (max_age > 0 AND (u.PwdLastChanged IS NULL
               OR u.PwdLastChanged <= LOCALTIMESTAMP - max_age * INTERVAL '1 day')) AS expired
      INTO account
      FROM Users u LEFT JOIN UserCredentials c ON c.UserName = u.UserName
     WHERE u.UserName = given
       FOR UPDATE OF u;
    known := account.credentials IS NOT NULL;
    StoredName := COALESCE(account.name, given);
    locked_until := CASE WHEN known THEN account.LockedUntil
                         ELSE (SELECT f.LockedUntil FROM UnknownUserFailures f WHERE f.UserName = given) END;
    Refusal := '';
    Locked := locked_until > clock_timestamp()::TIMESTAMP;
    IF Locked THEN
        Refusal := 'The account is locked after too many failed login attempts. Try again in '
                   || fnvh_MinutesText(ceil(EXTRACT(EPOCH FROM locked_until - clock_timestamp()::TIMESTAMP) / 60))
                   || '.';
    ELSIF fnvh_PasswordMatches($2, COALESCE(account.stored, fnvh_DummyPassword())) AND account.stored IS NOT NULL THEN
        UPDATE UserCredentials c SET FailedAttempts = 0, LockedUntil = NULL WHERE c.UserName = account.name;
    ELSE
        Refusal := wrong;
        IF known THEN
            UPDATE UserCredentials c SET FailedAttempts = c.FailedAttempts + 1 WHERE c.UserName = account.name
            RETURNING c.FailedAttempts INTO failed;
        ELSE
            INSERT INTO UnknownUserFailures AS f (UserName, FailedAttempts) VALUES (given, 1)
            ON CONFLICT ON CONSTRAINT UnknownUserFailures_pkey DO UPDATE SET FailedAttempts = f.FailedAttempts + 1
            RETURNING f.FailedAttempts INTO failed;
        END IF;
        IF allowed > 0 AND failed >= allowed THEN
            locked_until := clock_timestamp()::TIMESTAMP + lock_minutes * INTERVAL '1 minute';
            UPDATE UserCredentials c SET FailedAttempts = 0, LockedUntil = locked_until
             WHERE known AND c.UserName = account.name;
            UPDATE UnknownUserFailures f SET FailedAttempts = 0, LockedUntil = locked_until
             WHERE NOT known AND f.UserName = given;
            Refusal := wrong || ' The account is now locked for ' || fnvh_MinutesText(lock_minutes) || '.';
            Locked := TRUE;
        END IF;
    END IF;
    Locked := COALESCE(Locked, FALSE);
    Expired := Refusal = '' AND account.expired;
END;
$$;

CREATE OR REPLACE FUNCTION vhsp_Login(UserName VARCHAR, Password VARCHAR, INOUT PasswordExpired BOOLEAN,
                                      INOUT ErrorMessage VARCHAR, PrimaryLogin BOOLEAN, ModuleName VARCHAR,
                                      ModuleVersion VARCHAR, INOUT LoginSessionKey VARCHAR,
                                      OUT RETURN_VALUE INTEGER)
LANGUAGE plpgsql VOLATILE SECURITY DEFINER AS $$
DECLARE
    attempt RECORD;
BEGIN
    SELECT * INTO attempt FROM fnvh_TryPassword($1, fnvh_OpenPassword($2));
    ErrorMessage := attempt.Refusal;
    RETURN_VALUE := CASE WHEN ErrorMessage = '' THEN 1 ELSE 0 END;
    PasswordExpired := attempt.Expired;
    LoginSessionKey := fnvh_RecordLoginAttempt(attempt.StoredName, RETURN_VALUE = 1, COALESCE($5, FALSE),
                                               $6, $7, '');
END;
$$;

-- Proves a password as a login does (the lockout, the history), without a session.
CREATE OR REPLACE FUNCTION fnvh_CheckPassword(UserName VARCHAR, Password VARCHAR) RETURNS BOOLEAN
LANGUAGE plpgsql VOLATILE SECURITY DEFINER AS $$
DECLARE
    attempt RECORD;
BEGIN
    SELECT * INTO attempt FROM fnvh_TryPassword($1, fnvh_OpenPassword($2));
    PERFORM fnvh_RecordLoginAttempt(attempt.StoredName, attempt.Refusal = '', FALSE, NULL, NULL, '');
    RETURN attempt.Refusal = '';
END;
$$;

-- Why a new password is not acceptable for the user, from the settings and
-- the name alone; '' when it is.
CREATE FUNCTION fnvh_PasswordWeakness(UserName VARCHAR, Password VARCHAR) RETURNS VARCHAR
LANGUAGE plpgsql STABLE AS $$
DECLARE
    min_length INTEGER := floor(fnvh_LoginSetting('PasswordMinLength', 8))::INTEGER;
BEGIN
    RETURN CASE
        WHEN COALESCE(length($2), 0) < min_length THEN
            format('The password must be at least %s characters long.', min_length)
        WHEN length($2) > 15 THEN 'The password must be at most 15 characters long.'
        WHEN lower($2) = lower(btrim(COALESCE(left($1, 15), ''))) THEN 'The password must not be the user name.'
        ELSE '' END;
END;
$$;

CREATE OR REPLACE FUNCTION vhsp_CheckPasswordStrength(UserName VARCHAR, Password VARCHAR,
                                                      INOUT ErrorMessage VARCHAR, OUT RETURN_VALUE BOOLEAN)
LANGUAGE plpgsql VOLATILE SECURITY DEFINER AS $$
BEGIN
    ErrorMessage := fnvh_PasswordWeakness($1, fnvh_OpenPassword($2));
    RETURN_VALUE := ErrorMessage = '';
END;
$$;

-- Changes a user's password after proving the old one as a login does.
-- RETURN_VALUE: 1 stored; 0 the new password refused; -1 the old password
-- wrong; -2 the account locked (now or before). ErrorMessage says why.
CREATE FUNCTION vhsp_ChangePassword(UserName VARCHAR, OldPassword VARCHAR, NewPassword VARCHAR,
                                    INOUT ErrorMessage VARCHAR, OUT RETURN_VALUE INTEGER)
LANGUAGE plpgsql VOLATILE SECURITY DEFINER AS $$
DECLARE
    attempt RECORD;
    new_password VARCHAR := fnvh_OpenPassword($3);
BEGIN
    SELECT * INTO attempt FROM fnvh_TryPassword($1, fnvh_OpenPassword($2));
    PERFORM fnvh_RecordLoginAttempt(attempt.StoredName, attempt.Refusal = '', FALSE, NULL, NULL, '');
    ErrorMessage := attempt.Refusal;
    IF ErrorMessage <> '' THEN
        RETURN_VALUE := CASE WHEN attempt.Locked THEN -2 ELSE -1 END;
        RETURN;
    END IF;
    ErrorMessage := fnvh_PasswordWeakness(attempt.StoredName, new_password);
    IF ErrorMessage = '' AND EXISTS (SELECT 1 FROM UserCredentials c WHERE c.UserName = attempt.StoredName
                                        AND fnvh_PasswordMatches(new_password, c.EncryptedPassword)) THEN
        ErrorMessage := 'The new password must not be the current password.';
    END IF;
    IF ErrorMessage <> '' THEN
        RETURN_VALUE := 0;
        RETURN;
    END IF;
    UPDATE UserCredentials c SET EncryptedPassword = crypt(new_password, gen_salt('bf', 10))
     WHERE c.UserName = attempt.StoredName;
    UPDATE Users u SET PwdLastChanged = LOCALTIMESTAMP, PwdChangeNow = FALSE WHERE u.UserName = attempt.StoredName;
    RETURN_VALUE := 1;
END;
$$;

-- The stored form of a sealed password; a form that does not open is an error,
-- so that no statement stores nothing in its place.
DROP FUNCTION fnvh_EncryptPassword(VARCHAR);
CREATE FUNCTION fnvh_EncryptPassword(Password VARCHAR) RETURNS VARCHAR
LANGUAGE plpgsql VOLATILE STRICT SECURITY DEFINER AS $$
DECLARE
    plain VARCHAR := fnvh_OpenPassword($1);
BEGIN
    IF plain IS NULL THEN
        RAISE EXCEPTION 'The password could not be read; try again.';
    END IF;
    RETURN crypt(plain, gen_salt('bf', 10))::VARCHAR;
END;
$$;

-- Makes routines run with the schema of this database and pgcrypto's, and no
-- other, so that a caller's search_path cannot slip other objects under them.
CREATE FUNCTION chargecfg_pin_search_path(routines TEXT[]) RETURNS VOID LANGUAGE plpgsql AS $$
DECLARE
    routine TEXT;
    crypto_schema NAME := (SELECT n.nspname FROM pg_extension e JOIN pg_namespace n ON n.oid = e.extnamespace
                           WHERE e.extname = 'pgcrypto');
    path TEXT := format('%I, pg_temp', current_schema());
BEGIN
    IF crypto_schema <> current_schema() THEN
        path := format('%I, %I, pg_temp', current_schema(), crypto_schema);
    END IF;
    FOREACH routine IN ARRAY routines LOOP
        EXECUTE format('ALTER FUNCTION %s SET search_path = %s', routine, path);
    END LOOP;
END;
$$;
REVOKE EXECUTE ON FUNCTION chargecfg_pin_search_path(TEXT[]) FROM PUBLIC;

SELECT chargecfg_pin_search_path(ARRAY[
    'vhsp_GetPasswordKey(VARCHAR, VARCHAR)', 'fnvh_OpenPassword(VARCHAR)', 'fnvh_DummyPassword()',
    'fnvh_TryPassword(VARCHAR, VARCHAR)', 'fnvh_PasswordWeakness(VARCHAR, VARCHAR)',
    'vhsp_ChangePassword(VARCHAR, VARCHAR, VARCHAR, VARCHAR)', 'fnvh_EncryptPassword(VARCHAR)',
    'vhsp_Login(VARCHAR, VARCHAR, BOOLEAN, VARCHAR, BOOLEAN, VARCHAR, VARCHAR, VARCHAR)',
    'fnvh_CheckPassword(VARCHAR, VARCHAR)', 'vhsp_CheckPasswordStrength(VARCHAR, VARCHAR, VARCHAR)']);
