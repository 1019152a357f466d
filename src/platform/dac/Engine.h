#pragma once

#include "platform/core/Errors.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TDacEngine;
class TMSConnection;
class TNamedLocks;
class TParams;
namespace DacRows { struct TRowSet; }

enum class TEngineKind { SQLite, PostgreSQL };

// The session with the server ended under the program (a server restart, a
// broken network, a server silent past the command timeout): its locks and
// any open transaction are gone, and the connection connects anew at its next use.
class EDacConnectionLost : public EDatabaseError {
public:
    explicit EDacConnectionLost(const QString& Sentence, QString Cause = QString())
        : EDatabaseError(TDbErrorKind::ConnectionLost, Sentence, std::move(Cause)) {}
    QString ClassName() const override { return QStringLiteral("EDacConnectionLost"); }
};

// The statement went to the server, but its answer never came (the server
// silent past the command timeout, the wait cancelled by the user, the session
// lost meanwhile): whether the server did it is not known. The session is gone.
class EDacAnswerLost : public EDacConnectionLost {
public:
    using EDacConnectionLost::EDacConnectionLost;
    QString ClassName() const override { return QStringLiteral("EDacAnswerLost"); }
};

// The user stopped a wait for another connection's lock; the statement was not run.
class EDacWaitCancelled : public EDatabaseError {
public:
    using EDatabaseError::EDatabaseError;
    QString ClassName() const override { return QStringLiteral("EDacWaitCancelled"); }
};

// What an engine knows of a table that datasets write to.
struct TDacTableInfo {
    QString SqlName;         // the table's name as the engine spells it, ready for statements
    QStringList Columns;     // column names as the engine spells them
    QStringList KeyColumns;  // the primary key's columns
};

// Who holds a named lock, as the holder recorded it on taking the lock.
struct TNamedLockHolder {
    QString DatabaseName;
    QString TableName;
    QString UniqueKey;
    QString ComputerName;
    QString UserName;
    QString ProgramName;
    QDateTime TimeLocked;
};

// A server routine run in the program (SQLite): reads its input parameters and
// sets its output and result parameters; runs inside one transaction.
using TDacRoutine = std::function<void(TMSConnection& Connection, TParams& Params)>;

// A scalar function that SQLite statements call (PostgreSQL keeps its own in
// the schema): takes the call's arguments, returns its value.
using TDacSqlFunction = std::function<QVariant(const QVariantList& Args)>;
// A scalar function of SQLite statements that reads or writes its database:
// Engine is the engine of the connection whose statement calls it.
using TDacSqlDataFunction = std::function<QVariant(TDacEngine& Engine, const QVariantList& Args)>;

// The rows of a statement read in steps (TDacEngine::OpenCursor). While it is
// open, a statement that its engine cannot run beside it first has the
// cursor's owner read the rest (or drop the cursor).
class TDacCursor {
public:
    TDacCursor(const TDacCursor&) = delete;
    TDacCursor& operator=(const TDacCursor&) = delete;
    virtual ~TDacCursor();
    // Appends up to MaxRows more rows to Rows; false once the last row is read.
    // Throws EDatabaseError when the connection was closed under the cursor.
    bool Fetch(int MaxRows, DacRows::TRowSet& Rows);

protected:
    TDacCursor(TDacEngine& Engine, std::function<void()> Finish);
    virtual bool FetchRows(int MaxRows, DacRows::TRowSet& Rows) = 0;
    // Gives back what the cursor holds of its engine, which is closing.
    virtual void Detach() = 0;

private:
    friend class TDacEngine;
    TDacEngine* FEngine;
    std::function<void()> FFinish;
    bool FDone = false;
};

// What differs between SQLite and PostgreSQL: opening, placeholders, lock
// waits, transactions, table descriptions and server routines. One engine
// object serves one open connection.
class TDacEngine {
public:
    TDacEngine();
    virtual ~TDacEngine();

    virtual TEngineKind Kind() const = 0;
    // Adds and opens the Qt connection ConnectionName from the connection
    // string; throws EDatabaseError (never showing the password) on failure,
    // and then leaves no connection or server session behind.
    virtual void Open(const QString& ConnectionName, const QString& ConnectString, const QString& BaseFolder) = 0;
    virtual void Close() = 0;
    // Name of the current database (SQLite: the file's base name).
    virtual QString DatabaseName() const = 0;
    // How long a statement waits for a lock held by another connection; -1 = no limit.
    // Set before Open, it holds from the first statement of the opening on.
    virtual void SetLockTimeout(int Msecs) = 0;
    // How long a statement waits for an answer of a silent server before the
    // session is given up (EDacConnectionLost); -1 = no limit. SQLite has no
    // server to wait for and keeps to its lock timeout.
    virtual void SetCommandTimeout(int Msecs) = 0;
    // False once the session has ended; a statement on it then throws
    // EDacConnectionLost. Looks, without waiting, for the server having ended it.
    virtual bool Alive() = 0;
    // The session that a statement was given up on without its answer
    // (EDacAnswerLost), as EndSession takes it; empty when none.
    virtual QString UnansweredSession() const { return QString(); }
    // Ends that session of an earlier engine from this one's and waits until
    // the server has ended it, so that its statement can no longer be done and
    // its locks are gone; throws EDacConnectionLost when it lives on past a
    // short wait. A file has no such sessions.
    virtual void EndSession(const QString& /*Session*/) {}

    // Runs statements without parameters, several separated by ";" allowed.
    virtual void ExecScript(const QString& Sql) = 0;
    // Runs one statement whose placeholders (see Placeholder) take Values in
    // order; rows it returns go to Rows when given. Returns the rows affected.
    virtual qint64 Execute(const QString& Sql, const QVariantList& Values, DacRows::TRowSet* Rows) = 0;
    // Runs one statement as Execute does, its rows to be read with the cursor's
    // Fetch; Rows has the columns once the first Fetch returns. Finish is called
    // when a statement of this engine cannot run beside the reading (SQLite:
    // one that writes, and any script; PostgreSQL, where the rows come through
    // the connection's own session, which they do inside a transaction: any);
    // it must read the rest or destroy the cursor. One cursor per engine:
    // opening another finishes the first.
    std::unique_ptr<TDacCursor> OpenCursor(const QString& Sql, const QVariantList& Values, DacRows::TRowSet& Rows,
                                           std::function<void()> Finish);
    // Told after Open when datasets of the connection will read in steps, so
    // that what their cursors need can be made ready meanwhile.
    virtual void PrepareCursors() {}
    // Runs one statement like Execute, without its rows; a server session keeps
    // it prepared under Name once it has run, so that later runs skip parsing
    // and planning. A Name always stands for the same Sql, which states the
    // types its placeholders need (casts) wherever the text leaves them open.
    virtual qint64 ExecutePrepared(const QString& Name, const QString& Sql, const QVariantList& Values);
    // The placeholder for the value at Index (from 0) in Execute's SQL.
    virtual QString Placeholder(int Index) const = 0;
    // Runs one statement once for each list of values, prepared once; returns
    // the rows affected in all.
    virtual qint64 ExecuteEach(const QString& Sql, const std::vector<QVariantList>& Rows);
    // True when a statement per row is the fastest way to write many rows
    // (no server to travel to); false when one statement of many rows is.
    virtual bool WritesRowByRow() const { return false; }

    virtual bool InTransaction() const = 0;
    virtual void StartTransaction() = 0;
    // Both also drop the named locks that the failed transaction kept from being dropped.
    void Commit();
    void Rollback();

    // Throws EDatabaseError when the table does not exist.
    virtual TDacTableInfo DescribeTable(const QString& Name) = 0;

    // Calls a routine: its input and in/out parameters go in, in order; output,
    // in/out and result parameters receive what it returns. A trailing ";n"
    // (procedure group number) of the name is ignored.
    virtual void CallRoutine(TMSConnection& Connection, const QString& Name, TParams& Params) = 0;
    // Routines of SQLite databases, for the whole process; names without regard to case.
    static void RegisterRoutine(const QString& Name, TDacRoutine Routine);
    static void UnregisterRoutine(const QString& Name);
    // Functions of SQLite statements, for the whole process: each SQLite
    // connection opened afterwards gets them. ArgCount -1 takes any number.
    static void RegisterSqlFunction(const QString& Name, int ArgCount, TDacSqlFunction Function);
    static void RegisterSqlDataFunction(const QString& Name, int ArgCount, TDacSqlDataFunction Function);

    // The first row of the statement's result (placeholders as for Execute),
    // one value per column; empty when there is no row.
    QVariantList FirstRow(const QString& Sql, const QVariantList& Values);

    // Name in double quotes, inner quotes doubled.
    static QString QuoteName(const QString& Name);

    // Named locks (record locks) of this connection: taken without waiting and
    // refused to every other connection and to a second take here; they go
    // with the connection however it ends. Taking one records its holder for
    // NamedLockHolder of any connection; when that fails the lock is dropped
    // and the error passed on.
    bool TryNamedLock(const QString& Name, const TNamedLockHolder& Holder);
    // Never throws; a lock that a failed transaction keeps from being dropped
    // goes when the transaction ends.
    void ReleaseNamedLock(const QString& Name);
    // The recorded holder of a lock that a connection holds; none when the
    // lock is free or its holder not recorded yet.
    std::optional<TNamedLockHolder> NamedLockHolder(const QString& Name);
    // Makes ready what the named locks need (SQLite: the lock file beside
    // the database, with the database file's mode and group); throws with the cause.
    void PrepareNamedLocks();
    // Identifies this connection's session (PostgreSQL: the server process).
    QString SessionId();

protected:
    virtual std::unique_ptr<TNamedLocks> CreateNamedLocks() = 0;
    virtual std::unique_ptr<TDacCursor> NewCursor(const QString& Sql, const QVariantList& Values,
                                                  DacRows::TRowSet& Rows, std::function<void()> Finish) = 0;
    // Before a statement that cannot run beside the open cursor: its owner reads the rest.
    void FinishCursor();
    // Before the connection closes: the open cursor lets go of it.
    void DetachCursor();

private:
    friend class TDacCursor;
    TNamedLocks& NamedLocks();
    void EndTransaction(const QString& Sql);

    std::unique_ptr<TNamedLocks> FNamedLocks;
    TDacCursor* FCursor = nullptr;
};

// The steps of a wait for a database that the wait hook is told of.
enum class TDacWait {
    Begins,  // the answer takes longer than a moment
    GoesOn,  // told every few hundredths of a second while the wait lasts
    Ends,
};
// Told of the program's waits for a database longer than a moment (a slow
// answer, a statement being stopped, connecting anew, another connection's
// lock), so that windows can show the wait, stay drawn and let the user stop
// it; waits nest. At GoesOn it returns true when the user asks to stop
// waiting. What it runs meanwhile must not use a connection. One hook for the
// process; empty: nobody is told.
using TDacWaitHook = std::function<bool(TDacWait Step)>;
void SetDacWaitHook(TDacWaitHook Hook);

// Told, with a sentence for the user, of a change whose answer the program
// gave up waiting for and that it then found done, so that the user learns
// that it was saved after all. One hook for the process; empty: nobody is told.
using TDacSettledHook = std::function<void(const QString& Sentence)>;
void SetDacSettledHook(TDacSettledHook Hook);
// Tells the settled hook.
void TellDacSettled(const QString& Sentence);

// The engine for the connection string's Provider ("SQLite" or "PostgreSQL");
// throws EDatabaseError naming any other provider.
std::unique_ptr<TDacEngine> CreateDacEngine(const QString& ConnectString);
// The engine kind a connection string selects; throws like CreateDacEngine.
TEngineKind DacEngineKind(const QString& ConnectString);
// Schema text shared by the engines with its type words ({{IDENTITY}}: an
// integer primary key the database numbers; {{BLOB}}: a binary column) written
// in the engine's DDL; throws EDatabaseError naming any other word.
QString ExpandSchemaWords(TEngineKind Kind, const QString& Script);
