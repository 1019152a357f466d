#pragma once

#include "platform/crash/CrashTypes.h"

#include <QString>
#include <QStringList>

#include <functional>

// Typed access to the custom report fields: names in one list, their values at
// the same positions in the other. Names compare without regard to letter case.
class TVhCustomErrorInfo {
public:
    // Over two lists that the caller keeps alive for as long as this object.
    TVhCustomErrorInfo(QStringList* AFieldNames, QStringList* AFieldValues);
    // Over two lists of its own.
    TVhCustomErrorInfo();
    ~TVhCustomErrorInfo();
    TVhCustomErrorInfo(const TVhCustomErrorInfo&) = delete;
    TVhCustomErrorInfo& operator=(const TVhCustomErrorInfo&) = delete;

    // The value of the field; empty when the name or its value is missing.
    QString GetFieldValue(const QString& AFieldName) const;
    // Stores AFieldValue trimmed and, when AMaxLength is above 0, cut to that many
    // characters: at the name's position, or appended with the name when new.
    void SetFieldValue(const QString& AFieldName, const QString& AFieldValue, int AMaxLength);

    QString PerNo() const;
    void SetPerNo(const QString& AValue);
    QString UserName() const;
    void SetUserName(const QString& AValue);
    QString FullName() const;
    void SetFullName(const QString& AValue);
    QString AgencyName() const;
    void SetAgencyName(const QString& AValue);
    QString AgencyAbbrev() const;
    void SetAgencyAbbrev(const QString& AValue);
    QString State() const;
    void SetState(const QString& AValue);

private:
    bool FOwnFieldLists;
    QStringList* FFieldNames;
    QStringList* FFieldValues;
};

// What error reports say about who was using the program: custom fields by
// name, with their values at the same positions. The access module fills them
// after each login; from the start of error reporting to the first login, the
// user and agency read "UNKNOWN".
struct TErrorReportIdentity {
    QStringList FieldNames;
    QStringList FieldValues;
    // The running program's file name without folder and extension.
    QString ProgramName;
    // The logged-in user and the name of their agency, set by the access module.
    QString LoginName;
    QString AgencyName;
};

// The one set of the process.
TErrorReportIdentity& ErrorReportIdentity();
// Typed access to ErrorReportIdentity's fields while error reporting is installed, else null.
TVhCustomErrorInfo* CustomErrorInfo();

// Names of the error classes shown as plain messages, without a report. A class
// is refused by its exact name: a class derived from one of them is reported.
const QStringList& NotReportedClasses();
// Adds a class to that list unless it is there.
void RegisterNotReportedClass(const QString& AClassName);

// Called for each error about to be reported: refuses the not-reported classes
// (AHandle false) and otherwise sets every option of this report, the sending
// settings from the site's "ErrorReporting.ini" (read anew each time).
void VhExceptionNotify(const crash::TErrorInfo& AError, crash::TReportOptions& AOptions, bool& AHandle);
// The report's custom data lines ("VHUserName=jsmith"), in the fields' fixed order.
void VhCustomData(QStringList& ALines);

// How the two handlers join the crash reporter: each is put first in its list.
using TAddNotifyHandler = std::function<void(crash::TNotifyHandler AHandler, bool AFirst)>;
using TAddCustomDataHandler = std::function<void(crash::TCustomDataHandler AHandler, bool AFirst)>;

// At the start of the program: the custom fields with user and agency
// "UNKNOWN", the program name, the two handlers registered, and the masked-edit
// validation error among the not-reported classes.
void InstallErrorReporting(const TAddNotifyHandler& AAddNotifyHandler,
                           const TAddCustomDataHandler& AAddCustomDataHandler);
// Hands the custom data lines to the fatal-signal report, which cannot build
// them when the program has crashed; after each change of the fields.
void PublishCustomFields();
// At the end: the fields, names and not-reported classes are released.
void UninstallErrorReporting();
