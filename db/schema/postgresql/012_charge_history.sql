-- The triggers that write the charge history (the table and its rules are in
-- the shared script). Who changes: the settings chargecfg.user,
-- chargecfg.computer and chargecfg.program that the program's connections
-- set for their sessions; a session without them is recorded with its server
-- login, its client address ("local" over the socket) and its application name.
--
-- The trigger functions run as the role that migrated the database, so that
-- a role that may change charges needs no right to write the history itself;
-- nobody is granted that right, and triggers refuse changing or emptying the
-- history even to the owner.
--
-- Rows added or deleted are recorded once per statement from its transition
-- table, so that an import of thousands of charges pays for its history in a
-- few statements; a changed row is recorded by a row trigger, which pairs its
-- old and new values whatever the statement changed.

REVOKE ALL ON ChargeHistory FROM PUBLIC;

CREATE FUNCTION chargecfg_history_user() RETURNS TEXT LANGUAGE sql STABLE AS $$
    SELECT left(COALESCE(NULLIF(current_setting('chargecfg.user', true), ''), session_user::TEXT), 128)
$$;

CREATE FUNCTION chargecfg_history_computer() RETURNS TEXT LANGUAGE sql STABLE AS $$
    SELECT left(COALESCE(NULLIF(current_setting('chargecfg.computer', true), ''),
                         host(inet_client_addr()), 'local'), 128)
$$;

CREATE FUNCTION chargecfg_history_program() RETURNS TEXT LANGUAGE sql STABLE AS $$
    SELECT left(COALESCE(NULLIF(current_setting('chargecfg.program', true), ''),
                         current_setting('application_name', true), ''), 128)
$$;

-- A bond amount as the program shows it: two decimals, unless it has more.
CREATE FUNCTION chargecfg_history_amount(amount NUMERIC) RETURNS TEXT LANGUAGE sql IMMUTABLE AS $$
    SELECT CASE WHEN amount = round(amount, 2) THEN round(amount, 2)::TEXT ELSE amount::TEXT END
$$;

CREATE FUNCTION chargecfg_history_flag(flag BOOLEAN) RETURNS TEXT LANGUAGE sql IMMUTABLE AS $$
    SELECT CASE WHEN flag THEN 'True' WHEN NOT flag THEN 'False' END
$$;

CREATE FUNCTION charge_history_refuse_change() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    RAISE EXCEPTION 'The charge history cannot be changed';
END
$$;

CREATE TRIGGER ChargeHistory_RefuseChange BEFORE UPDATE OR DELETE ON ChargeHistory
    FOR EACH ROW EXECUTE FUNCTION charge_history_refuse_change();

CREATE TRIGGER ChargeHistory_RefuseTruncate BEFORE TRUNCATE ON ChargeHistory
    FOR EACH STATEMENT EXECUTE FUNCTION charge_history_refuse_change();

CREATE FUNCTION fss_afis_history_insert() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER
SET search_path FROM CURRENT AS $$
DECLARE
    who TEXT := chargecfg_history_user();
    computer TEXT := chargecfg_history_computer();
    program TEXT := chargecfg_history_program();
BEGIN
    INSERT INTO ChargeHistory (ChangedAt, UserName, ComputerName, ProgramName, TableName, Action,
                               ChargeNum, FSN, RowKey, NewValue)
        SELECT now() AT TIME ZONE 'UTC', who, computer, program, 'FSS_AFIS', 'INSERT',
               Changed.ChargeNum, Changed.FSN, Changed.UNIQUEKEY,
               json_build_object('ChargeNum', Changed.ChargeNum::TEXT,
                                 'UNIQUEKEY', Changed.UNIQUEKEY::TEXT,
                                 'FSN', Changed.FSN::TEXT,
                                 'REF_NUM', Changed.REF_NUM::TEXT,
                                 'AON', Changed.AON::TEXT,
                                 'ACL', Changed.ACL::TEXT,
                                 'ACD', Changed.ACD::TEXT,
                                 'JUV', Changed.JUV::TEXT,
                                 'FCICCODEV', Changed.FCICCODEV::TEXT,
                                 'FSDESC', Changed.FSDESC::TEXT,
                                 'VIOLATIONCODE', Changed.VIOLATIONCODE::TEXT,
                                 'FK_ViolationType', Changed.FK_ViolationType::TEXT,
                                 'BONDAMT', chargecfg_history_amount(Changed.BONDAMT),
                                 'INACTIVE', chargecfg_history_flag(Changed.INACTIVE),
                                 'SHOWUCM', chargecfg_history_flag(Changed.SHOWUCM),
                                 'CHARGE_TEMPLATE_ARREST', Changed.CHARGE_TEMPLATE_ARREST::TEXT)::TEXT
        FROM NewRows Changed;
    RETURN NULL;
END
$$;

CREATE TRIGGER FSS_AFIS_HistoryOnInsert AFTER INSERT ON FSS_AFIS REFERENCING NEW TABLE AS NewRows
    FOR EACH STATEMENT EXECUTE FUNCTION fss_afis_history_insert();

CREATE FUNCTION fss_afis_history_delete() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER
SET search_path FROM CURRENT AS $$
DECLARE
    who TEXT := chargecfg_history_user();
    computer TEXT := chargecfg_history_computer();
    program TEXT := chargecfg_history_program();
BEGIN
    INSERT INTO ChargeHistory (ChangedAt, UserName, ComputerName, ProgramName, TableName, Action,
                               ChargeNum, FSN, RowKey, OldValue)
        SELECT now() AT TIME ZONE 'UTC', who, computer, program, 'FSS_AFIS', 'DELETE',
               Changed.ChargeNum, Changed.FSN, Changed.UNIQUEKEY,
               json_build_object('ChargeNum', Changed.ChargeNum::TEXT,
                                 'UNIQUEKEY', Changed.UNIQUEKEY::TEXT,
                                 'FSN', Changed.FSN::TEXT,
                                 'REF_NUM', Changed.REF_NUM::TEXT,
                                 'AON', Changed.AON::TEXT,
                                 'ACL', Changed.ACL::TEXT,
                                 'ACD', Changed.ACD::TEXT,
                                 'JUV', Changed.JUV::TEXT,
                                 'FCICCODEV', Changed.FCICCODEV::TEXT,
                                 'FSDESC', Changed.FSDESC::TEXT,
                                 'VIOLATIONCODE', Changed.VIOLATIONCODE::TEXT,
                                 'FK_ViolationType', Changed.FK_ViolationType::TEXT,
                                 'BONDAMT', chargecfg_history_amount(Changed.BONDAMT),
                                 'INACTIVE', chargecfg_history_flag(Changed.INACTIVE),
                                 'SHOWUCM', chargecfg_history_flag(Changed.SHOWUCM),
                                 'CHARGE_TEMPLATE_ARREST', Changed.CHARGE_TEMPLATE_ARREST::TEXT)::TEXT
        FROM OldRows Changed;
    RETURN NULL;
END
$$;

CREATE TRIGGER FSS_AFIS_HistoryOnDelete AFTER DELETE ON FSS_AFIS REFERENCING OLD TABLE AS OldRows
    FOR EACH STATEMENT EXECUTE FUNCTION fss_afis_history_delete();

CREATE FUNCTION fss_afis_history_update() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER
SET search_path FROM CURRENT AS $$
BEGIN
    INSERT INTO ChargeHistory (ChangedAt, UserName, ComputerName, ProgramName, TableName, Action,
                               ChargeNum, FSN, RowKey, ColumnName, OldValue, NewValue)
        SELECT now() AT TIME ZONE 'UTC', chargecfg_history_user(), chargecfg_history_computer(),
               chargecfg_history_program(), 'FSS_AFIS', 'UPDATE', NEW.ChargeNum, NEW.FSN, NEW.UNIQUEKEY,
               Changed.Name, Changed.OldValue, Changed.NewValue
        FROM (VALUES ('ChargeNum', OLD.ChargeNum::TEXT, NEW.ChargeNum::TEXT),
                    ('UNIQUEKEY', OLD.UNIQUEKEY::TEXT, NEW.UNIQUEKEY::TEXT),
                    ('FSN', OLD.FSN::TEXT, NEW.FSN::TEXT),
                    ('REF_NUM', OLD.REF_NUM::TEXT, NEW.REF_NUM::TEXT),
                    ('AON', OLD.AON::TEXT, NEW.AON::TEXT),
                    ('ACL', OLD.ACL::TEXT, NEW.ACL::TEXT),
                    ('ACD', OLD.ACD::TEXT, NEW.ACD::TEXT),
                    ('JUV', OLD.JUV::TEXT, NEW.JUV::TEXT),
                    ('FCICCODEV', OLD.FCICCODEV::TEXT, NEW.FCICCODEV::TEXT),
                    ('FSDESC', OLD.FSDESC::TEXT, NEW.FSDESC::TEXT),
                    ('VIOLATIONCODE', OLD.VIOLATIONCODE::TEXT, NEW.VIOLATIONCODE::TEXT),
                    ('FK_ViolationType', OLD.FK_ViolationType::TEXT, NEW.FK_ViolationType::TEXT),
                    ('BONDAMT', chargecfg_history_amount(OLD.BONDAMT), chargecfg_history_amount(NEW.BONDAMT)),
                    ('INACTIVE', chargecfg_history_flag(OLD.INACTIVE), chargecfg_history_flag(NEW.INACTIVE)),
                    ('SHOWUCM', chargecfg_history_flag(OLD.SHOWUCM), chargecfg_history_flag(NEW.SHOWUCM)),
                    ('CHARGE_TEMPLATE_ARREST', OLD.CHARGE_TEMPLATE_ARREST::TEXT, NEW.CHARGE_TEMPLATE_ARREST::TEXT)) AS Changed (Name, OldValue, NewValue)
        WHERE Changed.OldValue IS DISTINCT FROM Changed.NewValue;
    RETURN NULL;
END
$$;

CREATE TRIGGER FSS_AFIS_HistoryOnUpdate AFTER UPDATE ON FSS_AFIS
    FOR EACH ROW EXECUTE FUNCTION fss_afis_history_update();

CREATE FUNCTION fssucrnibrsxref_history_insert() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER
SET search_path FROM CURRENT AS $$
DECLARE
    who TEXT := chargecfg_history_user();
    computer TEXT := chargecfg_history_computer();
    program TEXT := chargecfg_history_program();
BEGIN
    INSERT INTO ChargeHistory (ChangedAt, UserName, ComputerName, ProgramName, TableName, Action,
                               ChargeNum, FSN, RowKey, NewValue)
        SELECT now() AT TIME ZONE 'UTC', who, computer, program, 'FssUcrNibrsXref', 'INSERT',
               Changed.ChargeNum, Charge.FSN, Changed.UNIQUEKEY,
               json_build_object('UNIQUEKEY', Changed.UNIQUEKEY::TEXT,
                                 'CodeID', Changed.CodeID::TEXT,
                                 'ChargeNum', Changed.ChargeNum::TEXT,
                                 'TypeID', Changed.TypeID::TEXT,
                                 'Default', chargecfg_history_flag(Changed."Default"),
                                 'Code', (SELECT Code FROM CfgUcrNibrsChoices WHERE CodeID = Changed.CodeID),
                                 'Description', (SELECT Description FROM CfgUcrNibrsChoices WHERE CodeID = Changed.CodeID))::TEXT
        FROM NewRows Changed
            LEFT JOIN FSS_AFIS Charge ON Charge.ChargeNum = Changed.ChargeNum;
    RETURN NULL;
END
$$;

CREATE TRIGGER FssUcrNibrsXref_HistoryOnInsert AFTER INSERT ON FssUcrNibrsXref REFERENCING NEW TABLE AS NewRows
    FOR EACH STATEMENT EXECUTE FUNCTION fssucrnibrsxref_history_insert();

CREATE FUNCTION fssucrnibrsxref_history_delete() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER
SET search_path FROM CURRENT AS $$
DECLARE
    who TEXT := chargecfg_history_user();
    computer TEXT := chargecfg_history_computer();
    program TEXT := chargecfg_history_program();
BEGIN
    INSERT INTO ChargeHistory (ChangedAt, UserName, ComputerName, ProgramName, TableName, Action,
                               ChargeNum, FSN, RowKey, OldValue)
        SELECT now() AT TIME ZONE 'UTC', who, computer, program, 'FssUcrNibrsXref', 'DELETE',
               Changed.ChargeNum, Charge.FSN, Changed.UNIQUEKEY,
               json_build_object('UNIQUEKEY', Changed.UNIQUEKEY::TEXT,
                                 'CodeID', Changed.CodeID::TEXT,
                                 'ChargeNum', Changed.ChargeNum::TEXT,
                                 'TypeID', Changed.TypeID::TEXT,
                                 'Default', chargecfg_history_flag(Changed."Default"),
                                 'Code', (SELECT Code FROM CfgUcrNibrsChoices WHERE CodeID = Changed.CodeID),
                                 'Description', (SELECT Description FROM CfgUcrNibrsChoices WHERE CodeID = Changed.CodeID))::TEXT
        FROM OldRows Changed
            LEFT JOIN FSS_AFIS Charge ON Charge.ChargeNum = Changed.ChargeNum;
    RETURN NULL;
END
$$;

CREATE TRIGGER FssUcrNibrsXref_HistoryOnDelete AFTER DELETE ON FssUcrNibrsXref REFERENCING OLD TABLE AS OldRows
    FOR EACH STATEMENT EXECUTE FUNCTION fssucrnibrsxref_history_delete();

CREATE FUNCTION fssucrnibrsxref_history_update() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER
SET search_path FROM CURRENT AS $$
BEGIN
    INSERT INTO ChargeHistory (ChangedAt, UserName, ComputerName, ProgramName, TableName, Action,
                               ChargeNum, FSN, RowKey, ColumnName, OldValue, NewValue)
        SELECT now() AT TIME ZONE 'UTC', chargecfg_history_user(), chargecfg_history_computer(),
               chargecfg_history_program(), 'FssUcrNibrsXref', 'UPDATE', NEW.ChargeNum, (SELECT FSN FROM FSS_AFIS WHERE ChargeNum = NEW.ChargeNum), NEW.UNIQUEKEY,
               Changed.Name, Changed.OldValue, Changed.NewValue
        FROM (VALUES ('UNIQUEKEY', OLD.UNIQUEKEY::TEXT, NEW.UNIQUEKEY::TEXT),
                    ('CodeID', OLD.CodeID::TEXT, NEW.CodeID::TEXT),
                    ('ChargeNum', OLD.ChargeNum::TEXT, NEW.ChargeNum::TEXT),
                    ('TypeID', OLD.TypeID::TEXT, NEW.TypeID::TEXT),
                    ('Default', chargecfg_history_flag(OLD."Default"), chargecfg_history_flag(NEW."Default"))) AS Changed (Name, OldValue, NewValue)
        WHERE Changed.OldValue IS DISTINCT FROM Changed.NewValue;
    RETURN NULL;
END
$$;

CREATE TRIGGER FssUcrNibrsXref_HistoryOnUpdate AFTER UPDATE ON FssUcrNibrsXref
    FOR EACH ROW EXECUTE FUNCTION fssucrnibrsxref_history_update();

CREATE FUNCTION fss_category_history_insert() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER
SET search_path FROM CURRENT AS $$
DECLARE
    who TEXT := chargecfg_history_user();
    computer TEXT := chargecfg_history_computer();
    program TEXT := chargecfg_history_program();
BEGIN
    INSERT INTO ChargeHistory (ChangedAt, UserName, ComputerName, ProgramName, TableName, Action,
                               ChargeNum, FSN, RowKey, NewValue)
        SELECT now() AT TIME ZONE 'UTC', who, computer, program, 'FSS_Category', 'INSERT',
               Changed.ChargeNum, Charge.FSN, Changed.UNIQUEKEY,
               json_build_object('UNIQUEKEY', Changed.UNIQUEKEY::TEXT,
                                 'ChargeNum', Changed.ChargeNum::TEXT,
                                 'ChoiceID', Changed.ChoiceID::TEXT,
                                 'Category', (SELECT LongDescr FROM CfgChoices WHERE ChoiceID = Changed.ChoiceID))::TEXT
        FROM NewRows Changed
            LEFT JOIN FSS_AFIS Charge ON Charge.ChargeNum = Changed.ChargeNum;
    RETURN NULL;
END
$$;

CREATE TRIGGER FSS_Category_HistoryOnInsert AFTER INSERT ON FSS_Category REFERENCING NEW TABLE AS NewRows
    FOR EACH STATEMENT EXECUTE FUNCTION fss_category_history_insert();

CREATE FUNCTION fss_category_history_delete() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER
SET search_path FROM CURRENT AS $$
DECLARE
    who TEXT := chargecfg_history_user();
    computer TEXT := chargecfg_history_computer();
    program TEXT := chargecfg_history_program();
BEGIN
    INSERT INTO ChargeHistory (ChangedAt, UserName, ComputerName, ProgramName, TableName, Action,
                               ChargeNum, FSN, RowKey, OldValue)
        SELECT now() AT TIME ZONE 'UTC', who, computer, program, 'FSS_Category', 'DELETE',
               Changed.ChargeNum, Charge.FSN, Changed.UNIQUEKEY,
               json_build_object('UNIQUEKEY', Changed.UNIQUEKEY::TEXT,
                                 'ChargeNum', Changed.ChargeNum::TEXT,
                                 'ChoiceID', Changed.ChoiceID::TEXT,
                                 'Category', (SELECT LongDescr FROM CfgChoices WHERE ChoiceID = Changed.ChoiceID))::TEXT
        FROM OldRows Changed
            LEFT JOIN FSS_AFIS Charge ON Charge.ChargeNum = Changed.ChargeNum;
    RETURN NULL;
END
$$;

CREATE TRIGGER FSS_Category_HistoryOnDelete AFTER DELETE ON FSS_Category REFERENCING OLD TABLE AS OldRows
    FOR EACH STATEMENT EXECUTE FUNCTION fss_category_history_delete();

CREATE FUNCTION fss_category_history_update() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER
SET search_path FROM CURRENT AS $$
BEGIN
    INSERT INTO ChargeHistory (ChangedAt, UserName, ComputerName, ProgramName, TableName, Action,
                               ChargeNum, FSN, RowKey, ColumnName, OldValue, NewValue)
        SELECT now() AT TIME ZONE 'UTC', chargecfg_history_user(), chargecfg_history_computer(),
               chargecfg_history_program(), 'FSS_Category', 'UPDATE', NEW.ChargeNum, (SELECT FSN FROM FSS_AFIS WHERE ChargeNum = NEW.ChargeNum), NEW.UNIQUEKEY,
               Changed.Name, Changed.OldValue, Changed.NewValue
        FROM (VALUES ('UNIQUEKEY', OLD.UNIQUEKEY::TEXT, NEW.UNIQUEKEY::TEXT),
                    ('ChargeNum', OLD.ChargeNum::TEXT, NEW.ChargeNum::TEXT),
                    ('ChoiceID', OLD.ChoiceID::TEXT, NEW.ChoiceID::TEXT)) AS Changed (Name, OldValue, NewValue)
        WHERE Changed.OldValue IS DISTINCT FROM Changed.NewValue;
    RETURN NULL;
END
$$;

CREATE TRIGGER FSS_Category_HistoryOnUpdate AFTER UPDATE ON FSS_Category
    FOR EACH ROW EXECUTE FUNCTION fss_category_history_update();

