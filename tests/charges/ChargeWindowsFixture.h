#pragma once

#include "access/dmAccess.h"
#include "support/ChildWidget.h"
#include "charges/dmCharges.h"
#include "charges/fmCfgChargeEdit.h"
#include "charges/fmCfgChargeList.h"
#include "charges/fmChangeBondAmount.h"
#include "mastcfg/dmMastCfg.h"
#include "platform/dac/MSQuery.h"
#include "platform/os/OsServices.h"
#include "support/EngineSiteTest.h"

#include <QStringList>
#include <memory>

// Frees the three data modules and three charge windows, last created first,
// and clears their global names.
inline void FreeChargeModulesAndWindows() {
    delete frmChangeBondAmount;
    delete frmCfgChargeEdit;
    delete frmCfgChargeList;
    delete dtmCharges;
    delete dtmMastCfg;
    delete dtmAccess;
    frmChangeBondAmount = nullptr;
    frmCfgChargeEdit = nullptr;
    frmCfgChargeList = nullptr;
    dtmCharges = nullptr;
    dtmMastCfg = nullptr;
    dtmAccess = nullptr;
}

// A site whose primary agency (state FL, NIBRS as AUseNibrs says) has five
// charges in FSN order (the second and fourth inactive), UCR and NIBRS codes
// of two states, crime categories and violation types; with the three data
// modules and the three charge windows created the way start-up creates them.
class ChargeWindowsTest : public EngineSiteTest {
protected:
    void SetUpDatabase() override {
        EngineSiteTest::SetUpDatabase();
        Connection().ExecSQL(QStringLiteral(
            "INSERT INTO CFGAGNCY (UNIQUEKEY, \"PRIMARY\", ORG_ABBREV, ORG, ORG_STATEA, UseNIBRS) VALUES "
            "('A1', TRUE, 'CHPD', 'CORAL HAVEN POLICE   ', 'FL', FALSE);"
            "INSERT INTO CfgViolationTypes (UniqueKey, Description, Include, SortOrder) VALUES "
            "('VT1', 'FELONY', TRUE, 1), ('VT2', 'MISDEMEANOR', TRUE, 2), ('VT3', 'INFRACTION', FALSE, 3);"
            "INSERT INTO CfgUcrNibrsChoices (CodeID, Code, Description, TypeID, STATE, UniqueKey) VALUES "
            "(1, '15', 'WEAPONS', 1, 'FL', 'U1'), (2, '08', 'OTHER ASSAULTS', 1, 'FL', 'U2'),"
            "(3, '09', 'GEORGIA ONLY', 1, 'GA', 'U3'), (4, '520', 'WEAPON LAW VIOLATIONS', 2, 'FL', 'N1');"
            "INSERT INTO CfgChoices (ChoiceID, GroupID, Priority, LongDescr, Include, UniqueKey) VALUES "
            "(1, 32, 1, 'WEAPONS', TRUE, 'C1'), (2, 32, 2, 'VIOLENT', TRUE, 'C2'), (3, 32, 3, 'GANG', FALSE, 'C3'),"
            "(4, 31, 1, 'OTHER GROUP', TRUE, 'C4');"
            "INSERT INTO FSS_AFIS (UNIQUEKEY, FSN, REF_NUM, AON, ACL, ACD, JUV, FK_ViolationType, "
            "VIOLATIONCODE, FCICCODEV, BONDAMT, INACTIVE, SHOWUCM, FSDESC) VALUES "
            "('K1', '316.193', 'R1', '13A', 'M', 'F', 'J', 'VT1', 'V9', 'DUI', 500, FALSE, TRUE, "
            "'DRIVING UNDER THE INFLUENCE'),"
            "('K2', '316.1935', 'R2', '90D', 'F', 'T', 'N', 'VT3', 'V1', 'FLEE', NULL, TRUE, FALSE, 'FLEEING'),"
            "('K3', '790.01', 'R3', '520', 'F', 'T', 'N', NULL, 'V3', 'WEAPON', 250, FALSE, FALSE, "
            "'CARRYING A WEAPON'),"
            "('K4', '812.014', 'R4', '23H', 'F', 'T', 'J', 'VT2', 'V2', 'THEFT', 1000, TRUE, TRUE, 'THEFT'),"
            "('K5', '843.02', 'R5', '90Z', 'M', 'S', 'N', 'VT2', 'V0', 'RESIST', 0, FALSE, FALSE, 'RESISTING');"
            "INSERT INTO FssUcrNibrsXref (UNIQUEKEY, CodeID, ChargeNum, TypeID) "
            "SELECT 'X1', 1, ChargeNum, 1 FROM FSS_AFIS WHERE UNIQUEKEY = 'K3';"
            "INSERT INTO FSS_Category (UNIQUEKEY, ChargeNum, ChoiceID) "
            "SELECT 'G1', ChargeNum, 1 FROM FSS_AFIS WHERE UNIQUEKEY = 'K3';"
            "INSERT INTO AccessV4 (SUITE, MODULE, SECTION, LEVEL, PERNO, UNIQUEKEY) VALUES "
            "('KXR', 'CHARGECFG', 'RUN', 'FA', 'P1', 'G1')"));
        // The account running the tests signs on as "clerk" without the login dialog.
        Connection().ExecSQL(QStringLiteral("INSERT INTO Users (UserName, PerNo, WindowsUserName, "
                                            "UseWindowsAuthentication, UniqueKey) VALUES ('clerk', 'P1', :Name, TRUE, 'U1')"),
                             {{QStringLiteral("Name"), os::LogonUserName().left(30)}});
    }

    void TearDown() override {
        FreeChargeModulesAndWindows();
        EngineSiteTest::TearDown();
    }

    // Creates the modules and windows; AExtraIni is added to the site file first.
    void CreateAll(const QByteArray& AExtraIni = {}) {
        RewriteSite("[UserAccess]\r\nUseWindowsAuthentication=1\r\n" + AExtraIni);
        dtmAccess = new TdtmAccess;
        dtmMastCfg = new TdtmMastCfg;
        dtmCharges = new TdtmCharges;
        frmCfgChargeList = new TfrmCfgChargeList;
        frmCfgChargeEdit = new TfrmCfgChargeEdit;
        frmChangeBondAmount = new TfrmChangeBondAmount;
    }

    // Creates everything and shows the list, as the first show after start-up does.
    void ShowList(const QByteArray& AExtraIni = {}) {
        CreateAll(AExtraIni);
        frmCfgChargeList->show();
    }

    TVhMSQuery* Charges() const { return dtmCharges->tblFSS_AFIS; }
    QString Current(const char* AField) const { return Charges()->FieldByName(QLatin1String(AField))->AsString(); }

    // The first column of the first row of a statement; null without a row.
    QVariant Stored(const QString& ASql) {
        TMSQuery query;
        query.SetConnection(&Connection());
        query.SetSQL(ASql);
        query.Open();
        return query.IsEmpty() ? QVariant() : query.Fields(0)->Value();
    }

    // A column of every row of a dataset, in the dataset's order.
    static QStringList Column(TCustomDADataSet* ADataSet, const char* AField) {
        QStringList values;
        const int field = ADataSet->FieldByName(QLatin1String(AField))->Index();
        for (int row = 0; row < ADataSet->RecordCount(); ++row)
            values << ADataSet->RowValue(row, field).toString();
        return values;
    }
};
