/*
 * Tests TVhHtmlHelp, which opens the application's help. An old .hlp file is left to the framework
 * and a missing file gives an error. A local .chm opens where it lies, and a .chm on a network
 * mount is copied to the temporary folder under the first free name and opened from there. The
 * fixture points TMPDIR at a test folder and lists the share folder as a network mount, restoring
 * both in TearDown. Copies are tracked by source path, reused while they exist, and deleted along
 * with their windows when the object ends. CopyHelpFile's result code is checked for each step
 * that can fail.
 */
#include "HelpFixture.h"
#include "platform/help/HelpViewer.h"
#include "platform/os/OsServices.h"
#include "platform/ui/ApplicationHelp.h"
#include "platform/ui/Dialogs.h"
#include "shell/VhHtmlHelp.h"

#include <QDateTime>
#include <QTimeZone>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <csignal>

namespace {

// A site with its help folder on a share and the temporary folder of the
// workstation, both in one test folder. The share stands in for a network
// location through the mount list the operating-system layer reads.
class HtmlHelpFixture : public testing::Test {
protected:
    void SetUp() override {
        FShare = FDir.mkdir("share");
        FTemp = FDir.mkdir("temp");
        FLocal = FDir.mkdir("local");
        FSavedTemp = qgetenv("TMPDIR");
        // The copies are expected in FTemp, so the temporary folder is taken from TMPDIR.
        qputenv("TMPDIR", FTemp.toLocal8Bit());
        const QString share = FShare;
        // SetMountListSource returns the source it replaces, which TearDown puts back. The lambda
        // captures a copy of the share path and adds it to the real mounts as an nfs4 network
        // drive, so only that folder looks remote.
        FSavedSource = os::SetMountListSource([share] {
            QFile file(QStringLiteral("/proc/self/mountinfo"));
            file.open(QIODevice::ReadOnly);
            QList<os::TMountInfo> mounts = os::ParseMountInfo(file.readAll());
            mounts.append({share, QStringLiteral("nfs4"), QStringLiteral("server:/help"), os::TDriveKind::Network});
            return mounts;
        });
        FOnShare = FShare + QStringLiteral("/Manual.chm");
        QFile::copy(BuiltHelpFile(), FOnShare);
    }
    void TearDown() override {
        os::SetMountListSource(FSavedSource);
        qputenv("TMPDIR", FSavedTemp);
        // Clearing the application's help file keeps one test's file from reaching the next test.
        apphelp::SetHelpFile(QString());
        CloseHelpWindows();
    }

    // Gives the file a viewer window was opened on, or an empty string when the window is not a
    // viewer.
    static QString ShownFile(QWidget* AWindow) {
        const auto* viewer = qobject_cast<help::THelpViewer*>(AWindow);
        return viewer ? viewer->FileName() : QString();
    }

    TestDir FDir;
    QString FShare, FTemp, FLocal, FOnShare;
    QByteArray FSavedTemp;
    os::TMountListSource FSavedSource;
};

TEST_F(HtmlHelpFixture, AnOldStyleHelpFileIsLeftToTheFrameworkInAnyLetterCase) {
    for (const char* name : {"Manual.hlp", "MANUAL.HLP", "manual.Hlp"}) {
        SCOPED_TRACE(name);
        apphelp::SetHelpFile(FDir.write(QString::fromLatin1(name), "old"));
        TVhHtmlHelp htmlHelp;
        TDialogScript script;
        bool callHelp = false;
        // For a .hlp name in any letter case, the request counts as handled, callHelp stays true
        // so the framework does the rest, and no message or window appears.
        EXPECT_TRUE(htmlHelp.ApplicationOnHelp(apphelp::HELP_CONTENTS, 0, callHelp));
        EXPECT_TRUE(callHelp);
        EXPECT_TRUE(script.Messages().isEmpty());
        EXPECT_TRUE(OpenHelpWindows().isEmpty());
    }
}

TEST_F(HtmlHelpFixture, AMissingHelpFileIsNamedInAnErrorMessage) {
    const QString missing = FLocal + QStringLiteral("/VarnholtKXR_Charge_Configuration.chm");
    apphelp::SetHelpFile(missing);
    TVhHtmlHelp htmlHelp;
    TDialogScript script;
    bool callHelp = true;
    // For a missing .chm the request is still handled, but callHelp is cleared so the framework
    // does nothing more, and a single error message names the path.
    EXPECT_TRUE(htmlHelp.ApplicationOnHelp(apphelp::HELP_CONTENTS, 0, callHelp));
    EXPECT_FALSE(callHelp);
    ASSERT_EQ(script.Messages().size(), 1);
    EXPECT_EQ(script.Messages()[0].Type, mtError);
    EXPECT_EQ(script.Messages()[0].Text, QStringLiteral("Help file '%1' not found.").arg(missing));
    EXPECT_TRUE(OpenHelpWindows().isEmpty());
}

TEST_F(HtmlHelpFixture, ALocalFileIsOpenedWhereItLies) {
    const QString local = FLocal + QStringLiteral("/Manual.chm");
    QFile::copy(BuiltHelpFile(), local);
    apphelp::SetHelpFile(local);
    // While the installation lives, apphelp::HelpCommand opens help through its TVhHtmlHelp. A
    // file in a local folder is shown from its own path, and nothing is copied.
    TVhHtmlHelpInstallation installation;
    EXPECT_TRUE(apphelp::HelpCommand(apphelp::HELP_CONTENTS, 0));
    ASSERT_EQ(OpenHelpWindows().size(), 1);
    EXPECT_EQ(ShownFile(OpenHelpWindows()[0]), local);
    EXPECT_TRUE(installation.HtmlHelp().TempFiles().isEmpty());
    EXPECT_EQ(QDir(FTemp).entryList(QDir::Files), QStringList());
}

// The window that asks is the active one; the copy's viewer opens centred over it.
TEST_F(HtmlHelpFixture, TheViewerOfACopyOpensOverTheWindowThatAsked) {
    ASSERT_EQ(QGuiApplication::primaryScreen()->availableGeometry(), QRect(0, 0, 800, 800));
    apphelp::SetHelpFile(FOnShare);
    QWidget caller;
    caller.setGeometry(150, 180, 400, 300);
    caller.show();
    caller.activateWindow();
    // The active window counts as the caller, so it must be active before the command is given.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&caller));
    TVhHtmlHelpInstallation installation;
    EXPECT_TRUE(apphelp::HelpCommand(apphelp::HELP_CONTENTS, 0));
    ASSERT_EQ(OpenHelpWindows().size(), 1);
    QWidget* viewer = OpenHelpWindows()[0];
    ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer));
    EXPECT_EQ(viewer->parentWidget(), &caller);
    // Four fifths of the screen, centred on the caller's centre (349, 329).
    EXPECT_EQ(viewer->frameGeometry(), QRect(30, 10, 640, 640));
}

TEST_F(HtmlHelpFixture, AFileOnTheNetworkIsCopiedUnderTheFirstFreeName) {
    struct Case {
        QStringList present;
        const char* copy;
    };
    // Numbered names carry the suffix in capitals: with Manual.chm taken the copy becomes
    // Manual0.CHM, and with that taken too it becomes Manual1.CHM.
    const Case cases[] = {
        {{}, "Manual.chm"},
        {{"Manual.chm"}, "Manual0.CHM"},
        {{"Manual.chm", "Manual0.CHM"}, "Manual1.CHM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.copy);
        // The temporary folder is emptied first, so each case sees only the files it places there.
        for (const QString& name : QDir(FTemp).entryList(QDir::Files))
            QFile::remove(FTemp + u'/' + name);
        for (const QString& name : c.present)
            FDir.write(QStringLiteral("temp/") + name, "another instance's copy");
        const QString expected = FTemp + u'/' + QLatin1String(c.copy);
        {
            TVhHtmlHelp htmlHelp;
            htmlHelp.OpenHTMLHelpFile(nullptr, FOnShare, 1, 0);
            ASSERT_EQ(htmlHelp.TempFiles(), QStringList{FOnShare});
            EXPECT_EQ(htmlHelp.TempHelpInfo(FOnShare)->TempFileName, expected);
            EXPECT_EQ(ShownFile(htmlHelp.TempHelpInfo(FOnShare)->HelpWindowHandle), expected);
            // Equal sizes show that the whole file was copied.
            EXPECT_EQ(QFileInfo(expected).size(), QFileInfo(FOnShare).size());
        }
        for (const QString& name : c.present) {
            QFile kept(FTemp + u'/' + name);
            ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
            EXPECT_EQ(kept.readAll(), "another instance's copy");
        }
        CloseHelpWindows();
    }
}

TEST_F(HtmlHelpFixture, TheCopyIsReusedAndMadeAgainOnceDeleted) {
    TVhHtmlHelp htmlHelp;
    htmlHelp.OpenHTMLHelpFile(nullptr, FOnShare, 1, 0);
    const QString copy = FTemp + QStringLiteral("/Manual.chm");
    ASSERT_TRUE(QFileInfo::exists(copy));
    QWidget* firstWindow = htmlHelp.TempHelpInfo(FOnShare)->HelpWindowHandle;

    // A second open of the same source, with its copy still present, reuses both the copy and the
    // window and adds no file.
    htmlHelp.OpenHTMLHelpFile(nullptr, FOnShare, 1, 0);
    EXPECT_EQ(htmlHelp.TempFiles(), QStringList{FOnShare});
    EXPECT_EQ(htmlHelp.TempHelpInfo(FOnShare)->HelpWindowHandle, firstWindow);
    EXPECT_EQ(QDir(FTemp).entryList(QDir::Files), QStringList{"Manual.chm"});

    CloseHelpWindows();
    // With the window closed and the copy deleted, the next open makes the copy again under the
    // same name and shows it from there.
    ASSERT_TRUE(QFile::remove(copy));
    htmlHelp.OpenHTMLHelpFile(nullptr, FOnShare, 1, 0);
    EXPECT_EQ(htmlHelp.TempFiles(), QStringList{FOnShare});
    EXPECT_TRUE(QFileInfo::exists(copy));
    EXPECT_EQ(ShownFile(htmlHelp.TempHelpInfo(FOnShare)->HelpWindowHandle), copy);
}

TEST_F(HtmlHelpFixture, TheEndClosesTheCopiesWindowsAndDeletesTheCopies) {
    const QString second = FShare + QStringLiteral("/Other.chm");
    QFile::copy(BuiltHelpFile(), second);
    // A file already called Other.chm stands for another instance's copy, so this object's copy of
    // the second file becomes Other0.CHM.
    FDir.write("temp/Other.chm", "another instance's copy");
    QPointer<QWidget> windows[2];
    {
        TVhHtmlHelp htmlHelp;
        htmlHelp.OpenHTMLHelpFile(nullptr, FOnShare, 1, 0);
        htmlHelp.OpenHTMLHelpFile(nullptr, second, 0, 0);
        windows[0] = htmlHelp.TempHelpInfo(FOnShare)->HelpWindowHandle;
        windows[1] = htmlHelp.TempHelpInfo(second)->HelpWindowHandle;
        ASSERT_TRUE(windows[0] && windows[1]);
        EXPECT_EQ(QDir(FTemp).entryList(QDir::Files, QDir::Name),
                  (QStringList{"Manual.chm", "Other.chm", "Other0.CHM"}));
    }
    // Leaving the block closed both windows. Their deletion is deferred, so the posted deletions
    // are run before the QPointers are checked for null.
    EXPECT_TRUE(OpenHelpWindows().isEmpty());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(windows[0].isNull());
    EXPECT_TRUE(windows[1].isNull());
    // Only the other instance's file is left; both copies made by this object are gone.
    EXPECT_EQ(QDir(FTemp).entryList(QDir::Files), QStringList{"Other.chm"});
}

class CopyHelpFileCodes : public HtmlHelpFixture {
protected:
    // A source with an old date, read-only for others, and longer than one block.
    QString OldSource() {
        QByteArray bytes;
        // Ten thousand bytes of i * 7 make varied content. The fixed old modification time and the
        // owner-read-write, group-read permissions differ from what a new file gets, so the copy
        // test can tell whether they were carried over.
        for (int i = 0; i < 10000; ++i)
            bytes.append(char(i * 7));
        const QString source = FDir.write("local/source.chm", bytes);
        QFile file(source);
        file.open(QIODevice::ReadWrite);
        file.setFileTime(QDateTime(QDate(2019, 3, 4), QTime(5, 6, 7), QTimeZone::utc()), QFileDevice::FileModificationTime);
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
        return source;
    }
};

TEST_F(CopyHelpFileCodes, ACopyKeepsTheBytesTheDateAndThePermissions) {
    const QString source = OldSource();
    const QString copy = FTemp + QStringLiteral("/copy.chm");
    // The copy must match the source in bytes, modification time and permissions.
    EXPECT_EQ(CopyHelpFile(source, copy), chfOk);
    QFile a(source), b(copy);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll(), b.readAll());
    EXPECT_EQ(QFileInfo(copy).lastModified(), QFileInfo(source).lastModified());
    EXPECT_EQ(QFileInfo(copy).permissions(), QFileInfo(source).permissions());
}

TEST_F(CopyHelpFileCodes, EachFailingStepHasItsCodeAndLeavesNoCopy) {
    const QString source = OldSource();
    const QString copy = FTemp + QStringLiteral("/copy.chm");
    // A missing source, a destination folder that does not exist, and a source that is a folder
    // each fail at a different step with its own code, and none leaves copy.chm behind.
    EXPECT_EQ(CopyHelpFile(FLocal + QStringLiteral("/none.chm"), copy), chfSourceNotOpened);
    EXPECT_EQ(CopyHelpFile(source, FTemp + QStringLiteral("/no/such/folder/copy.chm")), chfDestinationNotCreated);
    // A folder opens for reading but cannot be read.
    EXPECT_EQ(CopyHelpFile(FLocal, copy), chfReadFailed);
    EXPECT_FALSE(QFileInfo::exists(copy));
}

TEST_F(CopyHelpFileCodes, AFullDiskIsAWriteFailureAndTheCopyIsDeleted) {
    const QString source = OldSource();
    const QString copy = FTemp + QStringLiteral("/copy.chm");
    // A file size limit below the source's size makes the disk "full" for this process.
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    // Going over the file size limit raises SIGXFSZ. Ignoring that signal makes the write fail
    // with an error instead of ending the process, and 6000 bytes is below the source's 10000.
    const auto savedSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved;
    limit.rlim_cur = 6000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    const int result = CopyHelpFile(source, copy);
    // The limit and the signal handling are restored before any expectation, so a failing check
    // does not leave the process limited.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, savedSignal);
    EXPECT_EQ(result, chfWriteFailed);
    // A write failure also removes the partial copy.
    EXPECT_FALSE(QFileInfo::exists(copy));
}

TEST_F(HtmlHelpFixture, AFailedCopyFallsBackToTheFileOnTheNetwork) {
    // A link to a folder that does not exist takes the free name, and the copy cannot be created.
    ASSERT_TRUE(QFile::link(FDir.file("nowhere/Manual.chm"), FTemp + QStringLiteral("/Manual.chm")));
    TVhHtmlHelp htmlHelp;
    htmlHelp.OpenHTMLHelpFile(nullptr, FOnShare, 1, 0);
    // With no copy made, nothing is recorded as a temporary file, and the viewer opens the file on
    // the share itself.
    EXPECT_TRUE(htmlHelp.TempFiles().isEmpty());
    ASSERT_EQ(OpenHelpWindows().size(), 1);
    EXPECT_EQ(ShownFile(OpenHelpWindows()[0]), FOnShare);
}

} // namespace
