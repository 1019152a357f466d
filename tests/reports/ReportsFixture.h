/*
 * Shared fixture for the report tests: it adds a primary agency to the site's database, lets each
 * test insert charge rows, and gives a PDF path in a temporary folder for the printed output.
 * ReportsTest builds on the engine site fixture, so the agency row goes in after the base set-up.
 * Charges are inserted with bound parameters, so texts with quotes, ampersands and accents reach
 * the table as written. TTestCharge's fields follow the insert's column order, and tests fill them
 * by aggregate initialisation.
 */
#pragma once

#include "PrintedBy.h"

#include "support/EngineSiteTest.h"
#include "support/PdfText.h"
#include "support/TempDir.h"

#include <QStringList>
#include <gtest/gtest.h>

// One row of FSS_AFIS.
struct TTestCharge {
    QString Key;
    QString Fsn;
    QString Ref;
    QString Aon;
    QString Acl;
    QString Acd;
    QString Juv;
    QString Code;
    QString Desc;
    QString Violation;
    // Defaulted so that initialisers stopping after the violation code add an active charge.
    bool Inactive = false;
};

// A site with a primary agency and the charges each test adds; the reports
// read it through the site's program list, as the program's reports do.
class ReportsTest : public EngineSiteTest {
protected:
    void SetUpDatabase() override {
        EngineSiteTest::SetUpDatabase();
        // PRIMARY is quoted because it is a reserved word in SQL.
        Connection().ExecSQL(QStringLiteral("INSERT INTO CFGAGNCY (UNIQUEKEY, \"PRIMARY\", ORG_ABBREV, ORG) "
                                            "VALUES ('A1', TRUE, 'CHPD', 'CORAL HAVEN POLICE')"));
    }

    void AddCharge(const TTestCharge& ACharge) {
        // The description is bound under the name Descr, so the parameter names differ from the
        // column names.
        Connection().ExecSQL(
            QStringLiteral("INSERT INTO FSS_AFIS (UNIQUEKEY, FSN, REF_NUM, AON, ACL, ACD, JUV, FCICCODEV, FSDESC, "
                           "VIOLATIONCODE, INACTIVE) VALUES (:Key, :Fsn, :Ref, :Aon, :Acl, :Acd, :Juv, :Code, "
                           ":Descr, :Violation, :Inactive)"),
            {{QStringLiteral("Key"), ACharge.Key},
             {QStringLiteral("Fsn"), ACharge.Fsn},
             {QStringLiteral("Ref"), ACharge.Ref},
             {QStringLiteral("Aon"), ACharge.Aon},
             {QStringLiteral("Acl"), ACharge.Acl},
             {QStringLiteral("Acd"), ACharge.Acd},
             {QStringLiteral("Juv"), ACharge.Juv},
             {QStringLiteral("Code"), ACharge.Code},
             {QStringLiteral("Descr"), ACharge.Desc},
             {QStringLiteral("Violation"), ACharge.Violation},
             {QStringLiteral("Inactive"), ACharge.Inactive}});
    }

    // A plain active charge numbered AFsn.
    void AddPlainCharge(const QString& AKey, const QString& AFsn, const QString& AAcl = QStringLiteral("M")) {
        AddCharge({AKey, AFsn, QStringLiteral("R"), QStringLiteral("13A"), AAcl, QStringLiteral("F"),
                   QStringLiteral("N"), QStringLiteral("CODE ") + AFsn, QStringLiteral("TEXT ") + AFsn,
                   QStringLiteral("V1")});
    }

    // The same name on every call, so a second print in one test overwrites the first.
    QString PdfFile() const { return FFiles.file(QStringLiteral("report.pdf")); }

private:
    TestDir FFiles;
};
