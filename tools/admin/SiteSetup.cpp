#include "SiteSetup.h"

#include "DemoData.h"
#include "PgClient.h"
#include "UserAdmin.h"
#include "config/VarnholtCfg.h"
#include "db/VhProgramRole.h"
#include "db/VhSchema.h"
#include "errorreport/ErrorReportingSettings.h"
#include "platform/core/Errors.h"
#include "platform/dac/ConnectionString.h"
#include "platform/dac/DataSet.h"
#include "platform/dac/MSConnection.h"
#include "platform/os/FileModes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace {

// Undoes the steps of a set-up that failed, newest first; nothing once dismissed.
class TUndoList {
public:
    TUndoList() = default;
    TUndoList(const TUndoList&) = delete;
    TUndoList& operator=(const TUndoList&) = delete;
    ~TUndoList() {
        for (auto step = FSteps.rbegin(); step != FSteps.rend(); ++step) {
            try {
                (*step)();
            } catch (...) {  // the error that started the undo is the one to report
            }
        }
    }
    void Add(std::function<void()> AStep) { FSteps.push_back(std::move(AStep)); }
    void Dismiss() { FSteps.clear(); }

private:
    std::vector<std::function<void()>> FSteps;
};

QString Native(const QString& APath) {
    return QDir::toNativeSeparators(APath);
}

// Creates the folder (and missing parents); the undo removes what was created.
void MakeFolder(const QString& APath, TUndoList& AUndo) {
    QString topmostNew;
    for (QString path = QDir::cleanPath(APath); !QFileInfo::exists(path); path = QFileInfo(path).path())
        topmostNew = path;
    if (topmostNew.isEmpty())
        return;
    if (!QDir().mkpath(APath))
        throw Exception(QStringLiteral("Cannot create the folder %1").arg(Native(APath)));
    AUndo.Add([topmostNew] { QDir(topmostNew).removeRecursively(); });
}

void CreateSQLiteDatabase(const QString& AConnectString, const QString& ABaseFolder, TUndoList& AUndo) {
    const QString file = QDir::cleanPath(
        QDir(ABaseFolder)
            .absoluteFilePath(ConnectionStringValue(AConnectString, QStringLiteral("Data Source"))));
    if (QFileInfo::exists(file))
        return;
    MakeFolder(QFileInfo(file).path(), AUndo);
    AUndo.Add([file] {
        for (const char* suffix : {"", "-wal", "-shm", ".locks"}) QFile::remove(file + QLatin1String(suffix));
    });
    TMSConnection creator;
    creator.SetConnectString(AConnectString + QStringLiteral(";Mode=Create"));
    creator.SetBaseFolder(ABaseFolder);
    creator.Open();
    // The record locks' file, made now with the database's mode and group rather than by whoever locks first.
    creator.Engine()->PrepareNamedLocks();
}

// Runs statements on the server's maintenance database, with the site's login.
std::unique_ptr<TMSConnection> PgServerConnection(const QString& AConnectString) {
    auto server = std::make_unique<TMSConnection>();
    server->SetConnectString(
        ApplyConnectionStringOverlay(AConnectString, QStringLiteral("Initial Catalog=postgres")));
    return server;
}

void CreatePgDatabase(const QString& AConnectString, TUndoList& AUndo) {
    if (CreatePgSiteDatabase(AConnectString))
        AUndo.Add([AConnectString] { DropPgSiteDatabase(AConnectString); });
}

int CountRows(TMSConnection& AConnection, const QString& ATable) {
    const std::unique_ptr<TCustomDADataSet> query(AConnection.CreateDataSet(nullptr));
    query->SetSQL(QStringLiteral("SELECT COUNT(*) AS N FROM %1").arg(ATable));
    query->Open();
    return query->FieldByName(QStringLiteral("N"))->AsInteger();
}

// The program list (and the demo data and administrator) in one transaction;
// returns the administrator's first password.
QString FillDatabase(TMSConnection& AConnection, bool ADemo) {
    if (ADemo && CountRows(AConnection, QStringLiteral("CFGAGNCY")) > 0)
        throw Exception(
            QStringLiteral("The database already holds agencies; demo data goes only into a new one"));
    AConnection.StartTransaction();
    try {
        for (const QString& program : SiteProgramNames)
            AConnection.ExecSQL(
                QStringLiteral(
                    "INSERT INTO ConnectLib (ProgramID, UseInitial) SELECT CAST(:ProgramID AS VARCHAR(50)), "
                    "TRUE WHERE NOT EXISTS (SELECT 1 FROM ConnectLib WHERE ProgramID = :ProgramID)"),
                {{QStringLiteral("ProgramID"), program}});
        QString administratorPassword;
        if (ADemo) {
            LoadDemoData(AConnection);
            administratorPassword = AddDemoAdministrator(AConnection);
        }
        AConnection.Commit();
        return administratorPassword;
    } catch (...) {
        if (AConnection.InTransaction())
            AConnection.Rollback();
        throw;
    }
}

void WriteSiteFile(const QString& APath, const QString& AConnectString, const QString& AHelpFolder,
                   const QString& ALogFolder) {
    const QString text = QStringLiteral(
                             "; Site configuration of the Varnholt programs on this workstation.\r\n"
                             "[DataProvider]\r\nConnStr=%1\r\n\r\n"
                             "[Paths]\r\nHelpPath=%2\r\nLogPath=%3\r\n\r\n"
                             "[Charges]\r\nAllowFreeText=0\r\n")
                             .arg(AConnectString, Native(AHelpFolder), Native(ALogFolder));
    // A site file that holds the database password is kept from other users of
    // the machine; the programs' users share it through the file's group.
    std::optional<os::TNewFile> secret;
    if (SiteFileHoldsSecret(AConnectString))
        secret.emplace(APath, os::SharedPrivateFileMode);
    QSaveFile file(APath);
    // The byte-order mark makes readers take the text as UTF-8 whatever their code page.
    if (!file.open(QIODevice::WriteOnly) || file.write("\xEF\xBB\xBF" + text.toUtf8()) < 0 || !file.commit())
        throw Exception(QStringLiteral("Cannot write %1: %2").arg(Native(APath), file.errorString()));
    if (secret)
        secret->Keep();
}

// A demo never sends an error report anywhere: its reports stay in the site's log folder.
void WriteDemoReportSettings(const QString& AConfigFolder, TUndoList& AUndo) {
    const QString path = QDir(AConfigFolder).filePath(QLatin1String(ErrorReportingIniName));
    const bool existed = QFileInfo::exists(path);
    WriteNoSendSettings(AConfigFolder);
    if (!existed)
        AUndo.Add([path] { QFile::remove(path); });
}

// The programs' help file goes into the site's help folder, where the site's help
// path sends them. It lies in the installed data folder beside the tools, or in
// the build tree when the tools run from there.
void CopyProgramHelp(const QString& AHelpFolder) {
    const QString name = QStringLiteral("VarnholtKXR_Charge_Configuration.chm");
    const QString tools = QCoreApplication::applicationDirPath();
    for (const QString& folder : {tools + QStringLiteral("/../share/chargecfg/help/"), tools + QStringLiteral("/../../help/")})
        if (QFileInfo::exists(folder + name)) {
            QFile::copy(folder + name, AHelpFolder + name);
            return;
        }
}

QString SiteFileConnectString(const TSiteOptions& AOptions, const QString& AConnectString) {
    if (AOptions.ProgramRole.isEmpty() || UsesOperatingSystemUser(AConnectString))
        return AConnectString;
    return WithConnectionStringValue(
        WithConnectionStringValue(AConnectString, QStringLiteral("User ID"), AOptions.ProgramRole),
        QStringLiteral("Password"), AOptions.ProgramPassword);
}

}  // namespace

bool SiteFileHoldsSecret(const QString& AConnectString) {
    return !ConnectionStringValue(AConnectString, QStringLiteral("Password")).isEmpty();
}

QString InitSite(const TSiteOptions& AOptions) {
    const QString folder = QDir(AOptions.Folder).absolutePath();
    const QString configFolder = folder + u'/' + QLatin1String(SiteConfigFolderName);
    const QString iniPath = configFolder + u'/' + QLatin1String(SiteConfigFileName);
    if (QFileInfo::exists(iniPath))
        throw Exception(QStringLiteral("%1 already exists").arg(Native(iniPath)));
    const QString connectString =
        AOptions.ConnectString.isEmpty() ? DefaultSiteConnectString : AOptions.ConnectString;
    const TEngineKind engine = DacEngineKind(connectString);

    TUndoList undo;
    QString administratorPassword;
    MakeFolder(configFolder, undo);
    if (engine == TEngineKind::SQLite)
        CreateSQLiteDatabase(connectString, configFolder, undo);
    else
        CreatePgDatabase(connectString, undo);
    {
        TMSConnection connection;
        connection.SetConnectString(connectString);
        connection.SetBaseFolder(configFolder);
        TVhSchema(connection).Migrate();
        administratorPassword = FillDatabase(connection, AOptions.Demo);
        if (!AOptions.ProgramRole.isEmpty())
            GrantProgramRole(connection, AOptions.ProgramRole);
    }
    // The programs put the help file's name right after the help path.
    const QString helpFolder = folder + QStringLiteral("/Help/");
    const QString logFolder = folder + QStringLiteral("/Logs");
    MakeFolder(helpFolder, undo);
    MakeFolder(logFolder, undo);
    CopyProgramHelp(helpFolder);
    if (AOptions.Demo)
        WriteDemoReportSettings(configFolder, undo);
    WriteSiteFile(iniPath, SiteFileConnectString(AOptions, connectString), helpFolder, logFolder);
    undo.Dismiss();
    return administratorPassword;
}

QList<int> MigrateDatabase(const QString& AConnectString) {
    TMSConnection connection;
    connection.SetConnectString(AConnectString);
    return TVhSchema(connection).Migrate();
}

bool CreatePgSiteDatabase(const QString& AConnectString) {
    const QString name = ConnectionStringValue(AConnectString, QStringLiteral("Initial Catalog"));
    // The name becomes part of a statement; only plain names are accepted.
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]{0,62}$"));
    if (!plainName.match(name).hasMatch())
        throw Exception(
            QStringLiteral("The connection string must name the site's database in Initial Catalog, "
                           "with letters, digits and underscores only"));
    const std::unique_ptr<TMSConnection> server = PgServerConnection(AConnectString);
    const std::unique_ptr<TCustomDADataSet> query(server->CreateDataSet(nullptr));
    query->SetSQL(QStringLiteral("SELECT 1 FROM pg_database WHERE datname = :Name"));
    query->ParamByName(QStringLiteral("Name"))->SetAsString(name);
    query->Open();
    if (!query->IsEmpty())
        return false;
    server->ExecSQL(QStringLiteral("CREATE DATABASE ") + TDacEngine::QuoteName(name));
    return true;
}

void DropPgSiteDatabase(const QString& AConnectString) {
    const QString name = ConnectionStringValue(AConnectString, QStringLiteral("Initial Catalog"));
    PgServerConnection(AConnectString)
        ->ExecSQL(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(TDacEngine::QuoteName(name)));
}
