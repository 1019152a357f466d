/*
 * Looks up per-program settings in the ConnectLib table of the central database. Lookups share one
 * connection per thread, keyed by the effective connection string and the site file's folder.
 * WithCentralConnection runs each lookup once more if it fails on a connection that was already
 * open. The three Get*Path/ConnectString readers return empty without a central connection string
 * or a program id, and a row with UseInitial set yields the site-wide default instead of its own
 * column.
 */
#include "config/VhConfigInfo.h"

#include "platform/core/Errors.h"
#include "platform/dac/DataSet.h"
#include "platform/dac/MSConnection.h"

#include <QFileInfo>
#include <map>
#include <memory>

namespace {

const QString kConnString = QStringLiteral("ConnString");
const QString kHelpFile = QStringLiteral("HelpFile");
const QString kLogFile = QStringLiteral("LogFile");

QString CentralBaseFolder(const TVarnholtIni& Ini) {
    return QFileInfo(Ini.VarnholtIni()).absolutePath();
}

// The connection to the central database that the site file names, shared by the
// components of this thread that look programs up there; a relative database
// file is taken relative to the site configuration file.
std::shared_ptr<TMSConnection> SharedCentralConnection(const TVarnholtIni& Ini) {
    // Qt's connections belong to the thread that opened them.
    thread_local std::map<std::pair<QString, QString>, std::weak_ptr<TMSConnection>> shared;
    // Entries whose connection is gone are pruned, so the map holds only live connections.
    std::erase_if(shared, [](const auto& entry) { return entry.second.expired(); });
    // Components with the same effective string and site folder share one connection; a changed
    // overlay changes the key and so gives a new connection.
    std::weak_ptr<TMSConnection>& slot = shared[{Ini.ConnectionString(), CentralBaseFolder(Ini)}];
    std::shared_ptr<TMSConnection> connection = slot.lock();
    if (!connection) {
        connection = std::make_shared<TMSConnection>();
        connection->Options()->SetDefaultLockTimeout(-1);
        connection->SetLoginPrompt(false);
        connection->SetConnectString(Ini.ConnectionString());
        connection->SetBaseFolder(CentralBaseFolder(Ini));
        // Only a weak reference is stored, so the connection is freed when the last component
        // holding it lets go.
        slot = connection;
    }
    return connection;
}

std::unique_ptr<TCustomDADataSet> ReadOnlyQuery(TMSConnection& Connection, const QString& Sql) {
    // The unique_ptr takes ownership of the data set, which is freed when the query goes out of
    // scope.
    std::unique_ptr<TCustomDADataSet> query(Connection.CreateDataSet(nullptr));
    query->SetReadOnly(true);
    query->SetSQL(Sql);
    return query;
}

}  // namespace

QString TVhCustomConfigInfo::GetConnectString(const QString& AProgramID) {
    const QString central = ConnectionString();
    if (central.isEmpty() || AProgramID.isEmpty())
        return QString();
    QString result;
    // With UseInitial set, the default is the central connection string itself.
    GetProgramSetting(AProgramID, kConnString, result, central);
    // The overlay is applied to the program's own string as well; an empty or missing value stays
    // empty.
    return result.isEmpty() ? QString() : ApplyConnectionStringOverlay(result, ConnectionStringOverlay());
}

QString TVhCustomConfigInfo::GetHelpPath(const QString& AProgramID) {
    if (ConnectionString().isEmpty() || AProgramID.isEmpty())
        return QString();
    QString result;
    GetProgramSetting(AProgramID, kHelpFile, result, HelpFilePath());
    return result;
}

QString TVhCustomConfigInfo::GetLogPath(const QString& AProgramID) {
    if (ConnectionString().isEmpty() || AProgramID.isEmpty())
        return QString();
    QString result;
    GetProgramSetting(AProgramID, kLogFile, result, LogFilePath());
    return result;
}

// By default no error is handled, so every lookup failure is rethrown.
bool TVhCustomConfigInfo::HandleLookupError(const Exception& /*E*/) {
    return false;
}

TVhConfigInfo::TVhConfigInfo(QObject* AOwner) : TVhCustomConfigInfo(AOwner) {}

TVhConfigInfo::~TVhConfigInfo() = default;

void TVhConfigInfo::WithCentralConnection(const std::function<void(TMSConnection&)>& ALookup) {
    // A new shared connection is fetched when none is held yet, or when the string or the site
    // folder has changed since the last one.
    if (!FCentralConnection || FCentralConnection->ConnectString() != ConnectionString() ||
        FCentralConnection->BaseFolder() != CentralBaseFolder(*this))
        FCentralConnection = SharedCentralConnection(*this);
    // If the connection was already open, a failure closes it and runs the lookup once more, and a
    // second failure propagates. A failure on a newly fetched connection closes it and is
    // rethrown.
    const bool reused = FCentralConnection->Connected();
    try {
        ALookup(*FCentralConnection);
    } catch (const Exception&) {
        FCentralConnection->Close();
        if (!reused)
            throw;
        ALookup(*FCentralConnection);
    }
}

void TVhConfigInfo::GetProgramSetting(const QString& AProgramID, const QString& AFieldName, QString& AValue,
                                      const QString& ADefault) {
    // When lookups are skipped, AValue keeps whatever the caller set; the public readers pass it
    // in empty.
    if (SkipLookups())
        return;
    // The column name goes into the statement's text, so only the program list's own columns pass.
    if (AFieldName != kConnString && AFieldName != kHelpFile && AFieldName != kLogFile)
        throw Exception(QStringLiteral("ConnectLib has no program setting '%1'").arg(AFieldName));
    try {
        WithCentralConnection([&](TMSConnection& connection) {
            const std::unique_ptr<TCustomDADataSet> query = ReadOnlyQuery(
                connection, QStringLiteral("SELECT %1, UseInitial FROM ConnectLib WHERE ProgramID = :ProgramID")
                                .arg(AFieldName));
            // The program id is bound as a parameter, not placed in the text of the statement.
            query->ParamByName(QStringLiteral("ProgramID"))->SetAsString(AProgramID);
            query->Open();
            // No row gives an empty value, UseInitial gives ADefault, and otherwise the column's
            // text is used.
            if (query->IsEmpty())
                AValue = QString();
            else if (query->FieldByName(QStringLiteral("UseInitial"))->AsBoolean())
                AValue = ADefault;
            else
                AValue = query->FieldByName(AFieldName)->AsString();
        });
    } catch (const Exception& E) {
        // Only errors that HandleLookupError accepts are swallowed, and the value is then left as
        // the failed lookup left it.
        if (!HandleLookupError(E))
            throw;
    }
}

void TVhConfigInfo::GetProgramList(QStringList& APrograms) {
    if (SkipLookups())
        return;
    try {
        WithCentralConnection([&](TMSConnection& connection) {
            const std::unique_ptr<TCustomDADataSet> query = ReadOnlyQuery(
                connection, QStringLiteral("SELECT ProgramID FROM ConnectLib ORDER BY ProgramID"));
            query->Open();
            // The list is cleared inside the lookup, after Open succeeds, so a retried lookup
            // starts again from an empty list.
            APrograms.clear();
            for (; !query->Eof(); query->Next())
                APrograms.append(query->FieldByName(QStringLiteral("ProgramID"))->AsString());
        });
    } catch (const Exception& E) {
        if (!HandleLookupError(E))
            throw;
    }
}
