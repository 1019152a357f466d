/*
 * Checks the os naming calls against the system directly: the host name from gethostname, the
 * canonical program path from Qt, and account names looked up by user id. One test, which needs
 * root, runs a helper program as an account without a name and expects an empty sign-on name
 * beside the numeric id. The TVersionInfo tests read the version items built into this test
 * program. They expect ValueNotAvailable for any other file, a missing file or an empty path.
 */
#include "platform/os/OsServices.h"
#include "platform/os/VersionInfo.h"

#include "support/TempDir.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

namespace {

TEST(OsServices, NamesTheUserComputerAndProgram) {
    EXPECT_FALSE(os::LogonUserName().isEmpty());
    char host[256] = {};
    // One byte is held back so the name stays zero-terminated even when it is truncated.
    gethostname(host, sizeof host - 1);
    EXPECT_EQ(os::ComputerName(), QString::fromLocal8Bit(host));
    EXPECT_EQ(os::ProgramFileName(), QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());
    EXPECT_TRUE(QFileInfo(os::TempFolder()).isDir());
}

// A user id that the user database has no account for.
uid_t UnnamedUserId() {
    // Counts up from this id until getpwuid finds no account, so the id is unassigned on this
    // machine.
    uid_t uid = 54321;
    while (getpwuid(uid))
        ++uid;
    return uid;
}

TEST(OsServices, AnAccountWithoutANameHasAnEmptyName) {
    EXPECT_EQ(os::AccountName(0), "root");
    EXPECT_EQ(os::AccountName(UnnamedUserId()), "");
    EXPECT_EQ(os::LogonAccountName(), os::AccountName(geteuid()));
}

// A process of an account without a name: nothing to sign on by, while its
// records still name its user id.
TEST(OsServices, AProcessOfAnAccountWithoutANameHasNoLogonName) {
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can start a process as an account without a name";
    const uid_t uid = UnnamedUserId();
    QProcess client;
    // Runs in the child before the helper starts. The group is set before the user because, once
    // setuid has dropped root, the group could no longer be changed; exit code 126 marks a failed
    // switch.
    client.setChildProcessModifier([uid] {
        if (setgid(uid) != 0 || setuid(uid) != 0)
            _exit(126);
    });
    client.start(QStringLiteral(LOGON_NAME_CLIENT_PATH), {});
    ASSERT_TRUE(client.waitForFinished(30000));
    EXPECT_EQ(client.exitCode(), 0);
    // The helper prints the sign-on name, a bar and then the records name. Here that is nothing
    // before the bar and the bare numeric id after it.
    EXPECT_EQ(QString::fromUtf8(client.readAllStandardOutput()), QStringLiteral("|%1").arg(uid));
}

TEST(VersionInfo, OwnProgramFileCarriesTheBuiltInItems) {
    const os::TVersionInfo info(os::ProgramFileName());
    EXPECT_EQ(info.FileDescription(), "Charge Configuration");
    EXPECT_EQ(info.ProductName(), "Varnholt KXR");
    EXPECT_EQ(info.Item(os::viCompanyName), "Varnholt Software");
    // The file version extends the product version by at least one more dotted part.
    EXPECT_TRUE(info.FileVersion().startsWith(info.Item(os::viProductVersion) + "."));
    // Read by index, an item missing from the program's own information is empty text. ItemByName
    // instead gives ValueNotAvailable, both for that item and for a name that is no item;
    // "productname" shows that names match regardless of case.
    EXPECT_EQ(info.Item(os::viComments), ""); // an item the information lacks
    EXPECT_EQ(info.ItemByName("comments"), os::ValueNotAvailable);
    EXPECT_EQ(info.ItemByName("productname"), "Varnholt KXR");
    EXPECT_EQ(info.ItemByName("DataAccessMethod"), os::ValueNotAvailable);
}

TEST(VersionInfo, OtherFilesHaveNone) {
    TestDir dir;
    const QString other = dir.write("other.exe", "x");
    os::TVersionInfo info(os::ProgramFileName());
    for (const QString& path : {other, dir.file("missing.exe"), QString()}) {
        SCOPED_TRACE(path.toStdString());
        // One object is reused, so SetFilePath must drop everything it read for the program file.
        info.SetFilePath(path);
        EXPECT_EQ(info.FilePath(), path);
        EXPECT_EQ(info.FileVersion(), os::ValueNotAvailable);
        EXPECT_EQ(info.Item(os::viComments), os::ValueNotAvailable);
        EXPECT_EQ(info.ItemByName("FileDescription"), os::ValueNotAvailable);
    }
}

TEST(VersionInfo, OwnProgramReachedThroughALinkIsStillOwn) {
    TestDir dir;
    const QString link = dir.file("link");
    // A link to the program must still be recognised as the program's own file.
    ASSERT_TRUE(QFile::link(os::ProgramFileName(), link));
    EXPECT_EQ(os::TVersionInfo(link).ProductName(), "Varnholt KXR");
}

} // namespace
