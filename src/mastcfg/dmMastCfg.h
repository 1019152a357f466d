#pragma once

#include "db/VhMSAccess.h"
#include "mastcfg/PrimaryAgencyInfoProviderInterface.h"
#include "platform/core/Component.h"

#include <QString>
#include <QStringList>
#include <memory>

class QImage;
class TVhConfigInfo;
class TVhSQLDatabase;

// The suite's master configuration: connections to its databases, datasets
// over the agency, code and employee tables, and the services built on them
// (agency lookups, next numbers, the server key and the shared settings).
// The charge program uses a few of the datasets; the others are created and
// configured with the module and never opened here.
class TdtmMastCfg : public TComponent, public IPrimaryAgencyInfoProvider {
    Q_OBJECT
public:
    explicit TdtmMastCfg(QObject* AOwner = nullptr);
    // Every connection logs in with the named login of section "SQL" of AFilename.
    TdtmMastCfg(QObject* AOwner, const QString& AFilename);
    ~TdtmMastCfg() override;

    int JuvenileSuspectAge() const { return FJuvenileSuspectAge; }
    int JuvenileVictimAge() const { return FJuvenileVictimAge; }
    int JuvenileAge() const { return FJuvenileAge; }

    // A column of the current agency's row by key word ("NAME", "STATE", ...,
    // any letter case): the agency of [USER_DATA] Agency on a mobile computer,
    // else the logged-in user's primary agency, else the row marked primary.
    // "XXXX" when there is no such row, no such key word, or any error.
    QString GetAgencyInfo(const QString& AInfo);
    QString GetAgencyName() override;
    // The primary agency's logo, decoded once and kept; null while it has none.
    const QImage* GetLogoAsJpeg() override;
    // Name of the division of the employee with that personnel number; empty when none.
    QString GetEmployeeDivision(const QString& sPerno);

    // The next number of a type for an agency (empty: the current agency's),
    // from the server's vhsp_GetNextNumber; "ERRORERRORERROR" after a failure,
    // which the procedure's own errors also report to the user.
    QString GetNextNumber(const QString& sWhatType, const QString& sAgency);
    // The server key of an agency (empty: of the primary agency, empty when it
    // has none); an unknown agency is an error.
    QString GetServerKey(const QString& AAgencyAbbrev);

    // The shared settings store (table SHAREDINI): values by group and identifier.
    QString SharedIniReadString(const QString& ASection, const QString& AIdent, const QString& ADefault);
    int SharedIniReadInteger(const QString& ASection, const QString& AIdent, int ADefault);
    // Reads a number (0 is false) or "True"/"False"; other text is an error.
    bool SharedIniReadBool(const QString& ASection, const QString& AIdent, bool ADefault);
    bool SharedIniCheckIfExist(const QString& VariableGroup, const QString& VariableId);
    // Changes or adds the value; an error is shown and goes no further.
    void SharedIniWriteString(const QString& VariableGroup, const QString& VariableId,
                              const QString& VariableValue);

    // Handlers of the module's components.
    void DataModuleCreate();
    void AllDataSetsAfterInsert(TCustomDADataSet* DataSet);
    void qryCFGLOGOListAfterInsert(TCustomDADataSet* DataSet);
    void qryCFGUnitsAfterInsert(TCustomDADataSet* DataSet);
    void tblEmpMastCalcFields(TCustomDADataSet* DataSet);
    void qryEmpMastCalcFields(TCustomDADataSet* DataSet);
    void qryPropertyBeforePost(TCustomDADataSet* DataSet);
    void qryCfgCourtBeforePost(TCustomDADataSet* DataSet);

    // Name of the employee table, set at creation.
    QString tblEMPMAST_TableName;

    TVhConfigInfo* VhConfigInfo;
    TVhSQLDatabase* dbCFG;
    TVhSQLDatabase* dbCAD;
    TVhSQLDatabase* dbCADMain;
    TVhSQLDatabase* dbEmpMast;
    TVhSQLDatabase* dbMCT_WEB;
    TVhSQLDatabase* dbOffense;

    // Used by the charge program.
    TVhMSTable* tblCFGAGNCY;
    TVhMSQuery* qryIsNIBRS;
    TVhMSTable* tblCfgChoices;
    TVhMSQuery* tblCFGLOGO;
    TVhMSTable* tblAREACODE;
    TVhMSTable* tblCFG_CAD;
    TVhMSQuery* qrySharedIni;
    TVhMSQuery* qryUpdateSharedIni;
    TVhMSQuery* qryInsertSharedIni;
    TVhMSStoredProc* vhsp_GetNextNum;

    // Configured, never opened by the charge program: on dbCFG.
    TVhMSTable* tblCFGRACE;
    TVhMSTable* tblCFGGEND;
    TVhMSTable* tblCFGUNIT;
    TVhMSTable* tblCFGGNXTN;
    TVhMSTable* tblCFGRANK;
    TVhMSTable* tblCFGPUNIT;
    TVhMSTable* tblCFGPOSIT;
    TVhMSTable* tblCFGINTEL;
    TVhMSTable* tblCFGHAIR;
    TVhMSTable* tblCFGEYES;
    TVhMSTable* tblGANGCFG;
    TVhMSTable* tblCFGSTATE;
    TVhMSTable* tblNCICCode;
    TVhMSTable* tblVehClr;
    TVhMSTable* tblVehStyle;
    TVhMSTable* tblNextNumber;
    TVhMSTable* tblCFGRACE_FBI;
    TVhMSTable* tblCFGHAIR_FBI;
    TVhMSTable* tblCFGEYES_FBI;
    TVhMSTable* tblCFGGEND_FBI;
    TVhMSTable* tblCFGServer;
    TVhMSTable* tblCfgApp;
    TVhMSTable* tblIBRSXRef;
    TVhMSTable* tblCFGDivisions;
    TVhMSTable* tblCfgTerminateReason;
    TVhMSTable* tblCfgStates;
    TVhMSQuery* qryConfig;
    TVhMSQuery* qryGetOrgFromOrg_Abbrev;
    TVhMSQuery* qryCfgServer;
    TVhMSQuery* qryIBRSCfg;
    TVhMSQuery* qryCfgGEND;
    TVhMSQuery* qryCFGRace;
    TVhMSQuery* qryCFGLOGOList;
    TVhMSQuery* qryCfgCourt;
    TVhMSQuery* qryCFGUnits;
    TVhMSQuery* qryCfgSRR;
    TVhMSQuery* qryOffSectionCfg;
    TVhMSQuery* qryCfgCountry;
    TVhMSQuery* qryProperty;
    TVhMSQuery* qryCfgBusinessTypeStandard;
    TVhMSQuery* qryCfgBusinessType;
    TVhMSStoredProc* spPropertyConfig;
    // On dbCAD and dbCADMain.
    TVhMSTable* tblCADGEO;
    TVhMSQuery* qryCADGEO;
    TVhMSTable* tblCFG_PGEO;
    // On dbEmpMast.
    TVhMSTable* tblEmpMast;
    TVhMSQuery* qryEmpMast;
    TVhMSTable* tblCFG_EMPMAST_ID_TYPE;
    TVhMSTable* tblCfgEmpMastHistType;
    TVhMSTable* tblCfgEmpMastHistFields;
    TVhMSQuery* qryEmpMastHistoryAvailableFields;
    // On dbMCT_WEB.
    TVhMSTable* tblPAGE_GTW;
    TVhMSTable* tblPAGE_TXQ;
    // On dbOffense.
    TVhMSTable* tblCfgSolvabilityQuestions;
    TVhMSQuery* qryCfgSolvabilityRecommendations;
    TVhMSQuery* qryCfgSolvabilityCheck;
    TVhMSQuery* qryCfgCaseRoles;
    TVhMSQuery* qryCfgCaseActivity;

private:
    TdtmMastCfg(QObject* AOwner, bool AOverride, const QString& AFilename);
    void CreateConnections();
    void CreateUsedDataSets();
    void CreateOtherDataSets();
    void BindHandlers();
    TVhSQLDatabase* NewConnection(const char* AName, const char* ADatabase);
    TVhMSTable* NewTable(TVhSQLDatabase* AConnection, const char* AName, const char* ATableName);
    TVhMSQuery* NewQuery(TVhSQLDatabase* AConnection, const char* AName, const QString& ASQL);
    // The ORG_ABBREV that GetAgencyInfo looks for; empty for the primary agency.
    QString CurrentAgencyAbbrev() const;
    // GetAgencyInfo's steps up to reading the column, leaving the filter on.
    QString CurrentAgencyColumnText(const QString& AInfo);
    void OpenSharedIni(const QString& AGroup, const QString& AIdent);
    void ReadAreaValues();
    void ReadGeoAreaNames();

    QString FConfigFilename;
    bool FOverride;
    int FJuvenileSuspectAge = 18;
    int FJuvenileVictimAge = 18;
    int FJuvenileAge = 18;
    std::unique_ptr<QImage> FPrimaryAgencyLogo;
};

// GetAgencyInfo of the single instance dtmMastCfg; "XXXX" while there is none.
QString GetAgencyInfo(const QString& AInfo);

// Values of the site read when the module is created, one set per process.
struct TMastCfgAreaInfo {
    QString AreaCode;
    // The captions of the area levels, in the order of GeoAreaNameColumns.
    QStringList GeoAreaNames;
    QString ZoneCaption;
    QString DistrictCaption;
    QString GridCaption;
};
extern TMastCfgAreaInfo MastCfgAreaInfo;
// The columns of the CAD view vwvh_CfgGeoAreaNames that hold the area-level captions.
extern const QStringList GeoAreaNameColumns;

extern TdtmMastCfg* dtmMastCfg;
