#pragma once

#include "platform/dac/MSQuery.h"
#include "platform/ui/DataSource.h"
#include "support/EngineTest.h"

#include <QStringList>

// A migrated database holding five charges (in FSN order, the second and fourth
// inactive) and three violation types (the third excluded), with the charge
// list open on a data source, the way the charge windows bind it.
class ChargeRowsTest : public EngineTest {
protected:
    void SetUpDatabase() override {
        Connection().ExecSQL(QStringLiteral(
            "INSERT INTO CfgViolationTypes (UniqueKey, Description, Include, SortOrder) VALUES "
            "('VT1', 'Felony', TRUE, 1), ('VT2', 'Misdemeanor', TRUE, 2), ('VT3', 'Infraction', FALSE, 3)"));
        Connection().ExecSQL(QStringLiteral(
            "INSERT INTO FSS_AFIS (UNIQUEKEY, FSN, REF_NUM, AON, ACL, JUV, FK_ViolationType, BONDAMT, INACTIVE, "
            "SHOWUCM, FSDESC, CHARGE_TEMPLATE_ARREST) VALUES "
            "('K1', '316.193', 'R1', '13A', 'F', 'J', 'VT1', 500, FALSE, TRUE, 'driving under the influence', 'line one'),"
            "('K2', '316.1935', 'R2', '90D', 'M', 'N', 'VT3', NULL, TRUE, FALSE, 'fleeing', NULL),"
            "('K3', '790.01', 'R3', '520', 'F', 'N', NULL, 250.5, FALSE, FALSE, 'carrying a weapon', NULL),"
            "('K4', '812.014', 'R4', '23H', 'F', 'J', 'VT2', 1000, TRUE, TRUE, 'theft', NULL),"
            "('K5', '843.02', 'R5', '90Z', 'M', 'N', 'VT2', 0, FALSE, FALSE, 'resisting', NULL)"));
        Charges.SetConnection(&Connection());
        Charges.SetSQL(QStringLiteral("SELECT * FROM FSS_AFIS ORDER BY FSN"));
        Charges.Open();
        Source.SetDataSet(&Charges);
    }

    void TearDown() override {
        Charges.Close();
        EngineTest::TearDown();
    }

    // A column of a charge as the database holds it now.
    QVariant Stored(const QString& AKey, const char* AColumn) {
        TMSQuery query;
        query.SetConnection(&Connection());
        query.SetSQL(QStringLiteral("SELECT %1 FROM FSS_AFIS WHERE UNIQUEKEY = :Key").arg(QLatin1String(AColumn)));
        query.ParamByName(QStringLiteral("Key"))->SetValue(AKey);
        query.Open();
        return query.Fields(0)->Value();
    }

    QString Current(const char* AField) const { return Charges.FieldByName(QLatin1String(AField))->AsString(); }

    TMSQuery Charges;
    TDataSource Source;
};
