-- SQLite cannot change a row before it is stored, so the chain is extended
-- right after: the new row gets the real login, its place and its hash, once.
-- The hash comes from chargecfg_history_hash(previous hash, the row's values in
-- chain order), one of the program's connection functions, like chargecfg_user().
-- A row may be given these only while it has no hash; after that, as before,
-- nothing in it changes.

DROP TRIGGER ChargeHistory_RefuseUpdate;

-- The rows written so far join the chain in the order they were written.
WITH RECURSIVE Chain (HistoryID, Seq, Hash) AS (
    SELECT NULL, 0, '0000000000000000000000000000000000000000000000000000000000000000'
    UNION ALL
    SELECT h.HistoryID, Chain.Seq + 1,
           chargecfg_history_hash(Chain.Hash, Chain.Seq + 1, h.ChangedAt, h.UserName, h.ComputerName,
                                  h.ProgramName, h.SessionLogin, h.ClientAddress, h.TableName, h.Action,
                                  h.ChargeNum, h.FSN, h.RowKey, h.ColumnName, h.OldValue, h.NewValue)
      FROM Chain JOIN ChargeHistory h
        ON h.HistoryID = (SELECT MIN(n.HistoryID) FROM ChargeHistory n
                           WHERE n.HistoryID > COALESCE(Chain.HistoryID, -1))
)
UPDATE ChargeHistory SET ChainSeq = Chain.Seq, RowHash = Chain.Hash
  FROM Chain WHERE ChargeHistory.HistoryID = Chain.HistoryID;

CREATE TRIGGER ChargeHistory_RefuseUpdate BEFORE UPDATE ON ChargeHistory
WHEN OLD.RowHash IS NOT NULL
BEGIN
    SELECT RAISE(ABORT, 'The charge history cannot be changed');
END;

CREATE TRIGGER ChargeHistory_Chain AFTER INSERT ON ChargeHistory
BEGIN
    UPDATE ChargeHistory
       SET SessionLogin = chargecfg_session_login(), ClientAddress = 'local',
           ChainSeq = Previous.Seq + 1,
           RowHash = chargecfg_history_hash(Previous.Hash, Previous.Seq + 1, NEW.ChangedAt, NEW.UserName,
                                            NEW.ComputerName, NEW.ProgramName, chargecfg_session_login(),
                                            'local', NEW.TableName, NEW.Action, NEW.ChargeNum, NEW.FSN,
                                            NEW.RowKey, NEW.ColumnName, NEW.OldValue, NEW.NewValue)
      FROM (SELECT COALESCE(MAX(ChainSeq), 0) AS Seq,
                   COALESCE((SELECT p.RowHash FROM ChargeHistory p
                              WHERE p.ChainSeq = (SELECT MAX(ChainSeq) FROM ChargeHistory)),
                            '0000000000000000000000000000000000000000000000000000000000000000') AS Hash
              FROM ChargeHistory) AS Previous
     WHERE ChargeHistory.HistoryID = NEW.HistoryID;
END;
