/*
 * Reads a charge's change history and turns its stored values into text for display.
 * ReadChargeHistory selects ChargeHistory rows that match the filter, newest first. An UPDATE row
 * holds one column's old and new value; a row with any other action holds a whole table row as a
 * JSON object. ReadChargeHistoryNames collects the ids those values hold for codes, categories and
 * violation types, and names them from the history's own row copies and then from the current
 * tables. The display functions use kColumnViews to pick each column's caption and formatting, and
 * the names to show ids as text.
 */
#include "charges/utChargeHistory.h"

#include "platform/core/Money.h"
#include "platform/dac/MSQuery.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <optional>

namespace {

const QString kSelect = QStringLiteral(
    "SELECT HistoryID, ChangedAt, UserName, ComputerName, ProgramName, TableName, Action, ChargeNum, FSN, "
    "ColumnName, OldValue, NewValue FROM ChargeHistory");

// A charge is known by the numbers its own rows had: so a charge whose number
// changed, or which is deleted, is still found by its old number.
const QString kByChargeNumber = QStringLiteral(
    "ChargeNum IN (SELECT ChargeNum FROM FSS_AFIS WHERE FSN = :FSN "
    "UNION SELECT ChargeNum FROM ChargeHistory WHERE TableName = 'FSS_AFIS' AND FSN = :FSN)");

// Builds the WHERE clause from the filter's set fields joined by AND; with nothing set it reads
// the whole history.
QString Statement(const TChargeHistoryFilter& AFilter) {
    QStringList terms;
    // A ChargeNum of 0 means no filter by id.
    if (AFilter.ChargeNum != 0)
        terms << QStringLiteral("ChargeNum = :ChargeNum");
    if (!AFilter.ChargeNumber.isEmpty())
        terms << kByChargeNumber;
    if (AFilter.Since.isValid())
        terms << QStringLiteral("ChangedAt >= :Since");
    // For example, a ChargeNum of 12 with a Since time gives "WHERE ChargeNum = :ChargeNum AND
    // ChangedAt >= :Since".
    const QString where = terms.isEmpty() ? QString() : QStringLiteral(" WHERE ") + terms.join(QStringLiteral(" AND "));
    // HistoryID descending puts the newest entry first.
    return kSelect + where + QStringLiteral(" ORDER BY HistoryID DESC");
}

// The stored time is UTC, which the column does not say.
QDateTime Utc(const QDateTime& AStored) {
    // Sets the zone to UTC without shifting the clock time; an invalid time is returned as it is.
    return AStored.isValid() ? QDateTime(AStored.date(), AStored.time(), Qt::UTC) : AStored;
}

// The keys of a JSON object in the order its text gives them (a parsed
// object sorts them): the table's order. A quote inside a value is escaped,
// so a key's first appearance in quotes is the key itself.
QStringList OrderedKeys(const QString& AText, const QJsonObject& AObject) {
    // keys() comes sorted; sorting again by where each quoted key first occurs restores the text's
    // order.
    QStringList keys = AObject.keys();
    std::sort(keys.begin(), keys.end(), [&](const QString& A, const QString& B) {
        // For {"B":1,"A":2}, "B" is found at 1 and "A" at 7, so B comes before A.
        return AText.indexOf(u'"' + A + u'"') < AText.indexOf(u'"' + B + u'"');
    });
    return keys;
}

using TRowColumns = QList<std::pair<QString, QString>>;

// The columns of a whole row that have a value, in the table's order; none
// when the text is not a whole row.
std::optional<TRowColumns> RowColumns(const QVariant& AValue) {
    // Whatever the variant holds is read as text, so null or non-text values simply fail the brace
    // test below.
    const QString text = AValue.toString();
    // Only text beginning with a brace is parsed; a single column's value never gets this far.
    if (!text.startsWith(u'{'))
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument row = QJsonDocument::fromJson(text.toUtf8(), &error);
    // Invalid JSON and JSON that is not an object both count as no row, so callers fall back to
    // the raw text.
    if (error.error != QJsonParseError::NoError || !row.isObject())
        return std::nullopt;
    TRowColumns columns;
    const QJsonObject object = row.object();
    for (const QString& column : OrderedKeys(text, object))
        if (!object.value(column).isNull())
            columns.append({column, object.value(column).toVariant().toString()});
    return columns;
}

// INSERT and DELETE entries, and any action other than UPDATE, store a whole row rather than one
// column.
bool IsWholeRow(const TChargeHistoryEntry& AEntry) {
    return AEntry.Action != u"UPDATE";
}

// How the edit window shows a column's value.
enum class TShown { Text, Money, TrueFalse, JN, Code, CodeType, Category, ViolationType, Key };

// Ties one table's column to its label and to how its value is shown; a table or column not listed
// is shown as plain text under its own name.
struct TColumnView {
    const char* Table;
    const char* Column;
    // Key columns are left out of whole-row text and keep their own name as caption.
    const char* Caption;  // the edit window's label; none for a key
    TShown Shown;
};

// The edit window's labels; a code row's and a category row's copies of the
// name are shown through the id they belong to.
const TColumnView kColumnViews[] = {
    {"FSS_AFIS", "ChargeNum", nullptr, TShown::Key},
    {"FSS_AFIS", "UNIQUEKEY", nullptr, TShown::Key},
    {"FSS_AFIS", "FSN", "Charge #", TShown::Text},
    {"FSS_AFIS", "REF_NUM", "Reference", TShown::Text},
    {"FSS_AFIS", "AON", "AON", TShown::Text},
    {"FSS_AFIS", "ACL", "Charge Level", TShown::Text},
    {"FSS_AFIS", "ACD", "Charge Degree", TShown::Text},
    {"FSS_AFIS", "JUV", "Juv. Related?", TShown::JN},
    {"FSS_AFIS", "FCICCODEV", "Charge", TShown::Text},
    {"FSS_AFIS", "FSDESC", "Description", TShown::Text},
    {"FSS_AFIS", "VIOLATIONCODE", "Violation Code", TShown::Text},
    {"FSS_AFIS", "FK_ViolationType", "Violation Type", TShown::ViolationType},
    {"FSS_AFIS", "BONDAMT", "Bond Amount", TShown::Money},
    {"FSS_AFIS", "INACTIVE", "Inactive?", TShown::TrueFalse},
    {"FSS_AFIS", "SHOWUCM", "Show For Citations?", TShown::TrueFalse},
    {"FSS_AFIS", "CHARGE_TEMPLATE_ARREST", "Arrest Probable Cause Template", TShown::Text},
    {"FssUcrNibrsXref", "UNIQUEKEY", nullptr, TShown::Key},
    {"FssUcrNibrsXref", "ChargeNum", nullptr, TShown::Key},
    {"FssUcrNibrsXref", "CodeID", "Code", TShown::Code},
    {"FssUcrNibrsXref", "TypeID", "Type", TShown::CodeType},
    {"FssUcrNibrsXref", "Default", "Default", TShown::TrueFalse},
    {"FssUcrNibrsXref", "Code", nullptr, TShown::Key},
    {"FssUcrNibrsXref", "Description", nullptr, TShown::Key},
    {"FSS_Category", "UNIQUEKEY", nullptr, TShown::Key},
    {"FSS_Category", "ChargeNum", nullptr, TShown::Key},
    {"FSS_Category", "ChoiceID", "Category", TShown::Category},
    {"FSS_Category", "Category", nullptr, TShown::Key},
};

// A linear search, case-insensitive on both names; the first match wins.
const TColumnView* ColumnView(const QString& ATable, const QString& AColumn) {
    for (const TColumnView& view : kColumnViews)
        if (ATable.compare(QLatin1String(view.Table), Qt::CaseInsensitive) == 0 &&
            AColumn.compare(QLatin1String(view.Column), Qt::CaseInsensitive) == 0)
            return &view;
    return nullptr;
}

TShown ShownAs(const QString& ATable, const QString& AColumn) {
    const TColumnView* view = ColumnView(ATable, AColumn);
    // Columns with no entry are plain text.
    return view ? view->Shown : TShown::Text;
}

// A name found, or the id plainly with why it has none.
QString Named(const QHash<QString, QString>& ANames, const QString& AId, const char* AWhat) {
    // Looks the id up in the names read for this history.
    const auto name = ANames.constFind(AId);
    if (name != ANames.constEnd())
        return *name;
    // For example, a code id 42 with no name gives "code 42 (no longer in the table)".
    return QStringLiteral("%1 %2 (no longer in the table)").arg(QLatin1String(AWhat), AId);
}

QString ShownText(TShown AShown, const QString& AText, const TChargeHistoryNames& ANames) {
    // An empty value stays empty whatever its kind, so no Yes, No or missing-name text appears for
    // it.
    if (AText.isEmpty())
        return AText;
    switch (AShown) {
    case TShown::Money:
        return MoneyDisplayText(AText);
    case TShown::TrueFalse:
        // Only the exact texts True and False are translated; anything else is shown unchanged.
        return AText == u"True" ? QStringLiteral("Yes") : AText == u"False" ? QStringLiteral("No") : AText;
    case TShown::JN:
        return AText == u"J" ? QStringLiteral("Yes") : AText == u"N" ? QStringLiteral("No") : AText;
    case TShown::Code:
        return Named(ANames.Codes, AText, "code");
    case TShown::CodeType:
        // Only type ids 1 and 2 are named; other ids are shown as they are.
        return AText == u"1" ? QStringLiteral("UCR") : AText == u"2" ? QStringLiteral("NIBRS") : AText;
    case TShown::Category:
        return Named(ANames.Categories, AText, "category");
    case TShown::ViolationType:
        return Named(ANames.ViolationTypes, AText, "violation type");
    case TShown::Text:
    case TShown::Key:
        break;
    }
    // Text and Key values, and the unmatched cases above, are shown as stored.
    return AText;
}

// The ids to look up, one set for each lookup table, so each id is looked up once.
struct TNamedIds {
    QSet<QString> Codes;
    QSet<QString> Categories;
    QSet<QString> ViolationTypes;
};

// Every value of the entries that names something in another table, by what it names.
TNamedIds CollectIds(const QList<TChargeHistoryEntry>& AEntries) {
    TNamedIds ids;
    // Files a value under the set its column's kind names; other kinds and empty values are not
    // collected.
    auto note = [&](const QString& ATable, const QString& AColumn, const QString& AText) {
        QSet<QString>* set = nullptr;
        switch (ShownAs(ATable, AColumn)) {
        case TShown::Code: set = &ids.Codes; break;
        case TShown::Category: set = &ids.Categories; break;
        case TShown::ViolationType: set = &ids.ViolationTypes; break;
        default: break;
        }
        if (set && !AText.isEmpty())
            set->insert(AText);
    };
    for (const TChargeHistoryEntry& entry : AEntries) {
        // An UPDATE gives one column, so both its old and its new value are checked against that
        // column.
        if (!IsWholeRow(entry)) {
            note(entry.TableName, entry.ColumnName, entry.OldValue.toString());
            note(entry.TableName, entry.ColumnName, entry.NewValue.toString());
            continue;
        }
        // A whole row gives every column of both its old and its new copy; text that is not a row
        // adds nothing.
        for (const QVariant& value : {entry.OldValue, entry.NewValue})
            for (const auto& [column, text] : RowColumns(value).value_or(TRowColumns()))
                note(entry.TableName, column, text);
    }
    return ids;
}

// A whole code or category row's own copy of its name, as it was when the row changed.
void NoteRowCopies(const QList<TChargeHistoryEntry>& AEntries, TChargeHistoryNames& ANames) {
    // Entries come newest first and insert replaces, so for an id in several copies the oldest
    // copy's name is the one kept.
    for (const TChargeHistoryEntry& entry : AEntries) {
        if (!IsWholeRow(entry))
            continue;
        // Each copy is checked by itself, so an old row and a new row may each give a name.
        for (const QVariant& value : {entry.OldValue, entry.NewValue}) {
            QHash<QString, QString> row;
            for (const auto& [column, text] : RowColumns(value).value_or(TRowColumns()))
                row.insert(column, text);
            // A row holding both an id and its name gives a code name; Description is added after
            // a dash only when it was not null.
            if (row.contains(QStringLiteral("CodeID")) && row.contains(QStringLiteral("Code")))
                ANames.Codes.insert(row.value(QStringLiteral("CodeID")),
                                    row.contains(QStringLiteral("Description"))
                                        ? row.value(QStringLiteral("Code")) + QStringLiteral(" - ") +
                                              row.value(QStringLiteral("Description"))
                                        : row.value(QStringLiteral("Code")));
            // A category row names its ChoiceID the same way.
            if (row.contains(QStringLiteral("ChoiceID")) && row.contains(QStringLiteral("Category")))
                ANames.Categories.insert(row.value(QStringLiteral("ChoiceID")), row.value(QStringLiteral("Category")));
        }
    }
}

// Reads "id, name" rows of ASelect, whose "%1" takes the list of ids; AIntegers
// when the ids are integer columns (an id that is no integer names nothing there).
void ReadNames(TMSConnection& AConnection, const QString& ASelect, const QSet<QString>& AIds, bool AIntegers,
               QHash<QString, QString>& ANames) {
    // Each usable id gets its own placeholder, :Id0, :Id1 and so on, numbered by its place in
    // values.
    QStringList placeholders;
    QVariantList values;
    for (const QString& id : AIds) {
        bool ok = true;
        // With integer ids, text that does not parse is skipped: of the ids 7 and x only 7 is
        // kept, as :Id0.
        const int number = AIntegers ? id.toInt(&ok) : 0;
        if (!ok)
            continue;
        placeholders << QStringLiteral(":Id%1").arg(values.size());
        values << (AIntegers ? QVariant(number) : QVariant(id));
    }
    // No usable id means no query, so the IN list is never empty.
    if (values.isEmpty())
        return;
    TMSQuery query;
    query.SetConnection(&AConnection);
    query.SetReadOnly(true);
    // The placeholder list takes the place of %1 in the statement.
    query.SetSQL(ASelect.arg(placeholders.join(QStringLiteral(", "))));
    for (int i = 0; i < values.size(); ++i)
        query.ParamByName(QStringLiteral("Id%1").arg(i))->SetValue(values.at(i));
    query.Open();
    for (; !query.Eof(); query.Next())
        ANames.insert(query.Fields(0)->AsString(), query.Fields(1)->AsString());
}

}  // namespace

QList<TChargeHistoryEntry> ReadChargeHistory(TMSConnection& AConnection, const TChargeHistoryFilter& AFilter) {
    TMSQuery query;
    query.SetConnection(&AConnection);
    query.SetReadOnly(true);
    // Statement adds a term only for a filter field that is set, so each parameter is bound under
    // the same condition as its term.
    query.SetSQL(Statement(AFilter));
    if (AFilter.ChargeNum != 0)
        query.ParamByName(QStringLiteral("ChargeNum"))->SetValue(AFilter.ChargeNum);
    if (!AFilter.ChargeNumber.isEmpty())
        query.ParamByName(QStringLiteral("FSN"))->SetValue(AFilter.ChargeNumber);
    // Since is compared as UTC, because stored times are UTC.
    if (AFilter.Since.isValid())
        query.ParamByName(QStringLiteral("Since"))->SetValue(AFilter.Since.toUTC());
    query.Open();
    QList<TChargeHistoryEntry> entries;
    auto text = [&](const char* AName) { return query.FieldByName(QLatin1String(AName))->AsString(); };
    for (; !query.Eof(); query.Next()) {
        TChargeHistoryEntry entry;
        entry.HistoryID = query.FieldByName(QStringLiteral("HistoryID"))->Value().toLongLong();
        // The stored time has no zone, so it is marked UTC here before callers convert it.
        entry.ChangedAt = Utc(query.FieldByName(QStringLiteral("ChangedAt"))->AsDateTime());
        entry.UserName = text("UserName");
        entry.ComputerName = text("ComputerName");
        entry.ProgramName = text("ProgramName");
        entry.TableName = text("TableName");
        entry.Action = text("Action");
        entry.ChargeNum = query.FieldByName(QStringLiteral("ChargeNum"))->AsInteger();
        entry.FSN = text("FSN");
        entry.ColumnName = text("ColumnName");
        // Old and new values stay variants; display code decides whether they hold a single value
        // or a whole row.
        entry.OldValue = query.FieldByName(QStringLiteral("OldValue"))->Value();
        entry.NewValue = query.FieldByName(QStringLiteral("NewValue"))->Value();
        entries.append(entry);
    }
    return entries;
}

// Unknown tables keep their own name.
QString ChargeHistoryTableCaption(const QString& ATableName) {
    if (ATableName.compare(u"FSS_AFIS", Qt::CaseInsensitive) == 0)
        return QStringLiteral("Charge");
    if (ATableName.compare(u"FssUcrNibrsXref", Qt::CaseInsensitive) == 0)
        return QStringLiteral("UCR/NIBRS Code");
    if (ATableName.compare(u"FSS_Category", Qt::CaseInsensitive) == 0)
        return QStringLiteral("Crime Category");
    return ATableName;
}

// Unknown actions keep their own word.
QString ChargeHistoryActionCaption(const QString& AAction) {
    if (AAction == u"INSERT")
        return QStringLiteral("Added");
    if (AAction == u"UPDATE")
        return QStringLiteral("Changed");
    if (AAction == u"DELETE")
        return QStringLiteral("Deleted");
    return AAction;
}

// Gives a whole row as raw column names and values separated by semicolons, or the value as text
// when it is not a row.
QString ChargeHistoryValueText(const QVariant& AValue) {
    const std::optional<TRowColumns> columns = RowColumns(AValue);
    if (!columns)
        return AValue.toString();
    QStringList parts;
    for (const auto& [column, text] : *columns)
        parts << column + QStringLiteral(": ") + text;
    return parts.join(QStringLiteral("; "));
}

// Row copies are read first and the tables after, so a name still in the tables replaces a copy,
// and the copy is left only for ids the tables no longer hold.
TChargeHistoryNames ReadChargeHistoryNames(TMSConnection& AConnection, const QList<TChargeHistoryEntry>& AEntries) {
    TChargeHistoryNames names;
    NoteRowCopies(AEntries, names);
    const TNamedIds ids = CollectIds(AEntries);
    // A code without a description gets its code alone, since COALESCE turns the missing
    // dash-and-description into an empty string.
    ReadNames(AConnection,
              QStringLiteral("SELECT CodeID, Code || COALESCE(' - ' || Description, '') FROM CfgUcrNibrsChoices "
                             "WHERE CodeID IN (%1)"),
              ids.Codes, true, names.Codes);
    ReadNames(AConnection, QStringLiteral("SELECT ChoiceID, LongDescr FROM CfgChoices WHERE ChoiceID IN (%1)"),
              ids.Categories, true, names.Categories);
    // Violation types are keyed by text, so their ids are passed without integer parsing.
    ReadNames(AConnection,
              QStringLiteral("SELECT UniqueKey, Description FROM CfgViolationTypes WHERE UniqueKey IN (%1)"),
              ids.ViolationTypes, false, names.ViolationTypes);
    return names;
}

QString ChargeHistoryFieldCaption(const QString& ATableName, const QString& AColumnName) {
    const TColumnView* view = ColumnView(ATableName, AColumnName);
    // An unlisted column, or a key whose caption is null, keeps its stored name.
    return view && view->Caption ? QLatin1String(view->Caption) : AColumnName;
}

QString ChargeHistoryDisplayText(const TChargeHistoryEntry& AEntry, const QVariant& AValue,
                                 const TChargeHistoryNames& ANames) {
    // An UPDATE value is shown in its column's own format.
    if (!IsWholeRow(AEntry))
        return ShownText(ShownAs(AEntry.TableName, AEntry.ColumnName), AValue.toString(), ANames);
    const std::optional<TRowColumns> columns = RowColumns(AValue);
    // A whole-row entry whose value is not a row object is shown as its raw text.
    if (!columns)
        return AValue.toString();
    QStringList parts;
    for (const auto& [column, text] : *columns) {
        const TShown shown = ShownAs(AEntry.TableName, column);
        // Keys are hidden, so a row {"FSN":"12-3","ACL":"M","UNIQUEKEY":"9"} reads "Charge #:
        // 12-3; Charge Level: M".
        if (shown != TShown::Key)
            parts << ChargeHistoryFieldCaption(AEntry.TableName, column) + QStringLiteral(": ") +
                         ShownText(shown, text, ANames);
    }
    return parts.join(QStringLiteral("; "));
}
