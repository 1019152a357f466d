/*
 * Writes and reads the password-protected report zip through libzip. WriteReportArchive checks the
 * password and the entries, has WriteZip fill a temporary file beside the target through AddEntry,
 * which encrypts each entry with AES-256, and then renames that file over the target.
 * ReadReportArchive opens the zip read-only and has ReadEntry decrypt every entry in index order.
 * Every failure leaves as an Exception whose sentence names the archive path, and TZipHandle
 * discards the open archive on any throw.
 */
#include "platform/crash/ReportArchive.h"

#include "platform/core/Errors.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace crash {
namespace {

// Deleter for TZipHandle: zip_discard closes the archive without writing its changes, so a throw
// between zip_open and zip_close leaves the file as it was.
struct TZipDiscard {
    void operator()(zip_t* AZip) const { zip_discard(AZip); }
};
using TZipHandle = std::unique_ptr<zip_t, TZipDiscard>;

// Text for a code that zip_open returned through its error argument, when there is no archive
// handle to ask.
QString ZipErrorText(int ACode) {
    zip_error_t error;
    zip_error_init_with_code(&error, ACode);
    const QString text = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

// Text of the last error recorded on an open archive.
QString ZipErrorText(zip_t* AZip) {
    return QString::fromUtf8(zip_error_strerror(zip_get_error(AZip)));
}

[[noreturn]] void ThrowWriteError(const QString& AZipPath, const QString& AReason) {
    throw Exception(
        QStringLiteral("The error report archive \"%1\" could not be written: %2.").arg(AZipPath, AReason));
}

[[noreturn]] void ThrowReadError(const QString& AZipPath, const QString& AReason) {
    throw Exception(
        QStringLiteral("The error report archive \"%1\" could not be read: %2.").arg(AZipPath, AReason));
}

// Writing and reading both refuse an empty password before any file is touched.
void CheckPassword(const QString& APassword) {
    if (APassword.isEmpty())
        throw Exception(QStringLiteral("The error report archive needs a password; the password is empty."));
}

void AddEntry(zip_t* AZip, const TArchiveEntry& AEntry, const QByteArray& APassword,
              const QString& AZipPath) {
    // The buffer is the caller's and outlives zip_close, so libzip need not copy it.
    zip_source_t* source =
        zip_source_buffer(AZip, AEntry.Data.constData(), zip_uint64_t(AEntry.Data.size()), 0);
    if (source == nullptr)
        ThrowWriteError(AZipPath, ZipErrorText(AZip));
    const zip_int64_t index = zip_file_add(AZip, AEntry.Name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
    // When zip_file_add fails, the source still belongs to the caller and is freed here before
    // throwing; when it succeeds, the archive owns it.
    if (index < 0) {
        zip_source_free(source);
        ThrowWriteError(AZipPath, ZipErrorText(AZip));
    }
    // Encryption is set per entry after the entry is added, and the password is the UTF-8 of the
    // caller's text, so reading must be given the same text.
    if (zip_file_set_encryption(AZip, zip_uint64_t(index), ZIP_EM_AES_256, APassword.constData()) != 0)
        ThrowWriteError(AZipPath, ZipErrorText(AZip));
}

// Writes the archive into an existing (empty) file; libzip replaces it on close.
void WriteZip(const QString& AFile, const QByteArray& APassword, const QList<TArchiveEntry>& AEntries,
              const QString& AZipPath) {
    int code = 0;
    // ZIP_TRUNCATE starts an empty archive even though the temporary file already exists.
    TZipHandle zip(zip_open(QFile::encodeName(AFile).constData(), ZIP_TRUNCATE, &code));
    if (!zip)
        ThrowWriteError(AZipPath, ZipErrorText(code));
    // An entry that fails throws out of the loop, and the handle then discards the archive.
    for (const TArchiveEntry& entry : AEntries) AddEntry(zip.get(), entry, APassword, AZipPath);
    // zip_close frees the archive only when it succeeds. On failure the handle is still valid and
    // is discarded, while release after a success keeps the deleter from freeing it a second time.
    if (zip_close(zip.get()) != 0)
        ThrowWriteError(AZipPath, ZipErrorText(zip.get()));
    zip.release();
}

// Far more than a report's text and screenshot; the buffer for an entry is
// made of the size the archive claims, so a larger claim is refused first.
constexpr zip_uint64_t MaxEntrySize = 256 * 1024 * 1024;

QByteArray ReadEntry(zip_t* AZip, zip_uint64_t AIndex, const zip_stat_t& AStat, const QByteArray& APassword,
                     const QString& AZipPath) {
    // A report archive must have every entry encrypted, so an unprotected entry fails the whole
    // read.
    if (AStat.encryption_method == ZIP_EM_NONE)
        ThrowReadError(AZipPath, QStringLiteral("its entry \"%1\" is not protected by a password")
                                     .arg(QString::fromUtf8(AStat.name)));
    // Example: an entry claiming 300 MiB is over the 256 MiB limit and is refused before its
    // buffer is allocated.
    if (AStat.size > MaxEntrySize)
        ThrowReadError(AZipPath, QStringLiteral("its entry \"%1\" claims %2 bytes, more than a report holds")
                                     .arg(QString::fromUtf8(AStat.name))
                                     .arg(quint64(AStat.size)));
    zip_file_t* file = zip_fopen_index_encrypted(AZip, AIndex, 0, APassword.constData());
    if (file == nullptr) {
        // A wrong password gets its own sentence; any other opening error keeps libzip's text.
        if (zip_error_code_zip(zip_get_error(AZip)) == ZIP_ER_WRONGPASSWD)
            ThrowReadError(AZipPath, QStringLiteral("the password does not open it"));
        ThrowReadError(AZipPath, ZipErrorText(AZip));
    }
    QByteArray data(qsizetype(AStat.size), Qt::Uninitialized);
    const zip_int64_t read = zip_fread(file, data.data(), AStat.size);
    // The file's error is read before zip_fclose frees it along with the file.
    const QString error =
        read < 0 ? QString::fromUtf8(zip_error_strerror(zip_file_get_error(file))) : QString();
    zip_fclose(file);
    // A read that ends early without an error, such as 10 bytes of a claimed 20, leaves the error
    // empty and gets the shorter-than-it-claims sentence.
    if (read < 0 || zip_uint64_t(read) != AStat.size)
        ThrowReadError(AZipPath,
                       error.isEmpty() ? QStringLiteral("an entry is shorter than it claims") : error);
    return data;
}

}  // namespace

void WriteReportArchive(const QString& AZipPath, const QString& APassword,
                        const QList<TArchiveEntry>& AEntries) {
    CheckPassword(APassword);
    if (AEntries.isEmpty())
        ThrowWriteError(AZipPath, QStringLiteral("there is nothing to put in it"));
    // Checked before any file is made, so a libzip without AES-256 support writes nothing.
    if (!zip_encryption_method_supported(ZIP_EM_AES_256, 1))
        ThrowWriteError(AZipPath, QStringLiteral("this libzip cannot encrypt with AES-256"));
    const QFileInfo target(AZipPath);
    // A temporary file beside the target (created with mode 0600) is renamed
    // over it at the end, so no reader ever sees half an archive.
    QTemporaryFile temporary(target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                             QStringLiteral(".XXXXXX"));
    if (!temporary.open())
        ThrowWriteError(AZipPath, temporary.errorString());
    // Only the name is needed; the file is closed so that libzip can open and write it by path.
    temporary.close();
    // If anything throws from here on, the QTemporaryFile removes its file when it is destroyed.
    WriteZip(temporary.fileName(), APassword.toUtf8(), AEntries, AZipPath);
    // Owner-only permissions are set on the file libzip left at the temporary name before it
    // becomes visible under the target name.
    QFile::setPermissions(temporary.fileName(), QFile::ReadOwner | QFile::WriteOwner);
    if (std::rename(QFile::encodeName(temporary.fileName()).constData(),
                    QFile::encodeName(target.absoluteFilePath()).constData()) != 0)
        ThrowWriteError(AZipPath, QString::fromLocal8Bit(strerror(errno)));
    // After the rename the temporary name no longer exists, so auto-removal is turned off.
    temporary.setAutoRemove(false);
}

QList<TArchiveEntry> ReadReportArchive(const QString& AZipPath, const QString& APassword) {
    CheckPassword(APassword);
    int code = 0;
    TZipHandle zip(zip_open(QFile::encodeName(AZipPath).constData(), ZIP_RDONLY, &code));
    if (!zip)
        ThrowReadError(AZipPath, ZipErrorText(code));
    const QByteArray password = APassword.toUtf8();
    QList<TArchiveEntry> entries;
    const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
    // Entries come back in index order, and any entry that fails throws, so a caller never gets
    // part of an archive.
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        if (zip_stat_index(zip.get(), zip_uint64_t(i), 0, &stat) != 0)
            ThrowReadError(AZipPath, ZipErrorText(zip.get()));
        entries.append(
            {QString::fromUtf8(stat.name), ReadEntry(zip.get(), zip_uint64_t(i), stat, password, AZipPath)});
    }
    return entries;
}

}  // namespace crash
