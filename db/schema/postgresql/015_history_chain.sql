-- The chain is extended by a trigger that runs as the owner before every
-- history row is stored: it fills in the session's real login and address and
-- the row's place and hash, whatever the inserting statement gave. Writers of
-- history take a transaction lock first, so that rows join the chain in the
-- order of their transactions; each row reads the one before it, which rows
-- written earlier in the same statement already are.

CREATE FUNCTION chargecfg_history_hash(previous TEXT, parts TEXT[]) RETURNS TEXT
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
    content TEXT := previous;
    part TEXT;
BEGIN
    FOREACH part IN ARRAY parts LOOP
        content := content || CASE WHEN part IS NULL THEN '-' ELSE octet_length(part)::TEXT || ':' || part END;
    END LOOP;
    RETURN encode(digest(convert_to(content, 'UTF8'), 'sha256'), 'hex');
END
$$;

CREATE FUNCTION chargecfg_history_parts(h ChargeHistory) RETURNS TEXT[]
LANGUAGE sql IMMUTABLE AS $$
    SELECT ARRAY[h.ChainSeq::TEXT, to_char(h.ChangedAt, 'YYYY-MM-DD HH24:MI:SS.US'), h.UserName::TEXT,
                 h.ComputerName::TEXT, h.ProgramName::TEXT, h.SessionLogin::TEXT, h.ClientAddress::TEXT,
                 h.TableName::TEXT, h.Action::TEXT, h.ChargeNum::TEXT, h.FSN::TEXT, h.RowKey::TEXT,
                 h.ColumnName::TEXT, h.OldValue, h.NewValue]
$$;

CREATE FUNCTION charge_history_chain() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER AS $$
DECLARE
    previous RECORD;
BEGIN
    -- Any fixed pair of keys serves; the pair form is apart from the record locks' single keys.
    PERFORM pg_advisory_xact_lock(7201, 1);
    SELECT h.ChainSeq, h.RowHash INTO previous FROM ChargeHistory h
     WHERE h.ChainSeq IS NOT NULL ORDER BY h.ChainSeq DESC LIMIT 1;
    NEW.SessionLogin := session_user;
    NEW.ClientAddress := COALESCE(host(inet_client_addr()), 'local');
    NEW.ChainSeq := COALESCE(previous.ChainSeq, 0) + 1;
    NEW.RowHash := chargecfg_history_hash(COALESCE(previous.RowHash, repeat('0', 64)),
                                          chargecfg_history_parts(NEW));
    RETURN NEW;
END
$$;

-- The rows written so far join the chain in the order they were written.
ALTER TABLE ChargeHistory DISABLE TRIGGER ChargeHistory_RefuseChange;
DO $$
DECLARE
    written ChargeHistory;
    seq BIGINT := 0;
    hash TEXT := repeat('0', 64);
BEGIN
    FOR written IN SELECT * FROM ChargeHistory ORDER BY HistoryID LOOP
        seq := seq + 1;
        written.ChainSeq := seq;
        hash := chargecfg_history_hash(hash, chargecfg_history_parts(written));
        UPDATE ChargeHistory SET ChainSeq = seq, RowHash = hash WHERE HistoryID = written.HistoryID;
    END LOOP;
END
$$;
ALTER TABLE ChargeHistory ENABLE TRIGGER ChargeHistory_RefuseChange;

CREATE TRIGGER ChargeHistory_Chain BEFORE INSERT ON ChargeHistory
    FOR EACH ROW EXECUTE FUNCTION charge_history_chain();

SELECT chargecfg_pin_search_path(ARRAY['chargecfg_history_hash(TEXT, TEXT[])',
                                       'chargecfg_history_parts(ChargeHistory)', 'charge_history_chain()']);
