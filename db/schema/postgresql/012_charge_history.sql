-- The triggers that write the charge history (the table and its rules are in
-- the shared script). Who changes: the settings chargecfg.user,
-- chargecfg.computer and chargecfg.program that the program's connections
-- set for their sessions; a session without them is recorded with its server
-- login, its client address ("local" over the socket) and its application name.
--
-- The trigger functions run as the owner of the schema, so that a role that
-- may change charges needs no right to write the history itself; nobody is
-- granted that right, and triggers refuse changing or emptying the history
-- even to the owner.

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

CREATE FUNCTION fss_afis_history() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER SET search_path FROM CURRENT AS $$
BEGIN
    IF TG_OP = 'INSERT' THEN
        INSERT INTO ChargeHistory (ChangedAt, UserName, ComputerName, ProgramName, TableName, Action,
                                   ChargeNum, FSN, RowKey, NewValue)
        VALUES (now() AT TIME ZONE 'UTC', chargecfg_history_user(), chargecfg_history_computer(),
                chargecfg_history_program(), 'FSS_AFIS', 'INSERT', NEW.ChargeNum, NEW.FSN, NEW.UNIQUEKEY,
                json_build_object('ChargeNum', NEW.ChargeNum::TEXT,
                                  'UNIQUEKEY', NEW.UNIQUEKEY::TEXT,
                                  'FSN', NEW.FSN::TEXT,
                                  'REF_NUM', NEW.REF_NUM::TEXT,
                                  'AON', NEW.AON::TEXT,
                                  'ACL', NEW.ACL::TEXT,
                                  'ACD', NEW.ACD::TEXT,
                                  'JUV', NEW.JUV::TEXT,
                                  'FCICCODEV', NEW.FCICCODEV::TEXT,
                                  'FSDESC', NEW.FSDESC::TEXT,
                                  'VIOLATIONCODE', NEW.VIOLATIONCODE::TEXT,
                                  'FK_ViolationType', NEW.FK_ViolationType::TEXT,
                                  'BONDAMT', chargecfg_history_amount(NEW.BONDAMT),
                                  'INACTIVE', chargecfg_history_flag(NEW.INACTIVE),
                                  'SHOWUCM', chargecfg_history_flag(NEW.SHOWUCM),
                                  'CHARGE_TEMPLATE_ARREST', NEW.CHARGE_TEMPLATE_ARREST::TEXT)::TEXT);
    ELSIF TG_OP = 'DELETE' THEN
        INSERT INTO ChargeHistory (ChangedAt, UserName, ComputerName, ProgramName, TableName, Action,
                                   ChargeNum, FSN, RowKey, OldValue)
        VALUES (now() AT TIME ZONE 'UTC', chargecfg_history_user(), chargecfg_history_computer(),
                chargecfg_history_program(), 'FSS_AFIS', 'DELETE', OLD.ChargeNum, OLD.FSN, OLD.UNIQUEKEY,
                json_build_object('ChargeNum', OLD.ChargeNum::TEXT,
                                  'UNIQUEKEY', OLD.UNIQUEKEY::TEXT,
                                  'FSN', OLD.FSN::TEXT,
                                  'REF_NUM', OLD.REF_NUM::TEXT,
                                  'AON', OLD.AON::TEXT,
                                  'ACL', OLD.ACL::TEXT,
                                  'ACD', OLD.ACD::TEXT,
                                  'JUV', OLD.JUV::TEXT,
                                  'FCICCODEV', OLD.FCICCODEV::TEXT,
                                  'FSDESC', OLD.FSDESC::TEXT,
                                  'VIOLATIONCODE', OLD.VIOLATIONCODE::TEXT,
                                  'FK_ViolationType', OLD.FK_ViolationType::TEXT,
                                  'BONDAMT', chargecfg_history_amount(OLD.BONDAMT),
                                  'INACTIVE', chargecfg_history_flag(OLD.INACTIVE),
                                  'SHOWUCM', chargecfg_history_flag(OLD.SHOWUCM),
                                  'CHARGE_TEMPLATE_ARREST', OLD.CHARGE_TEMPLATE_ARREST::TEXT)::TEXT);
    ELSE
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
    END IF;
    RETURN NULL;
END
$$;

CREATE TRIGGER FSS_AFIS_History AFTER INSERT OR UPDATE OR DELETE ON FSS_AFIS
    FOR EACH ROW EXECUTE FUNCTION fss_afis_history();

CREATE FUNCTION fssucrnibrsxref_history() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER SET search_path FROM CURRENT AS $$
BEGIN
    IF TG_OP = 'INSERT' THEN
        INSERT INTO ChargeHistory (ChangedAt, UserName, ComputerName, ProgramName, TableName, Action,
                                   ChargeNum, FSN, RowKey, NewValue)
        VALUES (now() AT TIME ZONE 'UTC', chargecfg_history_user(), chargecfg_history_computer(),
                chargecfg_history_program(), 'FssUcrNibrsXref', 'INSERT', NEW.ChargeNum, (SELECT FSN FROM FSS_AFIS WHERE ChargeNum = NEW.ChargeNum), NEW.UNIQUEKEY,
                json_build_object('UNIQUEKEY', NEW.UNIQUEKEY::TEXT,
                                  'CodeID', NEW.CodeID::TEXT,
                                  'ChargeNum', NEW.ChargeNum::TEXT,
                                  'TypeID', NEW.TypeID::TEXT,
                                  'Default', chargecfg_history_flag(NEW."Default"),
                                  'Code', (SELECT Code FROM CfgUcrNibrsChoices WHERE CodeID = NEW.CodeID),
                                  'Description', (SELECT Description FROM CfgUcrNibrsChoices WHERE CodeID = NEW.CodeID))::TEXT);
    ELSIF TG_OP = 'DELETE' THEN
        INSERT INTO ChargeHistory (ChangedAt, UserName, ComputerName, ProgramName, TableName, Action,
                                   ChargeNum, FSN, RowKey, OldValue)
        VALUES (now() AT TIME ZONE 'UTC', chargecfg_history_user(), chargecfg_history_computer(),
                chargecfg_history_program(), 'FssUcrNibrsXref', 'DELETE', OLD.ChargeNum, (SELECT FSN FROM FSS_AFIS WHERE ChargeNum = OLD.ChargeNum), OLD.UNIQUEKEY,
                json_build_object('UNIQUEKEY', OLD.UNIQUEKEY::TEXT,
                                  'CodeID', OLD.CodeID::TEXT,
                                  'ChargeNum', OLD.ChargeNum::TEXT,
                                  'TypeID', OLD.TypeID::TEXT,
                                  'Default', chargecfg_history_flag(OLD."Default"),
                                  'Code', (SELECT Code FROM CfgUcrNibrsChoices WHERE CodeID = OLD.CodeID),
                                  'Description', (SELECT Description FROM CfgUcrNibrsChoices WHERE CodeID = OLD.CodeID))::TEXT);
    ELSE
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
    END IF;
    RETURN NULL;
END
$$;

CREATE TRIGGER FssUcrNibrsXref_History AFTER INSERT OR UPDATE OR DELETE ON FssUcrNibrsXref
    FOR EACH ROW EXECUTE FUNCTION fssucrnibrsxref_history();

CREATE FUNCTION fss_category_history() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER SET search_path FROM CURRENT AS $$
BEGIN
    IF TG_OP = 'INSERT' THEN
        INSERT INTO ChargeHistory (ChangedAt, UserName, ComputerName, ProgramName, TableName, Action,
                                   ChargeNum, FSN, RowKey, NewValue)
        VALUES (now() AT TIME ZONE 'UTC', chargecfg_history_user(), chargecfg_history_computer(),
                chargecfg_history_program(), 'FSS_Category', 'INSERT', NEW.ChargeNum, (SELECT FSN FROM FSS_AFIS WHERE ChargeNum = NEW.ChargeNum), NEW.UNIQUEKEY,
                json_build_object('UNIQUEKEY', NEW.UNIQUEKEY::TEXT,
                                  'ChargeNum', NEW.ChargeNum::TEXT,
                                  'ChoiceID', NEW.ChoiceID::TEXT,
                                  'Category', (SELECT LongDescr FROM CfgChoices WHERE ChoiceID = NEW.ChoiceID))::TEXT);
    ELSIF TG_OP = 'DELETE' THEN
        INSERT INTO ChargeHistory (ChangedAt, UserName, ComputerName, ProgramName, TableName, Action,
                                   ChargeNum, FSN, RowKey, OldValue)
        VALUES (now() AT TIME ZONE 'UTC', chargecfg_history_user(), chargecfg_history_computer(),
                chargecfg_history_program(), 'FSS_Category', 'DELETE', OLD.ChargeNum, (SELECT FSN FROM FSS_AFIS WHERE ChargeNum = OLD.ChargeNum), OLD.UNIQUEKEY,
                json_build_object('UNIQUEKEY', OLD.UNIQUEKEY::TEXT,
                                  'ChargeNum', OLD.ChargeNum::TEXT,
                                  'ChoiceID', OLD.ChoiceID::TEXT,
                                  'Category', (SELECT LongDescr FROM CfgChoices WHERE ChoiceID = OLD.ChoiceID))::TEXT);
    ELSE
        INSERT INTO ChargeHistory (ChangedAt, UserName, ComputerName, ProgramName, TableName, Action,
                                   ChargeNum, FSN, RowKey, ColumnName, OldValue, NewValue)
        SELECT now() AT TIME ZONE 'UTC', chargecfg_history_user(), chargecfg_history_computer(),
               chargecfg_history_program(), 'FSS_Category', 'UPDATE', NEW.ChargeNum, (SELECT FSN FROM FSS_AFIS WHERE ChargeNum = NEW.ChargeNum), NEW.UNIQUEKEY,
               Changed.Name, Changed.OldValue, Changed.NewValue
        FROM (VALUES ('UNIQUEKEY', OLD.UNIQUEKEY::TEXT, NEW.UNIQUEKEY::TEXT),
                    ('ChargeNum', OLD.ChargeNum::TEXT, NEW.ChargeNum::TEXT),
                    ('ChoiceID', OLD.ChoiceID::TEXT, NEW.ChoiceID::TEXT)) AS Changed (Name, OldValue, NewValue)
        WHERE Changed.OldValue IS DISTINCT FROM Changed.NewValue;
    END IF;
    RETURN NULL;
END
$$;

CREATE TRIGGER FSS_Category_History AFTER INSERT OR UPDATE OR DELETE ON FSS_Category
    FOR EACH ROW EXECUTE FUNCTION fss_category_history();

