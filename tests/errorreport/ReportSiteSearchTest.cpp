// The site configuration file as error reporting finds it: names built in
// capitals and compared without regard to letter case.

#include "config/VarnholtCfg.h"
#include "platform/core/Errors.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace {

const QByteArray kSite = "[DataProvider]\nConnStr=x\n";

class ReportSiteSearch : public testing::Test {
protected:
    void SetUp() override {
        FPrevious = QDir::currentPath();
        QDir::setCurrent(FDir.mkdir(QStringLiteral("cwd")));
    }
    void TearDown() override { QDir::setCurrent(FPrevious); }

    QString Find(const QString& AProgram, const QStringList& ARoots = {}) {
        return FindSiteConfigFileIn(AProgram, FDir.mkdir(QStringLiteral("prog")), ARoots,
                                    TSiteNameStyle::Capitals);
    }

    TestDir FDir;

private:
    QString FPrevious;
};

}  // namespace

TEST_F(ReportSiteSearch, FindsTheSiteFileInAnyLetterCaseCapitalsFirst) {
    const QString program = FDir.file(QStringLiteral("bin/chargecfg"));
    const QString written = FDir.write(QStringLiteral("cwd/Varnholt.Cfg/Varnholt.ini"), kSite);
    EXPECT_EQ(Find(program), written);
    // The program's own search, names as written, does not see capitals; this one prefers them.
    const QString capitals = FDir.write(QStringLiteral("cwd/VARNHOLT.CFG/VARNHOLT.INI"), kSite);
    EXPECT_EQ(Find(program), capitals);
    EXPECT_EQ(FindSiteConfigFileIn(program, QString(), {}), written);

    // A folder of the name that holds no file of the name does not end the search.
    ASSERT_TRUE(QFile::remove(capitals));
    EXPECT_EQ(Find(program), written);
}

TEST_F(ReportSiteSearch, BesideTheApplicationFolderOnMountedRootsAndMobile) {
    const QString beside = FDir.write(QStringLiteral("apps/varnholt.cfg/VARNHOLT.ini"), kSite);
    EXPECT_EQ(Find(FDir.file(QStringLiteral("apps/Varnholt.App/Charges/chargecfg"))), beside);

    const QString onRoot = FDir.write(QStringLiteral("root2/VARNHOLT.CFG/varnholt.INI"), kSite);
    EXPECT_EQ(Find(FDir.file(QStringLiteral("bin/chargecfg")),
                   {FDir.mkdir(QStringLiteral("root1")), FDir.file(QStringLiteral("root2"))}),
              onRoot);

    const QString mobile = FDir.write(QStringLiteral("mobile/kestrune.INI"), kSite);
    EXPECT_EQ(Find(FDir.file(QStringLiteral("mobile/chargecfg"))), mobile);
}

TEST_F(ReportSiteSearch, NothingFoundIsAnIniFileErrorInCapitals) {
    FDir.mkdir(QStringLiteral("cwd/VARNHOLT.CFG/VARNHOLT.INI"));  // a folder, not a file
    try {
        Find(FDir.file(QStringLiteral("bin/chargecfg")), {FDir.mkdir(QStringLiteral("root"))});
        FAIL() << "no error";
    } catch (const EIniFileException& e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("VARNHOLT.INI not found.\n"
                                 "Looked in %1, %2, %3; to make a site, run "
                                 "\"chargecfg-admin init-site DIR\" and start the program in DIR.")
                      .arg(FDir.file(QStringLiteral("cwd/VARNHOLT.CFG")),
                           FDir.file(QStringLiteral("prog/VARNHOLT.CFG")),
                           FDir.file(QStringLiteral("root/VARNHOLT.CFG"))));
    }
}
