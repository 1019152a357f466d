/*
 * Checks the charge history's hash chain by replaying it. The rows are read in ChainSeq order as
 * the text the triggers hashed, and each row's hash is recomputed with HashChainLink from the
 * previous head and compared with its RowHash. VerifyHistoryChain reports the first break, the
 * head of the intact part and whether the kept head lies on that part. ChainSelect and RowName
 * only build its query and its messages.
 */
#include "db/VhHistoryChain.h"

#include "platform/core/HashChain.h"
#include "platform/dac/Engine.h"
#include "platform/dac/Fields.h"
#include "platform/dac/MSConnection.h"
#include "platform/dac/MSQuery.h"

#include <algorithm>


namespace {


// The values in chain order as text, with the time as both engines' triggers write it.
QString ChainSelect(TEngineKind AEngine) {
    // ChangedAt must reach HashChainLink as the same text each engine's trigger hashed, so the
    // format differs per engine.
    const QString changedAt = AEngine == TEngineKind::PostgreSQL
                                  ? QStringLiteral("to_char(ChangedAt, 'YYYY-MM-DD HH24:MI:SS.US')")
                                  : QStringLiteral("CAST(ChangedAt AS TEXT)");
    // From Seq onwards the 15 columns follow the chain order. The loop relies on this when it
    // reads HistoryChainValues fields starting at Seq's index.
    return QStringLiteral("SELECT HistoryID, RowHash, CAST(ChainSeq AS TEXT) AS Seq, %1 AS At, UserName, "
                          "ComputerName, ProgramName, SessionLogin, ClientAddress, TableName, Action, "
                          "CAST(ChargeNum AS TEXT) AS Num, FSN, RowKey, ColumnName, OldValue, NewValue "
                          "FROM ChargeHistory ORDER BY ChainSeq, HistoryID")
        .arg(changedAt);
}

QString RowName(TMSQuery& ARow) {
    return QStringLiteral("history row %1 (%2 %3 of charge %4)")
        .arg(ARow.FieldByName(QStringLiteral("HistoryID"))->AsString(),
             ARow.FieldByName(QStringLiteral("Action"))->AsString(),
             ARow.FieldByName(QStringLiteral("TableName"))->AsString(),
             ARow.FieldByName(QStringLiteral("FSN"))->AsString());
}

}  // namespace

bool IsHistoryChainHash(const QString& AText) {
    return AText.size() == HistoryChainStart.size() && std::all_of(AText.cbegin(), AText.cend(), [](QChar c) {
               return c.isDigit() || (c.toLower() >= u'a' && c.toLower() <= u'f');
           });
}

THistoryChainReport VerifyHistoryChain(TMSConnection& AConnection, const QString& AKeptHead) {
    THistoryChainReport report;
    report.Head = HistoryChainStart;
    // A kept head equal to HistoryChainStart counts as found before any row is read, since that is
    // the hash before the first row.
    report.KeptHeadFound = AKeptHead.compare(HistoryChainStart, Qt::CaseInsensitive) == 0;
    TMSQuery rows;
    rows.SetConnection(&AConnection);
    rows.SetReadOnly(true);
    rows.SetSQL(ChainSelect(AConnection.EngineKind()));
    rows.Open();
    const int firstValue = rows.FieldByName(QStringLiteral("Seq"))->Index();
    // Rows keeps counting after a problem, so the report gives the whole history's size, but no
    // later row is checked.
    for (; !rows.Eof(); rows.Next(), ++report.Rows) {
        if (!report.Problem.isEmpty())
            continue;
        const QVariant seq = rows.Fields(firstValue)->Value();
        if (seq.isNull()) {
            report.Problem = RowName(rows) + QStringLiteral(" is outside the chain: it was written past the "
                                                            "history's triggers");
            continue;
        }
        // Rows is the count already read, so the next row must have ChainSeq Rows+1. E.g. after 4
        // rows, ChainSeq 7 reports rows 5 to 6 missing and ChainSeq 6 reports row 5.
        if (seq.toLongLong() != report.Rows + 1) {
            const qint64 first = report.Rows + 1;
            const qint64 last = seq.toLongLong() - 1;
            const QString missing = first == last ? QStringLiteral("row %1 of the chain").arg(first)
                                                  : QStringLiteral("rows %1 to %2 of the chain").arg(first).arg(last);
            report.Problem = QStringLiteral("%1, before %2, %3 missing: the history was cut")
                                 .arg(missing, RowName(rows), first == last ? QStringLiteral("is")
                                                                            : QStringLiteral("are"));
            continue;
        }
        QVariantList values;
        for (int i = 0; i < HistoryChainValues; ++i)
            values.append(rows.Fields(firstValue + i)->Value());
        // Each link is built on the previous verified hash, so Head may advance only after a
        // match.
        const QString hash = HashChainLink(report.Head, values);
        if (hash != rows.FieldByName(QStringLiteral("RowHash"))->AsString()) {
            report.Problem = RowName(rows) + QStringLiteral(" does not match its hash: it, or the row before it "
                                                            "in the chain, was changed or put in");
            continue;
        }
        // After a break, Head stays on the last row that verified, and only rows before the break
        // can set KeptHeadFound.
        report.Head = hash;
        report.KeptHeadFound = report.KeptHeadFound || hash.compare(AKeptHead, Qt::CaseInsensitive) == 0;
    }
    return report;
}
