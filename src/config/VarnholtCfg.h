#pragma once

#include "platform/core/Component.h"

#include <QString>

class TIniFileReader;

// Name of the site configuration file on an ordinary workstation and its folder.
inline constexpr auto SiteConfigFolderName = "Varnholt.Cfg";
inline constexpr auto SiteConfigFileName = "Varnholt.ini";
// Name of the configuration file that marks a mobile installation, beside the program.
inline constexpr auto MobileConfigFileName = "Kestrune.ini";

// How the search builds and compares the names it looks for: as written above,
// compared exactly; or in capitals ("VARNHOLT.CFG", "VARNHOLT.INI", "KESTRUNE.INI"),
// compared without regard to letter case, as error reporting runs it.
enum class TSiteNameStyle { AsWritten, Capitals };

// The full path of the site configuration file for a program whose file (or
// folder, when ending in "/") is StartFile; an empty StartFile means this program.
// Throws EIniFileException when no candidate exists.
QString FindSiteConfigFile(const QString& StartFile = QString(),
                           TSiteNameStyle Style = TSiteNameStyle::AsWritten);
// The same search with the filesystem roots to try after the program's own root given.
QString FindSiteConfigFileIn(const QString& StartFile, const QString& ProgramRoot,
                             const QStringList& SearchRoots,
                             TSiteNameStyle Style = TSiteNameStyle::AsWritten);
// True when the folder part of Folder holds a mobile configuration file.
bool IsMobileFolder(const QString& Folder);
// Original with each Name=Value of Overlay replaced, appended, or (empty value) removed.
QString ApplyConnectionStringOverlay(const QString& Original, const QString& Overlay);
// The connection string of the central database in the site configuration file
// IniFile, as written there (a relative database file is relative to IniFile's
// folder); throws EIniFileException when it has none.
QString SiteConnectionString(const QString& IniFile);
QString SiteConnectionString(const TIniFileReader& Ini, const QString& IniFile);
// Path made absolute relative to the folder of IniFile.
QString ExpandLibPath(const QString& IniFile, const QString& Path);

// Finds the site configuration file, reads the suite's keys from it and hands
// out the effective connection string of the central database.
class TVarnholtIni : public TComponent {
    Q_OBJECT
public:
    explicit TVarnholtIni(QObject* AOwner = nullptr);

    bool OverrideIniFileName() const { return FOverrideIniFileName; }
    void SetOverrideIniFileName(bool Value);
    bool OverrideSettings() const { return FOverrideSettings; }
    void SetOverrideSettings(bool Value);

    bool PagingEnabled() const { return FPagingEnabled; }
    void SetPagingEnabled(bool Value);
    bool IsMobile() const { return FIsMobile; }
    void SetIsMobile(bool Value);
    QString VarnholtIni() const { return FVarnholtIni; }
    void SetVarnholtIni(const QString& Value);
    // The base connection string with the overlay applied, computed at every read.
    QString ConnectionString() const;
    void SetConnectionString(const QString& Value);
    QString ConnectionStringOverlay() const { return FConnectionStringOverlay; }
    void SetConnectionStringOverlay(const QString& Value) { FConnectionStringOverlay = Value; }
    QString HelpFilePath() const { return FHelpFilePath; }
    void SetHelpFilePath(const QString& Value);
    QString LogFilePath() const { return FLogFilePath; }
    void SetLogFilePath(const QString& Value);
    QString ServerKey() const { return FServerKey; }
    void SetServerKey(const QString& Value);
    QString LibPath() const { return ExpandLibPath(FVarnholtIni, FLibPathUnexpanded); }
    QString LibPathUnexpanded() const { return FLibPathUnexpanded; }
    void SetLibPathUnexpanded(const QString& Value);

protected:
    void Loaded() override;

private:
    void DetermineIsMobile();
    void LoadSettings();
    // Throws the general error unless OverrideSettings is on.
    void RequireOverrideSettings(const char* Property) const;

    bool FOverrideSettings = false;
    bool FOverrideIniFileName = false;
    bool FPagingEnabled = false;
    QString FLogFilePath;
    QString FHelpFilePath;
    QString FLibPathUnexpanded;
    QString FVarnholtIni;
    bool FIsMobile = false;
    QString FServerKey;
    QString FBaseConnectionString;
    QString FConnectionStringOverlay;
};
