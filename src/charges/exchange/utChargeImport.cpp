#include "charges/exchange/utChargeImport.h"

#include "charges/exchange/utChargeTables.h"
#include "db/VhMSAccess.h"
#include "db/VhUniqueID.h"
#include "platform/core/Csv.h"
#include "platform/core/Money.h"
#include "platform/dac/Engine.h"
#include "platform/dac/MSConnection.h"
#include "platform/dac/RowsStatement.h"

#include <QHash>
#include <QLocale>
#include <algorithm>
#include <numeric>
#include <optional>

namespace {

constexpr int kChargesPerStatement = 200;
constexpr int kCodeRowsPerStatement = 500;
const QString kChargeTable = QStringLiteral("FSS_AFIS");

// A value as a message shows it: in quotes, and a long one cut, so that a huge field cannot swamp the message.
QString Quoted(const QString& AText) {
    constexpr qsizetype kShown = 40;
    if (AText.size() <= kShown)
        return u'"' + AText + u'"';
    const qsizetype cut = AText.at(kShown - 1).isHighSurrogate() ? kShown - 1 : kShown;
    return QStringLiteral("\"%1…\" (%2 characters)").arg(AText.left(cut)).arg(AText.toUcs4().size());
}

QString Header(int AColumn) {
    return QLatin1String(ExchangeColumns[AColumn].Header);
}

// Which column each field of a line holds; -1 for none.
struct THeader {
    QList<int> ColumnOfField;
    bool Has[ExchangeColumnCount] = {};
};

// The file's title line, or the reasons it is refused.
THeader ReadHeader(const QStringList& AFields, QStringList& AReasons) {
    THeader header;
    for (const QString& field : AFields) {
        const QString title = field.trimmed();
        const auto column = std::find_if(std::begin(ExchangeColumns), std::end(ExchangeColumns),
                                         [&](const TExchangeColumn& c) {
                                             return title.compare(QLatin1String(c.Header), Qt::CaseInsensitive) == 0;
                                         });
        const int index = column == std::end(ExchangeColumns) ? -1 : int(column - std::begin(ExchangeColumns));
        if (index < 0)
            AReasons.append(QStringLiteral("Unknown column %1.").arg(Quoted(title)));
        else if (header.Has[index])
            AReasons.append(QStringLiteral("Column %1 appears twice.").arg(Quoted(Header(index))));
        else
            header.Has[index] = true;
        header.ColumnOfField.append(index);
    }
    for (int key : ExchangeKeyColumns)
        if (!header.Has[key])
            AReasons.append(QStringLiteral("Column %1 is missing.").arg(Quoted(Header(key))));
    return header;
}

QString ListName(TExchangeKind AKind) {
    switch (AKind) {
    case TExchangeKind::UcrCodes: return QStringLiteral("UCR code");
    case TExchangeKind::NibrsCodes: return QStringLiteral("NIBRS code");
    default: return QStringLiteral("crime category");
    }
}

// Turns the fields of one line into the columns' text forms, collecting the
// reasons a field is refused.
class TLineReader {
public:
    TLineReader(const TChargeTables& ATables, QStringList& AReasons) : FTables(ATables), FReasons(AReasons) {}

    QString Read(int AColumn, const QString& AField, QList<int>* ACodes) {
        const TExchangeColumn& column = ExchangeColumns[AColumn];
        switch (column.Kind) {
        case TExchangeKind::Text: return Text(AColumn, AField);
        case TExchangeKind::Amount: return Amount(AColumn, AField);
        case TExchangeKind::YesNo: return YesNo(AColumn, AField);
        case TExchangeKind::ViolationType: return ViolationType(AField);
        default: return List(column.Kind, AField, *ACodes);
        }
    }

private:
    QString Text(int AColumn, const QString& AField) {
        const int width = ExchangeColumns[AColumn].Width;
        const qsizetype length = AField.toUcs4().size();
        if (width > 0 && length > width)
            FReasons.append(QStringLiteral("%1 is %2 characters long; it holds at most %3.")
                                .arg(Header(AColumn))
                                .arg(length)
                                .arg(width));
        return AField;
    }

    QString Amount(int AColumn, const QString& AField) {
        const TMoneyInput amount = ParseMoney(AField, QLocale::c());
        if (amount.Kind == TMoneyInput::Invalid) {
            FReasons.append(QStringLiteral("%1 %2 is not a number: %3").arg(Header(AColumn), Quoted(AField), amount.Reason));
            return AField;
        }
        return amount.Kind == TMoneyInput::Valid ? ExchangeAmount(amount.Cents) : QString();
    }

    QString YesNo(int AColumn, const QString& AField) {
        static const QStringList yes{QStringLiteral("Y"), QStringLiteral("YES"), QStringLiteral("TRUE"),
                                     QStringLiteral("1")};
        static const QStringList no{QString(), QStringLiteral("N"), QStringLiteral("NO"), QStringLiteral("FALSE"),
                                    QStringLiteral("0")};
        const QString value = AField.trimmed().toUpper();
        if (yes.contains(value))
            return ExchangeYesNo(true);
        if (!no.contains(value))
            FReasons.append(QStringLiteral("%1 %2 is neither Y nor N.").arg(Header(AColumn), Quoted(AField)));
        return ExchangeYesNo(false);
    }

    QString ViolationType(const QString& AField) {
        const QString name = AField.trimmed();
        if (name.isEmpty())
            return QString();
        const auto id = FTables.ViolationTypes().IdByText.constFind(name.toUpper());
        if (id == FTables.ViolationTypes().IdByText.constEnd()) {
            FReasons.append(QStringLiteral("Unknown violation type %1.").arg(Quoted(name)));
            return AField;
        }
        return FTables.ViolationTypes().Text(*id);
    }

    // Items are separated by semicolons; an entry whose own text holds one
    // is found by joining the pieces again, the longest match first.
    QString List(TExchangeKind AKind, const QString& AField, QList<int>& ACodes) {
        const TExchangeCodes& codes = FTables.Codes(AKind);
        const QStringList pieces = AField.split(QChar(ExchangeListSeparator));
        for (qsizetype i = 0; i < pieces.size();) {
            if (pieces.at(i).trimmed().isEmpty()) {
                ++i;
                continue;
            }
            qsizetype end = -1;
            int found = 0;
            QString joined;
            for (qsizetype j = i; j < pieces.size(); ++j) {
                joined = j == i ? pieces.at(i) : joined + QChar(ExchangeListSeparator) + pieces.at(j);
                const auto id = codes.IdByText.constFind(joined.trimmed().toUpper());
                if (id != codes.IdByText.constEnd()) {
                    found = *id;
                    end = j;
                }
            }
            if (end < 0) {
                UnknownItem(AKind, pieces.at(i).trimmed());
                ++i;
                continue;
            }
            if (!ACodes.contains(found))
                ACodes.append(found);
            i = end + 1;
        }
        return codes.ListText(ACodes);
    }

    void UnknownItem(TExchangeKind AKind, const QString& AItem) {
        if (AKind == TExchangeKind::Categories)
            FReasons.append(QStringLiteral("Unknown crime category %1.").arg(Quoted(AItem)));
        else if (FTables.State().isEmpty())
            FReasons.append(QStringLiteral("%1 %2 cannot be checked: the agency has no state.")
                                .arg(ListName(AKind), Quoted(AItem)));
        else
            FReasons.append(QStringLiteral("Unknown %1 %2 for the agency's state %3.")
                                .arg(ListName(AKind), Quoted(AItem), FTables.State()));
    }

    const TChargeTables& FTables;
    QStringList& FReasons;
};

QString ChargeKey(const QStringList& AValues) {
    QStringList parts;
    for (int key : ExchangeKeyColumns)
        parts.append(AValues.at(key));
    return parts.join(QChar(0x1F));
}

QStringList NewChargeValues() {
    QStringList values;
    for (const TExchangeColumn& column : ExchangeColumns)
        values.append(column.Kind == TExchangeKind::YesNo || QLatin1String(column.Header) == u"JUV"
                          ? ExchangeYesNo(false)
                          : QString());
    return values;
}

class TPlanner {
public:
    TPlanner(const TChargeTables& ATables, const TImportSettings& ASettings) : FTables(ATables), FSettings(ASettings) {
        // Charges with the same number, level and degree pair with lines in the order they were added.
        QList<int> order(FTables.Charges().size());
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            return FTables.Charges().at(a).ChargeNum < FTables.Charges().at(b).ChargeNum;
        });
        for (int index : order)
            FStoredByKey[ChargeKey(FTables.Charges().at(index).Values)].append(index);
    }

    void AddLine(const TCsvRecord& ARecord, const THeader& AHeader, TImportPlan& APlan) {
        // Spreadsheet programs write rows of empty cells below a table; they hold no charge.
        if (std::all_of(ARecord.Fields.cbegin(), ARecord.Fields.cend(),
                        [](const QString& AField) { return AField.trimmed().isEmpty(); }))
            return;
        QStringList reasons;
        TLineReader reader(FTables, reasons);
        TImportAction action;
        action.Line = ARecord.Line;
        QStringList given(ExchangeColumnCount);
        for (qsizetype f = 0; f < ARecord.Fields.size(); ++f) {
            const int column = AHeader.ColumnOfField.at(f);
            const TExchangeKind kind = ExchangeColumns[column].Kind;
            const bool list = kind == TExchangeKind::UcrCodes || kind == TExchangeKind::NibrsCodes ||
                              kind == TExchangeKind::Categories;
            given[column] = reader.Read(column, ARecord.Fields.at(f), list ? &action.Codes[ExchangeListIndex(kind)] : nullptr);
            if (list)
                action.CodesGiven[ExchangeListIndex(kind)] = true;
        }
        if (!reasons.isEmpty()) {
            APlan.Rejections.append({ARecord.Line, reasons.join(u' ')});
            return;
        }
        QList<int>& stored = FStoredByKey[ChargeKey(given)];
        action.Stored = stored.isEmpty() ? -1 : stored.takeFirst();
        action.Values = action.Stored < 0 ? NewChargeValues() : FTables.Charges().at(action.Stored).Values;
        for (int c = 0; c < ExchangeColumnCount; ++c) {
            if (!AHeader.Has[c])
                continue;
            if (action.Stored >= 0 && action.Values.at(c) != given.at(c))
                action.Changes.append({Header(c), action.Values.at(c), given.at(c)});
            action.Values[c] = given.at(c);
        }
        action.ChargeNumber = action.Values.at(ExchangeKeyColumns[0]);
        action.Level = action.Values.at(ExchangeKeyColumns[1]);
        action.Degree = action.Values.at(ExchangeKeyColumns[2]);
        if (action.Stored < 0) {
            action.Kind = TImportKind::New;
        } else {
            action.UniqueKey = FTables.Charges().at(action.Stored).UniqueKey;
            action.Kind = action.Changes.isEmpty()                         ? TImportKind::Unchanged
                          : FSettings.OnExisting == TOnExisting::Update ? TImportKind::Changed
                                                                          : TImportKind::Skipped;
        }
        APlan.Actions.append(std::move(action));
    }

private:
    const TChargeTables& FTables;
    const TImportSettings& FSettings;
    QHash<QString, QList<int>> FStoredByKey;
};

// The plan, and the reading of the database it was made from (none when the
// file is refused before the database is read).
TImportPlan Plan(TMSConnection& AConnection, const QByteArray& AFile, const TImportSettings& ASettings,
                 std::optional<TChargeTables>& ATables) {
    TImportPlan plan;
    QList<TCsvRecord> records;
    try {
        records = ReadCsv(AFile);
    } catch (const ECsvError& error) {
        plan.Rejections.append({error.Line(), error.Reason()});
        return plan;
    }
    if (records.isEmpty()) {
        plan.Rejections.append({1, QStringLiteral("The file is empty: it has no title line.")});
        return plan;
    }
    QStringList reasons;
    const THeader header = ReadHeader(records.first().Fields, reasons);
    if (!reasons.isEmpty()) {
        plan.Rejections.append({records.first().Line, reasons.join(u' ')});
        return plan;
    }
    ATables.emplace(AConnection, ASettings.State);
    TPlanner planner(*ATables, ASettings);
    for (qsizetype r = 1; r < records.size(); ++r)
        planner.AddLine(records.at(r), header, plan);
    return plan;
}

struct TCancelled {};

// The record locks of the charges an import changes, taken as the charge
// windows take them and dropped when the import ends.
class TChargeLocks {
public:
    TChargeLocks(TMSConnection& AConnection, const TImportPlan& APlan) : FEngine(AConnection.Engine()) {
        const QString database = AConnection.Database();
        QStringList refused;
        try {
            FEngine->PrepareNamedLocks();
            for (const TImportAction& action : APlan.Actions) {
                if (action.Kind != TImportKind::Changed)
                    continue;
                const QString name = RecordLockName(database, kChargeTable, action.UniqueKey);
                if (FEngine->TryNamedLock(name, RecordLockHolder(database, kChargeTable, action.UniqueKey)))
                    FNames.append(name);
                else
                    refused.append(Refusal(action, FEngine->NamedLockHolder(name)));
            }
        } catch (...) {
            Release();
            throw;
        }
        if (!refused.isEmpty()) {
            Release();
            throw EChargeImportError(
                QStringLiteral("Nothing was imported: these charges are being edited elsewhere.\n") +
                refused.join(u'\n'));
        }
    }
    ~TChargeLocks() { Release(); }
    TChargeLocks(const TChargeLocks&) = delete;
    TChargeLocks& operator=(const TChargeLocks&) = delete;

private:
    static QString Refusal(const TImportAction& AAction, const std::optional<TNamedLockHolder>& AHolder) {
        const QString charge = QStringLiteral("Line %1, charge %2 (level %3, degree %4)")
                                   .arg(AAction.Line)
                                   .arg(AAction.ChargeNumber, AAction.Level, AAction.Degree);
        if (!AHolder)
            return charge + QStringLiteral(": locked by another workstation.");
        const QLocale locale = QLocale::system();
        return charge + QStringLiteral(": edited by %1 on %2 with %3 since %4.")
                            .arg(AHolder->UserName, AHolder->ComputerName, AHolder->ProgramName,
                                 locale.toString(AHolder->TimeLocked, QLocale::ShortFormat));
    }

public:
    // Also before the connection connects anew, which ends the engine that holds them.
    void Release() {
        for (const QString& name : std::as_const(FNames))
            FEngine->ReleaseNamedLock(name);
        FNames.clear();
    }

private:
    TDacEngine* FEngine;
    QStringList FNames;
};

QStringList ChargeColumnNames() {
    QStringList names;
    for (const TExchangeColumn& column : ExchangeColumns)
        if (column.DbColumn)
            names.append(QLatin1String(column.DbColumn));
    return names;
}

// Writes a plan's charges and their code rows with a few statements of many rows each.
class TImportWriter {
public:
    TImportWriter(TMSConnection& AConnection, const TChargeTables& ATables, TImportPlan& APlan,
                  const TImportProgress& AProgress)
        : FEngine(AConnection.Engine()), FTables(ATables), FPlan(APlan), FProgress(AProgress) {}

    void Run() {
        QList<TImportAction*> changed;
        QList<TImportAction*> added;
        for (TImportAction& action : FPlan.Actions) {
            if (action.Kind == TImportKind::New)
                action.UniqueKey = NewUniqueKey();
            if (action.Kind == TImportKind::Changed)
                changed.append(&action);
            else if (action.Kind == TImportKind::New)
                added.append(&action);
        }
        FTotal = int(changed.size() + added.size());
        UpdateCharges(changed);
        InsertCharges(added);
        WriteCodeRows(changed, added);
    }

private:
    QVariant DbValue(int AColumn, const QString& AText) const {
        if (AText.isEmpty() && ExchangeColumns[AColumn].Kind != TExchangeKind::YesNo)
            return QVariant();
        switch (ExchangeColumns[AColumn].Kind) {
        case TExchangeKind::Amount: return MoneyValue(ParseMoney(AText, QLocale::c()).Cents);
        case TExchangeKind::YesNo: return AText == ExchangeYesNo(true);
        case TExchangeKind::ViolationType:
            return FTables.ViolationTypeKeys().at(FTables.ViolationTypes().IdByText.value(AText.trimmed().toUpper()));
        default: return AText;
        }
    }

    QVariantList Row(const TImportAction& AAction) const {
        QVariantList row{AAction.UniqueKey};
        for (int c = 0; c < ExchangeColumnCount; ++c)
            if (ExchangeColumns[c].DbColumn)
                row.append(DbValue(c, AAction.Values.at(c)));
        return row;
    }

    // The rows' values come as a list V, from which the server takes each column in its own type.
    static QString ValuesHead() {
        return QStringLiteral("WITH V (K, %1) AS (VALUES ").arg(ChargeColumnNames().join(QStringLiteral(", ")));
    }
    static QString FromValues(const QString& AName) {
        return AName == u"BONDAMT" ? QStringLiteral("CAST(V.BONDAMT AS NUMERIC)") : QStringLiteral("V.") + AName;
    }

    void UpdateCharges(const QList<TImportAction*>& AActions) {
        QStringList sets;
        for (const QString& name : ChargeColumnNames())
            sets.append(name + QStringLiteral(" = ") + FromValues(name));
        TRowsStatement update(FEngine, ValuesHead(),
                              QStringLiteral(") UPDATE FSS_AFIS SET %1 FROM V WHERE FSS_AFIS.UNIQUEKEY = V.K")
                                  .arg(sets.join(QStringLiteral(", "))));
        WriteRows(update, AActions);
    }

    void InsertCharges(const QList<TImportAction*>& AActions) {
        QStringList values;
        for (const QString& name : ChargeColumnNames())
            values.append(FromValues(name));
        TRowsStatement insert(FEngine, ValuesHead(),
                              QStringLiteral(") INSERT INTO FSS_AFIS (UNIQUEKEY, %1) SELECT V.K, %2 FROM V")
                                  .arg(ChargeColumnNames().join(QStringLiteral(", ")), values.join(QStringLiteral(", "))));
        WriteRows(insert, AActions);
    }

    void WriteRows(TRowsStatement& AStatement, const QList<TImportAction*>& AActions) {
        for (const TImportAction* action : AActions) {
            AStatement.AddRow(Row(*action));
            if (AStatement.PendingRows() == kChargesPerStatement)
                Flush(AStatement, kChargesPerStatement);
        }
        Flush(AStatement, AStatement.PendingRows());
    }

    void Flush(TRowsStatement& AStatement, int ACharges) {
        AStatement.Flush();
        FDone += ACharges;
        if (FProgress && !FProgress(FDone, FTotal))
            throw TCancelled{};
    }

    // Code rows the file drops go, those it adds come; the others stay with their keys.
    void WriteCodeRows(const QList<TImportAction*>& AChanged, const QList<TImportAction*>& AAdded) {
        TRowsStatement deleteCodes(FEngine, QStringLiteral("DELETE FROM FssUcrNibrsXref WHERE UNIQUEKEY IN ("),
                                   QStringLiteral(")"));
        TRowsStatement deleteCategories(FEngine, QStringLiteral("DELETE FROM FSS_Category WHERE UNIQUEKEY IN ("),
                                        QStringLiteral(")"));
        // A code row takes its charge's number from the charge's key.
        TRowsStatement insertCodes(
            FEngine, QStringLiteral("WITH V (K, C, T, F) AS (VALUES "),
            QStringLiteral(") INSERT INTO FssUcrNibrsXref (UNIQUEKEY, CodeID, TypeID, ChargeNum) "
                           "SELECT K, C, T, (SELECT ChargeNum FROM FSS_AFIS WHERE UNIQUEKEY = F) FROM V"));
        TRowsStatement insertCategories(
            FEngine, QStringLiteral("WITH V (K, C, F) AS (VALUES "),
            QStringLiteral(") INSERT INTO FSS_Category (UNIQUEKEY, ChoiceID, ChargeNum) "
                           "SELECT K, C, (SELECT ChargeNum FROM FSS_AFIS WHERE UNIQUEKEY = F) FROM V"));
        for (const QList<TImportAction*>* actions : {&AChanged, &AAdded})
            for (const TImportAction* action : *actions)
                for (int list = 0; list < 3; ++list) {
                    if (!action->CodesGiven[list])
                        continue;
                    const QList<TExchangeCodeRow> stored =
                        action->Stored < 0 ? QList<TExchangeCodeRow>() : FTables.Charges().at(action->Stored).Codes[list];
                    QList<int> kept;
                    for (const TExchangeCodeRow& row : stored) {
                        if (action->Codes[list].contains(row.Id) && !kept.contains(row.Id)) {
                            kept.append(row.Id);
                            continue;
                        }
                        TRowsStatement& remove = list == 2 ? deleteCategories : deleteCodes;
                        remove.AddValue(row.UniqueKey);
                        FlushWhenFull(remove);
                    }
                    for (int id : action->Codes[list]) {
                        if (kept.contains(id))
                            continue;
                        if (list == 2)
                            insertCategories.AddRow({NewUniqueKey(), id, action->UniqueKey});
                        else
                            insertCodes.AddRow({NewUniqueKey(), id, list + 1, action->UniqueKey});
                        FlushWhenFull(list == 2 ? insertCategories : insertCodes);
                    }
                }
        for (TRowsStatement* statement : {&deleteCodes, &deleteCategories, &insertCodes, &insertCategories})
            statement->Flush();
    }

    static void FlushWhenFull(TRowsStatement& AStatement) {
        if (AStatement.PendingRows() == kCodeRowsPerStatement)
            AStatement.Flush();
    }

    TDacEngine* FEngine;
    const TChargeTables& FTables;
    TImportPlan& FPlan;
    const TImportProgress& FProgress;
    int FDone = 0;
    int FTotal = 0;
};

}  // namespace

int TImportPlan::Count(TImportKind AKind) const {
    return int(std::count_if(Actions.cbegin(), Actions.cend(),
                             [AKind](const TImportAction& a) { return a.Kind == AKind; }));
}

TImportPlan PlanChargeImport(TMSConnection& AConnection, const QByteArray& AFile, const TImportSettings& ASettings) {
    std::optional<TChargeTables> tables;
    return Plan(AConnection, AFile, ASettings, tables);
}

// A commit whose answer was lost: once connected again, the import was done
// when planning it anew finds nothing left to write; otherwise nothing was.
static void SettleLostCommit(TMSConnection& AConnection, const QByteArray& AFile, const TImportSettings& ASettings,
                             const EDacAnswerLost& ALost) {
    TImportPlan now;
    try {
        now = PlanChargeImport(AConnection, AFile, ASettings);
    } catch (const EDatabaseError& error) {
        throw EChargeImportError(
            QStringLiteral("Whether the charges were imported is not known: the database server cannot be asked now. "
                           "Preview the import again once it answers: it shows what is left to import.\n\n") +
            error.Message());
    }
    if (now.Writes() > 0)
        throw EChargeImportError(
            QStringLiteral("Nothing was imported: the database server did not confirm the import. Import again.\n\n") +
            ALost.Message());
}

bool ApplyChargeImport(TMSConnection& AConnection, const QByteArray& AFile, const TImportSettings& ASettings,
                       const TImportPlan& APreviewed, const TImportProgress& AProgress) {
    if (!APreviewed.Rejections.isEmpty())
        throw EChargeImportError(QStringLiteral("Nothing was imported: %1 of the file's lines are rejected.")
                                     .arg(APreviewed.Rejections.size()));
    AConnection.Open();
    TChargeLocks locks(AConnection, APreviewed);
    AConnection.StartTransaction();
    try {
        std::optional<TChargeTables> tables;
        TImportPlan plan = Plan(AConnection, AFile, ASettings, tables);
        if (!(plan == APreviewed))
            throw EChargeImportError(QStringLiteral(
                "Nothing was imported: the charges changed since the preview. Preview the import again."));
        TImportWriter(AConnection, *tables, plan, AProgress).Run();
        try {
            AConnection.Commit();
        } catch (const EDacAnswerLost& lost) {
            locks.Release();
            SettleLostCommit(AConnection, AFile, ASettings, lost);
        }
        return true;
    } catch (const TCancelled&) {
        AConnection.Rollback();
        return false;
    } catch (...) {
        if (AConnection.InTransaction())
            AConnection.Rollback();
        throw;
    }
}
