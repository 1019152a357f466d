-- Logins (see src/db/VhLoginRoutines.h for the routines' rules, which these
-- functions follow word for word).
--
-- The hashes and lockout counters live in UserCredentials, which belongs to
-- the role that migrates the database and is granted to nobody. Only the
-- SECURITY DEFINER functions below (and the Users trigger that moves a new
-- stored form there) read or write it, so a program that logs in with a role
-- of its own can check and set passwords but never read a hash.

CREATE EXTENSION IF NOT EXISTS pgcrypto;

-- User names compare without regard to case, with their indexes, in the
-- case-blind collation of the other text keys (the same definition).
CREATE COLLATION IF NOT EXISTS case_blind (provider = icu, locale = 'und-u-ks-level2', deterministic = false);
ALTER TABLE Users ALTER COLUMN UserName TYPE VARCHAR(15) COLLATE case_blind;
ALTER TABLE LoginSessions ALTER COLUMN UserName TYPE VARCHAR(15) COLLATE case_blind;
ALTER TABLE LoginHistory ALTER COLUMN UserName TYPE VARCHAR(15) COLLATE case_blind;
CREATE INDEX LoginSessions_UserName ON LoginSessions (UserName);

CREATE TABLE UserCredentials (
    UserName          VARCHAR(15)  COLLATE case_blind NOT NULL PRIMARY KEY
                      REFERENCES Users (UserName) ON UPDATE CASCADE ON DELETE CASCADE,
    EncryptedPassword VARCHAR(100),
    FailedAttempts    INTEGER      NOT NULL DEFAULT 0,
    LockedUntil       TIMESTAMP
);
REVOKE ALL ON UserCredentials FROM PUBLIC;

INSERT INTO UserCredentials (UserName, EncryptedPassword)
SELECT UserName, EncryptedPassword FROM Users WHERE EncryptedPassword IS NOT NULL;
UPDATE Users SET EncryptedPassword = NULL WHERE EncryptedPassword IS NOT NULL;

-- A login setting; a missing, negative or non-numeric value gives the default.
CREATE FUNCTION fnvh_LoginSetting(Id VARCHAR, Fallback NUMERIC) RETURNS NUMERIC
LANGUAGE plpgsql STABLE AS $$
DECLARE
    stored TEXT := (SELECT btrim(VariableValue) FROM SHAREDINI
                    WHERE VariableGroup = 'Login' AND VariableId = $1 LIMIT 1);
BEGIN
    IF stored ~ '^([0-9]+(\.[0-9]*)?|\.[0-9]+)$' THEN
        RETURN stored::NUMERIC;
    END IF;
    RETURN Fallback;
END;
$$;

CREATE FUNCTION fnvh_MinutesText(Minutes NUMERIC) RETURNS TEXT
LANGUAGE sql IMMUTABLE AS $$
    SELECT CASE WHEN $1 = 1 THEN '1 minute' ELSE trim_scale($1)::TEXT || ' minutes' END
$$;

-- True when Stored is a bcrypt hash of Password. pgcrypto knows only the
-- "$2a$" prefix; for passwords of this length "$2b$" and "$2y$" hash alike.
-- Any other stored form is refused before crypt() could read it as another method.
CREATE FUNCTION fnvh_PasswordMatches(Password VARCHAR, Stored VARCHAR) RETURNS BOOLEAN
LANGUAGE plpgsql IMMUTABLE AS $$
BEGIN
    IF Password IS NULL OR Stored IS NULL OR Stored !~ '^\$2[aby]\$[0-9]{2}\$[./A-Za-z0-9]{53}$' THEN
        RETURN FALSE;
    END IF;
    RETURN substr(crypt(Password, '$2a$' || substr(Stored, 5)), 5) = substr(Stored, 5);
END;
$$;

CREATE FUNCTION fnvh_EncryptPassword(Password VARCHAR) RETURNS VARCHAR
LANGUAGE sql VOLATILE STRICT AS $$
    SELECT crypt($1, gen_salt('bf', 10))::VARCHAR
$$;

CREATE FUNCTION fnvh_CheckPassword(UserName VARCHAR, Password VARCHAR) RETURNS BOOLEAN
LANGUAGE sql STABLE SECURITY DEFINER AS $$
    SELECT EXISTS (SELECT 1 FROM UserCredentials c
                   WHERE c.UserName = left($1, 15) AND fnvh_PasswordMatches($2, c.EncryptedPassword))
$$;

-- Moves a stored form written to Users into UserCredentials and clears the lockout.
CREATE FUNCTION vhtr_Users_StorePassword() RETURNS TRIGGER
LANGUAGE plpgsql SECURITY DEFINER AS $$
BEGIN
    INSERT INTO UserCredentials (UserName, EncryptedPassword) VALUES (NEW.UserName, NEW.EncryptedPassword)
    ON CONFLICT (UserName) DO UPDATE
        SET EncryptedPassword = EXCLUDED.EncryptedPassword, FailedAttempts = 0, LockedUntil = NULL;
    UPDATE Users SET EncryptedPassword = NULL WHERE Users.UserName = NEW.UserName;
    RETURN NULL;
END;
$$;

CREATE TRIGGER Users_StorePassword AFTER INSERT OR UPDATE OF EncryptedPassword ON Users
FOR EACH ROW WHEN (NEW.EncryptedPassword IS NOT NULL) EXECUTE FUNCTION vhtr_Users_StorePassword();

-- Writes one history row; a successful primary attempt opens a session and
-- returns its key, any other returns Key unchanged.
CREATE FUNCTION fnvh_RecordLoginAttempt(UserName VARCHAR, Success BOOLEAN, PrimaryLogin BOOLEAN,
                                        ModuleName VARCHAR, ModuleVersion VARCHAR, Key VARCHAR)
RETURNS VARCHAR
LANGUAGE plpgsql VOLATILE AS $$
DECLARE
    session_key VARCHAR := $6;
BEGIN
    IF $2 AND $3 THEN
        session_key := fnvh_GetUniqueID();
        INSERT INTO LoginSessions (LoginSessionKey, UserName, ModuleName, ModuleVersion)
        VALUES (session_key, $1, left($4, 128), left($5, 128));
    END IF;
    INSERT INTO LoginHistory (UniqueKey, UserName, AttemptTime, Success, PrimaryLogin, ModuleName, ModuleVersion,
                              LoginSessionKey)
    VALUES (fnvh_GetUniqueID(), $1, clock_timestamp()::TIMESTAMP, COALESCE($2, FALSE), COALESCE($3, FALSE),
            left($4, 128), left($5, 128), NULLIF(session_key, ''));
    RETURN session_key;
END;
$$;

CREATE FUNCTION vhsp_Login(UserName VARCHAR, Password VARCHAR, INOUT PasswordExpired BOOLEAN,
                           INOUT ErrorMessage VARCHAR, PrimaryLogin BOOLEAN, ModuleName VARCHAR,
                           ModuleVersion VARCHAR, INOUT LoginSessionKey VARCHAR, OUT RETURN_VALUE INTEGER)
LANGUAGE plpgsql VOLATILE SECURITY DEFINER AS $$
DECLARE
    wrong CONSTANT TEXT := 'The user name or password is incorrect.';
    given VARCHAR := left($1, 15);
    max_age NUMERIC := fnvh_LoginSetting('PasswordMaxAgeDays', 90);
    allowed INTEGER := floor(fnvh_LoginSetting('LockoutAttempts', 5))::INTEGER;
    lock_minutes NUMERIC := fnvh_LoginSetting('LockoutMinutes', 15);
    account RECORD;
    failed INTEGER;
BEGIN
    SELECT u.UserName AS name, c.EncryptedPassword AS stored,
           EXTRACT(EPOCH FROM c.LockedUntil - clock_timestamp()::TIMESTAMP) / 60 AS minutes_left,
           u.PwdChangeNow OR (max_age > 0 AND (u.PwdLastChanged IS NULL
               OR u.PwdLastChanged <= LOCALTIMESTAMP - max_age * INTERVAL '1 day')) AS expired
      INTO account
      FROM Users u LEFT JOIN UserCredentials c ON c.UserName = u.UserName
     WHERE u.UserName = given
       FOR UPDATE OF u;
    ErrorMessage := '';
    IF NOT FOUND OR account.stored IS NULL THEN
        ErrorMessage := wrong;
    ELSIF account.minutes_left > 0 THEN
        ErrorMessage := 'The account is locked after too many failed login attempts. Try again in '
                        || fnvh_MinutesText(ceil(account.minutes_left)) || '.';
    ELSIF NOT fnvh_PasswordMatches($2, account.stored) THEN
        UPDATE UserCredentials c SET FailedAttempts = c.FailedAttempts + 1 WHERE c.UserName = account.name
        RETURNING c.FailedAttempts INTO failed;
        ErrorMessage := wrong;
        IF allowed > 0 AND failed >= allowed THEN
            UPDATE UserCredentials c
               SET FailedAttempts = 0,
                   LockedUntil = clock_timestamp()::TIMESTAMP + lock_minutes * INTERVAL '1 minute'
             WHERE c.UserName = account.name;
            ErrorMessage := wrong || ' The account is now locked for ' || fnvh_MinutesText(lock_minutes) || '.';
        END IF;
    ELSE
        UPDATE UserCredentials c SET FailedAttempts = 0, LockedUntil = NULL WHERE c.UserName = account.name;
    END IF;
    RETURN_VALUE := CASE WHEN ErrorMessage = '' THEN 1 ELSE 0 END;
    PasswordExpired := RETURN_VALUE = 1 AND account.expired;
    LoginSessionKey := fnvh_RecordLoginAttempt(COALESCE(account.name, given), RETURN_VALUE = 1,
                                               COALESCE($5, FALSE), $6, $7, '');
END;
$$;

CREATE FUNCTION vhsp_WriteLoginHistory(UserName VARCHAR, Success BOOLEAN, PrimaryLogin BOOLEAN,
                                       ModuleName VARCHAR, ModuleVersion VARCHAR,
                                       INOUT LoginSessionKey VARCHAR, OUT RETURN_VALUE INTEGER)
LANGUAGE plpgsql VOLATILE SECURITY DEFINER AS $$
DECLARE
    given VARCHAR := left($1, 15);
BEGIN
    LoginSessionKey := fnvh_RecordLoginAttempt(
        COALESCE((SELECT u.UserName FROM Users u WHERE u.UserName = given), given), $2, $3, $4, $5, $6);
    RETURN_VALUE := 1;
END;
$$;

CREATE FUNCTION vhsp_Logout(LoginSessionKey VARCHAR, OUT RETURN_VALUE INTEGER)
LANGUAGE plpgsql VOLATILE SECURITY DEFINER AS $$
BEGIN
    UPDATE LoginSessions s SET LogoutTime = clock_timestamp()::TIMESTAMP
     WHERE s.LoginSessionKey = $1 AND s.LogoutTime IS NULL;
    GET DIAGNOSTICS RETURN_VALUE = ROW_COUNT;
END;
$$;

CREATE FUNCTION vhsp_CheckPasswordStrength(UserName VARCHAR, Password VARCHAR, INOUT ErrorMessage VARCHAR,
                                           OUT RETURN_VALUE BOOLEAN)
LANGUAGE plpgsql STABLE SECURITY DEFINER AS $$
DECLARE
    min_length INTEGER := floor(fnvh_LoginSetting('PasswordMinLength', 8))::INTEGER;
    given VARCHAR := left($1, 15);
BEGIN
    ErrorMessage := CASE
        WHEN COALESCE(length($2), 0) < min_length THEN
            format('The password must be at least %s characters long.', min_length)
        WHEN length($2) > 15 THEN 'The password must be at most 15 characters long.'
        WHEN lower($2) = lower(btrim(COALESCE(given, ''))) THEN 'The password must not be the user name.'
        WHEN EXISTS (SELECT 1 FROM UserCredentials c
                     WHERE c.UserName = given AND fnvh_PasswordMatches($2, c.EncryptedPassword))
            THEN 'The new password must not be the current password.'
        ELSE '' END;
    RETURN_VALUE := ErrorMessage = '';
END;
$$;

-- The functions run with the schema of this database and pgcrypto's, and no
-- other: a caller's search_path cannot slip other objects under them.
DO $$
DECLARE
    routine TEXT;
    crypto_schema NAME := (SELECT n.nspname FROM pg_extension e JOIN pg_namespace n ON n.oid = e.extnamespace
                           WHERE e.extname = 'pgcrypto');
    path TEXT := format('%I, pg_temp', current_schema());
BEGIN
    IF crypto_schema <> current_schema() THEN
        path := format('%I, %I, pg_temp', current_schema(), crypto_schema);
    END IF;
    FOREACH routine IN ARRAY ARRAY[
        'fnvh_LoginSetting(VARCHAR, NUMERIC)', 'fnvh_MinutesText(NUMERIC)',
        'fnvh_PasswordMatches(VARCHAR, VARCHAR)', 'fnvh_EncryptPassword(VARCHAR)',
        'fnvh_CheckPassword(VARCHAR, VARCHAR)', 'vhtr_Users_StorePassword()',
        'fnvh_RecordLoginAttempt(VARCHAR, BOOLEAN, BOOLEAN, VARCHAR, VARCHAR, VARCHAR)',
        'vhsp_Login(VARCHAR, VARCHAR, BOOLEAN, VARCHAR, BOOLEAN, VARCHAR, VARCHAR, VARCHAR)',
        'vhsp_WriteLoginHistory(VARCHAR, BOOLEAN, BOOLEAN, VARCHAR, VARCHAR, VARCHAR)',
        'vhsp_Logout(VARCHAR)', 'vhsp_CheckPasswordStrength(VARCHAR, VARCHAR, VARCHAR)']
    LOOP
        EXECUTE format('ALTER FUNCTION %s SET search_path = %s', routine, path);
    END LOOP;
END;
$$;
