#pragma once

#include "platform/dac/DataSet.h"
#include "platform/dac/MSConnection.h"

// Statements that replace the generated ones for a dataset's edits. ":Name"
// takes the field's value being posted, ":OLD_Name" the value as read. An
// empty text leaves the generated statement in place.
class TMSUpdateSQL : public TComponent {
    Q_OBJECT
public:
    explicit TMSUpdateSQL(QObject* AOwner = nullptr) : TComponent(AOwner) {}

    QString InsertSQL() const { return FInsertSQL; }
    void SetInsertSQL(const QString& AValue) { FInsertSQL = AValue; }
    QString ModifySQL() const { return FModifySQL; }
    void SetModifySQL(const QString& AValue) { FModifySQL = AValue; }
    QString DeleteSQL() const { return FDeleteSQL; }
    void SetDeleteSQL(const QString& AValue) { FDeleteSQL = AValue; }
    QString RefreshSQL() const { return FRefreshSQL; }
    void SetRefreshSQL(const QString& AValue) { FRefreshSQL = AValue; }

private:
    QString FInsertSQL;
    QString FModifySQL;
    QString FDeleteSQL;
    QString FRefreshSQL;
};

// A dataset given by its SQL text, with an ORDER BY clause that can be set apart.
class TMSQuery : public TCustomDADataSet {
    Q_OBJECT
public:
    explicit TMSQuery(QObject* AOwner = nullptr) : TCustomDADataSet(AOwner) {}

    // The sort clause (without "ORDER BY"): the one set, else the SQL text's own.
    QString OrderBy() const;
    // Replaces the SQL text's own sort clause; "" restores it. A change closes the query.
    void SetOrderBy(const QString& AValue);

protected:
    QString SelectStatement() const override;

private:
    QString FOrderBy;
};

// A whole table, sorted by OrderFields ("A;B DESC").
class TMSTable : public TCustomDADataSet {
    Q_OBJECT
public:
    explicit TMSTable(QObject* AOwner = nullptr) : TCustomDADataSet(AOwner) {}

    QString TableName() const { return FTableName; }
    void SetTableName(const QString& AValue);
    QString OrderFields() const { return FOrderFields; }
    void SetOrderFields(const QString& AValue);

private:
    void UpdateSQL();

    QString FTableName;
    QString FOrderFields;
};

// A call of a server routine (a PL/pgSQL function on PostgreSQL, a registered
// program routine on SQLite). Params are declared with their kinds; ExecProc
// passes the input ones and fills the output, in/out and result ones.
class TMSStoredProc : public TCustomDADataSet {
    Q_OBJECT
public:
    explicit TMSStoredProc(QObject* AOwner = nullptr) : TCustomDADataSet(AOwner) {}

    QString StoredProcName() const { return FStoredProcName; }
    void SetStoredProcName(const QString& AValue) { FStoredProcName = AValue; }
    void ExecProc();

private:
    QString FStoredProcName;
};
