/*
 * Tests the encrypted report archive. WriteReportArchive stores named entries under a password,
 * ReadReportArchive gives them back, and both throw Exception with a message that names the path
 * and the cause. The helpers build a real PNG, catch messages, and rewrite the central directory
 * of a written archive so that its entry claims a different size. The cases cover the round trip,
 * file permissions, replacing an older file, wrong and empty passwords, foreign or missing files,
 * refused sizes, and that a failed write leaves no partial file in the folder.
 */
#include "platform/core/Errors.h"
#include "platform/crash/ReportArchive.h"
#include "support/TempDir.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QtEndian>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace crash;

namespace {

// Every test writes with this one password; the wrong-password test reads with a different value.
const QString kPassword = QStringLiteral("{3F2504E0-4F89-11D3-9A0C-0305E82C3301}");

// Encodes a small filled image as PNG, so the archive holds binary data whose plain form carries
// the IHDR chunk name that the encryption test looks for.
QByteArray PngBytes() {
    QImage image(16, 8, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// There are two entries. The first is text whose message holds UTF-8 bytes beyond ASCII, to show
// that they survive; the second is the PNG.
QList<TArchiveEntry> ReportEntries() {
    return {{QStringLiteral("report.txt"),
             QByteArray("Exception class: EDatabaseError\nMessage: Das Feld \xC3\xA4 ist leer\n")},
            {QStringLiteral("screenshot.png"), PngBytes()}};
}

// Returns the message of the Exception that ACall throws. A call that throws nothing yields a
// marker text that no expected message equals, so the comparison fails visibly; other exception
// types propagate.
QString ThrownMessage(const std::function<void()>& ACall) {
    try {
        ACall();
    } catch (const Exception& error) {
        return error.Message();
    }
    return QStringLiteral("(nothing thrown)");
}

// A file that cannot be opened yields an empty array.
QByteArray FileBytes(const QString& APath) {
    QFile file(APath);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// The archive of one entry with the size its central directory claims for it
// changed; a size beyond 32 bits goes into a zip64 field, as writers put it.
QByteArray WithClaimedSize(QByteArray AZip, quint64 ASize) {
    // Finds the first central directory record; the archives here hold one entry, so it is that
    // entry's. Offset 24 within it is the 32-bit uncompressed size.
    char* const entry = AZip.data() + AZip.indexOf("PK\x01\x02");
    const qsizetype end = AZip.indexOf("PK\x05\x06");
    // Values up to 0xFFFFFFFE fit the 32-bit field directly. 0xFFFFFFFF itself marks that the real
    // size is in a zip64 extra field.
    if (ASize < 0xFFFFFFFF) {
        qToLittleEndian<quint32>(quint32(ASize), entry + 24);
        return AZip;
    }
    qToLittleEndian<quint32>(0xFFFFFFFF, entry + 24);
    // The extra field follows the 46-byte fixed record and the file name, whose length is at
    // offset 28. The zip64 block is inserted at its end, after any extra data already present.
    const quint16 extraLength = qFromLittleEndian<quint16>(entry + 30);
    const qsizetype extraEnd = entry - AZip.data() + 46 + qFromLittleEndian<quint16>(entry + 28) + extraLength;
    // The zip64 extra block is header id 1 and data length 8, then the 64-bit size: 12 bytes in
    // all.
    QByteArray zip64("\x01\x00\x08\x00", 4);
    zip64.resize(12);
    qToLittleEndian<quint64>(ASize, zip64.data() + 4);
    // The record's extra length grows by those 12 bytes, so the record still covers the inserted
    // block.
    qToLittleEndian<quint16>(quint16(extraLength + zip64.size()), entry + 30);
    AZip.insert(extraEnd, zip64);
    // The insertion shifted the end record by 12 bytes. Offset 12 in that record is the central
    // directory's size, which grows by the same 12 so that it still matches the directory.
    char* const directorySize = AZip.data() + end + zip64.size() + 12;
    qToLittleEndian<quint32>(qFromLittleEndian<quint32>(directorySize) + quint32(zip64.size()), directorySize);
    return AZip;
}

}  // namespace

// Up to 256 MiB (268435456 bytes) a claim is accepted, and the read then finds the data too short.
// One byte more is refused from the claim alone, as are claims only a zip64 field can express and
// the largest 64-bit value.
TEST(ReportArchive, AnEntryClaimingMoreThanAReportHoldsIsRefusedBeforeItIsRead) {
    TestDir dir;
    const QString whole = dir.file(QStringLiteral("whole.zip"));
    const QByteArray text = "Exception class: EDatabaseError\n";
    WriteReportArchive(whole, kPassword, {{QStringLiteral("report.txt"), text}});
    const struct {
        quint64 Claimed;
        const char* Reason;  // empty: read as written
    } cases[] = {
        {quint64(text.size()), ""},
        {quint64(text.size()) + 1, "an entry is shorter than it claims"},
        {256 * 1024 * 1024, "an entry is shorter than it claims"},
        {256 * 1024 * 1024 + 1, "its entry \"report.txt\" claims 268435457 bytes, more than a report holds"},
        {0xFFFFFFFE, "its entry \"report.txt\" claims 4294967294 bytes, more than a report holds"},
        {quint64(1) << 62, "its entry \"report.txt\" claims 4611686018427387904 bytes, more than a report holds"},
        {quint64(1) << 63, "its entry \"report.txt\" claims 9223372036854775808 bytes, more than a report holds"},
        {~quint64(0), "its entry \"report.txt\" claims 18446744073709551615 bytes, more than a report holds"},
    };
    // Each case rewrites the same claimed.zip from the untouched original, so the cases do not
    // build on one another.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Claimed);
        const QString path = dir.write(QStringLiteral("claimed.zip"), WithClaimedSize(FileBytes(whole), c.Claimed));
        QString thrown;
        QList<TArchiveEntry> read;
        try {
            read = ReadReportArchive(path, kPassword);
        } catch (const Exception& error) {
            thrown = error.Message();
        }
        // An empty reason marks the one case that must read back as written.
        const bool refused = *c.Reason != '\0';
        const QString expected =
            refused ? QStringLiteral("The error report archive \"%1\" could not be read: %2.")
                          .arg(path, QLatin1String(c.Reason))
                    : QString();
        EXPECT_EQ(thrown.toStdString(), expected.toStdString());
        // value(0) gives a default entry when the read threw, so a refused read compares against
        // an empty array.
        EXPECT_EQ(read.value(0).Data, refused ? QByteArray() : text);
    }
}

TEST(ReportArchive, RoundTripsTextAndImageEncryptedAndPrivate) {
    TestDir dir;
    const QString path = dir.file(QStringLiteral("report.zip"));
    const QList<TArchiveEntry> entries = ReportEntries();
    WriteReportArchive(path, kPassword, entries);

    const QList<TArchiveEntry> read = ReadReportArchive(path, kPassword);
    ASSERT_EQ(read.size(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(read[i].Name, entries[i].Name);
        EXPECT_EQ(read[i].Data, entries[i].Data);
    }
    // Only the permission bits are compared, masked with 07777: the archive must be readable and
    // writable by its owner alone.
    struct stat status = {};
    ASSERT_EQ(stat(QFile::encodeName(path).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    // Encrypted entries show neither the report text nor the image's signature.
    const QByteArray raw = FileBytes(path);
    EXPECT_FALSE(raw.contains("EDatabaseError"));
    EXPECT_FALSE(raw.contains("IHDR"));
    // Only the archive remains in the folder, hidden files included, so no temporary file outlives
    // a successful write.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("report.zip")});
}

// A plain text file at the path is replaced without complaint, and the read finds only the new
// entry.
TEST(ReportArchive, ReplacesAnOlderArchiveOfTheSameName) {
    TestDir dir;
    const QString path = dir.write(QStringLiteral("report.zip"), "an older report");
    WriteReportArchive(path, kPassword, {{QStringLiteral("report.txt"), "second"}});
    const QList<TArchiveEntry> read = ReadReportArchive(path, kPassword);
    ASSERT_EQ(read.size(), 1);
    EXPECT_EQ(read[0].Data, QByteArray("second"));
}

TEST(ReportArchive, WrongOrEmptyPasswordIsRefusedWithAClearMessage) {
    TestDir dir;
    const QString path = dir.file(QStringLiteral("report.zip"));
    WriteReportArchive(path, kPassword, ReportEntries());
    EXPECT_EQ(
        ThrownMessage(
            [&] { ReadReportArchive(path, QStringLiteral("{00000000-0000-0000-0000-000000000000}")); }),
        QStringLiteral("The error report archive \"%1\" could not be read: the password does not open it.")
            .arg(path));
    // An empty password is refused with the same message, which names no path, on reading and on
    // writing. The write is refused before any file exists, as the check of other.zip shows.
    const QString empty = QStringLiteral("The error report archive needs a password; the password is empty.");
    EXPECT_EQ(ThrownMessage([&] { ReadReportArchive(path, QString()); }), empty);
    EXPECT_EQ(ThrownMessage([&] {
                  WriteReportArchive(dir.file(QStringLiteral("other.zip")), QString(), ReportEntries());
              }),
              empty);
    EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("other.zip"))));
}

// Text that is not a zip and a path with no file each report their cause after the path.
TEST(ReportArchive, ReadingSomethingElseFails) {
    TestDir dir;
    const QString text = dir.write(QStringLiteral("notes.zip"), "not an archive at all");
    EXPECT_EQ(
        ThrownMessage([&] { ReadReportArchive(text, kPassword); }),
        QStringLiteral("The error report archive \"%1\" could not be read: Not a zip archive.").arg(text));
    const QString missing = dir.file(QStringLiteral("missing.zip"));
    EXPECT_EQ(
        ThrownMessage([&] { ReadReportArchive(missing, kPassword); }),
        QStringLiteral("The error report archive \"%1\" could not be read: No such file.").arg(missing));
}

TEST(ReportArchive, AFailedWriteLeavesNoFileBehind) {
    TestDir dir;
    const QString path = dir.file(QStringLiteral("report.zip"));
    // Two entries of one name: libzip refuses the second after the temporary file exists.
    const QString message = ThrownMessage([&] {
        WriteReportArchive(path, kPassword, {{QStringLiteral("a.txt"), "1"}, {QStringLiteral("a.txt"), "2"}});
    });
    EXPECT_EQ(message,
              QStringLiteral("The error report archive \"%1\" could not be written: File already exists.")
                  .arg(path));
    // The duplicate-name failure leaves nothing behind, not even the temporary file it had already
    // created.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).isEmpty());

    const QString inMissingFolder = dir.file(QStringLiteral("gone/report.zip"));
    EXPECT_EQ(
        ThrownMessage([&] { WriteReportArchive(inMissingFolder, kPassword, ReportEntries()); }),
        QStringLiteral("The error report archive \"%1\" could not be written: No such file or directory.")
            .arg(inMissingFolder));
    // With a missing parent folder nothing is created, neither file nor folder.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());

    // The archive is complete when the last step, the rename over a folder, fails.
    const QString folder = dir.mkdir(QStringLiteral("report.zip"));
    // Renaming onto an existing folder fails with the folder's error. Afterwards only the folder
    // itself remains, so the finished temporary archive was removed.
    EXPECT_EQ(
        ThrownMessage([&] { WriteReportArchive(folder, kPassword, ReportEntries()); }),
        QStringLiteral("The error report archive \"%1\" could not be written: Is a directory.").arg(folder));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("report.zip")});
}
