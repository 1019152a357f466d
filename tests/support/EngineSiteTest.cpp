/*
 * Builds the site for EngineSiteTest once the engine's database exists. It fills ConnectLib when
 * the suite's programs are wanted, grants the program role on PostgreSQL, and then writes the site
 * file into a TestSite that is made the current folder. Tear-down drops the site before the
 * database.
 */
#include "EngineSiteTest.h"

#include "db/VhProgramRole.h"
#include "platform/dac/MSConnection.h"

#include <QStringList>

void FillProgramList(TMSConnection& AConnection) {
    // One row a program: the modules' other spellings ("Cfg", "EmpMast") find it.
    for (const char* program : {"CFG", "EMPMAST", "UserAccess", "CAD", "MCT_WEB", "OFFENSE"})
        AConnection.ExecSQL(
            QStringLiteral("INSERT INTO ConnectLib (ProgramID, UseInitial) VALUES (:ProgramID, TRUE)"),
            {{QStringLiteral("ProgramID"), QString::fromLatin1(program)}});
}

QByteArray SiteIniText(const QString& AConnectString, const QByteArray& AExtra) {
    // SiteIniText("X") gives
    // "[DataProvider]\r\nConnStr=X\r\n[Server]\r\nServerKey=SERVERKEY0000000000001\r\n", followed
    // by AExtra.
    return "[DataProvider]\r\nConnStr=" + AConnectString.toUtf8() +
           "\r\n[Server]\r\nServerKey=" + TestServerKey + "\r\n" + AExtra;
}

void EngineSiteTest::SetUpDatabase() {
    if (FPrograms == TestPrograms::Suite)
        FillProgramList(Connection());
    if (IsPg())
        GrantProgramRole(Connection(), PgProgramRole);
    // The site is written last, so its file names the program role's connection string on
    // PostgreSQL.
    FSite = std::make_unique<TestSite>(SiteIniText(SiteConnectString(), FSiteExtra));
}

QString EngineSiteTest::SiteConnectString() const {
    return IsPg() ? AsPgProgramRole(Database().ConnectString()) : Database().ConnectString();
}

void EngineSiteTest::TearDown() {
    // Resetting the site first restores the previous current folder before the database goes.
    FSite.reset();
    EngineTest::TearDown();
}

void EngineSiteTest::RewriteSite(const QByteArray& AExtra) {
    FSite->Rewrite(SiteIniText(SiteConnectString(), AExtra));
}
