/*
 * Turns the site configuration file and the settings file beside it into the crash reporter's
 * sending settings. ReadSiteReportSettings runs first and yields the archive password, the default
 * receiver and the keep folder. ReadSendSettings then uses that receiver as the upload default and
 * picks a mail or upload branch by the Method number, filling each key from the file or from its
 * default. After that, SendsToPlaceholder turns a setup still aimed at a built-in address into
 * kind None, unless the method number was out of range. WriteNoSendSettings writes a file with
 * Method 0, which the next ReadSendSettings reads as sending nothing.
 */
#include "errorreport/ErrorReportingSettings.h"

#include "config/IniFile.h"
#include "platform/core/Errors.h"
#include "platform/os/FileModes.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

// Every key read here from either INI file lives in this section, except LogPath, which
// ReadSiteReportSettings takes from [Paths].
const QString kSection = QStringLiteral("ErrorReporting");

const QString kDefaultRecipient = QStringLiteral("support@varnholt-software.example");
const QString kDefaultFrom = QStringLiteral("no-reply@varnholt-software.example");
const QString kDefaultSmtpHost = QStringLiteral("mail.varnholt-software.example");
const QString kDefaultMessage =
    QStringLiteral("An untrapped exception occured, see attached log and screenshot for more details.");

// ReadMail and ReadUpload index their tables by the distance from mMailShell or mHttp, so each
// group of methods must stay contiguous and in this order.
enum TMethod { mNone = 0, mMailShell, mMailDirect, mMailSmtp, mHttp, mHttps, mFtp };
// A settings file without a Method key therefore uploads over HTTP, just as a missing settings
// file does.
const int kDefaultMethod = mHttp;

// The two Read overloads are chosen by the type of the default, so a string default reads text and
// an int default reads a number.
QString Read(const TIniFileReader& AIni, const char* AKey, const QString& ADefault) {
    return AIni.ReadString(kSection, QLatin1String(AKey), ADefault);
}

int Read(const TIniFileReader& AIni, const char* AKey, int ADefault) {
    return AIni.ReadInteger(kSection, QLatin1String(AKey), ADefault);
}

// A list of addresses separated by ";" or ",".
QStringList Addresses(const QString& AText) {
    // Static, so the pattern is built once; e.g. "a@x; b@y,,c@z" splits into four pieces, and the
    // empty one between the commas is dropped, leaving three addresses.
    static const QRegularExpression separator(QStringLiteral("[;,]"));
    QStringList addresses;
    for (const QString& address : AText.split(separator))
        if (!address.trimmed().isEmpty())
            addresses.append(address.trimmed());
    return addresses;
}

void ReadMail(const TIniFileReader& AIni, int AMethod, const QString& AProgramName,
              crash::TSendSettings& ASend) {
    static const crash::TSendKind kinds[] = {crash::TSendKind::MailShell, crash::TSendKind::MailDirect,
                                             crash::TSendKind::MailSmtp};
    // AMethod is 1 to 3 here, as checked by ReadSendSettings, so mMailShell gives index 0 and the
    // kinds come out as MailShell, MailDirect, MailSmtp.
    ASend.Kind = kinds[AMethod - mMailShell];
    crash::TMailSettings& mail = ASend.Mail;
    mail.Recipients = Addresses(Read(AIni, "EmailDestAddress", kDefaultRecipient));
    mail.Subject = Read(AIni, "Subject", QStringLiteral("Technical support from: ") + AProgramName);
    mail.Message = Read(AIni, "Message", kDefaultMessage);
    // The keys build up by method: shell mail uses recipients, subject and message; direct mail
    // adds the sender; SMTP adds host, port and login.
    if (AMethod == mMailShell)
        return;
    mail.From = Read(AIni, "SMTPFrom", kDefaultFrom);
    if (AMethod == mMailDirect)
        return;
    mail.Host = Read(AIni, "SMTPHost", kDefaultSmtpHost);
    mail.Port = Read(AIni, "SMTPPort", 25);
    mail.UserID = Read(AIni, "SMTPUserID", QString());
    mail.Password = Read(AIni, "SMTPPassword", QString());
}

void ReadUpload(const TIniFileReader& AIni, int AMethod, const QString& AReceiverUrl,
                crash::TSendSettings& ASend) {
    static const crash::TSendKind kinds[] = {crash::TSendKind::Http, crash::TSendKind::Https,
                                             crash::TSendKind::Ftp};
    static const int ports[] = {80, 443, 21};
    // AMethod is 4 to 6 here; e.g. mHttps (5) gives index 1, so the kind is Https and the default
    // port is 443.
    ASend.Kind = kinds[AMethod - mHttp];
    // URL falls back to the site's receiver rather than to a fixed address, and user and password
    // default to empty.
    ASend.Upload = {Read(AIni, "URL", AReceiverUrl), Read(AIni, "WebUser", QString()),
                    Read(AIni, "WebPassword", QString()), Read(AIni, "WebPort", ports[AMethod - mHttp])};
}

// Reports of a program that finds no log folder of its site stay with the user.
QString UserKeepFolder(const QString& AProgramName) {
    // E.g. a program "Foo" keeps its reports in <generic data location>/Foo/ErrorReports.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u'/' + AProgramName +
           QStringLiteral("/ErrorReports");
}

}  // namespace

TSiteReportSettings ReadSiteReportSettings(const QString& ASiteFile, const QString& AProgramName) {
    const TIniFileReader site = TIniFileReader::FromFile(ASiteFile);
    // The values are given in the struct's member order: ArchivePassword, ReceiverUrl, KeepFolder.
    TSiteReportSettings settings{
        Read(site, "ArchivePassword", BuiltInArchivePassword), Read(site, "ReceiverURL", BuiltInReceiverUrl),
        site.ReadString(QStringLiteral("Paths"), QStringLiteral("LogPath"), QString())};
    if (settings.KeepFolder.isEmpty())
        settings.KeepFolder = UserKeepFolder(AProgramName);
    return settings;
}

void ReadSendSettings(const QString& AIniFile, const TSiteReportSettings& ASite, const QString& AProgramName,
                      crash::TSendSettings& ASend) {
    // An empty name, as passed when no site was found, is not a file either, so it also leads to
    // HTTP on port 80 to the site receiver.
    if (!QFileInfo(AIniFile).isFile()) {
        ASend.Kind = crash::TSendKind::Http;
        ASend.Upload = {ASite.ReceiverUrl, QString(), QString(), 80};
    } else {
        const TIniFileReader ini = TIniFileReader::FromFile(AIniFile);
        const int method = Read(ini, "Method", kDefaultMethod);
        // Method 0 sends nothing, 1 to 3 mail and 4 to 6 upload. Any other number returns at once,
        // which leaves ASend unchanged and skips the placeholder check below.
        if (method == mNone)
            ASend.Kind = crash::TSendKind::None;
        else if (method >= mMailShell && method <= mMailSmtp)
            ReadMail(ini, method, AProgramName, ASend);
        else if (method >= mHttp && method <= mFtp)
            ReadUpload(ini, method, ASite.ReceiverUrl, ASend);
        else
            return;
    }
    // The built-in addresses stand in for a site's own and reach nobody.
    if (SendsToPlaceholder(ASend))
        ASend.Kind = crash::TSendKind::None;
}

bool SendsToPlaceholder(const crash::TSendSettings& ASend) {
    switch (ASend.Kind) {
    case crash::TSendKind::None:
        return false;
    case crash::TSendKind::MailShell:
    case crash::TSendKind::MailDirect:
        // Only a list made of exactly the built-in recipient matches; adding a second address
        // makes it count as configured.
        return ASend.Mail.Recipients == QStringList{kDefaultRecipient};
    case crash::TSendKind::MailSmtp:
        // SMTP is also refused when the recipients are the site's own but the server is still the
        // built-in one.
        return ASend.Mail.Recipients == QStringList{kDefaultRecipient} || ASend.Mail.Host == kDefaultSmtpHost;
    case crash::TSendKind::Http:
    case crash::TSendKind::Https:
    case crash::TSendKind::Ftp:
        return ASend.Upload.Url == BuiltInReceiverUrl;
    }
    // Reached only for a Kind value outside the named cases.
    return false;
}

void WriteNoSendSettings(const QString& AFolder) {
    // The name is fixed, so this is the file that ReadSendSettings finds beside the site
    // configuration file.
    const QString path = QDir(AFolder).filePath(QLatin1String(ErrorReportingIniName));
    const QByteArray text =
        "; How the programs of this site send their error reports. Method 0 sends none:\r\n"
        "; the reports stay in the site's log folder.\r\n"
        "[ErrorReporting]\r\nMethod=0\r\n";
    // The site's later settings may hold the mail or upload password.
    os::TNewFile target(path, os::SharedPrivateFileMode);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves any earlier settings file in place.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) < 0 || !file.commit())
        throw Exception(
            QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(path), file.errorString()));
    target.Keep();
}
