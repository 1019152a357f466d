-- Charges (CFG): the charge table, its UCR and NIBRS codes, crime categories
-- and violation types. A charge's code and category rows go with it.

CREATE TABLE CfgViolationTypes (
    UniqueKey   VARCHAR(22) NOT NULL PRIMARY KEY,
    Description VARCHAR(50) NOT NULL,
    Include     BOOLEAN     NOT NULL DEFAULT TRUE,
    SortOrder   INTEGER     NOT NULL DEFAULT 0
);

CREATE TABLE CfgUcrNibrsChoices (
    CodeID      {{IDENTITY}},
    Code        VARCHAR(4)   NOT NULL,
    Description VARCHAR(100),
    TypeID      INTEGER      NOT NULL,
    STATE       VARCHAR(2)   NOT NULL,
    UniqueKey   VARCHAR(22)  NOT NULL UNIQUE
);
CREATE INDEX CfgUcrNibrsChoices_State ON CfgUcrNibrsChoices (STATE, TypeID, Code);

CREATE TABLE FSS_AFIS (
    ChargeNum              {{IDENTITY}},
    UNIQUEKEY              VARCHAR(22)   NOT NULL UNIQUE,
    FSN                    VARCHAR(30),
    REF_NUM                VARCHAR(10),
    AON                    VARCHAR(4),
    ACL                    VARCHAR(1),
    ACD                    VARCHAR(1),
    JUV                    VARCHAR(1),
    FCICCODEV              VARCHAR(40),
    FSDESC                 VARCHAR(250),
    VIOLATIONCODE          VARCHAR(5),
    FK_ViolationType       VARCHAR(22),
    BONDAMT                NUMERIC(12, 2),
    INACTIVE               BOOLEAN       NOT NULL DEFAULT FALSE,
    SHOWUCM                BOOLEAN       NOT NULL DEFAULT FALSE,
    CHARGE_TEMPLATE_ARREST TEXT
);
CREATE INDEX FSS_AFIS_FSN ON FSS_AFIS (FSN, ACL);
CREATE INDEX FSS_AFIS_Level ON FSS_AFIS (ACL, ACD);

CREATE TABLE FssUcrNibrsXref (
    UNIQUEKEY VARCHAR(22) NOT NULL PRIMARY KEY,
    CodeID    INTEGER,
    ChargeNum INTEGER     NOT NULL REFERENCES FSS_AFIS (ChargeNum) ON DELETE CASCADE,
    TypeID    INTEGER     NOT NULL,
    "Default" BOOLEAN     DEFAULT FALSE
);
CREATE INDEX FssUcrNibrsXref_Charge ON FssUcrNibrsXref (ChargeNum, TypeID);

CREATE TABLE FSS_Category (
    UNIQUEKEY VARCHAR(22) NOT NULL PRIMARY KEY,
    ChargeNum INTEGER     NOT NULL REFERENCES FSS_AFIS (ChargeNum) ON DELETE CASCADE,
    ChoiceID  INTEGER
);
CREATE INDEX FSS_Category_Charge ON FSS_Category (ChargeNum);
