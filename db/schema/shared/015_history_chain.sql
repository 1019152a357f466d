-- Who really wrote each history row, and a chain that makes a rewrite of the
-- history visible.
--
-- SessionLogin and ClientAddress are what the database itself knows of the
-- writing connection (on a server its login role and client address; on an
-- SQLite site the operating-system account of the program, and "local"),
-- beside the user name, computer and program that the connection claims.
-- Rows written before these columns existed have neither.
--
-- ChainSeq numbers the rows 1, 2, 3 … in the order they were written, and
-- RowHash is the SHA-256 (hex) of the previous row's RowHash followed by this
-- row's content (the row before the first has 64 zeros), each value given as
-- its length in UTF-8 bytes, ":" and the value, or "-" for none, in the order
-- ChainSeq, ChangedAt (YYYY-MM-DD HH:MM:SS.fff…), UserName, ComputerName,
-- ProgramName, SessionLogin, ClientAddress, TableName, Action, ChargeNum, FSN,
-- RowKey, ColumnName, OldValue, NewValue. Whoever deletes, changes or forges a
-- row must recompute every later hash, and a copy of the latest hash kept
-- elsewhere then no longer appears in the chain.

ALTER TABLE ChargeHistory ADD COLUMN SessionLogin VARCHAR(128);
ALTER TABLE ChargeHistory ADD COLUMN ClientAddress VARCHAR(128);
ALTER TABLE ChargeHistory ADD COLUMN ChainSeq BIGINT;
ALTER TABLE ChargeHistory ADD COLUMN RowHash VARCHAR(64);
CREATE UNIQUE INDEX ChargeHistory_Chain ON ChargeHistory (ChainSeq);
