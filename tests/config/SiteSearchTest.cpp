/*
 * Checks where the site file is looked for and how library paths expand beside it. The search
 * tries a Varnholt.Cfg/Varnholt.ini in the current folder, then the program root, then each
 * mounted root in the given order. It also finds one beside the application's folder in any letter
 * case, and a Kestrune.ini in the program's own folder overrides all of these. When nothing is
 * found, the error names every folder tried. The fixture runs each search from a fresh cwd folder
 * inside a temporary directory and restores the former current folder afterwards.
 */
#include "config/VarnholtCfg.h"
#include "platform/core/Errors.h"
#include "platform/os/OsServices.h"
#include "support/TempDir.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

const QByteArray kSite = "[DataProvider]\nConnStr=Provider=SQLite;Data Source=x.db\n";

// Runs the search from inside a folder, as the program does from its working folder.
class SiteSearch : public testing::Test {
protected:
    void SetUp() override {
        previous_ = QDir::currentPath();
        // The current folder is the search's first place, so it must lie inside the temporary
        // directory; TearDown puts it back for later tests.
        QDir::setCurrent(tmp.mkdir("cwd"));
    }
    void TearDown() override { QDir::setCurrent(previous_); }

    QString Find(const QString& program, const QString& programRoot = {}, const QStringList& roots = {}) {
        return FindSiteConfigFileIn(program, programRoot, roots);
    }

    TestDir tmp;

private:
    QString previous_;
};

} // namespace

TEST_F(SiteSearch, FindsTheFileBesideTheApplicationFolderInAnyLetterCase) {
    // The program lies two folders below apps, and the file is found in apps/Varnholt.Cfg whatever
    // the case of the application folder's name.
    const QString site = tmp.write("apps/Varnholt.Cfg/Varnholt.ini", kSite);
    for (const char* app : {"VARNHOLT.APP", "varnholt.app", "Varnholt.App"}) {
        SCOPED_TRACE(app);
        tmp.mkdir(QStringLiteral("apps/%1/Charges").arg(app));
        EXPECT_EQ(Find(tmp.file(QStringLiteral("apps/%1/Charges/chargecfg").arg(app))), site);
    }
}

TEST_F(SiteSearch, TriesCurrentFolderThenProgramRootThenMountedRootsInOrder) {
    const QString program = tmp.file("bin/chargecfg");
    const QString root1 = tmp.mkdir("root1"), root2 = tmp.mkdir("root2"), progRoot = tmp.mkdir("prog");

    // Files are added from the last place searched to the first, so each new file must win over
    // those already written.
    const QString fromRoot2 = tmp.write("root2/Varnholt.Cfg/Varnholt.ini", kSite);
    EXPECT_EQ(Find(program, progRoot, {root1, root2}), fromRoot2);

    const QString fromRoot1 = tmp.write("root1/Varnholt.Cfg/Varnholt.ini", kSite);
    EXPECT_EQ(Find(program, progRoot, {root1, root2}), fromRoot1);

    const QString fromProgramRoot = tmp.write("prog/Varnholt.Cfg/Varnholt.ini", kSite);
    EXPECT_EQ(Find(program, progRoot, {root1, root2}), fromProgramRoot);

    const QString fromCurrent = tmp.write("cwd/Varnholt.Cfg/Varnholt.ini", kSite);
    EXPECT_EQ(Find(program, progRoot, {root1, root2}), fromCurrent);
}

TEST_F(SiteSearch, FollowsSymbolicLinks) {
    const QString real = tmp.write("real/Varnholt.ini", kSite);
    tmp.mkdir("cwd/Varnholt.Cfg");
    ASSERT_TRUE(QFile::link(real, tmp.file("cwd/Varnholt.Cfg/Varnholt.ini")));
    // The path returned is the link's own, not its target.
    EXPECT_EQ(Find(tmp.file("bin/chargecfg")), tmp.file("cwd/Varnholt.Cfg/Varnholt.ini"));
}

// The program's folder holds Kestrune.ini, which wins over the site file in cwd. A path counts as
// a folder only with its trailing slash; bare "mobile" is taken as a file inside tmp.
TEST_F(SiteSearch, MobileFolderWinsOverAnySiteFile) {
    tmp.write("cwd/Varnholt.Cfg/Varnholt.ini", kSite);
    const QString mobile = tmp.write("mobile/Kestrune.ini", kSite);
    EXPECT_EQ(Find(tmp.file("mobile/chargecfg")), mobile);
    EXPECT_EQ(Find(tmp.file("mobile/")), mobile);
    EXPECT_TRUE(IsMobileFolder(tmp.file("mobile/")));
    EXPECT_TRUE(IsMobileFolder(tmp.file("mobile/anything.exe")));
    EXPECT_FALSE(IsMobileFolder(tmp.file("mobile")));
}

TEST_F(SiteSearch, NothingFoundIsAnIniFileError) {
    try {
        // prog/ is given again as a mounted root yet is listed once, so the message names three
        // folders: cwd, prog and root.
        Find(tmp.file("bin/chargecfg"), tmp.mkdir("prog"), {tmp.mkdir("root"), tmp.file("prog/")});
        FAIL() << "no error";
    } catch (const EIniFileException& e) {
        // The first line is the error itself; the second says where the search looked and how to make a site.
        EXPECT_EQ(e.Message(), QStringLiteral("Varnholt.ini not found.\n"
                                              "Looked in %1, %2, %3; to make a site, run "
                                              "\"chargecfg-admin init-site DIR\" and start the program in DIR.")
                                   .arg(tmp.file("cwd/Varnholt.Cfg"), tmp.file("prog/Varnholt.Cfg"),
                                        tmp.file("root/Varnholt.Cfg")));
    }
    // A folder, not a file, of that name does not count.
    tmp.mkdir("cwd/Varnholt.Cfg/Varnholt.ini");
    // A folder named Varnholt.ini does not count as a hit.
    EXPECT_THROW(Find(tmp.file("bin/chargecfg")), EIniFileException);
}

// Relative paths with either separator resolve against the site file's folder and keep a trailing
// separator. An empty path gives that folder with a slash, and drive, UNC and absolute paths pass
// through unchanged.
TEST(ExpandLibPath, MakesRelativePathsAbsoluteBesideTheSiteFile) {
    const QString ini = "/site/Varnholt.Cfg/Varnholt.ini";
    const struct {
        const char* path;
        const char* expected;
    } cases[] = {
        {"", "/site/Varnholt.Cfg/"},
        {"..\\Lib", "/site/Lib"},
        {"..\\Lib\\", "/site/Lib/"},
        {"Lib/..", "/site/Varnholt.Cfg"},
        {"../Lib", "/site/Lib"},
        {"Lib/./x/../y", "/site/Varnholt.Cfg/Lib/y"},
        {"E:\\Lib", "E:\\Lib"},
        {"\\\\srv\\lib", "\\\\srv\\lib"},
        {"/opt/lib", "/opt/lib"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ExpandLibPath(ini, c.path), QString::fromLatin1(c.expected));
    }
}

TEST(ExpandLibPath, RootRelativePathStartsAtTheRootOfTheSiteFilesFilesystem) {
    TestDir tmp;
    const QString ini = tmp.write("Varnholt.Cfg/Varnholt.ini", kSite);
    // A path starting with one backslash begins at the mount point holding the site file.
    EXPECT_EQ(ExpandLibPath(ini, "\\Lib"), QDir::cleanPath(os::MountPointOf(ini) + "/Lib"));
}
