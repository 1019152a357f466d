#pragma once

#include "platform/crash/CrashTypes.h"

#include <QString>

// Where a site's error reports go and how they are locked. The sending method
// comes from the settings file beside the site configuration file; the rest from
// section [ErrorReporting] and the log folder of the site configuration file.

// The settings file, in the folder of the site configuration file.
inline constexpr auto ErrorReportingIniName = "ErrorReporting.ini";

// Used where the site configuration file names none.
inline const QString BuiltInArchivePassword = QStringLiteral("{5D0C7E2A-93B4-4F61-A8D5-2C6E19B07F43}");
inline const QString BuiltInReceiverUrl =
    QStringLiteral("http://support.varnholt-software.example/Scripts/EurekaDispatcher.exe");

struct TSiteReportSettings {
    QString ArchivePassword;  // [ErrorReporting] ArchivePassword
    QString ReceiverUrl;      // [ErrorReporting] ReceiverURL: the default upload address
    QString KeepFolder;       // [Paths] LogPath, else a folder in the user's data folder
};

// The settings of the site whose configuration file is ASiteFile; built-in ones
// when ASiteFile is empty (no site found) or names none.
TSiteReportSettings ReadSiteReportSettings(const QString& ASiteFile, const QString& AProgramName);

// Sets ASend from the settings file AIniFile: its method and, for the method, the
// keys it uses, each missing key taking its default. A missing file means an
// upload over HTTP to the site's receiver; a method outside 0 to 6 leaves ASend as it is.
// A method whose address is still a built-in one sends nothing (kind None): the
// site has not said where its reports go.
void ReadSendSettings(const QString& AIniFile, const TSiteReportSettings& ASite, const QString& AProgramName,
                      crash::TSendSettings& ASend);

// Whether ASend would go to a built-in address (the placeholder receiver, support
// mailbox or mail server) rather than to one that the site configured.
bool SendsToPlaceholder(const crash::TSendSettings& ASend);

// Writes into the folder AFolder a settings file by which reports are kept in the
// site's log folder and never sent. Throws Exception when it cannot.
void WriteNoSendSettings(const QString& AFolder);
