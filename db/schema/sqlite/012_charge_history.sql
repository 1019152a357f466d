-- The triggers that write the charge history (the table and its rules are in
-- the shared script). A trigger reads who changes through the functions
-- chargecfg_user(), chargecfg_computer() and chargecfg_program(), which the
-- program's data-access layer gives every connection it opens (an SQLite
-- trigger cannot see who its connection belongs to otherwise). A program
-- without them cannot change the four tables: SQLite refuses its statement
-- with "no such function", so that no change goes unrecorded.

CREATE TRIGGER ChargeHistory_RefuseUpdate BEFORE UPDATE ON ChargeHistory
BEGIN
    SELECT RAISE(ABORT, 'The charge history cannot be changed');
END;

CREATE TRIGGER ChargeHistory_RefuseDelete BEFORE DELETE ON ChargeHistory
BEGIN
    SELECT RAISE(ABORT, 'The charge history cannot be changed');
END;

CREATE TRIGGER FSS_AFIS_HistoryOnInsert AFTER INSERT ON FSS_AFIS
BEGIN
    INSERT INTO ChargeHistory (ChangedAt, UserName, ComputerName, ProgramName, TableName, Action,
                               ChargeNum, FSN, RowKey, NewValue)
    VALUES (strftime('%Y-%m-%d %H:%M:%f', 'now'), chargecfg_user(), chargecfg_computer(), chargecfg_program(),
            'FSS_AFIS', 'INSERT', NEW.ChargeNum, NEW.FSN, NEW.UNIQUEKEY,
            json_object('ChargeNum', CAST(NEW.ChargeNum AS TEXT),
                        'UNIQUEKEY', CAST(NEW.UNIQUEKEY AS TEXT),
                        'FSN', CAST(NEW.FSN AS TEXT),
                        'REF_NUM', CAST(NEW.REF_NUM AS TEXT),
                        'AON', CAST(NEW.AON AS TEXT),
                        'ACL', CAST(NEW.ACL AS TEXT),
                        'ACD', CAST(NEW.ACD AS TEXT),
                        'JUV', CAST(NEW.JUV AS TEXT),
                        'FCICCODEV', CAST(NEW.FCICCODEV AS TEXT),
                        'FSDESC', CAST(NEW.FSDESC AS TEXT),
                        'VIOLATIONCODE', CAST(NEW.VIOLATIONCODE AS TEXT),
                        'FK_ViolationType', CAST(NEW.FK_ViolationType AS TEXT),
                        'BONDAMT',
                            CASE WHEN typeof(NEW.BONDAMT) IN ('integer', 'real') AND round(NEW.BONDAMT, 2) = NEW.BONDAMT THEN printf('%.2f', NEW.BONDAMT) ELSE CAST(NEW.BONDAMT AS TEXT) END,
                        'INACTIVE',
                            CASE WHEN NEW.INACTIVE IS NULL THEN NULL WHEN NEW.INACTIVE THEN 'True' ELSE 'False' END,
                        'SHOWUCM',
                            CASE WHEN NEW.SHOWUCM IS NULL THEN NULL WHEN NEW.SHOWUCM THEN 'True' ELSE 'False' END,
                        'CHARGE_TEMPLATE_ARREST', CAST(NEW.CHARGE_TEMPLATE_ARREST AS TEXT)));
END;

CREATE TRIGGER FSS_AFIS_HistoryOnDelete AFTER DELETE ON FSS_AFIS
BEGIN
    INSERT INTO ChargeHistory (ChangedAt, UserName, ComputerName, ProgramName, TableName, Action,
                               ChargeNum, FSN, RowKey, OldValue)
    VALUES (strftime('%Y-%m-%d %H:%M:%f', 'now'), chargecfg_user(), chargecfg_computer(), chargecfg_program(),
            'FSS_AFIS', 'DELETE', OLD.ChargeNum, OLD.FSN, OLD.UNIQUEKEY,
            json_object('ChargeNum', CAST(OLD.ChargeNum AS TEXT),
                        'UNIQUEKEY', CAST(OLD.UNIQUEKEY AS TEXT),
                        'FSN', CAST(OLD.FSN AS TEXT),
                        'REF_NUM', CAST(OLD.REF_NUM AS TEXT),
                        'AON', CAST(OLD.AON AS TEXT),
                        'ACL', CAST(OLD.ACL AS TEXT),
                        'ACD', CAST(OLD.ACD AS TEXT),
                        'JUV', CAST(OLD.JUV AS TEXT),
                        'FCICCODEV', CAST(OLD.FCICCODEV AS TEXT),
                        'FSDESC', CAST(OLD.FSDESC AS TEXT),
                        'VIOLATIONCODE', CAST(OLD.VIOLATIONCODE AS TEXT),
                        'FK_ViolationType', CAST(OLD.FK_ViolationType AS TEXT),
                        'BONDAMT',
                            CASE WHEN typeof(OLD.BONDAMT) IN ('integer', 'real') AND round(OLD.BONDAMT, 2) = OLD.BONDAMT THEN printf('%.2f', OLD.BONDAMT) ELSE CAST(OLD.BONDAMT AS TEXT) END,
                        'INACTIVE',
                            CASE WHEN OLD.INACTIVE IS NULL THEN NULL WHEN OLD.INACTIVE THEN 'True' ELSE 'False' END,
                        'SHOWUCM',
                            CASE WHEN OLD.SHOWUCM IS NULL THEN NULL WHEN OLD.SHOWUCM THEN 'True' ELSE 'False' END,
                        'CHARGE_TEMPLATE_ARREST', CAST(OLD.CHARGE_TEMPLATE_ARREST AS TEXT)));
END;

CREATE TRIGGER FSS_AFIS_HistoryOnUpdate AFTER UPDATE ON FSS_AFIS
BEGIN
    INSERT INTO ChargeHistory (ChangedAt, UserName, ComputerName, ProgramName, TableName, Action,
                               ChargeNum, FSN, RowKey, ColumnName, OldValue, NewValue)
    SELECT strftime('%Y-%m-%d %H:%M:%f', 'now'), chargecfg_user(), chargecfg_computer(), chargecfg_program(),
           'FSS_AFIS', 'UPDATE', NEW.ChargeNum, NEW.FSN, NEW.UNIQUEKEY,
           Changed.column1, Changed.column2, Changed.column3
    FROM (VALUES ('ChargeNum', CAST(OLD.ChargeNum AS TEXT), CAST(NEW.ChargeNum AS TEXT)),
                 ('UNIQUEKEY', CAST(OLD.UNIQUEKEY AS TEXT), CAST(NEW.UNIQUEKEY AS TEXT)),
                 ('FSN', CAST(OLD.FSN AS TEXT), CAST(NEW.FSN AS TEXT)),
                 ('REF_NUM', CAST(OLD.REF_NUM AS TEXT), CAST(NEW.REF_NUM AS TEXT)),
                 ('AON', CAST(OLD.AON AS TEXT), CAST(NEW.AON AS TEXT)),
                 ('ACL', CAST(OLD.ACL AS TEXT), CAST(NEW.ACL AS TEXT)),
                 ('ACD', CAST(OLD.ACD AS TEXT), CAST(NEW.ACD AS TEXT)),
                 ('JUV', CAST(OLD.JUV AS TEXT), CAST(NEW.JUV AS TEXT)),
                 ('FCICCODEV', CAST(OLD.FCICCODEV AS TEXT), CAST(NEW.FCICCODEV AS TEXT)),
                 ('FSDESC', CAST(OLD.FSDESC AS TEXT), CAST(NEW.FSDESC AS TEXT)),
                 ('VIOLATIONCODE', CAST(OLD.VIOLATIONCODE AS TEXT), CAST(NEW.VIOLATIONCODE AS TEXT)),
                 ('FK_ViolationType', CAST(OLD.FK_ViolationType AS TEXT), CAST(NEW.FK_ViolationType AS TEXT)),
                 ('BONDAMT',
                  CASE WHEN typeof(OLD.BONDAMT) IN ('integer', 'real') AND round(OLD.BONDAMT, 2) = OLD.BONDAMT THEN printf('%.2f', OLD.BONDAMT) ELSE CAST(OLD.BONDAMT AS TEXT) END,
                  CASE WHEN typeof(NEW.BONDAMT) IN ('integer', 'real') AND round(NEW.BONDAMT, 2) = NEW.BONDAMT THEN printf('%.2f', NEW.BONDAMT) ELSE CAST(NEW.BONDAMT AS TEXT) END),
                 ('INACTIVE',
                  CASE WHEN OLD.INACTIVE IS NULL THEN NULL WHEN OLD.INACTIVE THEN 'True' ELSE 'False' END,
                  CASE WHEN NEW.INACTIVE IS NULL THEN NULL WHEN NEW.INACTIVE THEN 'True' ELSE 'False' END),
                 ('SHOWUCM',
                  CASE WHEN OLD.SHOWUCM IS NULL THEN NULL WHEN OLD.SHOWUCM THEN 'True' ELSE 'False' END,
                  CASE WHEN NEW.SHOWUCM IS NULL THEN NULL WHEN NEW.SHOWUCM THEN 'True' ELSE 'False' END),
                 ('CHARGE_TEMPLATE_ARREST', CAST(OLD.CHARGE_TEMPLATE_ARREST AS TEXT), CAST(NEW.CHARGE_TEMPLATE_ARREST AS TEXT))) AS Changed
    WHERE Changed.column2 IS NOT Changed.column3;
END;

CREATE TRIGGER FssUcrNibrsXref_HistoryOnInsert AFTER INSERT ON FssUcrNibrsXref
BEGIN
    INSERT INTO ChargeHistory (ChangedAt, UserName, ComputerName, ProgramName, TableName, Action,
                               ChargeNum, FSN, RowKey, NewValue)
    VALUES (strftime('%Y-%m-%d %H:%M:%f', 'now'), chargecfg_user(), chargecfg_computer(), chargecfg_program(),
            'FssUcrNibrsXref', 'INSERT', NEW.ChargeNum, (SELECT FSN FROM FSS_AFIS WHERE ChargeNum = NEW.ChargeNum), NEW.UNIQUEKEY,
            json_object('UNIQUEKEY', CAST(NEW.UNIQUEKEY AS TEXT),
                        'CodeID', CAST(NEW.CodeID AS TEXT),
                        'ChargeNum', CAST(NEW.ChargeNum AS TEXT),
                        'TypeID', CAST(NEW.TypeID AS TEXT),
                        'Default',
                            CASE WHEN NEW."Default" IS NULL THEN NULL WHEN NEW."Default" THEN 'True' ELSE 'False' END,
                        'Code', (SELECT Code FROM CfgUcrNibrsChoices WHERE CodeID = NEW.CodeID),
                        'Description', (SELECT Description FROM CfgUcrNibrsChoices WHERE CodeID = NEW.CodeID)));
END;

CREATE TRIGGER FssUcrNibrsXref_HistoryOnDelete AFTER DELETE ON FssUcrNibrsXref
BEGIN
    INSERT INTO ChargeHistory (ChangedAt, UserName, ComputerName, ProgramName, TableName, Action,
                               ChargeNum, FSN, RowKey, OldValue)
    VALUES (strftime('%Y-%m-%d %H:%M:%f', 'now'), chargecfg_user(), chargecfg_computer(), chargecfg_program(),
            'FssUcrNibrsXref', 'DELETE', OLD.ChargeNum, (SELECT FSN FROM FSS_AFIS WHERE ChargeNum = OLD.ChargeNum), OLD.UNIQUEKEY,
            json_object('UNIQUEKEY', CAST(OLD.UNIQUEKEY AS TEXT),
                        'CodeID', CAST(OLD.CodeID AS TEXT),
                        'ChargeNum', CAST(OLD.ChargeNum AS TEXT),
                        'TypeID', CAST(OLD.TypeID AS TEXT),
                        'Default',
                            CASE WHEN OLD."Default" IS NULL THEN NULL WHEN OLD."Default" THEN 'True' ELSE 'False' END,
                        'Code', (SELECT Code FROM CfgUcrNibrsChoices WHERE CodeID = OLD.CodeID),
                        'Description', (SELECT Description FROM CfgUcrNibrsChoices WHERE CodeID = OLD.CodeID)));
END;

CREATE TRIGGER FssUcrNibrsXref_HistoryOnUpdate AFTER UPDATE ON FssUcrNibrsXref
BEGIN
    INSERT INTO ChargeHistory (ChangedAt, UserName, ComputerName, ProgramName, TableName, Action,
                               ChargeNum, FSN, RowKey, ColumnName, OldValue, NewValue)
    SELECT strftime('%Y-%m-%d %H:%M:%f', 'now'), chargecfg_user(), chargecfg_computer(), chargecfg_program(),
           'FssUcrNibrsXref', 'UPDATE', NEW.ChargeNum, (SELECT FSN FROM FSS_AFIS WHERE ChargeNum = NEW.ChargeNum), NEW.UNIQUEKEY,
           Changed.column1, Changed.column2, Changed.column3
    FROM (VALUES ('UNIQUEKEY', CAST(OLD.UNIQUEKEY AS TEXT), CAST(NEW.UNIQUEKEY AS TEXT)),
                 ('CodeID', CAST(OLD.CodeID AS TEXT), CAST(NEW.CodeID AS TEXT)),
                 ('ChargeNum', CAST(OLD.ChargeNum AS TEXT), CAST(NEW.ChargeNum AS TEXT)),
                 ('TypeID', CAST(OLD.TypeID AS TEXT), CAST(NEW.TypeID AS TEXT)),
                 ('Default',
                  CASE WHEN OLD."Default" IS NULL THEN NULL WHEN OLD."Default" THEN 'True' ELSE 'False' END,
                  CASE WHEN NEW."Default" IS NULL THEN NULL WHEN NEW."Default" THEN 'True' ELSE 'False' END)) AS Changed
    WHERE Changed.column2 IS NOT Changed.column3;
END;

CREATE TRIGGER FSS_Category_HistoryOnInsert AFTER INSERT ON FSS_Category
BEGIN
    INSERT INTO ChargeHistory (ChangedAt, UserName, ComputerName, ProgramName, TableName, Action,
                               ChargeNum, FSN, RowKey, NewValue)
    VALUES (strftime('%Y-%m-%d %H:%M:%f', 'now'), chargecfg_user(), chargecfg_computer(), chargecfg_program(),
            'FSS_Category', 'INSERT', NEW.ChargeNum, (SELECT FSN FROM FSS_AFIS WHERE ChargeNum = NEW.ChargeNum), NEW.UNIQUEKEY,
            json_object('UNIQUEKEY', CAST(NEW.UNIQUEKEY AS TEXT),
                        'ChargeNum', CAST(NEW.ChargeNum AS TEXT),
                        'ChoiceID', CAST(NEW.ChoiceID AS TEXT),
                        'Category', (SELECT LongDescr FROM CfgChoices WHERE ChoiceID = NEW.ChoiceID)));
END;

CREATE TRIGGER FSS_Category_HistoryOnDelete AFTER DELETE ON FSS_Category
BEGIN
    INSERT INTO ChargeHistory (ChangedAt, UserName, ComputerName, ProgramName, TableName, Action,
                               ChargeNum, FSN, RowKey, OldValue)
    VALUES (strftime('%Y-%m-%d %H:%M:%f', 'now'), chargecfg_user(), chargecfg_computer(), chargecfg_program(),
            'FSS_Category', 'DELETE', OLD.ChargeNum, (SELECT FSN FROM FSS_AFIS WHERE ChargeNum = OLD.ChargeNum), OLD.UNIQUEKEY,
            json_object('UNIQUEKEY', CAST(OLD.UNIQUEKEY AS TEXT),
                        'ChargeNum', CAST(OLD.ChargeNum AS TEXT),
                        'ChoiceID', CAST(OLD.ChoiceID AS TEXT),
                        'Category', (SELECT LongDescr FROM CfgChoices WHERE ChoiceID = OLD.ChoiceID)));
END;

CREATE TRIGGER FSS_Category_HistoryOnUpdate AFTER UPDATE ON FSS_Category
BEGIN
    INSERT INTO ChargeHistory (ChangedAt, UserName, ComputerName, ProgramName, TableName, Action,
                               ChargeNum, FSN, RowKey, ColumnName, OldValue, NewValue)
    SELECT strftime('%Y-%m-%d %H:%M:%f', 'now'), chargecfg_user(), chargecfg_computer(), chargecfg_program(),
           'FSS_Category', 'UPDATE', NEW.ChargeNum, (SELECT FSN FROM FSS_AFIS WHERE ChargeNum = NEW.ChargeNum), NEW.UNIQUEKEY,
           Changed.column1, Changed.column2, Changed.column3
    FROM (VALUES ('UNIQUEKEY', CAST(OLD.UNIQUEKEY AS TEXT), CAST(NEW.UNIQUEKEY AS TEXT)),
                 ('ChargeNum', CAST(OLD.ChargeNum AS TEXT), CAST(NEW.ChargeNum AS TEXT)),
                 ('ChoiceID', CAST(OLD.ChoiceID AS TEXT), CAST(NEW.ChoiceID AS TEXT))) AS Changed
    WHERE Changed.column2 IS NOT Changed.column3;
END;

