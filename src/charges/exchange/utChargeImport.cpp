/*
 * Reads a charge file laid out in the exchange columns and turns each line into one of two
 * results. It is either an action on the stored charges (new, changed, unchanged or skipped) or a
 * rejection with its reasons. PlanChargeImport builds the preview plan without writing anything.
 * ApplyChargeImport takes record locks, starts a transaction and reads the file again through the
 * same planner, writing only while each line yields exactly the action the preview showed, so any
 * change in between refuses the whole import. TPlanner pairs lines with stored charges by number,
 * level and degree, and sends results to a TLineSink. TPlanSink keeps them, while TWriteSink
 * passes new and changed charges to TImportWriter, which batches multi-row statements.
 */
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

// Charge rows gathered in one insert or update statement before it is sent.
constexpr int kChargesPerStatement = 200;
// Code or category rows per statement. When one of these statements is full, the pending charges
// are sent first.
constexpr int kCodeRowsPerStatement = 500;
const QString kChargeTable = QStringLiteral("FSS_AFIS");

// The characters of a value that a message or a rejected line shows, so that a huge field cannot swamp them.
constexpr qsizetype kShown = 40;

// A long value's first characters, with an ellipsis.
QString Cut(const QString& AText) {
    // Only called on text longer than kShown, so index 39 exists. A high surrogate there would
    // split a character, so the cut drops it and keeps 39 units.
    const qsizetype cut = AText.at(kShown - 1).isHighSurrogate() ? kShown - 1 : kShown;
    return AText.left(cut) + u'…';
}

// A value as a message shows it: in quotes, and a long one cut, with its length.
QString Quoted(const QString& AText) {
    if (AText.size() <= kShown)
        return u'"' + AText + u'"';
    // The length is counted in code points. For example, 50 emoji are 100 UTF-16 units, so they
    // are cut, but the message shows "(50 characters)".
    return QStringLiteral("\"%1\" (%2 characters)").arg(Cut(AText)).arg(AText.toUcs4().size());
}

QString Header(int AColumn) {
    return QLatin1String(ExchangeColumns[AColumn].Header);
}

// Which column each field of a line holds; -1 for none.
struct THeader {
    // Indexed by field position in each line; it has one entry per field of the title line.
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
        // An unknown or repeated title still gets an entry, so the field positions stay aligned.
        // Both cases also add a reason, so an accepted header maps each field to a distinct real
        // column.
        if (index < 0)
            AReasons.append(QStringLiteral("Unknown column %1.").arg(Quoted(title)));
        else if (header.Has[index])
            AReasons.append(QStringLiteral("Column %1 appears twice.").arg(Quoted(Header(index))));
        else
            header.Has[index] = true;
        header.ColumnOfField.append(index);
    }
    // The key columns must all be present, because their values are what pair a line with a stored
    // charge.
    for (int key : ExchangeKeyColumns)
        if (!header.Has[key])
            AReasons.append(QStringLiteral("Column %1 is missing.").arg(Quoted(Header(key))));
    return header;
}

// The default branch covers crime categories and any list kind other than UCR and NIBRS.
QString ListName(TExchangeKind AKind, bool APlural) {
    switch (AKind) {
    case TExchangeKind::UcrCodes: return APlural ? QStringLiteral("UCR codes") : QStringLiteral("UCR code");
    case TExchangeKind::NibrsCodes: return APlural ? QStringLiteral("NIBRS codes") : QStringLiteral("NIBRS code");
    default: return APlural ? QStringLiteral("crime categories") : QStringLiteral("crime category");
    }
}

// Items as a message names them: the first few, then how many more.
QString QuotedItems(const QStringList& AItems) {
    // For example, seven items give five quoted names followed by " and 2 more".
    constexpr qsizetype kNamed = 5;
    QStringList quoted;
    for (qsizetype i = 0; i < std::min(AItems.size(), kNamed); ++i)
        quoted.append(Quoted(AItems.at(i)));
    QString text = quoted.join(QStringLiteral(", "));
    if (AItems.size() > kNamed)
        text += QStringLiteral(" and %1 more").arg(AItems.size() - kNamed);
    return text;
}

// Turns the fields of one line into the columns' text forms, collecting the
// reasons a field is refused.
class TLineReader {
public:
    // Both references must outlive the reader. The reasons from every field of one line gather in
    // the same list.
    TLineReader(const TChargeTables& ATables, QStringList& AReasons) : FTables(ATables), FReasons(AReasons) {}

    // ALength: the field's whole length in characters, which the file may hold cut.
    QString Read(int AColumn, const QString& AField, qsizetype ALength, QList<int>* ACodes) {
        const TExchangeColumn& column = ExchangeColumns[AColumn];
        // The check uses the field's full length, so a field the reader cut still reports its real
        // size. The raw field is returned because the line will be rejected anyway.
        if (ALength > column.Width) {
            FReasons.append(QStringLiteral("%1 is %2 characters long; it holds at most %3.")
                                .arg(Header(AColumn))
                                .arg(ALength)
                                .arg(column.Width));
            return AField;
        }
        switch (column.Kind) {
        case TExchangeKind::Text: return AField;
        case TExchangeKind::Amount: return Amount(AColumn, AField);
        case TExchangeKind::YesNo: return YesNo(AColumn, AField);
        case TExchangeKind::ViolationType: return ViolationType(AField);
        // AddLine passes a code list only for UcrCodes, NibrsCodes and Categories, which are the
        // kinds that reach this branch.
        default: return List(column.Kind, AField, *ACodes);
        }
    }

private:
    QString Amount(int AColumn, const QString& AField) {
        // Parsed in the C locale, so amounts in the file use a point as the decimal mark whatever
        // the system's locale.
        const TMoneyInput amount = ParseMoney(AField, QLocale::c());
        if (amount.Kind == TMoneyInput::Invalid) {
            FReasons.append(QStringLiteral("%1 %2 is not a number: %3").arg(Header(AColumn), Quoted(AField), amount.Reason));
            return AField;
        }
        // A valid amount is rewritten from its cents in the exchange form, so "5" and "5.00"
        // become the same text. Any other result kind gives empty text.
        return amount.Kind == TMoneyInput::Valid ? ExchangeAmount(amount.Cents) : QString();
    }

    QString YesNo(int AColumn, const QString& AField) {
        static const QStringList yes{QStringLiteral("Y"), QStringLiteral("YES"), QStringLiteral("TRUE"),
                                     QStringLiteral("1")};
        static const QStringList no{QString(), QStringLiteral("N"), QStringLiteral("NO"), QStringLiteral("FALSE"),
                                    QStringLiteral("0")};
        // The value is trimmed and upper-cased, so " y " and "Yes" both count as yes, and an empty
        // field counts as no.
        const QString value = AField.trimmed().toUpper();
        if (yes.contains(value))
            return ExchangeYesNo(true);
        if (!no.contains(value))
            FReasons.append(QStringLiteral("%1 %2 is neither Y nor N.").arg(Header(AColumn), Quoted(AField)));
        // An unrecognized value is recorded as a reason but still yields no; the line is rejected,
        // so that value is never used.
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
        // A known name is replaced by the table's own text for its id, so differences in case or
        // spacing in the file do not show as a change.
        return FTables.ViolationTypes().Text(*id);
    }

    // Items are separated by semicolons; an entry whose own text holds one
    // is found by joining the pieces again, the longest match first. A join
    // longer than every entry's text can match none, so no more are tried.
    QString List(TExchangeKind AKind, const QString& AField, QList<int>& ACodes) {
        // Example with entries "Theft" and "Theft; auto": the field "Theft; auto;Fraud" splits
        // into three pieces. From piece 0, "Theft" matches and then "Theft; auto" matches; the
        // later match overwrites the first, so reading resumes at piece 2 with "Fraud".
        const TExchangeCodes& codes = FTables.Codes(AKind);
        const QStringList pieces = AField.split(QChar(ExchangeListSeparator));
        QStringList unknown;
        for (qsizetype i = 0; i < pieces.size();) {
            // Empty pieces, from doubled or trailing separators, are skipped.
            if (pieces.at(i).trimmed().isEmpty()) {
                ++i;
                continue;
            }
            qsizetype end = -1;
            int found = 0;
            QString joined;
            for (qsizetype j = i; j < pieces.size(); ++j) {
                if (j > i)
                    joined += QChar(ExchangeListSeparator);
                joined += pieces.at(j);
                const QString text = joined.trimmed();
                if (text.size() > codes.LongestText)
                    break;
                // The lookup uses upper case, so matching ignores case.
                const auto id = codes.IdByText.constFind(text.toUpper());
                if (id != codes.IdByText.constEnd()) {
                    found = *id;
                    end = j;
                }
            }
            if (end < 0) {
                // An unmatched piece is named once per list, ignoring case, and the scan moves on
                // by a single piece.
                if (!unknown.contains(pieces.at(i).trimmed(), Qt::CaseInsensitive))
                    unknown.append(pieces.at(i).trimmed());
                ++i;
                continue;
            }
            // A code named twice is kept once, in the order it was first found.
            if (!ACodes.contains(found))
                ACodes.append(found);
            i = end + 1;
        }
        if (!unknown.isEmpty())
            UnknownItems(AKind, unknown);
        // The field's text is rebuilt from the found ids, so it compares in the code table's own
        // form.
        return codes.ListText(ACodes);
    }

    // One reason for all of a list's unknown items, each named once.
    void UnknownItems(TExchangeKind AKind, const QStringList& AItems) {
        // The plural is used when more than one item is unknown.
        const QString name = ListName(AKind, AItems.size() > 1);
        if (AKind == TExchangeKind::Categories)
            FReasons.append(QStringLiteral("Unknown %1 %2.").arg(name, QuotedItems(AItems)));
        else if (FTables.State().isEmpty())
            FReasons.append(QStringLiteral("%1 %2 cannot be checked: the agency has no state.").arg(name, QuotedItems(AItems)));
        else
            FReasons.append(QStringLiteral("Unknown %1 %2 for the agency's state %3.")
                                .arg(name, QuotedItems(AItems), FTables.State()));
    }

    const TChargeTables& FTables;
    QStringList& FReasons;
};

QString ChargeKey(const QStringList& AValues) {
    QStringList parts;
    for (int key : ExchangeKeyColumns)
        parts.append(AValues.at(key));
    // The unit separator U+001F joins the parts, so "A"+"BC" and "AB"+"C" give different keys.
    return parts.join(QChar(0x1F));
}

QStringList NewChargeValues() {
    QStringList values;
    // Starting values of a new charge: every yes/no column and the JUV column start as no, and all
    // other columns start empty. Columns the file lacks keep these values.
    for (const TExchangeColumn& column : ExchangeColumns)
        values.append(column.Kind == TExchangeKind::YesNo || QLatin1String(column.Header) == u"JUV"
                          ? ExchangeYesNo(false)
                          : QString());
    return values;
}

// One line's action with what writing it takes.
struct TLineAction {
    TImportAction Action;
    QStringList Values;       // the text of every column after the import
    QList<int> Codes[3];      // UCR codes, NIBRS codes, crime categories after the import
    bool CodesGiven[3] = {};  // whether the file has the list's column
};

// Where a reading's lines go: a plan keeps them, an import writes them.
class TLineSink {
public:
    virtual ~TLineSink() = default;
    virtual void Action(TLineAction&& AAction) = 0;
    virtual void Rejection(TImportRejection&& ARejection) = 0;
};

class TPlanner {
public:
    TPlanner(const TChargeTables& ATables, const TImportSettings& ASettings, const THeader& AHeader)
        : FTables(ATables), FSettings(ASettings), FHeader(AHeader) {
        // Charges with the same number, level and degree pair with lines in the order they were added.
        QList<int> order(FTables.Charges().size());
        std::iota(order.begin(), order.end(), 0);
        // For example, two stored charges with the same key and ChargeNums 7 and 3 pair with that
        // key's first and second lines as 3, then 7.
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            return FTables.Charges().at(a).ChargeNum < FTables.Charges().at(b).ChargeNum;
        });
        for (int index : order)
            FStoredByKey[ChargeKey(FTables.Charges().at(index).Values)].append(index);
    }

    void AddLine(const TCsvRecord& ARecord, TLineSink& ASink) {
        // The fields of a line that is not well-formed are not checked: which column each holds is not known.
        if (!ARecord.Faults.isEmpty()) {
            ASink.Rejection(Rejection(ARecord, ARecord.Faults.join(u' ')));
            return;
        }
        // Spreadsheet programs write rows of empty cells below a table; they hold no charge.
        if (std::all_of(ARecord.Fields.cbegin(), ARecord.Fields.cend(),
                        [](const QString& AField) { return AField.trimmed().isEmpty(); }))
            return;
        QStringList reasons;
        TLineReader reader(FTables, reasons);
        TLineAction line;
        TImportAction& action = line.Action;
        action.Line = ARecord.Line;
        // Only the columns named in the title line are filled. The merge below copies only those,
        // guarded by FHeader.Has.
        QStringList given(ExchangeColumnCount);
        for (qsizetype f = 0; f < ARecord.Fields.size(); ++f) {
            const int column = FHeader.ColumnOfField.at(f);
            const TExchangeKind kind = ExchangeColumns[column].Kind;
            const bool list = kind == TExchangeKind::UcrCodes || kind == TExchangeKind::NibrsCodes ||
                              kind == TExchangeKind::Categories;
            // Only list columns get a code list to fill. CodesGiven records that the file has the
            // column even when the field is empty, so an empty field clears the stored list.
            given[column] = reader.Read(column, ARecord.Fields.at(f), ARecord.Length(f),
                                        list ? &line.Codes[ExchangeListIndex(kind)] : nullptr);
            if (list)
                line.CodesGiven[ExchangeListIndex(kind)] = true;
        }
        // Any refused field rejects the whole line, with all its reasons joined.
        if (!reasons.isEmpty()) {
            ASink.Rejection(Rejection(ARecord, reasons.join(u' ')));
            return;
        }
        // Looked up without adding the key: a new charge's line leaves nothing behind.
        const auto stored = FStoredByKey.find(ChargeKey(given));
        // takeFirst uses up the stored charge. A second line with the same key pairs with the next
        // stored charge, or becomes new when none is left.
        action.Stored = stored == FStoredByKey.end() || stored->isEmpty() ? -1 : stored->takeFirst();
        // A stored charge starts from its stored values, so columns the file lacks keep them.
        line.Values = action.Stored < 0 ? NewChargeValues() : FTables.Charges().at(action.Stored).Values;
        for (int c = 0; c < ExchangeColumnCount; ++c) {
            if (!FHeader.Has[c])
                continue;
            // Changes are listed only for stored charges; a new charge has nothing to compare
            // against.
            if (action.Stored >= 0 && line.Values.at(c) != given.at(c))
                action.Changes.append({Header(c), line.Values.at(c), given.at(c)});
            line.Values[c] = given.at(c);
        }
        action.ChargeNumber = line.Values.at(ExchangeKeyColumns[0]);
        action.Level = line.Values.at(ExchangeKeyColumns[1]);
        action.Degree = line.Values.at(ExchangeKeyColumns[2]);
        if (action.Stored < 0) {
            action.Kind = TImportKind::New;
        } else {
            action.UniqueKey = FTables.Charges().at(action.Stored).UniqueKey;
            // With no differing column the charge is Unchanged whatever the settings say. A
            // difference becomes Changed only when the settings say to update; otherwise it is
            // Skipped.
            action.Kind = action.Changes.isEmpty()                         ? TImportKind::Unchanged
                          : FSettings.OnExisting == TOnExisting::Update ? TImportKind::Changed
                                                                          : TImportKind::Skipped;
        }
        ASink.Action(std::move(line));
    }

private:
    // A rejected line with the charge's number, level and degree as far as its fields could be read.
    TImportRejection Rejection(const TCsvRecord& ARecord, const QString& AReason) const {
        // Gives the text of one key column, cut when long. It is empty when the title line lacks
        // the column or the line has too few fields.
        const auto field = [&](int AColumn) {
            const qsizetype f = FHeader.ColumnOfField.indexOf(AColumn);
            if (f < 0 || f >= ARecord.Fields.size())
                return QString();
            const QString& text = ARecord.Fields.at(f);
            return text.size() > kShown ? Cut(text) : text;
        };
        return {ARecord.Line, AReason, field(ExchangeKeyColumns[0]), field(ExchangeKeyColumns[1]),
                field(ExchangeKeyColumns[2])};
    }

    const TChargeTables& FTables;
    const TImportSettings& FSettings;
    const THeader FHeader;
    QHash<QString, QList<int>> FStoredByKey;
};

// A file's reading: its title line first, then its lines one at a time.
class TFileReading {
public:
    // Fields longer than ExchangeLongestField come back cut, and the record still gives their full
    // length through Length.
    explicit TFileReading(const QByteArray& AFile) : FSize(AFile.size()), FReader(AFile, ExchangeLongestField) {}

    // The title line's columns; empty, with the reason in ARefusal, when the file is refused as a whole.
    std::optional<THeader> Header(TImportRejection& ARefusal) {
        TCsvRecord record;
        if (!FReader.Next(record)) {
            ARefusal = {1, QStringLiteral("The file is empty: it has no title line."), {}, {}, {}};
            return std::nullopt;
        }
        // Faults of the title line itself refuse the file, together with unknown, repeated or
        // missing columns.
        QStringList reasons = record.Faults;
        THeader header = ReadHeader(record.Fields, reasons);
        if (!reasons.isEmpty()) {
            ARefusal = {record.Line, reasons.join(u' '), {}, {}, {}};
            return std::nullopt;
        }
        return header;
    }

    // Every line after the title line through APlanner into ASink; false when cancelled.
    bool Lines(TPlanner& APlanner, TLineSink& ASink, const TImportProgress& AProgress) {
        // Often enough for a window to stay responsive, seldom enough to cost nothing.
        constexpr int kLinesPerProgress = 512;
        TCsvRecord record;
        // The title line was read already, so read counts data lines only. Progress is asked every
        // 512 lines, with bytes read against the file's size, and a false answer stops the
        // reading.
        for (int read = 1; FReader.Next(record); ++read) {
            APlanner.AddLine(record, ASink);
            if (AProgress && read % kLinesPerProgress == 0 && !AProgress(FReader.Position(), FSize))
                return false;
        }
        return true;
    }

private:
    qsizetype FSize;
    TCsvReader FReader;
};

class TPlanSink : public TLineSink {
public:
    // The plan keeps only the action; the values and code lists are dropped.
    void Action(TLineAction&& AAction) override { Plan.Actions.append(std::move(AAction.Action)); }
    void Rejection(TImportRejection&& ARejection) override { Plan.Rejections.append(std::move(ARejection)); }
    TImportPlan Plan;
};

// The record locks of the charges an import changes, taken as the charge
// windows take them and dropped when the import ends.
class TChargeLocks {
public:
    // Only Changed charges are locked. New charges have no record yet, and unchanged or skipped
    // charges are not written.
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
            // Releases the locks already taken, because a constructor that throws never reaches
            // the destructor.
            Release();
            throw;
        }
        // One refusal gives back every lock this import took.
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
        // The lock time is shown in the system locale's short format.
        const QLocale locale = QLocale::system();
        return charge + QStringLiteral(": edited by %1 on %2 with %3 since %4.")
                            .arg(AHolder->UserName, AHolder->ComputerName, AHolder->ProgramName,
                                 locale.toString(AHolder->TimeLocked, QLocale::ShortFormat));
    }

public:
    // Also before the connection connects anew, which ends the engine that holds them.
    void Release() {
        // The names are cleared afterwards, so a later Release or the destructor frees nothing
        // twice.
        for (const QString& name : std::as_const(FNames))
            FEngine->ReleaseNamedLock(name);
        FNames.clear();
    }

private:
    TDacEngine* FEngine;
    QStringList FNames;
};

// Only columns with a database column are written. This order fixes the order of V's columns and
// of each row's values.
QStringList ChargeColumnNames() {
    QStringList names;
    for (const TExchangeColumn& column : ExchangeColumns)
        if (column.DbColumn)
            names.append(QLatin1String(column.DbColumn));
    return names;
}

// Writes an import's charges and their code rows as its lines come, with a few statements of many rows each.
class TImportWriter {
public:
    // Six batched statements: charge updates, charge inserts, deletions of code rows and of
    // category rows by key, and inserts of code rows and of category rows.
    TImportWriter(TMSConnection& AConnection, const TChargeTables& ATables)
        : FEngine(AConnection.Engine()),
          FTables(ATables),
          FUpdate(FEngine, ValuesHead(), UpdateTail()),
          FInsert(FEngine, ValuesHead(), InsertTail()),
          FDeleteCodes(FEngine, QStringLiteral("DELETE FROM FssUcrNibrsXref WHERE UNIQUEKEY IN ("), QStringLiteral(")")),
          FDeleteCategories(FEngine, QStringLiteral("DELETE FROM FSS_Category WHERE UNIQUEKEY IN ("),
                            QStringLiteral(")")),
          // A code row takes its charge's number from the charge's key.
          FInsertCodes(FEngine, QStringLiteral("WITH V (K, C, T, F) AS (VALUES "),
                       QStringLiteral(") INSERT INTO FssUcrNibrsXref (UNIQUEKEY, CodeID, TypeID, ChargeNum) "
                                      "SELECT K, C, T, (SELECT ChargeNum FROM FSS_AFIS WHERE UNIQUEKEY = F) FROM V")),
          FInsertCategories(FEngine, QStringLiteral("WITH V (K, C, F) AS (VALUES "),
                            QStringLiteral(") INSERT INTO FSS_Category (UNIQUEKEY, ChoiceID, ChargeNum) "
                                           "SELECT K, C, (SELECT ChargeNum FROM FSS_AFIS WHERE UNIQUEKEY = F) FROM V")) {}

    // A new or changed charge.
    void Add(const TLineAction& ALine) {
        // A new charge gets a fresh key here, and its code rows use that key to find the charge's
        // number once it is written.
        const bool added = ALine.Action.Kind == TImportKind::New;
        const QString key = added ? NewUniqueKey() : ALine.Action.UniqueKey;
        TRowsStatement& charges = added ? FInsert : FUpdate;
        charges.AddRow(Row(key, ALine.Values));
        // The statement is sent as soon as it holds exactly kChargesPerStatement rows.
        if (charges.PendingRows() == kChargesPerStatement)
            charges.Flush();
        // A list the file has no column for is left as stored.
        for (int list = 0; list < 3; ++list)
            if (ALine.CodesGiven[list])
                AddCodeRows(ALine, key, list);
    }

    void Finish() {
        // Charges go first, so the subqueries of inserted code rows find their charges' numbers.
        FlushCharges();
        for (TRowsStatement* statement : {&FDeleteCodes, &FDeleteCategories, &FInsertCodes, &FInsertCategories})
            statement->Flush();
    }

private:
    QVariant DbValue(int AColumn, const QString& AText) const {
        // Empty text becomes NULL, except in yes/no columns, where empty text compares unequal to
        // yes and is written as false.
        if (AText.isEmpty() && ExchangeColumns[AColumn].Kind != TExchangeKind::YesNo)
            return QVariant();
        switch (ExchangeColumns[AColumn].Kind) {
        // The reader accepted this text already, so it parses again to the same cents.
        case TExchangeKind::Amount: return MoneyValue(ParseMoney(AText, QLocale::c()).Cents);
        case TExchangeKind::YesNo: return AText == ExchangeYesNo(true);
        case TExchangeKind::ViolationType:
            // The text is mapped back to its id, then to the key stored in the charge, using the
            // same trim and upper case as the reader.
            return FTables.ViolationTypeKeys().at(FTables.ViolationTypes().IdByText.value(AText.trimmed().toUpper()));
        default: return AText;
        }
    }

    QVariantList Row(const QString& AKey, const QStringList& AValues) const {
        // The key comes first, then the columns in ChargeColumnNames order, matching V (K, ...).
        QVariantList row{AKey};
        for (int c = 0; c < ExchangeColumnCount; ++c)
            if (ExchangeColumns[c].DbColumn)
                row.append(DbValue(c, AValues.at(c)));
        return row;
    }

    // The rows' values come as a list V, from which the server takes each column in its own type.
    static QString ValuesHead() {
        // For example, columns A and B give "WITH V (K, A, B) AS (VALUES ", and the tails read V.A
        // and V.B.
        return QStringLiteral("WITH V (K, %1) AS (VALUES ").arg(ChargeColumnNames().join(QStringLiteral(", ")));
    }
    static QString FromValues(const QString& AName) {
        // Only BONDAMT is cast to NUMERIC; every other column is taken from V as it is.
        return AName == u"BONDAMT" ? QStringLiteral("CAST(V.BONDAMT AS NUMERIC)") : QStringLiteral("V.") + AName;
    }
    static QString UpdateTail() {
        QStringList sets;
        for (const QString& name : ChargeColumnNames())
            sets.append(name + QStringLiteral(" = ") + FromValues(name));
        // Each row of V updates the FSS_AFIS row whose UNIQUEKEY equals its K.
        return QStringLiteral(") UPDATE FSS_AFIS SET %1 FROM V WHERE FSS_AFIS.UNIQUEKEY = V.K")
            .arg(sets.join(QStringLiteral(", ")));
    }
    static QString InsertTail() {
        QStringList values;
        for (const QString& name : ChargeColumnNames())
            values.append(FromValues(name));
        return QStringLiteral(") INSERT INTO FSS_AFIS (UNIQUEKEY, %1) SELECT V.K, %2 FROM V")
            .arg(ChargeColumnNames().join(QStringLiteral(", ")), values.join(QStringLiteral(", ")));
    }

    // Code rows the file drops go, those it adds come; the others stay with their keys.
    void AddCodeRows(const TLineAction& ALine, const QString& AChargeKey, int AList) {
        // A stored row whose id the file keeps stays, but only once. A second stored row with the
        // same id, or one the file drops, is deleted.
        const QList<int>& codes = ALine.Codes[AList];
        const QList<TExchangeCodeRow> stored = ALine.Action.Stored < 0
                                                   ? QList<TExchangeCodeRow>()
                                                   : FTables.Charges().at(ALine.Action.Stored).Codes[AList];
        QList<int> kept;
        for (const TExchangeCodeRow& row : stored) {
            if (codes.contains(row.Id) && !kept.contains(row.Id)) {
                kept.append(row.Id);
                continue;
            }
            // List 2 is crime categories; lists 0 and 1 share the code table.
            TRowsStatement& remove = AList == 2 ? FDeleteCategories : FDeleteCodes;
            remove.AddValue(row.UniqueKey);
            FlushWhenFull(remove);
        }
        for (int id : codes) {
            if (kept.contains(id))
                continue;
            if (AList == 2)
                FInsertCategories.AddRow({NewUniqueKey(), id, AChargeKey});
            else
                FInsertCodes.AddRow({NewUniqueKey(), id, AList + 1, AChargeKey});
            FlushWhenFull(AList == 2 ? FInsertCategories : FInsertCodes);
        }
    }

    void FlushWhenFull(TRowsStatement& AStatement) {
        if (AStatement.PendingRows() < kCodeRowsPerStatement)
            return;
        // New code rows find their charges' numbers in the charges written before them.
        FlushCharges();
        AStatement.Flush();
    }

    void FlushCharges() {
        FUpdate.Flush();
        FInsert.Flush();
    }

    TDacEngine* FEngine;
    const TChargeTables& FTables;
    TRowsStatement FUpdate;
    TRowsStatement FInsert;
    TRowsStatement FDeleteCodes;
    TRowsStatement FDeleteCategories;
    TRowsStatement FInsertCodes;
    TRowsStatement FInsertCategories;
};

// Writes the lines of a reading that gives the previewed plan again, and
// refuses the import as soon as it does not.
class TWriteSink : public TLineSink {
public:
    TWriteSink(const TImportPlan& APreviewed, TImportWriter& AWriter) : FPreviewed(APreviewed), FWriter(AWriter) {}

    void Action(TLineAction&& AAction) override {
        // Actions are compared in order: the nth action must equal the preview's nth, and an
        // action beyond the preview's end also refuses.
        if (FNext >= FPreviewed.Actions.size() || !(FPreviewed.Actions.at(FNext) == AAction.Action))
            Changed();
        ++FNext;
        // Only New and Changed actions are written; Unchanged and Skipped ones pass without a
        // write.
        if (AAction.Action.Kind == TImportKind::New || AAction.Action.Kind == TImportKind::Changed)
            FWriter.Add(AAction);
    }
    // Any rejection refuses the import, because ApplyChargeImport accepts only a preview without
    // rejections.
    void Rejection(TImportRejection&&) override { Changed(); }

    void Finish() {
        // Fewer actions than previewed also refuses. Batches sent before this point are undone by
        // the rollback that the throw reaches.
        if (FNext != FPreviewed.Actions.size())
            Changed();
        FWriter.Finish();
    }

private:
    [[noreturn]] static void Changed() {
        throw EChargeImportError(
            QStringLiteral("Nothing was imported: the charges changed since the preview. Preview the import again."));
    }

    const TImportPlan& FPreviewed;
    TImportWriter& FWriter;
    qsizetype FNext = 0;
};

}  // namespace

int TImportPlan::Count(TImportKind AKind) const {
    return int(std::count_if(Actions.cbegin(), Actions.cend(),
                             [AKind](const TImportAction& a) { return a.Kind == AKind; }));
}

// Reads the file and the stored charges without writing. It returns nullopt when cancelled. A
// refused title line gives a plan holding only that rejection.
std::optional<TImportPlan> PlanChargeImport(TMSConnection& AConnection, const QByteArray& AFile,
                                            const TImportSettings& ASettings, const TImportProgress& AProgress) {
    TFileReading reading(AFile);
    TImportRejection refusal;
    const std::optional<THeader> header = reading.Header(refusal);
    if (!header)
        return TImportPlan{{}, {refusal}};
    const TChargeTables tables(AConnection, ASettings.State);
    TPlanner planner(tables, ASettings, *header);
    TPlanSink sink;
    // Progress gets one last call at the full size, so the caller can still cancel after the last
    // line.
    if (!reading.Lines(planner, sink, AProgress) || (AProgress && !AProgress(AFile.size(), AFile.size())))
        return std::nullopt;
    return std::move(sink.Plan);
}

// A commit whose answer was lost: once connected again, the import was done
// when planning it anew finds nothing left to write; otherwise nothing was.
static void SettleLostCommit(TMSConnection& AConnection, const QByteArray& AFile, const TImportSettings& ASettings,
                             const EDacAnswerLost& ALost) {
    TImportPlan now;
    try {
        // Plans again without progress, against what the server now holds.
        now = PlanChargeImport(AConnection, AFile, ASettings).value();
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
    // A preview with rejections cannot be applied.
    if (!APreviewed.Rejections.isEmpty())
        throw EChargeImportError(QStringLiteral("Nothing was imported: %1 of the file's lines are rejected.")
                                     .arg(APreviewed.Rejections.size()));
    // Opened before the locks, which need the connection's engine and database.
    AConnection.Open();
    // The locks are taken before the transaction starts, and the destructor releases them on every
    // way out.
    TChargeLocks locks(AConnection, APreviewed);
    AConnection.StartTransaction();
    try {
        TFileReading reading(AFile);
        TImportRejection refusal;
        const std::optional<THeader> header = reading.Header(refusal);
        // A preview that passed the check above had an accepted title line, so a refusal here
        // means the bytes differ from the previewed file.
        if (!header)
            throw EChargeImportError(QStringLiteral("Nothing was imported: %1").arg(refusal.Reason));
        // The stored charges are read inside the transaction and after the locks, so the planner
        // compares against the rows this import will change.
        const TChargeTables tables(AConnection, ASettings.State);
        TPlanner planner(tables, ASettings, *header);
        TImportWriter writer(AConnection, tables);
        TWriteSink sink(APreviewed, writer);
        // Cancelling rolls back any batches already sent.
        if (!reading.Lines(planner, sink, AProgress)) {
            AConnection.Rollback();
            return false;
        }
        sink.Finish();
        // Everything is written; the user may still cancel before it counts.
        if (AProgress && !AProgress(AFile.size(), AFile.size())) {
            AConnection.Rollback();
            return false;
        }
        try {
            AConnection.Commit();
        } catch (const EDacAnswerLost& lost) {
            locks.Release();
            // When settling finds nothing left to write, the import counts as done and true is
            // returned; otherwise it throws.
            SettleLostCommit(AConnection, AFile, ASettings, lost);
        }
        return true;
    } catch (...) {
        // Rollback runs only while a transaction is still open; the error is then rethrown
        // unchanged.
        if (AConnection.InTransaction())
            AConnection.Rollback();
        throw;
    }
}
