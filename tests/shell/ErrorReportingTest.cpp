#include "shell/ErrorReporting.h"

#include "db/VhMSAccess.h"
#include "platform/crash/CrashReporter.h"
#include "platform/ui/ApplicationErrors.h"
#include "platform/ui/Dialogs.h"

#include <QDialog>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class EDerivedLockError : public EVhDBLockError {
public:
    using EVhDBLockError::EVhDBLockError;
};

template <typename TError>
TError LockError(const QString& AMessage) {
    return TError(AMessage, QStringLiteral("CFG"), QStringLiteral("FSS_AFIS"), QStringLiteral("K1"),
                  QStringLiteral("WS1"), QStringLiteral("jsmith"), QStringLiteral("CHARGECFG"), QDateTime());
}

} // namespace

// While error reporting lives, the settings' handlers sit in the crash reporter:
// the lock error is a plain message, a class derived from it is reported with
// the custom fields; afterwards errors are plain messages again.
TEST(ErrorReportingInstallation, JoinsTheSettingsToTheCrashReporterForAsLongAsItLives) {
    QTemporaryDir keep;
    ASSERT_TRUE(keep.isValid());
    TDialogScript script;
    QStringList reportDialogs;
    script.OnShowModal([&reportDialogs](QDialog& ADialog) {
        reportDialogs << QString::fromLatin1(ADialog.metaObject()->className());
        ADialog.accept();
    });
    {
        const TErrorReporting reporting;
        crash::TCrashReporter& reporter = crash::TCrashReporter::Instance();
        // Placed after the settings' handler: keeps this test's report here and sends nothing.
        // The reporter outlives the test, and so does the handler: it holds the folder's name, not the folder.
        reporter.AddNotifyHandler(
            [keepFolder = keep.path()](const crash::TErrorInfo&, crash::TReportOptions& AOptions, bool&) {
                AOptions.KeepFolder = keepFolder;
                AOptions.Send.Kind = crash::TSendKind::None;
            },
            false);
        EXPECT_EQ(reporter.CustomDataLines(),
                  (QStringList{QStringLiteral("VHUserName=UNKNOWN"), QStringLiteral("VHAgencyName=UNKNOWN")}));
        HandleException(LockError<EVhDBLockError>(QStringLiteral("Record locked by jsmith")));
        HandleException(LockError<EDerivedLockError>(QStringLiteral("A derived lock error")));
    }
    HandleException(Exception(QStringLiteral("After the end of error reporting")));

    EXPECT_EQ(reportDialogs, QStringList{QStringLiteral("crash::TCrashReportDialog")});
    EXPECT_EQ(script.Texts(),
              (QStringList{QStringLiteral("Record locked by jsmith"),
                           QStringLiteral("The error report was not sent. It is kept in %1.")
                               .arg(QDir::toNativeSeparators(keep.path())),
                           QStringLiteral("After the end of error reporting")}));
    EXPECT_EQ(QDir(keep.path()).entryList(QDir::Files).size(), 1);
}
