/*
 * Tests os::VersionReportedBy, which asks a library already loaded in this process for its
 * version, and os::PostgreSQLVersionText, which turns a client version number into release text.
 * The expected versions come from calling sqlite3_libversion and qVersion directly, so the tests
 * hold for whatever release is installed.
 */
#include "platform/os/LoadedModules.h"
#include "platform/os/ModuleVersion.h"

#include "support/TempDir.h"

#include <QFile>
#include <QFileInfo>
#include <QtGlobal>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>

#include <gtest/gtest.h>

namespace {

// Path of the module that holds the given function's code.
QString FileOf(const void* AFunction) {
    return os::ModuleFileOf(AFunction);
}

// True when some loaded module has exactly this path.
bool Loaded(const QString& AFilePath) {
    const QList<os::TLoadedModule> modules = os::LoadedModules();
    return std::any_of(modules.begin(), modules.end(), [&AFilePath](const os::TLoadedModule& AModule) {
        return AModule.FilePath == AFilePath;
    });
}

TEST(ModuleVersion, ALoadedLibraryReportsItsOwnVersionUnderAnyOfItsPaths) {
    const QString sqlite = FileOf(reinterpret_cast<const void*>(&sqlite3_libversion));
    ASSERT_TRUE(QFileInfo(sqlite).fileName().startsWith("libsqlite3.so")) << sqlite.toStdString();
    struct Case {
        QString File;
        QString Version;
    };
    // The path as found and its canonical form must give the same sqlite version. A library with
    // no known version function, a path that does not exist and an empty path all give empty text.
    const Case cases[] = {
        {sqlite, QString::fromUtf8(sqlite3_libversion())},
        {QFileInfo(sqlite).canonicalFilePath(), QString::fromUtf8(sqlite3_libversion())},
        {FileOf(reinterpret_cast<const void*>(&qVersion)), QString::fromUtf8(qVersion())},
        // A library without a known version function.
        {FileOf(reinterpret_cast<const void*>(&::fputs)), QString()},
        {QStringLiteral("/nowhere/libsqlite3.so.0"), QString()},
        {QString(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.File.toStdString());
        EXPECT_EQ(os::VersionReportedBy(c.File), c.Version);
    }
}

TEST(ModuleVersion, ALibraryThatIsNotLoadedIsNeitherAskedNorLoaded) {
    TestDir dir;
    const QString copy = dir.file(QStringLiteral("libsqlite3.so.0"));
    // The copy holds the same version function, yet because it is not loaded it must give empty
    // text and must still not be loaded afterwards.
    ASSERT_TRUE(QFile::copy(FileOf(reinterpret_cast<const void*>(&sqlite3_libversion)), copy));
    EXPECT_EQ(os::VersionReportedBy(copy), QString());
    EXPECT_FALSE(Loaded(copy));
}

TEST(ModuleVersion, APostgreSQLClientVersionNumberReadsAsItsRelease) {
    struct Case {
        int Number;
        const char* Text;
    };
    // From release 10 the number is major*10000+minor, so 150018 reads 15.18 and 100000 reads
    // 10.0. Below 10 it is major*10000+minor*100+patch, so 90624 reads 9.6.24. Zero and negative
    // numbers give empty text.
    const Case cases[] = {
        {150018, "15.18"}, {100000, "10.0"}, {90624, "9.6.24"}, {80400, "8.4.0"}, {0, ""}, {-1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Number);
        EXPECT_EQ(os::PostgreSQLVersionText(c.Number), QLatin1String(c.Text));
    }
}

} // namespace
