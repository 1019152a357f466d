#pragma once

#include "config/VarnholtCfg.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class Exception;
class TMSConnection;

// Turns a program name into the connection string, help path and log path
// that the suite's program list gives it; the site file's own values stand
// where a program's row asks for them.
class TVhCustomConfigInfo : public TVarnholtIni {
    Q_OBJECT
public:
    explicit TVhCustomConfigInfo(QObject* AOwner = nullptr) : TVarnholtIni(AOwner) {}

    // The program's connection string with the overlay applied; empty when the
    // site file gives none, for an empty name and for a name without a row.
    virtual QString GetConnectString(const QString& AProgramID);
    virtual QString GetHelpPath(const QString& AProgramID);
    virtual QString GetLogPath(const QString& AProgramID);
    // All program names, sorted.
    virtual void GetProgramList(QStringList& APrograms) = 0;

    // Lookups are skipped only under a visual form designer, which this
    // program never runs in: always false, and setting it changes nothing.
    bool SkipLookups() const { return false; }
    void SetSkipLookups(bool /*Value*/) {}

protected:
    // AValue := the column AFieldName of the program's row; ADefault where the
    // row asks for the site file's value.
    virtual void GetProgramSetting(const QString& AProgramID, const QString& AFieldName, QString& AValue,
                                   const QString& ADefault) = 0;
    // Whether a lookup error is swallowed: only under a visual designer, so never here.
    bool HandleLookupError(const Exception& E);
};

// Reads the program list from table ConnectLib of the central database afresh
// at every lookup: no result is cached. The lookups of all components of a thread
// share one session on the central database, opened at the first lookup and
// ended when the last component that used it goes. They only read ConnectLib,
// take no record lock and leave no transaction open, so the shared session is
// invisible to everything else; it saves a server login per lookup.
class TVhConfigInfo : public TVhCustomConfigInfo {
    Q_OBJECT
public:
    explicit TVhConfigInfo(QObject* AOwner = nullptr);
    ~TVhConfigInfo() override;

    QString VhVersion() const { return QStringLiteral("2.1"); }
    void GetProgramList(QStringList& APrograms) override;

protected:
    void GetProgramSetting(const QString& AProgramID, const QString& AFieldName, QString& AValue,
                           const QString& ADefault) override;

private:
    // Runs ALookup on the shared session of the central database. A session that
    // failed is closed, so the next lookup logs in anew; a lookup that failed on a
    // session opened earlier (which the server may have ended since) is tried once
    // more on a new one.
    void WithCentralConnection(const std::function<void(TMSConnection&)>& ALookup);

    std::shared_ptr<TMSConnection> FCentralConnection;
};
