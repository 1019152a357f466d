#pragma once

#include "EngineTest.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <ostream>

class TMSConnection;

// The program list of a site whose programs all use the site file's own
// connection string (the suite's program names, as a site set-up writes them).
void FillProgramList(TMSConnection& AConnection);

// The text of a site file naming AConnectString as the central database,
// followed by AExtra (further sections).
QByteArray SiteIniText(const QString& AConnectString, const QByteArray& AExtra = {});

// Base of the data-module tests: EngineTest's migrated database as the
// database of a site on disk, which is the current folder during the test.
// The site file gives the server key "SERVERKEY0000000000001".
class EngineSiteTest : public EngineTest {
protected:
    void SetUp() override;
    void TearDown() override;

    TestSite& Site() { return *FSite; }
    // Replaces the site file's text by the standard one followed by AExtra.
    void RewriteSite(const QByteArray& AExtra);

private:
    std::unique_ptr<TestSite> FSite;
};

inline constexpr auto TestServerKey = "SERVERKEY0000000000001";

// Texts in the messages of failed expectations.
inline void PrintTo(const QString& AText, std::ostream* AStream) {
    *AStream << '"' << AText.toStdString() << '"';
}
