/*
 * Connects the crash reporter to the suite: who the user is, which errors are reported and how
 * each report is sent. InstallErrorReporting resets the process-wide identity and wraps its two
 * lists in a TVhCustomErrorInfo, so the typed setters write straight into them. It then registers
 * VhExceptionNotify and VhCustomData first in the reporter's handler lists and publishes the
 * fields for fatal signals. For each error, the notify handler drops refused classes, sets the
 * fixed dialog and content options, and reads the site and send settings anew; the custom-data
 * handler turns the identity into "Name=value" lines. UninstallErrorReporting releases the wrapper
 * before clearing the lists it points into.
 */
#include "errorreport/VarnholtEurekaProcs7.h"

#include "config/VarnholtCfg.h"
#include "errorreport/ErrorReportingSettings.h"
#include "platform/core/Errors.h"
#include "platform/crash/FatalSignals.h"
#include "platform/os/OsServices.h"

#include <QDir>
#include <QFileInfo>

#include <memory>

namespace {

// Used for user and agency until a login sets real values.
const QString kUnknown = QStringLiteral("UNKNOWN");

// The fields of a report, in the order of its custom data lines, with the length each is cut to.
struct TField {
    QString Name;
    int MaxLength;
};
const TField kPerNo{QStringLiteral("VHPerNo"), 15};
const TField kUserName{QStringLiteral("VHUserName"), 20};
const TField kFullName{QStringLiteral("VHFullName"), 50};
const TField kAgencyName{QStringLiteral("VHAgencyName"), 50};
const TField kAgencyAbbrev{QStringLiteral("VHAgencyAbbrev"), 4};
const TField kState{QStringLiteral("VHState"), 2};
// This order is the order of the custom data lines; a field stored under a name not listed here
// never reaches a report.
const TField kFields[] = {kPerNo, kUserName, kFullName, kAgencyName, kAgencyAbbrev, kState};

// A function-local static is created on first use, so the list exists however early a class is
// registered.
QStringList& NotReported() {
    static QStringList classes;
    return classes;
}

// Null before InstallErrorReporting and again after UninstallErrorReporting; CustomErrorInfo hands
// out its raw pointer.
std::unique_ptr<TVhCustomErrorInfo>& InstalledErrorInfo() {
    static std::unique_ptr<TVhCustomErrorInfo> info;
    return info;
}

// A linear search that ignores case and returns the first match; e.g. "vhusername" finds
// "VHUserName".
qsizetype IndexOfName(const QStringList& ANames, const QString& AName) {
    for (qsizetype i = 0; i < ANames.size(); ++i)
        if (ANames[i].compare(AName, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// The value of the field at AName's position; null when the name or its value is missing.
QString ValueOf(const QStringList& ANames, const QStringList& AValues, const QString& AName) {
    const qsizetype at = IndexOfName(ANames, AName);
    // The bounds check covers a value list shorter than the name list; in that case the result is
    // a null QString.
    return at >= 0 && at < AValues.size() ? AValues[at] : QString();
}

// What every report looks like and contains; only the sending comes from the site.
void SetFixedOptions(crash::TReportOptions& AOptions) {
    crash::TDialogOptions& dialog = AOptions.Dialog;
    dialog.TopMost = true;
    dialog.DetailsButton = true;
    dialog.SendBoxShown = true;
    dialog.SendBoxChecked = true;
    dialog.ScreenshotBoxShown = true;
    dialog.ScreenshotBoxChecked = true;
    dialog.AutoCloseSeconds = 30;
    dialog.TerminateButtonFromError = 2;
    AOptions.ShowSendProgress = true;
    AOptions.DateInArchiveName = true;
    AOptions.ScreenshotActiveWindowOnly = true;
    AOptions.NoDuplicates = true;
    AOptions.AppendStepsToReproduce = true;
    AOptions.ModulesSection = true;
    AOptions.ProcessesSection = true;
    AOptions.CpuSection = true;
    AOptions.HangTimeoutSeconds = 60;
}

// The site configuration file as this module's own search finds it from the
// running program; empty when there is none, and the built-in settings apply.
QString SiteFileForReports() {
    // Only EIniFileException counts as "no site"; any other exception from the search goes on to
    // the caller.
    try {
        return FindSiteConfigFile(os::ProgramFileName(), TSiteNameStyle::Capitals);
    } catch (const EIniFileException&) {
        return QString();
    }
}

}  // namespace

// ---- TVhCustomErrorInfo ----

TVhCustomErrorInfo::TVhCustomErrorInfo(QStringList* AFieldNames, QStringList* AFieldValues)
    : FOwnFieldLists(false), FFieldNames(AFieldNames), FFieldValues(AFieldValues) {}

// Only this constructor sets FOwnFieldLists, so only its lists are deleted by the destructor.
TVhCustomErrorInfo::TVhCustomErrorInfo()
    : FOwnFieldLists(true), FFieldNames(new QStringList), FFieldValues(new QStringList) {}

// Borrowed lists, such as those inside ErrorReportIdentity, are never deleted here.
TVhCustomErrorInfo::~TVhCustomErrorInfo() {
    if (FOwnFieldLists) {
        delete FFieldNames;
        delete FFieldValues;
    }
}

QString TVhCustomErrorInfo::GetFieldValue(const QString& AFieldName) const {
    return ValueOf(*FFieldNames, *FFieldValues, AFieldName);
}

void TVhCustomErrorInfo::SetFieldValue(const QString& AFieldName, const QString& AFieldValue,
                                       int AMaxLength) {
    // Trimming comes before cutting; e.g. "  jsmith  " with length 3 becomes "jsm".
    QString value = AFieldValue.trimmed();
    if (AMaxLength > 0)
        value.truncate(AMaxLength);
    // A new name is appended together with its value, which keeps the two lists the same length.
    const qsizetype at = IndexOfName(*FFieldNames, AFieldName);
    if (at < 0) {
        FFieldNames->append(AFieldName);
        FFieldValues->append(value);
        return;
    }
    // A value list that fell behind its names is filled up to the name's position.
    while (FFieldValues->size() <= at) FFieldValues->append(QString());
    (*FFieldValues)[at] = value;
}

// Each getter and setter pair reads or writes one field of kFields by its name, and the setter
// cuts to that field's length; e.g. SetState(" Texas") stores "Te".
QString TVhCustomErrorInfo::PerNo() const {
    return GetFieldValue(kPerNo.Name);
}
void TVhCustomErrorInfo::SetPerNo(const QString& AValue) {
    SetFieldValue(kPerNo.Name, AValue, kPerNo.MaxLength);
}
QString TVhCustomErrorInfo::UserName() const {
    return GetFieldValue(kUserName.Name);
}
void TVhCustomErrorInfo::SetUserName(const QString& AValue) {
    SetFieldValue(kUserName.Name, AValue, kUserName.MaxLength);
}
QString TVhCustomErrorInfo::FullName() const {
    return GetFieldValue(kFullName.Name);
}
void TVhCustomErrorInfo::SetFullName(const QString& AValue) {
    SetFieldValue(kFullName.Name, AValue, kFullName.MaxLength);
}
QString TVhCustomErrorInfo::AgencyName() const {
    return GetFieldValue(kAgencyName.Name);
}
void TVhCustomErrorInfo::SetAgencyName(const QString& AValue) {
    SetFieldValue(kAgencyName.Name, AValue, kAgencyName.MaxLength);
}
QString TVhCustomErrorInfo::AgencyAbbrev() const {
    return GetFieldValue(kAgencyAbbrev.Name);
}
void TVhCustomErrorInfo::SetAgencyAbbrev(const QString& AValue) {
    SetFieldValue(kAgencyAbbrev.Name, AValue, kAgencyAbbrev.MaxLength);
}
QString TVhCustomErrorInfo::State() const {
    return GetFieldValue(kState.Name);
}
void TVhCustomErrorInfo::SetState(const QString& AValue) {
    SetFieldValue(kState.Name, AValue, kState.MaxLength);
}

// ---- module state ----

TErrorReportIdentity& ErrorReportIdentity() {
    static TErrorReportIdentity identity;
    return identity;
}

TVhCustomErrorInfo* CustomErrorInfo() {
    return InstalledErrorInfo().get();
}

const QStringList& NotReportedClasses() {
    return NotReported();
}

// QStringList::contains compares case-sensitively here, so the same name in another letter case is
// added as a second entry.
void RegisterNotReportedClass(const QString& AClassName) {
    if (!NotReported().contains(AClassName))
        NotReported().append(AClassName);
}

// ---- the crash reporter's handlers ----

void VhExceptionNotify(const crash::TErrorInfo& AError, crash::TReportOptions& AOptions, bool& AHandle) {
    // When AHandle is false, the handler returns and AOptions is left as the reporter gave it.
    AHandle = !NotReported().contains(AError.ClassName);
    if (!AHandle)
        return;
    // The fixed options are set first, so the site-dependent values below, including the send
    // boxes, override them.
    SetFixedOptions(AOptions);
    const QString programName = ErrorReportIdentity().ProgramName;
    // The site is searched for on each error, so a site file changed while the program runs counts
    // from the next report on.
    const QString siteFile = SiteFileForReports();
    const TSiteReportSettings site = ReadSiteReportSettings(siteFile, programName);
    AOptions.ArchivePassword = site.ArchivePassword;
    AOptions.KeepFolder = site.KeepFolder;
    // Without a site there is no settings file either: the default upload applies.
    const QString iniFile = siteFile.isEmpty()
                                ? QString()
                                : QFileInfo(siteFile).dir().filePath(QLatin1String(ErrorReportingIniName));
    // For a method number out of range, AOptions.Send keeps whatever kind and settings it already
    // held.
    ReadSendSettings(iniFile, site, programName, AOptions.Send);
    // Sending is offered only where the report can go somewhere.
    AOptions.Dialog.SendBoxShown = AOptions.Dialog.SendBoxChecked = AOptions.Send.Kind != crash::TSendKind::None;
}

void VhCustomData(QStringList& ALines) {
    // Cleared first, so the lines replace anything already in ALines rather than adding to it.
    ALines.clear();
    const TErrorReportIdentity& identity = ErrorReportIdentity();
    for (const TField& field : kFields) {
        const qsizetype at = IndexOfName(identity.FieldNames, field.Name);
        // A name with no value at its position is skipped. Unlike SetFieldValue, cutting comes
        // before trimming here; e.g. a stored "ab cd" with length 3 gives "ab".
        if (at >= 0 && at < identity.FieldValues.size())
            ALines.append(QStringLiteral("%1=%2").arg(
                field.Name, identity.FieldValues[at].left(field.MaxLength).trimmed()));
    }
}

// ---- start and end ----

void InstallErrorReporting(const TAddNotifyHandler& AAddNotifyHandler,
                           const TAddCustomDataHandler& AAddCustomDataHandler) {
    TErrorReportIdentity& identity = ErrorReportIdentity();
    // Clearing first makes a repeated install start again from only the two UNKNOWN fields.
    identity.FieldNames.clear();
    identity.FieldValues.clear();
    // The wrapper borrows the identity's lists, so the setters below write straight into
    // ErrorReportIdentity; the assignment destroys any earlier wrapper.
    InstalledErrorInfo() = std::make_unique<TVhCustomErrorInfo>(&identity.FieldNames, &identity.FieldValues);
    // These two calls make VHUserName and VHAgencyName the first two names, so even a crash at
    // startup names a user and an agency.
    InstalledErrorInfo()->SetUserName(kUnknown);
    InstalledErrorInfo()->SetAgencyName(kUnknown);
    identity.ProgramName = QFileInfo(os::ProgramFileName()).completeBaseName();
    // The true argument puts each handler first in its list.
    AAddNotifyHandler(VhExceptionNotify, true);
    AAddCustomDataHandler(VhCustomData, true);
    RegisterNotReportedClass(QStringLiteral("EDBEditError"));
    // Called last, after the fields exist, so the fatal-signal context holds the UNKNOWN values
    // from the start.
    PublishCustomFields();
}

void PublishCustomFields() {
    QStringList lines;
    VhCustomData(lines);
    // Lines are joined with LF and passed as UTF-8 bytes; e.g. just after install this gives
    // "VHUserName=UNKNOWN\nVHAgencyName=UNKNOWN".
    crash::SetFatalReportContext(lines.join(u'\n').toUtf8());
}

void UninstallErrorReporting() {
    // The wrapper is reset before the lists are cleared, so none outlives the state it points
    // into.
    InstalledErrorInfo().reset();
    NotReported().clear();
    TErrorReportIdentity& identity = ErrorReportIdentity();
    identity.FieldNames.clear();
    identity.FieldValues.clear();
    identity.ProgramName.clear();
    identity.LoginName.clear();
    identity.AgencyName.clear();
}
