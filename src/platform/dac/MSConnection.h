#pragma once

#include "platform/core/Component.h"
#include "platform/dac/Engine.h"

#include <QList>
#include <QPointer>
#include <QSqlDatabase>
#include <QVariantMap>
#include <memory>

class TCustomDADataSet;
class TMSConnection;

// Settings of a connection that are applied when it opens.
class TMSConnectionOptions : public QObject {
    Q_OBJECT
public:
    explicit TMSConnectionOptions(TMSConnection* AConnection);

    // Milliseconds a statement waits for a lock held by another connection
    // (-1 = no limit); applied at once when the connection is open.
    int DefaultLockTimeout() const { return FDefaultLockTimeout; }
    void SetDefaultLockTimeout(int AValue);
    // Milliseconds a statement waits for a silent server before the session
    // is given up as lost (-1 = no limit); applied at once when open.
    int CommandTimeout() const { return FCommandTimeout; }
    void SetCommandTimeout(int AValue);
    // A lost session is made again quietly up to this many times at the next
    // use, waiting ReconnectDelay milliseconds before the second try and
    // twice as long before each further one.
    int ReconnectAttempts() const { return FReconnectAttempts; }
    void SetReconnectAttempts(int AValue) { FReconnectAttempts = AValue; }
    int ReconnectDelay() const { return FReconnectDelay; }
    void SetReconnectDelay(int AValue) { FReconnectDelay = AValue; }
    // Kept for stored settings: components are built in code here, so a stored
    // "connected" never opens anything by itself.
    bool KeepDesignConnected() const { return FKeepDesignConnected; }
    void SetKeepDesignConnected(bool AValue) { FKeepDesignConnected = AValue; }
    // Free text kept for stored settings; the engine comes from the connection string.
    QString Provider() const { return FProvider; }
    void SetProvider(const QString& AValue) { FProvider = AValue; }

    void Assign(const TMSConnectionOptions& ASource);

private:
    TMSConnection* FConnection;
    int FDefaultLockTimeout = 2000;
    int FCommandTimeout = 30000;
    int FReconnectAttempts = 3;
    int FReconnectDelay = 250;
    bool FKeepDesignConnected = true;
    QString FProvider;
};

// A connection to one database. The connection string selects the engine:
//   "Provider=SQLite;Data Source=<file>[;Mode=Create]" — a relative file is
//     taken relative to BaseFolder(); a missing file is an error unless
//     Mode=Create is given (for the administration tool);
//   "Provider=PostgreSQL;Data Source=<host>[,<port>];Initial Catalog=<db>;
//     User ID=..;Password=..[;Integrated Security=SSPI][;Connect Timeout=<s>]".
// Errors are EDatabaseError with the engine's message; a password never
// appears in them.
//
// A session that ends under the program (EDacConnectionLost) leaves the
// connection closed but its datasets open, with their rows and edit buffers:
// the next use connects anew, and SessionNumber tells datasets that what
// the old session held (record locks, a transaction) is gone. A session
// given up without its statement's answer (EDacAnswerLost) is ended, and
// its end waited for, before the new session is used.
class TMSConnection : public TComponent {
    Q_OBJECT
public:
    explicit TMSConnection(QObject* AOwner = nullptr);
    ~TMSConnection() override;

    QString ConnectString() const { return FConnectString; }
    void SetConnectString(const QString& AValue) { FConnectString = AValue; }
    // Kept for stored settings; the program never prompts for a login.
    bool LoginPrompt() const { return FLoginPrompt; }
    void SetLoginPrompt(bool AValue) { FLoginPrompt = AValue; }
    QString BaseFolder() const { return FBaseFolder; }
    void SetBaseFolder(const QString& AValue) { FBaseFolder = AValue; }

    // False also once the session has ended under the program.
    bool Connected() const { return FEngine && FEngine->Alive(); }
    void SetConnected(bool AValue);
    void Open() { SetConnected(true); }
    void Close() { SetConnected(false); }

    // Counts the sessions opened; a new number means a new session.
    quint64 SessionNumber() const { return FSessionNumber; }

    // Name of the current database (SQLite: the file's base name); from the
    // connection string while closed.
    QString Database() const;
    // Kind of the open engine, or the one the connection string selects
    // (EDatabaseError for an unknown provider).
    TEngineKind EngineKind() const;
    // The engine of the open connection; throws when closed.
    TDacEngine* Engine() const;
    // The Qt connection of an open SQLite database, unique to this object;
    // invalid while closed and on PostgreSQL, whose sessions the engine opens itself.
    QSqlDatabase Handle() const;
    TMSConnectionOptions* Options() const { return FOptions; }

    // Runs a statement with ":Name" parameters taking the values of Params
    // (names without regard to case). Without parameters, several statements
    // separated by ";" may be given. Opens the connection when needed.
    void ExecSQL(const QString& ASql, const QVariantMap& AParams = {});

    // A new query on this connection, owned by AOwner (the caller frees it when none).
    virtual TCustomDADataSet* CreateDataSet(QObject* AOwner);

    void StartTransaction();
    // Both end the transaction also when its session has ended: Rollback
    // quietly (the server rolled it back), Commit with EDacConnectionLost.
    void Commit();
    void Rollback();
    // True also while a transaction lost with its session is not yet ended
    // by Commit or Rollback; until then the connection does not connect anew.
    bool InTransaction() const;

    // Datasets tell their connection that they use it, so that closing or
    // destroying the connection closes them first.
    void RegisterDataSet(TCustomDADataSet* ADataSet);
    void UnregisterDataSet(TCustomDADataSet* ADataSet);
    // What the engine knows of a table, cached while the connection is open.
    const TDacTableInfo& TableInfo(const QString& ATableName);

signals:
    void AfterConnect();
    void BeforeDisconnect();

protected:
    // Opens the engine with ConnectString(); subclasses fetch the string first.
    virtual void DoConnect();
    virtual void DoDisconnect();
    // Puts AOptions (made for this connection, which now owns it) in place of
    // the platform's options object: for subclasses whose options add settings.
    void ReplaceOptions(TMSConnectionOptions* AOptions);

private:
    void Reconnect();
    void KeepUnansweredSession();
    void EndUnansweredSession();

    QString FConnectString;
    QString FBaseFolder;
    bool FLoginPrompt = true;
    TMSConnectionOptions* FOptions;
    QString FConnectionName;
    std::unique_ptr<TDacEngine> FEngine;  // stays after a session ended, until replaced
    quint64 FSessionNumber = 0;
    bool FTransactionOpen = false;  // as last seen, so that a lost one is known
    QString FUnansweredSession;     // of an earlier engine, to be ended before the next session works
    QList<QPointer<TCustomDADataSet>> FDataSets;
    QHash<QString, TDacTableInfo> FTableInfo;

    friend class TMSConnectionOptions;
};
