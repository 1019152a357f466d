#pragma once

#include "platform/dac/DataSet.h"
#include "platform/dac/Exec_p.h"
#include "platform/dac/MSQuery.h"
#include "platform/dac/RowSet_p.h"

#include <QPointer>

#include <deque>
#include <exception>
#include <memory>

class TMSConnection;

inline void Fire(const TDataSetNotifyEvent& AEvent, TCustomDADataSet* ADataSet) {
    if (AEvent)
        AEvent(ADataSet);
}

struct TRowSlot {
    TBookmark Id;
    QByteArray Data;
};

struct TDataSetPrivate {
    explicit TDataSetPrivate(TCustomDADataSet* AOwner) : q(AOwner) {}

    TCustomDADataSet* q;
    QPointer<TMSConnection> Connection;
    QString Sql;
    mutable TParams Params;
    qint64 RowsAffected = 0;
    TDataSetState State = dsInactive;

    std::vector<std::unique_ptr<TField>> Fields;
    int Columns = 0;  // cells per row
    std::vector<TRowSlot> Rows;
    DacRows::TRowArena Arena;  // bytes of the rows as read
    TFilterRecordEvent Filter;
    std::vector<int> View;  // with a filter: the shown rows, as indexes into Rows
    int Current = -1;       // shown position of the current row
    bool BofFlag = true;
    bool EofFlag = true;
    TBookmark NextId = 1;

    // The edit buffer, one value per cell.
    std::vector<QVariant> EditValues;
    std::vector<bool> Assigned;
    bool EditModified = false;
    int InsertAt = -1;  // shown position the new row takes

    // Values of calculated fields for one row, recomputed when the row or the
    // data changes (Generation).
    std::vector<QVariant> CalcValues;
    const void* CalcRowKey = nullptr;
    quint64 CalcGeneration = 0;
    bool CalcValid = false;
    bool InCalc = false;
    quint64 Generation = 0;
    // A row that field reads go to instead of the current one (filtering, views).
    const QByteArray* EvalRow = nullptr;
    // Copies of the text columns that searches read, made by the second search
    // of a column and valid while Generation is CopiesGeneration (any change
    // of the rows moves it on). A deque, so that a copy stays where it is
    // while a search with several keys makes the next.
    std::deque<DacRows::TColumnCopy> ColumnCopies;
    std::vector<int> SearchedColumns;  // searched once, not copied yet
    quint64 CopiesGeneration = 0;

    // Rows still to be read when Open read only the first ones: the open
    // statement and where its rows arrive (its arena becomes Arena's blocks).
    std::unique_ptr<TDacCursor> Cursor;
    DacRows::TRowSet Incoming;
    // Why the rest could not be read, told at the next need of the rest.
    std::exception_ptr FetchError;
    bool FetchAll = true;
    int FetchRows = 200;
    bool StepQueued = false;

    TMSDataSetOptions Options;
    TRefreshOptions RefreshOptions;
    bool ReadOnly = false;
    QPointer<TMSUpdateSQL> UpdateObject;
    QString UpdatingTable;
    QString KeyFields;

    int ShownCount() const { return Filter ? int(View.size()) : int(Rows.size()); }
    int RowIndex(int shown) const { return Filter ? View[size_t(shown)] : shown; }
    TRowSlot* CurrentSlot() { return Current >= 0 && Current < ShownCount() ? &Rows[size_t(RowIndex(Current))] : nullptr; }
    bool Editing() const { return State == dsEdit || State == dsInsert; }
    static size_t Col(const TField* AField) { return size_t(AField->FColumn); }

    TMSConnection& Conn() const;
    // Runs a statement whose ":Name" parameters take values from ValueOf.
    qint64 Execute(const QString& Sql, const std::function<QVariant(const QString&)>& ValueOf,
                   DacRows::TRowSet* Rows) const;
    qint64 Execute(const TBoundStatement& Statement, DacRows::TRowSet* Rows) const;
    void ReadRows(DacRows::TRowSet& Result);
    // Runs the select statement: every row at once, or the first FetchRows
    // rows with the rest read in steps (FetchAll off).
    void OpenRows(const QString& Sql);
    // Reads up to ACount more rows (the rest when negative) and adds them to
    // the shown rows; true while rows are left to read.
    bool FetchMore(int ACount);
    void FetchRest() { FetchMore(-1); }
    // Moves the rows a fetch brought from Incoming to the shown rows.
    void AcceptIncoming();
    // Drops the open statement and a failure of its reading not told yet;
    // rows read so far stay.
    void DropCursor();
    // The next step of reading the rest, run once the program waits for the user.
    void QueueStep();
    // Columns of the fields that find a row in its table; empty when the
    // dataset has no table to update or no key.
    std::vector<int> RowKeyColumns() const;
    void BindFields(const std::vector<DacRows::TColumn>& Columns);
    void RebuildView();
    // Adds the rows from AFrom on that the filter shows to View.
    void ViewRowsFrom(size_t AFrom);
    // The copy of a column for a search, or null for the first search of it.
    const DacRows::TColumnCopy* ColumnCopy(int Column);
    void SetCurrent(int Shown);

    QVariant CalcValue(const TField* Field);
    QByteArray RowFromEditBuffer() const;
    void ApplyResultRow(const DacRows::TRowSet& Result, std::vector<QVariant>& Values) const;

    // Statements writing the current row (DataSetUpdate.cpp).
    TBoundStatement InsertStatement();
    TBoundStatement ModifyStatement();
    TBoundStatement DeleteStatement();
    TBoundStatement RefreshStatement();
    void RefreshCurrentRow();
    void CheckAffected(qint64 Affected, const char* Operation) const;

    enum class TWrite { Insert, Update, Delete };
    // Runs a statement that writes the current row. When its answer is lost
    // outside a transaction, finds out, once connected again, whether the
    // database holds what it wrote: if so, goes on as if it had answered
    // (Result, when given, gets the row read back) and keeps Settled to tell;
    // if not, throws that it was not done, the edit buffer left as it is.
    qint64 Write(TWrite Kind, const TBoundStatement& Statement, DacRows::TRowSet* Result);
    // The row that the write would have left, read back by its key (for an
    // insert whose key the database makes: by the values it wrote).
    TBoundStatement ReadBackStatement(TWrite Kind);
    // Whether the row read back holds every value that the write of the edit buffer sets.
    bool HoldsWrittenValues(const DacRows::TRowSet& Stored, TWrite Kind);
    // Tells, once the operation has ended, that a write was found done after all.
    void TellSettled();
    QString Settled;
};
