-- The history of every change to a charge, its UCR and NIBRS codes and its
-- crime categories, written by triggers in the transaction of the change, so
-- that no change is without its history and no history row without its
-- change, whichever program makes it.
--
-- One row per column changed (ColumnName, OldValue, NewValue), or one row for
-- a whole row inserted (NewValue) or deleted (OldValue), given as a JSON object
-- of the row's columns in table order, each value as text. Values are text as
-- the program shows them: bond amounts with two decimals, Yes and No flags as
-- "True" and "False". ChangedAt is in UTC. Who: the login name, computer and
-- program the changing connection gave its session, or what the database
-- knows of a connection that gave none.
--
-- The rows are never changed or deleted: triggers refuse it.

CREATE TABLE ChargeHistory (
    HistoryID    {{IDENTITY}},
    ChangedAt    TIMESTAMP     NOT NULL,
    UserName     VARCHAR(128)  NOT NULL,
    ComputerName VARCHAR(128)  NOT NULL,
    ProgramName  VARCHAR(128)  NOT NULL,
    TableName    VARCHAR(30)   NOT NULL,
    Action       VARCHAR(6)    NOT NULL,
    ChargeNum    INTEGER,
    FSN          VARCHAR(30),
    RowKey       VARCHAR(22),
    ColumnName   VARCHAR(30),
    OldValue     TEXT,
    NewValue     TEXT
);
CREATE INDEX ChargeHistory_Charge ON ChargeHistory (ChargeNum, HistoryID);
CREATE INDEX ChargeHistory_FSN ON ChargeHistory (FSN);
CREATE INDEX ChargeHistory_ChangedAt ON ChargeHistory (ChangedAt);
