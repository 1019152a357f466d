#pragma once

#include <QString>
#include <QStringList>

// What error reports say about who was using the program: custom fields by
// name, with their values at the same positions. The access module fills them
// after each login; before the first one, the user and agency read "UNKNOWN".
struct TErrorReportIdentity {
    QStringList FieldNames;
    QStringList FieldValues;
    // Name of the logged-in user's agency, set by the access module.
    QString AgencyName;
};

// The one set of the process.
TErrorReportIdentity& ErrorReportIdentity();

// Names of the error classes shown as plain messages, without a report.
const QStringList& NotReportedClasses();
// Adds a class to that list unless it is there.
void RegisterNotReportedClass(const QString& AClassName);
