#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The report archive: a zip protected by the site's archive password.
namespace crash {

struct TArchiveEntry {
    QString Name;
    QByteArray Data;
};

// Writes the entries to AZipPath, replacing a file of that name. Throws Exception on failure.
void WriteReportArchive(const QString& AZipPath, const QString& APassword, const QList<TArchiveEntry>& AEntries);

// Reads every entry back. Throws Exception when the file cannot be read or the password does not open it.
QList<TArchiveEntry> ReadReportArchive(const QString& AZipPath, const QString& APassword);

} // namespace crash
