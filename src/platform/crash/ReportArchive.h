#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The report archive: a zip whose every entry is encrypted with AES-256 under
// the site's archive password, so that a report kept on disk or in transit
// shows nothing to whoever lacks it.
namespace crash {

struct TArchiveEntry {
    QString Name;
    QByteArray Data;
};

// Writes the entries to AZipPath (mode 0600), replacing a file of that name.
// The archive appears whole or not at all. Throws Exception on failure and for
// an empty password.
void WriteReportArchive(const QString& AZipPath, const QString& APassword,
                        const QList<TArchiveEntry>& AEntries);

// Reads every entry back. Throws Exception when the file cannot be read, is no
// archive, or the password does not open it.
QList<TArchiveEntry> ReadReportArchive(const QString& AZipPath, const QString& APassword);

}  // namespace crash
