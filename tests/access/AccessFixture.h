#pragma once

#include "access/dmAccess.h"
#include "support/EngineSiteTest.h"

#include <memory>

// The access module with a user taken as logged in, without the server's login.
class TLoggedInAccess : public TdtmAccess {
public:
    using TdtmAccess::TdtmAccess;
    void TakeUser(const QString& AUserName) { FUserName = AUserName; }
};

// Two agencies (TPD primary, WPD), five users and their employees, and grants:
//   jsmith  P1  JOHN DOE (no middle name), TPD, badge E100/B7, RUN "fa" and VIEWJUV "FA"
//   jqdoe   P2  " JOHN " " Q " " DOE " with blanks, WPD, RUN "XX"
//   nobadge P3  no employee or badge number, no agency
//   o'neil  P4  a quote in the name, RUN "RO"
//   noemp   P9  no employee row
class AccessModuleTest : public EngineSiteTest {
protected:
    void SetUp() override {
        EngineSiteTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        Connection().ExecSQL(QStringLiteral(
            "INSERT INTO CFGAGNCY (UNIQUEKEY, \"PRIMARY\", ORG_ABBREV, ORG, ORG_STATEA) VALUES "
            "('A1', TRUE, 'TPD', 'TOWN POLICE  ', 'FL'), ('A2', FALSE, 'WPD', 'WEST POLICE', 'GA');"
            "INSERT INTO EmpMast (PERNO, FNAME, MNAME, LNAME, NAME, RANK, SSN, UNIT, EMPID, BADGE_NUMBER, "
            "PrimaryAgency, Office_No, UniqueKey) VALUES "
            "('P1', 'JOHN', NULL, 'DOE', 'DOE, JOHN', 'SGT', '123-45-6789', 'PATROL', 'E100', ' B7 ', 'TPD', "
            "'555-0101', 'E1'),"
            "('P2', ' JOHN ', ' Q ', ' DOE ', 'DOE, JOHN Q', NULL, NULL, NULL, 'E200', 'B8', 'WPD', NULL, 'E2'),"
            "('P3', 'ANN', '', 'LEE', 'LEE, ANN', NULL, NULL, NULL, NULL, NULL, NULL, NULL, 'E3'),"
            "('P4', 'PAT', NULL, 'O''NEIL', 'O''NEIL, PAT', NULL, NULL, NULL, 'E400', 'B4', 'TPD', NULL, 'E4');"
            "INSERT INTO Users (UserName, PerNo, UniqueKey) VALUES ('jsmith', 'P1', 'U1'), ('jqdoe', 'P2', 'U2'),"
            "('nobadge', 'P3', 'U3'), ('o''neil', 'P4', 'U4'), ('noemp', 'P9', 'U9');"
            "INSERT INTO AccessV4 (SUITE, MODULE, SECTION, LEVEL, PERNO, UNIQUEKEY) VALUES "
            "('KXR', 'CHARGECFG', 'RUN', ' fa ', 'P1', 'G1'), ('KXR', 'ALL_APPS', 'VIEWJUV', 'FA', 'P1', 'G2'),"
            "('KXR', 'CHARGECFG', 'RUN', 'XX', 'P2', 'G3'), ('KXR', 'CHARGECFG', 'RUN', 'RO', 'P4', 'G4')"));
    }

    void TearDown() override {
        ResetAccess();
        EngineSiteTest::TearDown();
    }

    // The program's module, made on first use after the site file has its final text.
    TLoggedInAccess& Access() {
        if (!FAccess) {
            FAccess = std::make_unique<TLoggedInAccess>();
            dtmAccess = FAccess.get();
        }
        return *FAccess;
    }
    void ResetAccess() {
        FAccess.reset();
        dtmAccess = nullptr;
    }

    QVariant Stored(const QString& ASql) {
        std::unique_ptr<TCustomDADataSet> query(Connection().CreateDataSet(nullptr));
        query->SetSQL(ASql);
        query->Open();
        return query->IsEmpty() ? QVariant() : query->Fields(0)->Value();
    }

private:
    std::unique_ptr<TLoggedInAccess> FAccess;
};
