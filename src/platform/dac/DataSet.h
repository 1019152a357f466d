#pragma once

#include "platform/core/Component.h"
#include "platform/dac/Fields.h"
#include "platform/dac/Params.h"

#include <QFlags>
#include <functional>
#include <memory>

class TMSConnection;
class TMSUpdateSQL;
struct TDataSetPrivate;

enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert, dsCalcFields };

enum TRefreshOption { roAfterInsert = 0x1, roAfterUpdate = 0x2, roBeforeEdit = 0x4 };
Q_DECLARE_FLAGS(TRefreshOptions, TRefreshOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TRefreshOptions)

enum TLocateOption { loCaseInsensitive = 0x1, loPartialKey = 0x2 };
Q_DECLARE_FLAGS(TLocateOptions, TLocateOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TLocateOptions)

// Identifies a row while the dataset stays open; 0 is no row.
using TBookmark = quint64;

using TDataSetNotifyEvent = std::function<void(TCustomDADataSet* DataSet)>;
// True when the row the dataset shows while the handler runs passes the filter.
using TFilterRecordEvent = std::function<bool(TCustomDADataSet* DataSet)>;

class TMSDataSetOptions {
public:
    // Trailing blanks of text values are removed when rows are read.
    bool TrimVarChar() const { return FTrimVarChar; }
    void SetTrimVarChar(bool AValue) { FTrimVarChar = AValue; }
    // Table and column names are double-quoted in generated statements.
    bool QuoteNames() const { return FQuoteNames; }
    void SetQuoteNames(bool AValue) { FQuoteNames = AValue; }
    // An update or delete that finds no row is an error.
    bool StrictUpdate() const { return FStrictUpdate; }
    void SetStrictUpdate(bool AValue) { FStrictUpdate = AValue; }

private:
    bool FTrimVarChar = false;
    bool FQuoteNames = false;
    bool FStrictUpdate = true;
};

// A scrollable, editable set of rows read from a statement. Open reads all
// rows into memory (or, with FetchAll off, the first ones, the rest in steps);
// edits are written back one statement per post (generated
// for UpdatingTable by KeyFields, or taken from an update object). OLD_Name
// parameters of update statements carry the values as read.
//
// The events are plain handlers that callers may save and restore; UI models
// follow the signals instead.
class TCustomDADataSet : public TComponent {
    Q_OBJECT
public:
    explicit TCustomDADataSet(QObject* AOwner = nullptr);
    ~TCustomDADataSet() override;

    TMSConnection* Connection() const;
    void SetConnection(TMSConnection* AConnection);

    // The statement; its ":Name" parameters become Params (values of names
    // already there are kept).
    QString SQL() const;
    void SetSQL(const QString& AValue);
    TParam* ParamByName(const QString& AName) const { return ParamList().ParamByName(AName); }
    TParam* FindParam(const QString& AName) const { return ParamList().FindParam(AName); }
    int ParamCount() const { return ParamList().Count(); }
    TParam* Params(int i) const { return ParamList().Items(i); }
    TParams& ParamList() const;

    // Runs a statement that returns no rows; RowsAffected tells how many it changed.
    void ExecSQL();
    qint64 RowsAffected() const;

    void Open();
    void Close();
    bool Active() const { return State() != dsInactive; }
    void SetActive(bool AValue) { AValue ? Open() : Close(); }
    TDataSetState State() const;
    // Reads the rows again and returns to the same position.
    void Refresh();

    // Navigation. Moving while editing posts the change first (or cancels it
    // when nothing was changed).
    void First();
    void Last();
    void Next();
    void Prior();
    int MoveBy(int ADistance);
    bool Eof() const;
    bool Bof() const;
    bool IsEmpty() const;
    // Every row the dataset shows (the rest is read first, see FetchAll).
    int RecordCount() const;

    // On (the default), Open reads every row. Off, Open reads FetchRows rows
    // and the rest in steps while the program waits for the user; whatever
    // needs the rows beyond those read (RecordCount, Last, moving past them,
    // Locate, a filter, editing, another statement that the connection cannot
    // run beside the reading) reads the rest first. Set before Open.
    bool FetchAll() const;
    void SetFetchAll(bool AValue);
    int FetchRows() const;
    void SetFetchRows(int AValue);
    // Rows read so far that are shown, for views: RecordCount without reading the rest.
    int FetchedCount() const;
    // True while rows are left to read in steps.
    bool Fetching() const;
    // Position of the current row, from 1; 0 when there is none.
    int RecNo() const;
    void SetRecNo(int AValue);

    int FieldCount() const;
    TField* Fields(int i) const;
    // Names without regard to case; throws EDatabaseError "Field 'X' not found".
    // A field made from a result column lives until the dataset opens a
    // statement without that column, or is destroyed.
    TField* FieldByName(const QString& AName) const;
    TField* FindField(const QString& AName) const;
    // Declares a field before opening: its settings (label, default, kind)
    // stay across openings; a calculated field gets its value from OnCalcFields.
    TField* AddField(const QString& AName, TFieldType AType, int ASize = 0, TFieldKind AKind = fkData);

    void Edit();
    void Insert();
    void Append();
    void Post();
    void Cancel();
    void Delete();
    bool Modified() const;
    // Posts when editing with changes, cancels when editing without.
    void CheckBrowseMode();
    // Reads the current row again from the database.
    void RefreshRecord();

    TBookmark GetBookmark() const;
    void GotoBookmark(TBookmark ABookmark);
    bool BookmarkValid(TBookmark ABookmark) const;

    // Moves to the first row whose fields (names separated by ";" or ",") hold
    // the values (one value, or a list for several fields). True when found;
    // otherwise the position does not change.
    bool Locate(const QString& AKeyFields, const QVariant& AKeyValues, TLocateOptions AOptions = {});

    // Only rows the predicate accepts are shown; an empty predicate shows all.
    void SetFilter(TFilterRecordEvent APredicate);
    bool Filtered() const;

    bool ReadOnly() const;
    void SetReadOnly(bool AValue);
    TMSDataSetOptions* Options() const;
    TRefreshOptions RefreshOptions() const;
    void SetRefreshOptions(TRefreshOptions AValue);
    TMSUpdateSQL* UpdateObject() const;
    void SetUpdateObject(TMSUpdateSQL* AValue);
    // The table edits are written to; by default the first table after FROM.
    QString UpdatingTable() const;
    void SetUpdatingTable(const QString& AValue);
    // Fields that find a row ("A;B"); by default the table's primary key.
    QString KeyFields() const;
    void SetKeyFields(const QString& AValue);

    // A value of the shown row at ARow (from 0) without moving there, for views.
    QVariant RowValue(int ARow, int AField) const;

    TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    TDataSetNotifyEvent BeforeScroll, AfterScroll;
    TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
    TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
    TDataSetNotifyEvent BeforeDelete, AfterDelete;
    // Sets the calculated fields of the row being shown.
    TDataSetNotifyEvent OnCalcFields;

signals:
    void StateChanged();
    // Rows were read, re-read, filtered or dropped: views start over.
    void RowsReset();
    // Rows read in a later step joined the shown ones at AFirst to ALast, at the end.
    void RowsFetched(int AFirst, int ALast);
    void RowInserted(int ARow);
    void RowRemoved(int ARow);
    void RowChanged(int ARow);
    // The current row moved (-1 when there is none).
    void CurrentRowChanged(int ARow);
    // A value of the row being edited changed.
    void FieldChanged(TField* AField);

protected:
    // The statement Open runs.
    virtual QString SelectStatement() const;
    // Inner steps of the editing operations, run between their Before and
    // After events; subclasses wrap them (record locks).
    virtual void InternalEdit();    // re-reads the row with roBeforeEdit, fills the edit buffer
    virtual void InternalPost();    // writes the row (one statement)
    virtual void InternalCancel();  // drops the edit buffer
    virtual void InternalDelete();  // deletes the row in the database and in memory
    virtual void InternalClose();   // drops rows and edit buffer
    void CheckActive() const;
    TMSConnection* CheckConnection() const;

private:
    friend class TField;
    QVariant FieldValue(const TField* AField) const;
    void SetFieldValue(TField* AField, const QVariant& AValue);
    QVariant FieldOldValue(const TField* AField) const;

    std::unique_ptr<TDataSetPrivate> d;
};
