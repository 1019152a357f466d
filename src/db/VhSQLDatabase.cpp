/*
 * Ties the suite's connection to the site configuration. The program name and the linked
 * configuration-info object together decide the connection string, the base folder and the command
 * timeout. These are fetched again whenever either changes and just before each open. The options
 * class keeps the provider's value type beside the platform's provider text.
 */
#include "db/VhSQLDatabase.h"

#include "config/IniFile.h"
#include "config/VhConfigInfo.h"
#include "db/VhMSAccess.h"
#include "db/VhServerRoutines.h"

#include <QFileInfo>

TVhSQLDatabaseOptions::TVhSQLDatabaseOptions(TMSConnection* AConnection) : TMSConnectionOptions(AConnection) {
    SetDefaultLockTimeout(-1);
    SetKeepDesignConnected(false);
    SetProvider(TVhProviderSetting().Value);
}

void TVhSQLDatabaseOptions::SetProviderSetting(const TVhProviderSetting& AValue) {
    // The platform's Provider holds only the text, so the value type is kept here and
    // ProviderSetting rebuilds the pair from both.
    FLoadedProviderValueType = AValue.ValueType;
    SetProvider(AValue.Value);
}

void TVhSQLDatabaseOptions::Assign(const TVhSQLDatabaseOptions& ASource) {
    TMSConnectionOptions::Assign(ASource);
    FLoadedProviderValueType = ASource.FLoadedProviderValueType;
}

TVhSQLDatabase::TVhSQLDatabase(QObject* AOwner) : TMSConnection(AOwner) {
    RegisterVhServerRoutines();
    // The routines are registered before any open, so SQLite connections see them; the options are
    // replaced so Options() can cast to this class.
    ReplaceOptions(new TVhSQLDatabaseOptions(this));
    ClearConnectString();
}

QString TVhSQLDatabase::HelpFilePath() const {
    return FVhConfigInfo ? FVhConfigInfo->GetHelpPath(FProgramName) : QString();
}

QString TVhSQLDatabase::LogFilePath() const {
    return FVhConfigInfo ? FVhConfigInfo->GetLogPath(FProgramName) : QString();
}

void TVhSQLDatabase::SetProgramName(const QString& AValue) {
    const QString previous = FProgramName;
    FProgramName = AValue;
    // Clearing the string is skipped when the name was already empty.
    if (!AValue.isEmpty())
        UpdateConnectString();
    else if (!previous.isEmpty())
        ClearConnectString();
}

void TVhSQLDatabase::SetVhConfigInfo(TVhCustomConfigInfo* AValue) {
    // The watch on the previous component is dropped first, so its destruction can no longer clear
    // the new link.
    disconnect(FConfigDestroyed);
    FVhConfigInfo = AValue;
    if (AValue)
        FConfigDestroyed = connect(AValue, &QObject::destroyed, this, [this] { SetVhConfigInfo(nullptr); });
    if (FProgramName.isEmpty())
        return;
    if (AValue)
        UpdateConnectString();
    else
        ClearConnectString();
}

void TVhSQLDatabase::DoConnect() {
    // Refetched on every open, so a changed site file reaches each later connection.
    UpdateConnectString();
    TMSConnection::DoConnect();
}

void TVhSQLDatabase::UpdateConnectString() {
    if (!FVhConfigInfo)
        return;
    SetConnectString(FVhConfigInfo->GetConnectString(FProgramName));
    // Relative database files of a site lie beside its configuration file.
    SetBaseFolder(QFileInfo(FVhConfigInfo->VarnholtIni()).absolutePath());
    Options()->SetCommandTimeout(SiteCommandTimeout(FVhConfigInfo->VarnholtIni()));
    SetLoginPrompt(false);
}

int SiteCommandTimeout(const QString& AIniFile) {
    const QString text = TIniFileReader::FromFile(AIniFile).ReadString(
        QStringLiteral("SQL"), QStringLiteral("CommandTimeoutSeconds"), QString());
    bool number = false;
    const double seconds = text.toDouble(&number);
    // !(seconds > 0) also rejects NaN. Example: "2.5" gives 2500; "0", "abc" or 90000 (above
    // 86400) give 30000.
    if (!number || !(seconds > 0) || seconds > kMaxCommandTimeoutSeconds)
        return kDefaultCommandTimeoutSeconds * 1000;
    return int(seconds * 1000);
}

void TVhSQLDatabase::ClearConnectString() {
    SetConnectString(QString());
    SetLoginPrompt(false);
}

TCustomDADataSet* TVhSQLDatabase::CreateDataSet(QObject* AOwner) {
    auto* query = new TVhMSQuery(AOwner);
    query->SetConnection(this);
    return query;
}
