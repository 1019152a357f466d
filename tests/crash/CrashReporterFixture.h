/*
 * Shared setup for crash reporter tests, giving each test a reporter of its own. Its notify
 * handler keeps reports in a temporary folder, and its archive writer writes the entries as
 * readable text. Its sender records each archive's bytes instead of sending them, and its
 * terminate hook records the exit code instead of ending the process. Tests then check FSent,
 * KeptFiles and FExitCode to see what the reporter did.
 */
#pragma once

#include "platform/core/Errors.h"
#include "platform/crash/CrashReporter.h"
#include "platform/crash/CrashReportDialog.h"
#include "support/TempDir.h"

#include <QCheckBox>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

// An archive writer that writes the entries one after another into a plain
// file, so that a test can read what a report holds.
inline void WritePlainArchive(const QString& APath, const QString&, const QList<crash::TArchiveEntry>& AEntries) {
    QFile file(APath);
    if (!file.open(QIODevice::WriteOnly))
        throw Exception(QStringLiteral("Cannot write ") + APath);
    // Each entry becomes a "== Name ==" line followed by its data and a newline, so a test finds
    // an entry by searching for that header; the password argument is ignored.
    for (const crash::TArchiveEntry& entry : AEntries)
        file.write("== " + entry.Name.toUtf8() + " ==\n" + entry.Data + "\n");
}

inline QByteArray FileBytes(const QString& APath) {
    QFile file(APath);
    // A file that cannot be opened reads as empty bytes instead of failing the test.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A reporter of its own per test, keeping reports in a temporary folder and
// sending them to a list.
class CrashReporterFixture : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(FDir.path().isEmpty());
        FReporter.AddNotifyHandler(
            [this](const crash::TErrorInfo&, crash::TReportOptions& AOptions, bool&) {
                AOptions.KeepFolder = FDir.path();
                AOptions.ArchivePassword = QStringLiteral("archive-password");
                AOptions.ShowSendProgress = FShowProgress;
                AOptions.Dialog.AutoCloseSeconds = 0;
            },
            false);
        FReporter.SetArchiveWriter(WritePlainArchive);
        FReporter.SetSender(
            [this](const crash::TSendSettings&, const QString& APath, const crash::TSendProgress& AProgress) {
                FSent << FileBytes(APath);
                if (AProgress)
                    AProgress(10, 10);
                return FSendResult;
            });
        FReporter.SetTerminate([this](int AExitCode) { FExitCode = AExitCode; });
    }

    static QPushButton* Button(QDialog& ADialog, const char* AName) { return ADialog.findChild<QPushButton*>(AName); }

    QStringList KeptFiles() const { return QDir(FDir.path()).entryList(QDir::Files, QDir::Name); }
    void RemoveKeptFiles() const {
        for (const QString& name : KeptFiles())
            QFile::remove(FDir.file(name));
    }

    TestDir FDir;
    crash::TCrashReporter FReporter;
    QList<QByteArray> FSent;
    // Sending succeeds with no reason text unless a test assigns another result before reporting.
    crash::TSendResult FSendResult{true, {}};
    bool FShowProgress = false;
    int FExitCode = 0;
};
