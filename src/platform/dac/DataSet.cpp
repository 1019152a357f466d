/*
 * Implements the dataset component; its rows are byte rows kept in TDataSetPrivate (d), and fields
 * read cells from them with CellValue. Open either reads every row at once (FetchAll, or a filter
 * is set) or reads a first batch through a cursor and queues timer steps for the rest. A failed
 * step's error is rethrown by the next fetch. With a filter, View holds the indexes of accepted
 * rows, and shown positions map to Rows through RowIndex. EvalRow points fields at a row being
 * filtered, searched or calculated. Changes to rows or the edit buffer bump Generation, which
 * invalidates cached calculated values and column copies; bookmarks are row Ids.
 */
#include "platform/dac/DataSet.h"

#include "platform/core/Errors.h"
#include "platform/dac/DataSet_p.h"
#include "platform/dac/Engine.h"
#include "platform/dac/Engines_p.h"
#include "platform/dac/Exec_p.h"
#include "platform/dac/MSConnection.h"
#include "platform/dac/SqlText_p.h"
#include "platform/dac/Values_p.h"

#include <QHash>
#include <QScopeGuard>
#include <QTimer>

#include <algorithm>
#include <climits>

using namespace DacRows;

namespace {

// Names may be separated by "," or ";", and blank names are dropped, so "Id, Name;;" gives Id and
// Name.
QStringList SplitFieldNames(const QString& ANames) {
    QStringList result;
    for (QString name : QString(ANames).replace(u',', u';').split(u';', Qt::SkipEmptyParts))
        if (!(name = name.trimmed()).isEmpty())
            result.append(name);
    return result;
}

// A null key matches only a null value. Text fields, and any field once an option is set, compare
// as strings, so a partial key "12" finds 123 in an integer field. Otherwise the key is coerced to
// the field's type and compared as a QVariant, and a key that cannot be coerced matches nothing.
bool LocateMatches(const QVariant& AValue, const QVariant& AKey, const TField* AField, TLocateOptions AOptions) {
    if (DacValues::IsNull(AKey))
        return DacValues::IsNull(AValue);
    if (DacValues::IsNull(AValue))
        return false;
    if (AField->DataType() == ftString || AOptions.toInt() != 0) {
        const Qt::CaseSensitivity cs = AOptions.testFlag(loCaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
        const QString text = DacValues::AsString(AValue);
        const QString key = DacValues::AsString(AKey);
        return AOptions.testFlag(loPartialKey) ? text.startsWith(key, cs) : text.compare(key, cs) == 0;
    }
    try {
        return DacValues::Coerce(AKey, AField->DataType(), AField->FieldName()) == AValue;
    } catch (const EDatabaseError&) {
        return false;
    }
}

// The code point of UTF-8 text at APos, folded for comparison without regard
// to case; APos moves past it. A malformed byte reads as U+FFFD.
char32_t NextFolded(QByteArrayView AText, qsizetype& APos) {
    // Reads 1 to 3 continuation bytes for leads from 0xC0, 0xE0 and 0xF0. A stray continuation
    // byte as lead, a cut-off sequence or a bad continuation gives U+FFFD; a bad continuation byte
    // is left unread, so it becomes the next lead. Example: C3 A9 gives (0x03 << 6) | 0x29 =
    // U+00E9.
    const auto lead = uchar(AText[APos++]);
    if (lead < 0x80)
        return lead >= 'A' && lead <= 'Z' ? lead + ('a' - 'A') : lead;
    const int more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
    if (more < 0 || APos + more > AText.size())
        return QChar::ReplacementCharacter;
    char32_t code = lead & (0x3F >> more);
    for (int i = 0; i < more; ++i) {
        const auto next = uchar(AText[APos]);
        if ((next & 0xC0) != 0x80)
            return QChar::ReplacementCharacter;
        code = (code << 6) | (next & 0x3F);
        ++APos;
    }
    return QChar::toCaseFolded(code);
}

// The rows lie far apart in memory, so reading a cell waits on memory twice
// (for its offset, then for the cell); asking for offsets twice as far ahead
// as for cells, while reading the cell at APos, lets the waits of many rows
// overlap. ARowAt gives the row at a position.
template <typename TRowAt>
void PrefetchAhead(int APos, int ACount, int AColumn, const TRowAt& ARowAt) {
    // Example: at APos 0 of 100 rows, it asks for the offset of row 16 and the cell of row 8.
    // Positions at or past ACount are skipped near the end.
    constexpr int Ahead = 8;
    if (APos + 2 * Ahead < ACount)
        PrefetchOffset(ARowAt(APos + 2 * Ahead), AColumn);
    if (APos + Ahead < ACount)
        PrefetchCell(ARowAt(APos + Ahead), AColumn);
}

// One key of Locate. Text of text fields is compared on UTF-8 bytes, so that
// a search through many rows makes no string or variant per row: the rows'
// own for the first search of a column, a copy of the column made by the
// second (as when the user types a prefix), which reads memory in order.
class TLocateKey {
public:
    // FOnBytes enables the byte comparison only for stored text fields with a non-null key. The
    // key's UTF-8, and its folded code points for a case-insensitive search, are made once here
    // instead of once per row.
    TLocateKey(TDataSetPrivate& AData, const TField* AField, const QVariant& AKey, TLocateOptions AOptions)
        : FData(AData), FField(AField), FKey(AKey), FOptions(AOptions),
          FOnBytes(!AField->IsCalculated() && AField->DataType() == ftString && !DacValues::IsNull(AKey)) {
        const QString text = DacValues::AsString(AKey);
        FUtf8 = text.toUtf8();
        if (AOptions.testFlag(loCaseInsensitive))
            for (char32_t code : text.toUcs4())
                FFolded.push_back(QChar::toCaseFolded(code));
        // ColumnCopy returns null the first time a column is searched in this Generation, so the
        // first search reads the rows directly.
        if (FOnBytes)
            FCopy = AData.ColumnCopy(Column());
    }

    // ARow indexes the dataset's rows (not the shown ones).
    bool Matches(size_t ARow) const {
        // There are three paths: the copy's text, the row's own bytes, or the generic
        // LocateMatches on the field's value. The last one serves cells not tagged as text and
        // every other field. It reads through EvalRow, which the caller must clear afterwards, as
        // FindShown does.
        if (FCopy && FCopy->Tag(ARow) == TCell::Text)
            return TextMatches(FCopy->Text(ARow));
        const QByteArray& row = FData.Rows[ARow].Data;
        if (FOnBytes && !FCopy && Tag(row, Column()) == TCell::Text)
            return TextMatches(BytesAt(row, Column()));
        FData.EvalRow = &row;
        return LocateMatches(FField->Value(), FKey, FField, FOptions);
    }

    // Asks for the cells of the rows the search reads after the one at AShown.
    void Prefetch(int AShown) const {
        // Prefetching is only asked for when the rows themselves are read, since a copy is already
        // read in order.
        if (FOnBytes && !FCopy)
            PrefetchAhead(AShown, FData.ShownCount(), Column(),
                          [this](int shown) -> const QByteArray& { return FData.Rows[size_t(FData.RowIndex(shown))].Data; });
    }

private:
    int Column() const { return int(TDataSetPrivate::Col(FField)); }

    // Case-insensitive matching walks the folded key one code point at a time against the decoded
    // text, building no string. Example: key "ab" against "ABC" matches as a partial key (at stops
    // at 2) but not whole (2 != 3). An empty key matches only empty text unless partial.
    bool TextMatches(QByteArrayView AText) const {
        const bool partial = FOptions.testFlag(loPartialKey);
        if (!FOptions.testFlag(loCaseInsensitive))
            return partial ? AText.startsWith(FUtf8) : AText == FUtf8;
        qsizetype at = 0;
        for (char32_t code : FFolded)
            if (at >= AText.size() || NextFolded(AText, at) != code)
                return false;
        return partial || at == AText.size();
    }

    TDataSetPrivate& FData;
    const TField* FField;
    QVariant FKey;
    TLocateOptions FOptions;
    bool FOnBytes;
    // Points into the dataset's column copies, or is null while the rows are read directly.
    const TColumnCopy* FCopy = nullptr;
    QByteArray FUtf8;
    std::vector<char32_t> FFolded;
};

// The shown position of the first row all keys match, or -1.
int FindShown(TDataSetPrivate& AData, const std::vector<TLocateKey>& AKeys) {
    // The guard clears EvalRow on return and when a key throws, so later field reads see the
    // current row again.
    const auto restore = qScopeGuard([&AData] { AData.EvalRow = nullptr; });
    // Scans from the first shown row, not the current one. all_of checks the keys in order and
    // stops at the first that fails.
    for (int i = 0, n = AData.ShownCount(); i < n; ++i) {
        for (const TLocateKey& key : AKeys)
            key.Prefetch(i);
        const auto row = size_t(AData.RowIndex(i));
        if (std::all_of(AKeys.begin(), AKeys.end(), [row](const TLocateKey& key) { return key.Matches(row); }))
            return i;
    }
    return -1;
}

}  // namespace

// ---- private helpers ----

TMSConnection& TDataSetPrivate::Conn() const {
    // Throws instead of returning null, so every path through Conn requires a connection to be
    // set.
    if (!Connection)
        throw EDatabaseError(QStringLiteral("Dataset '%1' has no connection").arg(q->Name()));
    return *Connection;
}

qint64 TDataSetPrivate::Execute(const QString& ASql, const std::function<QVariant(const QString&)>& ValueOf,
                                TRowSet* ARows) const {
    // The trimming setting goes into the rowset before the read, since the rows are filled during
    // it.
    if (ARows)
        ARows->TrimStrings = Options.TrimVarChar();
    return DacExecute(Conn(), ASql, ValueOf, ARows);
}

qint64 TDataSetPrivate::Execute(const TBoundStatement& Statement, TRowSet* ARows) const {
    if (ARows)
        ARows->TrimStrings = Options.TrimVarChar();
    TMSConnection& connection = Conn();
    // Opens the connection first, since this overload calls the engine directly instead of going
    // through DacExecute.
    connection.Open();
    return connection.Engine()->Execute(Statement.Sql, Statement.Values, ARows);
}

// Rebinds fields to a result's columns. Existing data fields are reused by case-insensitive name
// and moved out of Fields, leaving nulls that the later loops skip. Unmatched non-persistent data
// fields are destroyed when Fields is replaced. Example: [Name (persistent, ftUnknown), Calc] with
// columns [Id, Name] becomes [Id, Name, Calc] with indexes 0, 1, 2, and Name takes the column's
// type.
void TDataSetPrivate::BindFields(const std::vector<TColumn>& AColumns) {
    auto takeField = [&](const QString& name) -> std::unique_ptr<TField> {
        for (auto& f : Fields)
            if (f && f->FieldKind() == fkData && f->FieldName().compare(name, Qt::CaseInsensitive) == 0)
                return std::move(f);
        return nullptr;
    };
    // Checked before anything is moved, so a missing persistent field throws with Fields
    // unchanged.
    for (const auto& f : Fields) {
        const bool present = std::any_of(AColumns.begin(), AColumns.end(), [&](const TColumn& c) {
            return c.Name.compare(f->FieldName(), Qt::CaseInsensitive) == 0;
        });
        if (f->FPersistent && f->FieldKind() == fkData && !present)
            throw EDatabaseError(QStringLiteral("Field '%1' not found").arg(f->FieldName()));
    }
    std::vector<std::unique_ptr<TField>> fields;
    for (size_t c = 0; c < AColumns.size(); ++c) {
        const TColumn& column = AColumns[c];
        std::unique_ptr<TField> field = takeField(column.Name);
        if (!field)
            field.reset(new TField(q, column.Name, column.Type, column.Size, fkData));
        else if (!field->FPersistent || field->FDataType == ftUnknown) {
            field->FDataType = column.Type;
            field->FSize = column.Size;
        }
        field->FColumn = int(c);
        fields.push_back(std::move(field));
    }
    // Calculated fields go after all data fields, in their previous relative order.
    for (auto& f : Fields)
        if (f && f->FieldKind() == fkCalculated)
            fields.push_back(std::move(f));
    Fields = std::move(fields);
    for (size_t i = 0; i < Fields.size(); ++i)
        Fields[i]->FIndex = int(i);
    Columns = int(AColumns.size());
}

// Every read gives the rows new Ids from NextId, so old bookmarks stop matching unless the caller
// restores them, as Refresh does. Column copies are dropped along with the rows they were made
// from.
void TDataSetPrivate::ReadRows(TRowSet& AResult) {
    BindFields(AResult.Columns);
    Rows.clear();
    Rows.reserve(AResult.Rows.size());
    for (QByteArray& row : AResult.Rows)
        Rows.push_back({NextId++, std::move(row)});
    AResult.Rows.clear();
    Arena = std::move(AResult.Arena);
    ColumnCopies.clear();
    ++Generation;
    RebuildView();
}

void TDataSetPrivate::OpenRows(const QString& ASql) {
    const auto valueOf = [this](const QString& name) { return q->ParamByName(name)->Value(); };
    // A filter decides which rows are shown only when it has seen them all.
    if (FetchAll || Filter) {
        TRowSet result;
        Execute(ASql, valueOf, &result);
        ReadRows(result);
        return;
    }
    Incoming = TRowSet();
    Incoming.TrimStrings = Options.TrimVarChar();
    // Incoming is reset before the cursor is opened on it, and FetchRest is handed to the cursor
    // as its callback.
    Cursor = DacOpenCursor(Conn(), ASql, valueOf, Incoming, [this] { FetchRest(); });
    bool more = false;
    try {
        // At least one row is asked for, so a FetchRows of 0 or less still reads a first batch. A
        // failed first fetch drops the cursor before rethrowing.
        more = Cursor->Fetch(qMax(FetchRows, 1), Incoming);
    } catch (...) {
        DropCursor();
        throw;
    }
    ReadRows(Incoming);
    if (more)
        QueueStep();
    else
        DropCursor();
}

bool TDataSetPrivate::FetchMore(int ACount) {
    // An error stored by a timer step is thrown here once, because exchange clears it. The failing
    // step had already dropped the cursor, so the call after that returns false.
    if (FetchError)
        std::rethrow_exception(std::exchange(FetchError, nullptr));
    if (!Cursor)
        return false;
    // The new rows' bytes join the arena of the rows read before.
    Incoming.Arena = std::move(Arena);
    bool more = false;
    try {
        // A negative count asks for all remaining rows.
        more = Cursor->Fetch(ACount < 0 ? INT_MAX : ACount, Incoming);
    } catch (...) {
        AcceptIncoming();  // the rows read before the failure
        DropCursor();
        throw;
    }
    AcceptIncoming();
    if (!more)
        DropCursor();
    return more;
}

void TDataSetPrivate::AcceptIncoming() {
    Arena = std::move(Incoming.Arena);
    // first is taken before appending, so the signal covers only the newly shown positions.
    // Example: with 100 rows shown and 30 new rows accepted, the signal is RowsFetched(100, 129).
    const int first = ShownCount();
    const size_t from = Rows.size();
    for (QByteArray& row : Incoming.Rows)
        Rows.push_back({NextId++, std::move(row)});
    Incoming.Rows.clear();
    // With a filter, only the new rows are tested and appended to View. Without one, nothing is
    // added to View.
    if (Filter)
        ViewRowsFrom(from);
    ++Generation;
    if (ShownCount() > first)
        emit q->RowsFetched(first, ShownCount() - 1);
}

void TDataSetPrivate::DropCursor() {
    Cursor.reset();
    // Clearing FetchError here also discards an error that a timer step left unreported.
    FetchError = nullptr;
    Incoming.Columns.clear();
    Incoming.Rows.clear();
}

void TDataSetPrivate::QueueStep() {
    // StepQueued keeps at most one timer pending per dataset. The timer's context is q, so Qt
    // drops it if the dataset is destroyed first.
    if (StepQueued)
        return;
    StepQueued = true;
    // While a wait for a database keeps the windows going, the step comes
    // later: a step's read would hold the wait window up, and its connection
    // may be the one that waits.
    QTimer::singleShot(DacEngines::Waiting() ? DacEngines::kSliceMsecs : 0, q, [this] {
        StepQueued = false;
        // The wait may still be running when the timer fires, and then the step is put off again
        // instead of reading.
        if (DacEngines::Waiting()) {
            QueueStep();
            return;
        }
        // Small steps keep the window answering while the rest arrives.
        constexpr int StepRows = 2000;
        try {
            if (FetchMore(StepRows))
                QueueStep();
        } catch (...) {
            // Stored instead of thrown, since nothing above a timer callback can catch it.
            // FetchMore dropped the cursor, clearing FetchError, before rethrowing, so this
            // assignment comes after that and survives.
            FetchError = std::current_exception();
        }
    });
}

void TDataSetPrivate::RebuildView() {
    View.clear();
    if (Filter)
        ViewRowsFrom(0);
}

void TDataSetPrivate::ViewRowsFrom(size_t AFrom) {
    const auto restore = qScopeGuard([this] { EvalRow = nullptr; });
    // Each row in turn becomes EvalRow while the filter runs, and the guard clears it even if the
    // filter throws.
    for (size_t i = AFrom; i < Rows.size(); ++i) {
        EvalRow = &Rows[i].Data;
        if (Filter(q))
            View.push_back(int(i));
    }
}

const TColumnCopy* TDataSetPrivate::ColumnCopy(int AColumn) {
    // Copies belong to one Generation of rows. After any change, both the copies and the record of
    // searched columns are dropped.
    if (CopiesGeneration != Generation) {
        ColumnCopies.clear();
        SearchedColumns.clear();
        CopiesGeneration = Generation;
    }
    for (const TColumnCopy& copy : ColumnCopies)
        if (copy.Column() == AColumn)
            return &copy;
    // One search reads the rows themselves as fast as it would make the copy.
    if (std::find(SearchedColumns.begin(), SearchedColumns.end(), AColumn) == SearchedColumns.end()) {
        SearchedColumns.push_back(AColumn);
        return nullptr;
    }
    // The copy is built over every row in Rows, not only the shown ones, so it is indexed by the
    // same row numbers as Rows.
    const int n = int(Rows.size());
    TColumnCopy& copy = ColumnCopies.emplace_back(AColumn, size_t(n));
    for (int i = 0; i < n; ++i) {
        PrefetchAhead(i, n, AColumn, [this](int row) -> const QByteArray& { return Rows[size_t(row)].Data; });
        copy.Add(Rows[size_t(i)].Data);
    }
    return &copy;
}

void TDataSetPrivate::SetCurrent(int AShown) {
    Current = AShown;
    emit q->CurrentRowChanged(Current);
}

QVariant TDataSetPrivate::CalcValue(const TField* AField) {
    // While OnCalcFields runs, reads return CalcValues as filled so far, without recalculating.
    // Otherwise the cache belongs to one row, identified by the address of its data: EvalRow's,
    // the edit buffer's, or the current row's.
    if (!InCalc) {
        const void* key = EvalRow ? static_cast<const void*>(EvalRow->constData())
                          : Editing() ? static_cast<const void*>(&EditValues)
                          : CurrentSlot() ? static_cast<const void*>(CurrentSlot()->Data.constData())
                                          : nullptr;
        // Recalculated when the row or Generation changed. With no row or no handler, every
        // calculated field reads null.
        if (!CalcValid || key != CalcRowKey || Generation != CalcGeneration) {
            CalcValues.assign(Fields.size(), QVariant());
            if (key && q->OnCalcFields) {
                // InCalc makes State report dsCalcFields and lets SetFieldValue write calculated
                // fields. The guard resets it if the handler throws.
                InCalc = true;
                const auto done = qScopeGuard([this] { InCalc = false; });
                q->OnCalcFields(q);
            }
            CalcRowKey = key;
            CalcGeneration = Generation;
            CalcValid = true;
        }
    }
    return CalcValues.at(size_t(AField->Index()));
}

// Builds a stored row from the edit buffer, one cell per column, in column order.
QByteArray TDataSetPrivate::RowFromEditBuffer() const {
    TRowBuilder builder(Columns);
    for (const QVariant& v : EditValues)
        AddValue(builder, v);
    return builder.Take();
}

// Copies the first result row's cells into AValues, indexed by column, for data fields found by
// column name. Other columns are ignored, and an empty result leaves AValues unchanged.
void TDataSetPrivate::ApplyResultRow(const TRowSet& AResult, std::vector<QVariant>& AValues) const {
    if (AResult.Rows.empty())
        return;
    const QByteArray& row = AResult.Rows.front();
    for (size_t c = 0; c < AResult.Columns.size(); ++c) {
        const TField* field = q->FindField(AResult.Columns[c].Name);
        if (field && field->FieldKind() == fkData)
            AValues[size_t(field->FColumn)] = CellValue(row, int(c), field->DataType());
    }
}

// ---- TCustomDADataSet ----

TCustomDADataSet::TCustomDADataSet(QObject* AOwner) : TComponent(AOwner), d(new TDataSetPrivate(this)) {}

// Drops the cursor and leaves the connection's list of datasets.
TCustomDADataSet::~TCustomDADataSet() {
    d->DropCursor();
    if (d->Connection)
        d->Connection->UnregisterDataSet(this);
}

TMSConnection* TCustomDADataSet::Connection() const { return d->Connection; }

void TCustomDADataSet::SetConnection(TMSConnection* AConnection) {
    if (AConnection == d->Connection)
        return;
    // Closes before the connection changes, so rows read through one connection are not left open
    // under another.
    Close();
    if (d->Connection)
        d->Connection->UnregisterDataSet(this);
    d->Connection = AConnection;
    if (AConnection)
        AConnection->RegisterDataSet(this);
}

TMSConnection* TCustomDADataSet::CheckConnection() const { return &d->Conn(); }

QString TCustomDADataSet::SQL() const { return d->Sql; }

void TCustomDADataSet::SetSQL(const QString& AValue) {
    Close();
    d->Sql = AValue;
    // Closes the dataset and rebuilds the parameter list from the parameter names found in the new
    // text.
    d->Params.Rebuild(DacSql::ParamNames(AValue));
}

TParams& TCustomDADataSet::ParamList() const { return d->Params; }

QString TCustomDADataSet::SelectStatement() const { return d->Sql; }

void TCustomDADataSet::ExecSQL() {
    // Runs without a rowset and keeps only the affected row count.
    d->RowsAffected = d->Execute(d->Sql, [this](const QString& name) {
        return ParamByName(name)->Value();
    }, nullptr);
}

qint64 TCustomDADataSet::RowsAffected() const { return d->RowsAffected; }

// dsCalcFields is reported only while OnCalcFields runs.
TDataSetState TCustomDADataSet::State() const { return d->InCalc ? dsCalcFields : d->State; }

void TCustomDADataSet::CheckActive() const {
    if (d->State == dsInactive)
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

void TCustomDADataSet::Open() {
    if (Active())
        return;
    // BeforeOpen fires before the SQL is checked, so an empty statement throws after it. If
    // reading fails, State stays dsInactive and no open signals are sent.
    Fire(BeforeOpen, this);
    const QString sql = SelectStatement();
    if (sql.trimmed().isEmpty())
        throw EDatabaseError(QStringLiteral("No SQL statement given for '%1'").arg(Name()));
    d->OpenRows(sql);
    d->State = dsBrowse;
    // Starts on the first row, or on -1 when nothing was read. Bof is set even with rows, Eof only
    // when empty.
    d->Current = d->ShownCount() > 0 ? 0 : -1;
    d->BofFlag = true;
    d->EofFlag = d->ShownCount() == 0;
    emit StateChanged();
    emit RowsReset();
    emit CurrentRowChanged(d->Current);
    Fire(AfterOpen, this);
    Fire(AfterScroll, this);
}

void TCustomDADataSet::Close() {
    if (!Active())
        return;
    Fire(BeforeClose, this);
    // InternalClose bumps Generation, so cached calculated values and column copies do not outlive
    // the rows.
    InternalClose();
    d->State = dsInactive;
    emit StateChanged();
    emit RowsReset();
    Fire(AfterClose, this);
}

void TCustomDADataSet::InternalClose() {
    d->DropCursor();
    d->Rows.clear();
    d->Arena = TRowArena();
    d->ColumnCopies.clear();
    d->View.clear();
    d->EditValues.clear();
    d->Assigned.clear();
    d->Current = -1;
    d->BofFlag = d->EofFlag = true;
    ++d->Generation;
}

void TCustomDADataSet::Refresh() {
    CheckActive();
    CheckBrowseMode();
    // The position is restored by number and clamped to the new row count.
    const int position = d->Current;
    // Rows that are read again keep their bookmarks, found by their key.
    const std::vector<int> keyColumns = d->RowKeyColumns();
    // Joins the key cells as text with U+001F after each, so ("ab", "c") and ("a", "bc") give
    // different keys.
    const auto rowKey = [&keyColumns](const QByteArray& row) {
        QString key;
        for (int column : keyColumns)
            key += CellValue(row, column, ftString).toString() + QChar(0x1f);
        return key;
    };
    // Read again whole: the rows not read yet would only be read to be dropped.
    d->DropCursor();
    QHash<QString, TBookmark> bookmarks;
    if (!keyColumns.empty())
        for (const TRowSlot& slot : d->Rows)
            bookmarks.insert(rowKey(slot.Data), slot.Id);
    TRowSet result;
    d->Execute(SelectStatement(), [this](const QString& name) { return ParamByName(name)->Value(); }, &result);
    d->ReadRows(result);
    // ReadRows gave every row a new Id, so each row whose key was present before takes its old Id
    // back. New rows keep the fresh one.
    if (!bookmarks.isEmpty())
        for (TRowSlot& slot : d->Rows)
            slot.Id = bookmarks.value(rowKey(slot.Data), slot.Id);
    // Example: at position 9 with 5 rows now, Current becomes 4. With 0 rows it becomes -1, and
    // from -1 with rows it becomes 0.
    d->Current = qMin(position, d->ShownCount() - 1);
    if (d->Current < 0 && d->ShownCount() > 0)
        d->Current = 0;
    d->BofFlag = d->Current <= 0;
    d->EofFlag = d->ShownCount() == 0;
    emit RowsReset();
    emit CurrentRowChanged(d->Current);
}

// ---- navigation ----

void TCustomDADataSet::First() {
    CheckActive();
    CheckBrowseMode();
    Fire(BeforeScroll, this);
    d->SetCurrent(d->ShownCount() > 0 ? 0 : -1);
    d->BofFlag = true;
    d->EofFlag = d->ShownCount() == 0;
    Fire(AfterScroll, this);
}

void TCustomDADataSet::Last() {
    CheckActive();
    CheckBrowseMode();
    // FetchRest runs before ShownCount is read for the target position.
    d->FetchRest();
    Fire(BeforeScroll, this);
    // An empty dataset gets Current -1.
    d->SetCurrent(d->ShownCount() - 1);
    d->EofFlag = true;
    d->BofFlag = d->ShownCount() == 0;
    Fire(AfterScroll, this);
}

// Moves by ADistance, clamped to the shown rows, and returns how far it actually moved.
int TCustomDADataSet::MoveBy(int ADistance) {
    CheckActive();
    CheckBrowseMode();
    if (ADistance > 0)
        while (d->ShownCount() <= d->Current + qint64(ADistance) && d->FetchMore(ADistance))
            ;
    Fire(BeforeScroll, this);
    const int count = d->ShownCount();
    const int target = qBound(0, d->Current + ADistance, qMax(count - 1, 0));
    const int moved = count > 0 ? target - d->Current : 0;
    // Example: with Current 5, 8 rows and nothing more to fetch, MoveBy(10) moves to 7, returns 2
    // and sets Eof. MoveBy(0) clears both flags unless empty. BeforeScroll fires even when nothing
    // moves, AfterScroll only when something did.
    d->EofFlag = count == 0 || (ADistance > 0 && moved < ADistance);
    d->BofFlag = count == 0 || (ADistance < 0 && moved > ADistance);
    if (moved != 0) {
        d->SetCurrent(target);
        Fire(AfterScroll, this);
    }
    return moved;
}

void TCustomDADataSet::Next() { MoveBy(1); }
void TCustomDADataSet::Prior() { MoveBy(-1); }
bool TCustomDADataSet::Eof() const { return d->State == dsInactive || d->EofFlag; }
bool TCustomDADataSet::Bof() const { return d->State == dsInactive || d->BofFlag; }
// Calls FetchRest before counting, while FetchedCount counts only the rows already read.
int TCustomDADataSet::RecordCount() const {
    if (d->State == dsInactive)
        return 0;
    d->FetchRest();
    return d->ShownCount();
}

int TCustomDADataSet::FetchedCount() const { return d->State == dsInactive ? 0 : d->ShownCount(); }
bool TCustomDADataSet::Fetching() const { return d->Cursor != nullptr; }

// Asks FetchedCount first, so RecordCount and its FetchRest run only when no row has been read
// yet.
bool TCustomDADataSet::IsEmpty() const {
    if (FetchedCount() > 0)
        return false;
    return RecordCount() == 0;
}
// One-based, and 0 when closed or with no current row.
int TCustomDADataSet::RecNo() const { return d->State == dsInactive ? 0 : d->Current + 1; }

void TCustomDADataSet::SetRecNo(int AValue) {
    CheckActive();
    // Moves relatively through MoveBy, so a number out of range stops at the first or last row,
    // and the scroll events fire.
    if (AValue - 1 != d->Current)
        MoveBy(AValue - 1 - d->Current);
}

// ---- fields ----

int TCustomDADataSet::FieldCount() const { return int(d->Fields.size()); }
// at throws std::out_of_range for a bad index.
TField* TCustomDADataSet::Fields(int i) const { return d->Fields.at(size_t(i)).get(); }

TField* TCustomDADataSet::FindField(const QString& AName) const {
    for (const auto& f : d->Fields)
        if (f->FieldName().compare(AName, Qt::CaseInsensitive) == 0)
            return f.get();
    return nullptr;
}

TField* TCustomDADataSet::FieldByName(const QString& AName) const {
    if (TField* f = FindField(AName))
        return f;
    throw EDatabaseError(QStringLiteral("Field '%1' not found").arg(AName));
}

TField* TCustomDADataSet::AddField(const QString& AName, TFieldType AType, int ASize, TFieldKind AKind) {
    // Fields can be added only while closed. An added field is persistent, so BindFields throws at
    // open when no column of that name comes back.
    if (Active())
        throw EDatabaseError(QStringLiteral("Cannot add field '%1' to an open dataset").arg(AName));
    if (FindField(AName))
        throw EDatabaseError(QStringLiteral("Duplicate field name '%1'").arg(AName));
    TField* field = new TField(this, AName, AType, ASize, AKind);
    field->FPersistent = true;
    field->FIndex = int(d->Fields.size());
    d->Fields.emplace_back(field);
    return field;
}

// A data field reads, in order of priority, from the row under evaluation, the edit buffer, then
// the current row. A field with no bound column (FColumn < 0) reads null.
QVariant TCustomDADataSet::FieldValue(const TField* AField) const {
    if (AField->IsCalculated())
        return d->CalcValue(AField);
    if (AField->FColumn < 0 || d->State == dsInactive)
        return QVariant();
    if (d->EvalRow)
        return CellValue(*d->EvalRow, AField->FColumn, AField->DataType());
    if (d->Editing())
        return d->EditValues[size_t(AField->FColumn)];
    const TRowSlot* slot = d->CurrentSlot();
    return slot ? CellValue(slot->Data, AField->FColumn, AField->DataType()) : QVariant();
}

QVariant TCustomDADataSet::FieldOldValue(const TField* AField) const {
    // The old value is the stored row's, and an inserted row has none.
    if (AField->IsCalculated() || AField->FColumn < 0 || d->State == dsInactive || d->State == dsInsert)
        return QVariant();
    const TRowSlot* slot = d->CurrentSlot();
    return slot ? CellValue(slot->Data, AField->FColumn, AField->DataType()) : QVariant();
}

void TCustomDADataSet::SetFieldValue(TField* AField, const QVariant& AValue) {
    // Calculated fields can be written only from OnCalcFields, into the cache of the row being
    // calculated.
    if (AField->IsCalculated()) {
        if (!d->InCalc)
            throw EDatabaseError(QStringLiteral("Field '%1' cannot be modified").arg(AField->FieldName()));
        d->CalcValues[size_t(AField->Index())] = DacValues::Coerce(AValue, AField->DataType(), AField->FieldName());
        return;
    }
    if (!d->Editing())
        throw EDatabaseError(QStringLiteral("Dataset not in edit or insert mode"));
    if (AField->ReadOnly())
        throw EDatabaseError(QStringLiteral("Field '%1' cannot be modified").arg(AField->FieldName()));
    const size_t column = size_t(AField->FColumn);
    // Coerce may throw, leaving the buffer unchanged. Bumping Generation makes calculated fields
    // recalculate from the new value.
    d->EditValues[column] = DacValues::Coerce(AValue, AField->DataType(), AField->FieldName());
    d->Assigned[column] = true;
    d->EditModified = true;
    ++d->Generation;
    emit FieldChanged(AField);
}

QVariant TCustomDADataSet::RowValue(int ARow, int AField) const {
    // Fields checks the field index before the row range is checked, so a bad field index throws
    // even on a closed dataset.
    const TField* field = Fields(AField);
    if (d->State == dsInactive || ARow < 0 || ARow >= d->ShownCount())
        return QVariant();
    // The row being edited shows its edit buffer, not its stored cells.
    if (d->State == dsEdit && ARow == d->Current)
        return field->Value();
    const QByteArray& row = d->Rows[size_t(d->RowIndex(ARow))].Data;
    if (!field->IsCalculated())
        return CellValue(row, field->FColumn, field->DataType());
    // A calculated field of another row is evaluated with EvalRow pointing at that row, and the
    // guard clears it on return.
    d->EvalRow = &row;
    const auto restore = qScopeGuard([this] { d->EvalRow = nullptr; });
    return field->Value();
}

// ---- bookmarks, locate, filter ----

TBookmark TCustomDADataSet::GetBookmark() const {
    // 0 when there is no current row.
    const TRowSlot* slot = d->CurrentSlot();
    return slot ? slot->Id : 0;
}

bool TCustomDADataSet::BookmarkValid(TBookmark ABookmark) const {
    // Only shown rows count, so the bookmark of a row the filter hides is not valid.
    for (int i = 0, n = d->ShownCount(); i < n; ++i)
        if (d->Rows[size_t(d->RowIndex(i))].Id == ABookmark)
            return true;
    return false;
}

void TCustomDADataSet::GotoBookmark(TBookmark ABookmark) {
    CheckActive();
    for (int i = 0, n = d->ShownCount(); i < n; ++i)
        if (d->Rows[size_t(d->RowIndex(i))].Id == ABookmark) {
            // Goes through SetRecNo, so scroll events fire as for any move.
            SetRecNo(i + 1);
            return;
        }
    throw EDatabaseError(QStringLiteral("Record not found"));
}

bool TCustomDADataSet::Locate(const QString& AKeyFields, const QVariant& AKeyValues, TLocateOptions AOptions) {
    CheckActive();
    CheckBrowseMode();
    std::vector<const TField*> fields;
    for (const QString& name : SplitFieldNames(AKeyFields))
        fields.push_back(FieldByName(name));
    QVariantList keys;
    // A single key field accepts a bare value. Otherwise the value must be a list with one entry
    // per field.
    if (fields.size() == 1 && AKeyValues.typeId() != QMetaType::QVariantList)
        keys.append(AKeyValues);
    else
        keys = AKeyValues.toList();
    if (fields.empty() || keys.size() != qsizetype(fields.size()))
        throw EDatabaseError(QStringLiteral("Locate needs one value per key field"));
    // FetchRest runs before the keys are built and the search starts.
    d->FetchRest();
    std::vector<TLocateKey> matchers;
    for (size_t k = 0; k < fields.size(); ++k)
        matchers.emplace_back(*d, fields[k], keys.at(qsizetype(k)), AOptions);
    const int found = FindShown(*d, matchers);
    if (found < 0)
        return false;
    // found is zero-based and SetRecNo is one-based.
    SetRecNo(found + 1);
    return true;
}

void TCustomDADataSet::SetFilter(TFilterRecordEvent APredicate) {
    // On an open dataset, FetchRest runs before the filter is set. A closed one only stores the
    // filter, and OpenRows then reads all rows at once because a filter is set.
    if (Active()) {
        CheckBrowseMode();
        d->FetchRest();
    }
    d->Filter = std::move(APredicate);
    if (!Active())
        return;
    d->RebuildView();
    emit RowsReset();
    // Setting a filter on an open dataset returns to the first shown row.
    First();
}

bool TCustomDADataSet::Filtered() const { return bool(d->Filter); }

// ---- settings ----

bool TCustomDADataSet::FetchAll() const { return d->FetchAll; }
// Read at the next Open. A FetchRows of 0 or less still fetches one row in the first batch.
void TCustomDADataSet::SetFetchAll(bool AValue) { d->FetchAll = AValue; }
int TCustomDADataSet::FetchRows() const { return d->FetchRows; }
void TCustomDADataSet::SetFetchRows(int AValue) { d->FetchRows = AValue; }

bool TCustomDADataSet::ReadOnly() const { return d->ReadOnly; }
void TCustomDADataSet::SetReadOnly(bool AValue) { d->ReadOnly = AValue; }
TMSDataSetOptions* TCustomDADataSet::Options() const { return &d->Options; }
TRefreshOptions TCustomDADataSet::RefreshOptions() const { return d->RefreshOptions; }
void TCustomDADataSet::SetRefreshOptions(TRefreshOptions AValue) { d->RefreshOptions = AValue; }
TMSUpdateSQL* TCustomDADataSet::UpdateObject() const { return d->UpdateObject; }
void TCustomDADataSet::SetUpdateObject(TMSUpdateSQL* AValue) { d->UpdateObject = AValue; }
void TCustomDADataSet::SetUpdatingTable(const QString& AValue) { d->UpdatingTable = AValue; }
QString TCustomDADataSet::KeyFields() const { return d->KeyFields; }
void TCustomDADataSet::SetKeyFields(const QString& AValue) { d->KeyFields = AValue; }

QString TCustomDADataSet::UpdatingTable() const {
    // Without an explicit table, the first table after FROM in the select statement is used.
    return d->UpdatingTable.isEmpty() ? DacSql::FirstTableAfterFrom(SelectStatement()) : d->UpdatingTable;
}
