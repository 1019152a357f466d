// Editing: the states, the edit buffer and the statements that write rows.
#include "platform/core/Errors.h"
#include "platform/dac/DataSet_p.h"
#include "platform/dac/DbErrors_p.h"
#include "platform/dac/Engine.h"
#include "platform/dac/MSConnection.h"
#include "platform/dac/SqlText_p.h"
#include "platform/dac/Values_p.h"

#include <algorithm>

using namespace DacRows;

namespace {

// A default expression is a constant: 'text' (inner quotes doubled), NULL, or
// a number or word that the field's type reads.
QVariant DefaultValue(const TField* AField) {
    // Reads a constant, not an expression: surrounding blanks are dropped, and the NULL test runs
    // before any quotes are removed, so 'NULL' in quotes gives the four-letter text rather than a
    // null value.
    const QString text = AField->DefaultExpression().trimmed();
    if (text.compare(u"NULL", Qt::CaseInsensitive) == 0)
        return QVariant();
    QVariant value = text;
    // A quoted text loses its outer quotes and each doubled quote becomes one, so 'it''s' yields
    // it's; the result is then converted to the field's type, so an unreadable number or word
    // fails there.
    if (text.size() >= 2 && text.startsWith(u'\'') && text.endsWith(u'\''))
        value = text.mid(1, text.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'"));
    return DacValues::Coerce(value, AField->DataType(), AField->FieldName());
}

// Builds a generated statement, turning each value into the engine's placeholder.
class TStatementBuilder {
public:
    // Used once per statement: Take moves the collected values out, so a builder is not reused
    // after Take.
    TStatementBuilder(TDacEngine* AEngine, bool AQuoteNames) : FEngine(AEngine), FQuoteNames(AQuoteNames) {}

    QString Name(const QString& AName) const { return FQuoteNames ? TDacEngine::QuoteName(AName) : AName; }
    // Placeholders are numbered from 0 in the order Value is called, so callers must call it in
    // the same order the values appear in the SQL text. For example, the SET values come before
    // the WHERE values.
    QString Value(const QVariant& AValue) {
        FStatement.Values.append(AValue);
        return FEngine->Placeholder(int(FStatement.Values.size() - 1));
    }
    TBoundStatement Take(const QString& ASql) {
        FStatement.Sql = ASql;
        return std::move(FStatement);
    }

private:
    TDacEngine* FEngine;
    bool FQuoteNames;
    TBoundStatement FStatement;
};

struct TTarget {
    QString Table;
    std::vector<std::pair<const TField*, QString>> Columns;  // fields that are columns of the table
    std::vector<std::pair<const TField*, QString>> Keys;
};

}  // namespace

// Resolves the table, its writable columns and its key columns. It throws when there is no
// updating table, when neither KeyFields nor the table's key gives a key, or when a key names no
// data field.
static TTarget Target(const TDataSetPrivate& d) {
    const QString table = d.q->UpdatingTable();
    if (table.isEmpty())
        throw EDatabaseError(QStringLiteral("Dataset '%1' has no table to update").arg(d.q->Name()));
    const TDacTableInfo& info = d.Conn().TableInfo(table);
    TTarget target;
    // With quoting on, the table's own SQL name is used; otherwise the name exactly as the user
    // set it.
    target.Table = d.Options.QuoteNames() ? info.SqlName : table;
    // Matches a field name to a column without regard to case and returns the table's spelling; an
    // empty result means the field is not a column of this table.
    auto column = [&](const QString& name) -> QString {
        for (const QString& c : info.Columns)
            if (c.compare(name, Qt::CaseInsensitive) == 0)
                return c;
        return QString();
    };
    // Only data fields that are columns are written, so calculated fields and columns from other
    // tables of a join never appear in generated statements.
    for (const auto& f : d.Fields)
        if (f->FieldKind() == fkData && !column(f->FieldName()).isEmpty())
            target.Columns.emplace_back(f.get(), column(f->FieldName()));
    // KeyFields accepts both separators: "ID, Code" becomes "ID;Code" and then two names, each
    // trimmed below; empty pieces such as those from "ID;;" are dropped.
    QStringList keys = QString(d.KeyFields).replace(u',', u';').split(u';', Qt::SkipEmptyParts);
    if (keys.isEmpty())
        keys = info.KeyColumns;
    if (keys.isEmpty())
        throw EDatabaseError(QStringLiteral("No key fields to find rows of table '%1'; set KeyFields").arg(table));
    for (const QString& key : keys) {
        const TField* field = d.q->FindField(key.trimmed());
        if (!field || field->FieldKind() != fkData)
            throw EDatabaseError(QStringLiteral("Key field '%1' not found").arg(key.trimmed()));
        const QString name = column(field->FieldName());
        // A key field that is not a table column keeps its field name, so the statement uses the
        // name as the dataset knows it.
        target.Keys.emplace_back(field, name.isEmpty() ? field->FieldName() : name);
    }
    return target;
}

// Gives the row-buffer positions of the key fields. Any failure to resolve the target, such as a
// missing table or key, yields an empty list instead of an error, so callers must treat empty as
// "no key known".
std::vector<int> TDataSetPrivate::RowKeyColumns() const {
    std::vector<int> columns;
    try {
        for (const auto& key : Target(*this).Keys)
            columns.push_back(int(Col(key.first)));
    } catch (const Exception&) {
        columns.clear();
    }
    return columns;
}

// Values of the row being written: the edit buffer's, and the stored row's as OLD_.
static QVariant NewValue(const TDataSetPrivate& d, const TField* f) {
    // While editing, the new value comes from the edit buffer; otherwise it is the field's current
    // value.
    return d.Editing() ? d.EditValues[TDataSetPrivate::Col(f)] : f->Value();
}

static QVariant OldValue(TDataSetPrivate& d, const TField* f) {
    // A row being inserted has no stored values yet, so every OLD_ value is null.
    if (d.State == dsInsert)
        return QVariant();
    const TRowSlot* slot = d.CurrentSlot();
    return slot ? CellValue(slot->Data, int(TDataSetPrivate::Col(f)), f->DataType()) : QVariant();
}

// Whether the edit buffer changes the field's stored value.
static bool Changed(TDataSetPrivate& d, const TField* f) {
    const QVariant value = d.EditValues[TDataSetPrivate::Col(f)];
    const QVariant old = OldValue(d, f);
    // The null test is separate from the value comparison, so a change between null and a non-null
    // value counts even where the two variants would compare equal.
    return DacValues::IsNull(value) != DacValues::IsNull(old) || value != old;
}

using TColumns = std::vector<std::pair<const TField*, QString>>;

// " WHERE" each column equals the value ValueOf gives its field.
static QString WhereEqual(const TColumns& AColumns, TStatementBuilder& b,
                          const std::function<QVariant(const TField*)>& ValueOf) {
    QStringList terms;
    for (const auto& [field, column] : AColumns)
        terms.append(b.Name(column) + QStringLiteral(" = ") + b.Value(ValueOf(field)));
    // Gives, for example, " WHERE ID = p0 AND Code = p1", where each p is the engine's
    // placeholder. Callers pass at least one column.
    return QStringLiteral(" WHERE ") + terms.join(QStringLiteral(" AND "));
}

static QString WhereKeys(TDataSetPrivate& d, const TTarget& t, TStatementBuilder& b) {
    // Keys are matched against the values as read, so a row whose key is being changed is still
    // found under its stored key.
    return WhereEqual(t.Keys, b, [&d](const TField* f) { return OldValue(d, f); });
}

static QString ColumnList(const TTarget& t, const TStatementBuilder& b) {
    QStringList names;
    for (const auto& entry : t.Columns)
        names.append(b.Name(entry.second));
    return names.join(QStringLiteral(", "));
}

// A statement of the update object: ":Name" takes the field's new value,
// ":OLD_Name" the value as read; other names take the dataset's parameters.
static TBoundStatement UserStatement(TDataSetPrivate& d, const QString& sql) {
    // Each name ParamNames lists gets one value, in the order it lists them, and RenderParams
    // replaces the names with the engine's numbered placeholders.
    TDacEngine* engine = d.Conn().Engine();
    TBoundStatement statement;
    for (const QString& name : DacSql::ParamNames(sql)) {
        const TField* field = nullptr;
        // OLD_ is taken as a prefix only when the rest names a non-calculated field. Otherwise the
        // whole name, such as OLD_X where no X exists, is tried as a field and then as a dataset
        // parameter.
        if (name.startsWith(QLatin1String("OLD_"), Qt::CaseInsensitive)
            && (field = d.q->FindField(name.mid(4))) && !field->IsCalculated()) {
            statement.Values.append(OldValue(d, field));
        } else if ((field = d.q->FindField(name)) && !field->IsCalculated()) {
            statement.Values.append(NewValue(d, field));
        } else if (const TParam* param = d.Params.FindParam(name)) {
            statement.Values.append(param->Value());
        } else {
            throw EDatabaseError(QStringLiteral("Parameter '%1' matches no field").arg(name));
        }
    }
    statement.Sql = DacSql::RenderParams(sql, [engine](int i) { return engine->Placeholder(i); });
    return statement;
}

static QString UserSql(const TDataSetPrivate& d, QString (TMSUpdateSQL::*getter)() const) {
    // An update object with an empty or blank statement counts as none, so the generated statement
    // is used for that operation.
    return d.UpdateObject ? (d.UpdateObject->*getter)().trimmed() : QString();
}

TBoundStatement TDataSetPrivate::InsertStatement() {
    const QString sql = UserSql(*this, &TMSUpdateSQL::InsertSQL);
    if (!sql.isEmpty())
        return UserStatement(*this, sql);
    const TTarget t = Target(*this);
    TStatementBuilder b(Conn().Engine(), Options.QuoteNames());
    // Only assigned columns are written, so that the server fills the others
    // (identity numbers, defaults); RETURNING brings them back in the same statement.
    QStringList columns, values;
    for (const auto& [field, column] : t.Columns)
        if (Assigned[TDataSetPrivate::Col(field)]) {
            columns.append(b.Name(column));
            values.append(b.Value(EditValues[TDataSetPrivate::Col(field)]));
        }
    // RETURNING lists every table column, not just the written ones. The stored row therefore gets
    // server-filled values, which InternalPost merges into the edit buffer.
    const QString returning = t.Columns.empty() ? QString() : QStringLiteral(" RETURNING ") + ColumnList(t, b);
    // When no column was assigned, for example with every field left at the server's default, the
    // row is inserted with the table's defaults alone.
    if (columns.isEmpty())
        return b.Take(QStringLiteral("INSERT INTO %1 DEFAULT VALUES%2").arg(t.Table, returning));
    return b.Take(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)%4")
                      .arg(t.Table, columns.join(QStringLiteral(", ")), values.join(QStringLiteral(", ")), returning));
}

TBoundStatement TDataSetPrivate::ModifyStatement() {
    const QString sql = UserSql(*this, &TMSUpdateSQL::ModifySQL);
    if (!sql.isEmpty())
        return UserStatement(*this, sql);
    const TTarget t = Target(*this);
    TStatementBuilder b(Conn().Engine(), Options.QuoteNames());
    // Only columns whose buffer value differs from the stored one are set. For example, after
    // changing Name alone the statement is "UPDATE T SET Name = p0 WHERE ID = p1".
    QStringList sets;
    for (const auto& [field, column] : t.Columns)
        if (Changed(*this, field))
            sets.append(b.Name(column) + QStringLiteral(" = ") + b.Value(EditValues[TDataSetPrivate::Col(field)]));
    if (sets.isEmpty())
        return {};
    return b.Take(QStringLiteral("UPDATE %1 SET %2").arg(t.Table, sets.join(QStringLiteral(", "))) +
                  WhereKeys(*this, t, b));
}

TBoundStatement TDataSetPrivate::DeleteStatement() {
    const QString sql = UserSql(*this, &TMSUpdateSQL::DeleteSQL);
    if (!sql.isEmpty())
        return UserStatement(*this, sql);
    const TTarget t = Target(*this);
    TStatementBuilder b(Conn().Engine(), Options.QuoteNames());
    return b.Take(QStringLiteral("DELETE FROM %1").arg(t.Table) + WhereKeys(*this, t, b));
}

TBoundStatement TDataSetPrivate::RefreshStatement() {
    const QString sql = UserSql(*this, &TMSUpdateSQL::RefreshSQL);
    if (!sql.isEmpty())
        return UserStatement(*this, sql);
    const TTarget t = Target(*this);
    TStatementBuilder b(Conn().Engine(), Options.QuoteNames());
    // Reads every table column by the stored key; RefreshCurrentRow lays the answer over the row
    // already held.
    const QString select = QStringLiteral("SELECT %1 FROM %2").arg(ColumnList(t, b), t.Table);
    return b.Take(select + WhereKeys(*this, t, b));
}

// ---- writes whose answer was lost ----

namespace {

// What the user is told of a write whose answer was lost.
struct TLostWriteTexts {
    QString Settled;  // it was done after all
    QString NotDone;
    QString Unknown;  // the database cannot be asked
};

const TLostWriteTexts& LostWriteTexts(TDataSetPrivate::TWrite AKind) {
    // Insert and update share the save texts; only Delete has its own.
    static const TLostWriteTexts save{
        QStringLiteral("The database server answered late, but your change was saved."),
        QStringLiteral("Your change was not saved. Your values are still in the window; save again."),
        QStringLiteral("Whether your change was saved is not known: the database server cannot be asked now. "
                       "Your values are still in the window; save again once it answers.")};
    static const TLostWriteTexts remove{
        QStringLiteral("The database server answered late, but the record was deleted."),
        QStringLiteral("The record was not deleted."),
        QStringLiteral("Whether the record was deleted is not known: the database server cannot be asked now. "
                       "Delete it again once it answers.")};
    return AKind == TDataSetPrivate::TWrite::Delete ? remove : save;
}

// Whether the database holds AWritten, both read as the field reads them
// (text without its trailing blanks where the dataset trims them).
bool SameStored(const QVariant& AStored, const QVariant& AWritten, const TField* AField, bool ATrim) {
    // A null matches only a null; the values are compared only when both are present.
    if (DacValues::IsNull(AStored) || DacValues::IsNull(AWritten))
        return DacValues::IsNull(AStored) == DacValues::IsNull(AWritten);
    const QVariant stored = DacValues::Coerce(AStored, AField->DataType(), AField->FieldName());
    const QVariant written = DacValues::Coerce(AWritten, AField->DataType(), AField->FieldName());
    // With trimming on, "ab  " as written and "ab" as read count as the same text, because the
    // dataset itself drops trailing blanks when it reads rows.
    if (ATrim && AField->DataType() == ftString) {
        auto trimmed = [](QString AText) {
            while (AText.endsWith(u' '))
                AText.chop(1);
            return AText;
        };
        return trimmed(stored.toString()) == trimmed(written.toString());
    }
    return stored == written;
}

}  // namespace

// Runs a write. When the answer is lost outside a transaction, it reconnects and reads the row
// back to learn whether the write took effect. Only a proven write counts as done, and it returns
// 1 so that CheckAffected accepts it.
qint64 TDataSetPrivate::Write(TWrite AKind, const TBoundStatement& AStatement, TRowSet* AResult) {
    try {
        return Execute(AStatement, AResult);
    } catch (const EDacAnswerLost& lost) {
        // Inside a transaction, the lost answer is passed on unchanged.
        if (Conn().InTransaction())
            throw;  // the transaction went with the session
        const TLostWriteTexts& texts = LostWriteTexts(AKind);
        TRowSet stored;
        try {
            Conn().Open();
            // Building the read-back statement is inside this try, so its own error, such as a new
            // row with nothing to be found by, is also reported as an unknown outcome.
            Execute(ReadBackStatement(AKind), &stored);
        } catch (const EDatabaseError& error) {
            throw EDacConnectionLost(texts.Unknown, error.Message());
        }
        // A delete is done when its key finds no row; an insert or update is done when the row
        // found holds the values written.
        const bool done = AKind == TWrite::Delete ? stored.Rows.empty() : HoldsWrittenValues(stored, AKind);
        if (!done)
            throw EDacConnectionLost(texts.NotDone, lost.Message());
        // The settled text is kept and shown only after the operation's After events, by
        // TellSettled.
        Settled = texts.Settled;
        if (AResult)
            *AResult = std::move(stored);
        return 1;
    }
}

TBoundStatement TDataSetPrivate::ReadBackStatement(TWrite AKind) {
    const TTarget t = Target(*this);
    TStatementBuilder b(Conn().Engine(), Options.QuoteNames());
    const QString select = QStringLiteral("SELECT %1 FROM %2").arg(ColumnList(t, b), t.Table);
    // A deleted row is looked for under its stored key.
    if (AKind == TWrite::Delete)
        return b.Take(select + WhereKeys(*this, t, b));
    auto written = [this](const TField* f) { return EditValues[Col(f)]; };
    // An update looks for the row under the key values from the edit buffer, so a changed key is
    // found under its new value. An insert can use its key only when every key field was assigned
    // a non-null value.
    const bool keysWritten = std::all_of(t.Keys.cbegin(), t.Keys.cend(), [&](const auto& key) {
        return AKind == TWrite::Update || (Assigned[Col(key.first)] && !DacValues::IsNull(written(key.first)));
    });
    if (keysWritten)
        return b.Take(select + WhereEqual(t.Keys, b, written));
    // If the key was left to the server, for example an identity column, the new row is looked for
    // by every assigned non-null column instead.
    TColumns assigned;
    for (const auto& entry : t.Columns)
        if (Assigned[Col(entry.first)] && !DacValues::IsNull(written(entry.first)))
            assigned.push_back(entry);
    if (assigned.empty())
        throw EDatabaseError(QStringLiteral("The new record has no value to be found by"));
    return b.Take(select + WhereEqual(assigned, b, written));
}

// Compares only what was written: the assigned columns for an insert, and the changed columns for
// an update. Values the server filled in therefore cannot make the check fail.
bool TDataSetPrivate::HoldsWrittenValues(const TRowSet& AStored, TWrite AKind) {
    if (AStored.Rows.empty())
        return false;
    std::vector<QVariant> stored(static_cast<size_t>(Columns));
    ApplyResultRow(AStored, stored);
    for (const auto& [field, column] : Target(*this).Columns) {
        // Changed still sees the row as read, because the stored slot is replaced only after Write
        // returns.
        const bool written = AKind == TWrite::Insert ? bool(Assigned[Col(field)]) : Changed(*this, field);
        if (written && !SameStored(stored[Col(field)], EditValues[Col(field)], field, Options.TrimVarChar()))
            return false;
    }
    return true;
}

void TDataSetPrivate::TellSettled() {
    // The message is cleared as it is handed on, so it is shown at most once.
    if (!Settled.isEmpty())
        TellDacSettled(std::exchange(Settled, QString()));
}

void TDataSetPrivate::CheckAffected(qint64 AAffected, const char* AOperation) const {
    // Zero rows is an error only with StrictUpdate; otherwise a write that found no row passes
    // silently.
    if (AAffected == 0 && Options.StrictUpdate())
        throw DacErrors::Error(TDbErrorKind::RowGone,
                               QStringLiteral("%1 failed. Found 0 records.").arg(QLatin1String(AOperation)));
}

// Reads the current row again by its key and stores what the database holds.
void TDataSetPrivate::RefreshCurrentRow() {
    TRowSlot* slot = CurrentSlot();
    if (!slot)
        return;
    TRowSet result;
    // Runs directly rather than through Write, so a lost answer here is not read back.
    Execute(RefreshStatement(), &result);
    if (result.Rows.empty())
        throw DacErrors::Error(TDbErrorKind::RowGone, QStringLiteral("Refresh failed. Found 0 records."));
    std::vector<QVariant> values(static_cast<size_t>(Columns));
    // The current stored values are the starting point, so data fields that the refresh does not
    // return, such as joined columns, keep what they held.
    for (const auto& f : Fields)
        if (f->FieldKind() == fkData)
            values[TDataSetPrivate::Col(f.get())] = CellValue(slot->Data, int(TDataSetPrivate::Col(f.get())), f->DataType());
    ApplyResultRow(result, values);
    TRowBuilder builder(Columns);
    for (const QVariant& v : values)
        AddValue(builder, v);
    slot->Data = builder.Take();
    // Bumping Generation and emitting RowChanged let holders of the old row data and views know
    // that the row changed.
    ++Generation;
    emit q->RowChanged(Current);
}

// ---- operations ----

bool TCustomDADataSet::Modified() const { return d->Editing() && d->EditModified; }

void TCustomDADataSet::CheckBrowseMode() {
    CheckActive();
    if (!d->Editing())
        return;
    if (d->EditModified)
        Post();
    else
        Cancel();
}

static void CheckCanModify(const TCustomDADataSet* ADataSet) {
    if (ADataSet->ReadOnly())
        throw EDatabaseError(QStringLiteral("Cannot modify a read-only dataset"));
}

void TCustomDADataSet::Edit() {
    CheckActive();
    // Calling Edit again while already editing or inserting keeps the present buffer.
    if (d->Editing())
        return;
    // Editing needs every row, so any rows still to be fetched are read first.
    d->FetchRest();
    // On an empty dataset, Edit starts an insert instead; Insert makes its own read-only check.
    if (d->ShownCount() == 0) {
        Insert();
        return;
    }
    CheckCanModify(this);
    Fire(BeforeEdit, this);
    InternalEdit();
    // The state changes only after InternalEdit succeeds, so a failed re-read leaves the dataset
    // browsing.
    d->State = dsEdit;
    ++d->Generation;
    emit StateChanged();
    Fire(AfterEdit, this);
}

void TCustomDADataSet::InternalEdit() {
    // With roBeforeEdit, the buffer starts from the database's current values rather than those
    // read earlier.
    if (d->RefreshOptions.testFlag(roBeforeEdit))
        d->RefreshCurrentRow();
    const TRowSlot* slot = d->CurrentSlot();
    // The buffer has one slot per column. Calculated fields stay null, and every Assigned flag
    // starts false.
    d->EditValues.assign(size_t(d->Columns), QVariant());
    for (const auto& f : d->Fields)
        if (f->FieldKind() == fkData)
            d->EditValues[TDataSetPrivate::Col(f.get())] = CellValue(slot->Data, int(TDataSetPrivate::Col(f.get())), f->DataType());
    d->Assigned.assign(size_t(d->Columns), false);
    d->EditModified = false;
}

static void BeginInsert(TCustomDADataSet* ADataSet, TDataSetPrivate* d, bool AAppend) {
    // A pending edit is posted or dropped before the new row begins.
    ADataSet->CheckBrowseMode();
    d->FetchRest();
    CheckCanModify(ADataSet);
    Fire(ADataSet->BeforeInsert, ADataSet);
    Fire(ADataSet->BeforeScroll, ADataSet);
    d->EditValues.assign(size_t(d->Columns), QVariant());
    d->Assigned.assign(size_t(d->Columns), false);
    // Fields with a default expression start with that value and are marked assigned, so
    // InsertStatement writes them rather than leaving them to the server.
    for (const auto& f : d->Fields)
        if (f->FieldKind() == fkData && !f->DefaultExpression().trimmed().isEmpty()) {
            d->EditValues[TDataSetPrivate::Col(f.get())] = DefaultValue(f.get());
            d->Assigned[TDataSetPrivate::Col(f.get())] = true;
        }
    d->EditModified = false;
    // Append places the row after the last shown one. Insert places it at the current position, or
    // at 0 when there is no current row (Current is -1).
    d->InsertAt = AAppend ? d->ShownCount() : qMax(d->Current, 0);
    d->State = dsInsert;
    ++d->Generation;
    emit ADataSet->StateChanged();
    Fire(ADataSet->AfterInsert, ADataSet);
    Fire(ADataSet->AfterScroll, ADataSet);
}

void TCustomDADataSet::Insert() { BeginInsert(this, d.get(), false); }
void TCustomDADataSet::Append() { BeginInsert(this, d.get(), true); }

void TCustomDADataSet::Post() {
    CheckActive();
    if (!d->Editing())
        return;
    // A settled text left from an earlier write is dropped, so only this post's outcome is shown.
    d->Settled.clear();
    Fire(BeforePost, this);
    // Taken before InternalPost, which leaves the state to this method to reset.
    const bool inserting = d->State == dsInsert;
    // If the write throws, the state and edit buffer are untouched, so the user's values remain
    // and can be posted again.
    InternalPost();
    d->State = dsBrowse;
    d->EditValues.clear();
    d->Assigned.clear();
    ++d->Generation;
    emit StateChanged();
    // The re-read follows the state change, so RefreshCurrentRow reads the row just stored rather
    // than the edit buffer.
    if (d->RefreshOptions.testFlag(inserting ? roAfterInsert : roAfterUpdate))
        d->RefreshCurrentRow();
    Fire(AfterPost, this);
    d->TellSettled();
}

void TCustomDADataSet::InternalPost() {
    if (d->State == dsInsert) {
        TRowSet result;
        d->Write(TDataSetPrivate::TWrite::Insert, d->InsertStatement(), &result);
        // Merges the RETURNING values, such as a server-assigned key, into the buffer before it
        // becomes the stored row.
        d->ApplyResultRow(result, d->EditValues);
        int raw = d->InsertAt;
        // With a filter, View maps shown positions to indexes in Rows. For example, with View
        // [0,2,5] and InsertAt 1, raw is 2; the later indexes shift to [0,3,6], and the new entry
        // gives [0,2,3,6].
        if (d->Filter) {
            raw = d->InsertAt < int(d->View.size()) ? d->View[size_t(d->InsertAt)] : int(d->Rows.size());
            for (int& index : d->View)
                if (index >= raw)
                    ++index;
            d->View.insert(d->View.begin() + d->InsertAt, raw);
        }
        // Without a filter, the shown position is the index in Rows. Each new row gets the next
        // id.
        d->Rows.insert(d->Rows.begin() + raw, TRowSlot{d->NextId++, d->RowFromEditBuffer()});
        ++d->Generation;
        d->Current = d->InsertAt;
        d->BofFlag = d->EofFlag = false;
        emit RowInserted(d->InsertAt);
        emit CurrentRowChanged(d->Current);
        return;
    }
    const TBoundStatement statement = d->ModifyStatement();
    // With no changed column, no statement runs and the row is left as it was.
    if (statement.Sql.isEmpty())
        return;  // nothing changed
    TRowSet result;
    d->CheckAffected(d->Write(TDataSetPrivate::TWrite::Update, statement, &result), "Update");
    d->ApplyResultRow(result, d->EditValues);
    // The stored row becomes the buffer with any returned values applied.
    d->CurrentSlot()->Data = d->RowFromEditBuffer();
    ++d->Generation;
    emit RowChanged(d->Current);
}

void TCustomDADataSet::Cancel() {
    CheckActive();
    if (!d->Editing())
        return;
    Fire(BeforeCancel, this);
    InternalCancel();
    d->State = dsBrowse;
    ++d->Generation;
    emit StateChanged();
    // Views redraw the row with its stored values once the edit buffer is gone.
    if (d->Current >= 0)
        emit RowChanged(d->Current);
    Fire(AfterCancel, this);
}

void TCustomDADataSet::InternalCancel() {
    d->EditValues.clear();
    d->Assigned.clear();
    d->EditModified = false;
}

void TCustomDADataSet::Delete() {
    CheckActive();
    // Deleting a row not yet posted just drops it; nothing is sent to the database.
    if (d->State == dsInsert) {
        Cancel();
        return;
    }
    d->FetchRest();
    if (d->ShownCount() == 0)
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on an empty dataset"));
    // Any edit in progress is dropped, not posted, before the row is deleted.
    Cancel();
    CheckCanModify(this);
    d->Settled.clear();
    Fire(BeforeDelete, this);
    Fire(BeforeScroll, this);
    InternalDelete();
    Fire(AfterDelete, this);
    Fire(AfterScroll, this);
    d->TellSettled();
}

void TCustomDADataSet::InternalDelete() {
    // Runs the write first, so a failure leaves the row in memory and the position unchanged.
    d->CheckAffected(d->Write(TDataSetPrivate::TWrite::Delete, d->DeleteStatement(), nullptr), "Delete");
    const int position = d->Current;
    const int raw = d->RowIndex(position);
    d->Rows.erase(d->Rows.begin() + raw);
    // Shown entries above the removed Rows index move down by one. For example, with View
    // [0,2,3,6] and position 1 (raw 2), the result is [0,3,6], then [0,2,5].
    if (d->Filter) {
        d->View.erase(d->View.begin() + position);
        for (int& index : d->View)
            if (index > raw)
                --index;
    }
    ++d->Generation;
    emit RowRemoved(position);
    const int count = d->ShownCount();
    // The following row takes the deleted row's place. After deleting the last of three, count is
    // 2, Eof is set and the current row becomes 1; an empty result leaves no current row (-1) with
    // both flags set.
    d->EofFlag = count == 0 || position >= count;
    d->BofFlag = count == 0;
    d->SetCurrent(qMin(position, count - 1));
}

void TCustomDADataSet::RefreshRecord() {
    // A pending change is posted, or dropped when nothing was changed, before the row is read
    // again.
    CheckBrowseMode();
    d->RefreshCurrentRow();
}
