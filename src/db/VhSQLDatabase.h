#pragma once

#include "platform/dac/MSConnection.h"

#include <QMetaObject>
#include <QString>

class TVhCustomConfigInfo;

// How a connection's provider setting was given: as the name of a provider
// kind ("prAuto", "prSQL", ...) or as the text of a provider ("SQLOLEDB.1").
// It is handed on in the form it came in.
enum class TProviderValueType { Identifier, Text };

struct TVhProviderSetting {
    TProviderValueType ValueType = TProviderValueType::Identifier;
    QString Value = QStringLiteral("prAuto");

    bool operator==(const TVhProviderSetting&) const = default;
};

// The options of the suite's connections: no lock time limit, and nothing
// stored as open is opened by itself.
class TVhSQLDatabaseOptions : public TMSConnectionOptions {
    Q_OBJECT
public:
    explicit TVhSQLDatabaseOptions(TMSConnection* AConnection);

    // The provider setting; its text is also the platform's Provider.
    TVhProviderSetting ProviderSetting() const { return {FLoadedProviderValueType, Provider()}; }
    void SetProviderSetting(const TVhProviderSetting& AValue);

    void Assign(const TVhSQLDatabaseOptions& ASource);

private:
    TProviderValueType FLoadedProviderValueType = TProviderValueType::Identifier;
};

// How long the suite's connections wait for a silent server, in milliseconds:
// [SQL] CommandTimeoutSeconds of the site configuration file; a missing,
// unreadable, zero, negative or absurd value gives the default.
inline constexpr int kDefaultCommandTimeoutSeconds = 30;
inline constexpr int kMaxCommandTimeoutSeconds = 24 * 3600;
int SiteCommandTimeout(const QString& AIniFile);

// A connection named by a program name: its connection string comes from the
// linked configuration-info component, fetched when the name or the link
// changes and again every time the connection opens.
class TVhSQLDatabase : public TMSConnection {
    Q_OBJECT
public:
    explicit TVhSQLDatabase(QObject* AOwner = nullptr);

    // The help and log folders of the program name; empty without a configuration component.
    QString HelpFilePath() const;
    QString LogFilePath() const;
    QString VhVersion() const { return QStringLiteral("2.1"); }

    QString ProgramName() const { return FProgramName; }
    void SetProgramName(const QString& AValue);
    // Not owned; the link is cleared when the component is destroyed.
    TVhCustomConfigInfo* VhConfigInfo() const { return FVhConfigInfo; }
    void SetVhConfigInfo(TVhCustomConfigInfo* AValue);

    TVhSQLDatabaseOptions* Options() const {
        return static_cast<TVhSQLDatabaseOptions*>(TMSConnection::Options());
    }
    // Copies the values into this connection's own options.
    void SetOptions(const TVhSQLDatabaseOptions& AValue) { Options()->Assign(AValue); }

    // A new suite query on this connection, owned by AOwner (the caller frees it when none).
    TCustomDADataSet* CreateDataSet(QObject* AOwner) override;

protected:
    void DoConnect() override;

private:
    void UpdateConnectString();
    void ClearConnectString();

    QString FProgramName;
    TVhCustomConfigInfo* FVhConfigInfo = nullptr;
    QMetaObject::Connection FConfigDestroyed;
};
