#pragma once

#include <QString>

class TMSConnection;

// The chain over the charge history: each row's RowHash is the SHA-256 (hex)
// of the previous row's hash followed by the row's values in chain order
// (ChainSeq, ChangedAt, UserName, ComputerName, ProgramName, SessionLogin,
// ClientAddress, TableName, Action, ChargeNum, FSN, RowKey, ColumnName,
// OldValue, NewValue), each as its UTF-8 length, ":" and its text, or "-"
// for none (HashChainLink). The triggers of both engines write it (on SQLite
// through the connection function chargecfg_history_hash(previous hash, the
// values in chain order…)); these functions read it.

// The hash before the first row, and the head of an empty history.
inline const QString HistoryChainStart = QString(64, QLatin1Char('0'));

inline constexpr int HistoryChainValues = 15;

// AText has the form of a chain hash: 64 hexadecimal digits, in either case.
bool IsHistoryChainHash(const QString& AText);

struct THistoryChainReport {
    qint64 Rows = 0;           // rows in the history
    QString Head;              // the latest row's hash (HistoryChainStart for none)
    QString Problem;           // the first row that breaks the chain; empty when none does
    bool KeptHeadFound = false; // the kept head given is a hash of the intact chain
};

// Walks the whole history. AKeptHead, when given, is a head printed earlier:
// it must be the hash of a row before which nothing was rewritten.
THistoryChainReport VerifyHistoryChain(TMSConnection& AConnection, const QString& AKeptHead = QString());
