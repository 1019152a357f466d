/*
 * Tests os::CreateFileWithMode, os::TNewFile and os::TPartialFile against real files in a
 * temporary folder. Where the result could depend on the umask, each test repeats under every mask
 * of TestUmasks. A created file must carry exactly the requested mode, and an existing file or
 * link must be left as it was. A missing folder makes the call throw an Exception that names the
 * path. TNewFile removes the file it made when it goes out of scope unless Keep was called.
 * TPartialFile writes under an owner-only name built from the target plus ".part-", and Keep moves
 * it to the target with the final mode but never replaces a file.
 */
#include "platform/os/FileModes.h"

#include "platform/core/Errors.h"
#include "support/FileMode.h"
#include "support/TempDir.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

// Returns the whole file as UTF-8, or the marker text "(missing)" when it cannot be opened, so a
// missing file never compares equal to an empty one.
QString Read(const QString& APath) {
    QFile file(APath);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("(missing)");
}

// The files of the folder, by name.
std::string Files(const TestDir& ADir) {
    // Hidden files are listed too, so a leftover hidden file would also fail the comparison; names
    // are sorted and joined with single blanks, giving for example "existing written".
    return QDir(ADir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name).join(u' ').toStdString();
}

TEST(FileModes, ANewFileGetsExactlyItsModeWhateverTheUmask) {
    // The umask is set for this pass only, and 0640 and 0600 must come out the same under every
    // mask.
    for (const mode_t mask : TestUmasks) {
        SCOPED_TRACE(mask);
        const TUmask umask(mask);
        const TestDir dir;
        EXPECT_TRUE(os::CreateFileWithMode(dir.file(QStringLiteral("shared")), os::SharedPrivateFileMode));
        EXPECT_TRUE(os::CreateFileWithMode(dir.file(QStringLiteral("own")), os::OwnerOnlyFileMode));
        EXPECT_EQ(ModeOf(dir.file(QStringLiteral("shared"))), 0640u);
        EXPECT_EQ(ModeOf(dir.file(QStringLiteral("own"))), 0600u);
        // A newly created file is empty.
        EXPECT_EQ(Read(dir.file(QStringLiteral("shared"))), QString());
    }
}

TEST(FileModes, AnExistingFileOrLinkKeepsItsModeAndContent) {
    const TestDir dir;
    const QString file = dir.write(QStringLiteral("kept"), "as the administrator left it");
    // The file is set to 0660, which differs from the shared mode of 0640, so any change of mode
    // would show.
    ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ReadGroup | QFileDevice::WriteGroup));
    // False reports that nothing was created; the file's mode and content stay untouched.
    EXPECT_FALSE(os::CreateFileWithMode(file, os::SharedPrivateFileMode));
    EXPECT_EQ(ModeOf(file), 0660u);
    EXPECT_EQ(Read(file), QStringLiteral("as the administrator left it"));

    // A link is not followed to make its target.
    const QString link = dir.file(QStringLiteral("link"));
    // The link points at a file that does not exist, so following it would create the target.
    ASSERT_TRUE(QFile::link(dir.file(QStringLiteral("target")), link));
    EXPECT_FALSE(os::CreateFileWithMode(link, os::SharedPrivateFileMode));
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("target"))));

    // A missing folder is a failure that throws, unlike an existing path, which only returns
    // false; the message carries the path and then the system's error text.
    try {
        os::CreateFileWithMode(dir.file(QStringLiteral("missing/file")), os::SharedPrivateFileMode);
        ADD_FAILURE() << "a file in a missing folder was made";
    } catch (const Exception& error) {
        EXPECT_EQ(error.Message(), QStringLiteral("Cannot create the file %1: No such file or directory")
                                       .arg(dir.file(QStringLiteral("missing/file"))));
    }
}

TEST(FileModes, ANewFileIsRemovedUnlessKeptAndAnExistingOneNever) {
    const TestDir dir;
    const QString existing = dir.write(QStringLiteral("existing"), "old");
    {
        // Goes out of scope at the end of this block without Keep, so it must remove the file it
        // made.
        const os::TNewFile failed(dir.file(QStringLiteral("failed")), os::SharedPrivateFileMode);
        // Names a file that was already there, so its destructor must leave both the file and its
        // content.
        const os::TNewFile untouched(existing, os::SharedPrivateFileMode);
        os::TNewFile written(dir.file(QStringLiteral("written")), os::SharedPrivateFileMode);
        // While the object is alive, the unkept file exists with the shared mode.
        EXPECT_EQ(ModeOf(dir.file(QStringLiteral("failed"))), 0640u);
        written.Keep();
    }
    // Only the existing file and the kept new one remain.
    EXPECT_EQ(Files(dir), "existing written");
    EXPECT_EQ(Read(existing), QStringLiteral("old"));
}

TEST(FileModes, APartialFileIsOwnerOnlyUntilKeptUnderItsNameWithItsMode) {
    for (const mode_t mask : TestUmasks) {
        SCOPED_TRACE(mask);
        const TUmask umask(mask);
        const TestDir dir;
        const QString target = dir.file(QStringLiteral("site.backup"));
        {
            // Each given suffix names a companion file beside the partial one, here a journal, and
            // that file goes away together with it.
            os::TPartialFile part(target, {QStringLiteral("-journal")});
            EXPECT_TRUE(part.Path().startsWith(target + QStringLiteral(".part-")));
            // The file is owner-only while it is being written, whatever the umask.
            EXPECT_EQ(ModeOf(part.Path()), 0600u);
            QFile journal(part.Path() + QStringLiteral("-journal"));
            ASSERT_TRUE(journal.open(QIODevice::WriteOnly));
            journal.close();
            // This partial file is never kept, so its file is gone once the block ends.
            const os::TPartialFile failed(dir.file(QStringLiteral("other.backup")));
            // Keep moves the partial file onto the target name and sets 0640.
            part.Keep(target, os::SharedPrivateFileMode);
        }
        EXPECT_EQ(ModeOf(target), 0640u);
        // The failed one and the journal of the kept one are gone.
        EXPECT_EQ(Files(dir), "site.backup");
    }
}

TEST(FileModes, KeepingNeverReplacesAFile) {
    const TestDir dir;
    const QString target = dir.write(QStringLiteral("site.backup"), "earlier backup");
    {
        os::TPartialFile part(target);
        // Keep throws because the target exists; the destructor then removes the partial file,
        // leaving only the earlier backup.
        EXPECT_THROW(part.Keep(target, os::SharedPrivateFileMode), Exception);
    }
    EXPECT_EQ(Read(target), QStringLiteral("earlier backup"));
    EXPECT_EQ(Files(dir), "site.backup");
}

}  // namespace
