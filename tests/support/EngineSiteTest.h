#pragma once

#include "EngineTest.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <ostream>
#include <utility>

class TMSConnection;

// The program list of a site whose programs all use the site file's own
// connection string (the suite's program names, as a site set-up writes them).
void FillProgramList(TMSConnection& AConnection);

// The text of a site file naming AConnectString as the central database,
// followed by AExtra (further sections).
QByteArray SiteIniText(const QString& AConnectString, const QByteArray& AExtra = {});

// Whether the site's program list (ConnectLib) names the suite's programs at the start.
enum class TestPrograms { Suite, None };

// Base of tests on a site: EngineTest's migrated database as the central
// database of a site on disk, which is the current folder during the test.
// On the server, the site's programs log in as the program role, as on a
// site set up with two roles; the test's own connection is the owner's.
// The site file gives the server key "SERVERKEY0000000000001", followed by
// the fixture's further sections.
class EngineSiteTest : public EngineTest {
protected:
    explicit EngineSiteTest(TestPrograms APrograms = TestPrograms::Suite, QByteArray ASiteExtra = {})
        : FPrograms(APrograms), FSiteExtra(std::move(ASiteExtra)) {}

    void SetUpDatabase() override;
    void TearDown() override;

    TestSite& Site() { return *FSite; }
    // The connection string that the site file names.
    QString SiteConnectString() const;
    // Replaces the site file's text by the standard one followed by AExtra.
    void RewriteSite(const QByteArray& AExtra);

private:
    TestPrograms FPrograms;
    QByteArray FSiteExtra;
    std::unique_ptr<TestSite> FSite;
};

// A site file section with help and log folders, for tests that read them back.
inline constexpr auto TestSitePaths = "[Paths]\r\nHelpPath=/site/help\r\nLogPath=/site/log\r\n";

inline constexpr auto TestServerKey = "SERVERKEY0000000000001";

// Texts in the messages of failed expectations.
inline void PrintTo(const QString& AText, std::ostream* AStream) {
    *AStream << '"' << AText.toStdString() << '"';
}
