/*
 * Builds and serves the configuration data module: six database connections, the tables, queries
 * and stored procedures on them, and helpers for the agency table, next numbers and the SHAREDINI
 * key-value table. The constructor works in a fixed order. Connections come first because every
 * dataset takes one; then the datasets; then the handlers, bound by walking the module's children;
 * and last DataModuleCreate, which reads shared settings and area captions through those datasets.
 * Agency lookups filter tblCFGAGNCY down to the current user's agency or the primary one, then
 * clear the filter again. Shared settings go through one parameterised query that each read opens
 * and closes.
 */
#include "mastcfg/dmMastCfg.h"

#include "access/dmAccess.h"
#include "config/IniFile.h"
#include "config/SqlLoginOverlay.h"
#include "config/VhConfigInfo.h"
#include "db/VhDBLib.h"
#include "db/VhSQLDatabase.h"
#include "db/VhUniqueID.h"
#include "platform/core/Errors.h"
#include "platform/ui/ApplicationErrors.h"
#include "platform/ui/Dialogs.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QImage>
#include <QScopeGuard>
#include <QSet>

// GetAgencyInfo below reads this pointer and answers "XXXX" while it is null.
TdtmMastCfg* dtmMastCfg = nullptr;
// DataModuleCreate fills the area code and captions here.
TMastCfgAreaInfo MastCfgAreaInfo;
// Order matters: ReadGeoAreaNames uses the first three entries as the zone, district and grid
// captions.
const QStringList GeoAreaNameColumns = {
    QStringLiteral("GEO_PRIMARY_NAME"),   QStringLiteral("GEO_LAW_SUB1_NAME"),
    QStringLiteral("GEO_LAW_SUB2_NAME"),  QStringLiteral("GEO_LAW_SUB3_NAME"),
    QStringLiteral("GEO_FIRE_SUB1_NAME"), QStringLiteral("GEO_FIRE_SUB2_NAME"),
    QStringLiteral("GEO_FIRE_SUB3_NAME"), QStringLiteral("GEO_EMS_SUB1_NAME"),
    QStringLiteral("GEO_EMS_SUB2_NAME"),  QStringLiteral("GEO_EMS_SUB3_NAME")};

namespace {

// Returned for any agency lookup that finds no row, fails, or gets an unknown key word.
const QString kNoAgencyInfo = QStringLiteral("XXXX");
// Returned by GetNextNumber on every failure; it is the only sign of failure a caller gets.
const QString kNextNumberError = QStringLiteral("ERRORERRORERROR");

// The key words of GetAgencyInfo and the CFGAGNCY columns they read.
struct TAgencyInfoColumn {
    const char* Key;
    const char* Column;
};
// Key words compare without regard to case, and the first match wins. STATE and ORG_STATEA both
// read ORG_STATEA. POPULATION is not listed here because it is read as an integer.
constexpr TAgencyInfoColumn AgencyInfoColumns[] = {
    {"NAME", "ORG"},
    {"ABBREV", "ORG_ABBREV"},
    {"ORGCOUNTY", "ORG_COUNTY"},
    {"ORGSTATE", "ORG_STATE"},
    {"ORG_STATEA", "ORG_STATEA"},
    {"BOSS", "ORG_HEAD"},
    {"BOSS_TITLE", "ORG_TITLE"},
    {"STREET", "ORG_ADD"},
    {"CITY", "ORG_CITY"},
    {"STATE", "ORG_STATEA"},
    {"ZIP", "ORG_ZIP"},
    {"MSTREET", "ORG_MADD"},
    {"MCITY", "ORG_MCITY"},
    {"MSTATE", "ORG_MSTATE"},
    {"MZIP", "ORG_MZIP"},
    {"PHONE", "ORG_PHONE"},
    {"ORI", "ORI"},
    {"UNIQUEKEY", "UNIQUEKEY"},
};

// The text of the agency row's column for the key word; "XXXX" for an unknown word.
QString AgencyColumnText(const TCustomDADataSet* AAgency, const QString& AInfo) {
    // E.g. "population" gives Pop_Served as decimal text, and "Zip" gives the text of ORG_ZIP.
    if (AInfo.compare(u"POPULATION", Qt::CaseInsensitive) == 0)
        return QString::number(AAgency->FieldByName(QStringLiteral("Pop_Served"))->AsInteger());
    for (const TAgencyInfoColumn& entry : AgencyInfoColumns)
        if (AInfo.compare(QLatin1String(entry.Key), Qt::CaseInsensitive) == 0)
            return AAgency->FieldByName(QLatin1String(entry.Column))->AsString();
    return kNoAgencyInfo;
}

// A number (0 is false, any other true) or the word True or False in any case.
bool TextToBool(const QString& AText) {
    bool isNumber = false;
    // Numbers are tried first, so "-1", "1" and "2.5" are true and "0" is false; only then the
    // words. Anything else, empty text included, throws.
    const double number = AText.toDouble(&isNumber);
    if (isNumber)
        return number != 0;
    if (AText.compare(u"True", Qt::CaseInsensitive) == 0)
        return true;
    if (AText.compare(u"False", Qt::CaseInsensitive) == 0)
        return false;
    throw Exception(QStringLiteral("'%1' is not a valid boolean value").arg(AText));
}

void SetCallNoTrim(TCustomDADataSet* ADataSet) {
    // Runs from the calc handlers, so CALLNOTRIM follows each row's CALLNO; e.g. " 12 " shows as
    // "12".
    ADataSet->FieldByName(QStringLiteral("CALLNOTRIM"))
        ->SetAsString(ADataSet->FieldByName(QStringLiteral("CALLNO"))->AsString().trimmed());
}

void DeclareCallNoTrim(TCustomDADataSet* ADataSet) {
    // A calculated string field of size 10 that exists only in the dataset; tblEmpMastCalcFields
    // and qryEmpMastCalcFields fill it.
    ADataSet->AddField(QStringLiteral("CALLNOTRIM"), ftString, 10, fkCalculated)
        ->SetDisplayLabel(QStringLiteral("CALL NO"));
}

void DeclareStringParams(TCustomDADataSet* ADataSet) {
    // Sets every parameter of the SHAREDINI statements to string type before any value is bound.
    for (int i = 0; i < ADataSet->ParamCount(); ++i)
        ADataSet->Params(i)->SetDataType(ftString);
}

}  // namespace

QString GetAgencyInfo(const QString& AInfo) {
    // Works before the module exists and after the pointer is cleared, answering "XXXX" in both
    // cases.
    return dtmMastCfg ? dtmMastCfg->GetAgencyInfo(AInfo) : kNoAgencyInfo;
}

// ---- creation ----

TdtmMastCfg::TdtmMastCfg(QObject* AOwner) : TdtmMastCfg(AOwner, false, QString()) {}

// A file name given this way sets FOverride, and DataModuleCreate then applies the SQL login
// overlay read from that file.
TdtmMastCfg::TdtmMastCfg(QObject* AOwner, const QString& AFilename) : TdtmMastCfg(AOwner, true, AFilename) {}

// The default constructor passes false and an empty name, so no overlay is applied.
TdtmMastCfg::TdtmMastCfg(QObject* AOwner, bool AOverride, const QString& AFilename)
    : TComponent(AOwner), FConfigFilename(AFilename), FOverride(AOverride) {
    // The config info is made first because NewConnection hands it to every connection.
    VhConfigInfo = new TVhConfigInfo(this);
    VhConfigInfo->SetName(QStringLiteral("VhConfigInfo"));
    // Datasets need their connections, BindHandlers finds the datasets among the module's
    // children, and DataModuleCreate opens some of them, so it runs last, when every field and
    // handler is in place.
    CreateConnections();
    CreateUsedDataSets();
    CreateOtherDataSets();
    BindHandlers();
    RunCreationHandler([this] { DataModuleCreate(); });
}

TdtmMastCfg::~TdtmMastCfg() = default;

TVhSQLDatabase* TdtmMastCfg::NewConnection(const char* AName, const char* ADatabase) {
    // Made a child of the module, like every object built here, which is how BindHandlers'
    // findChildren reaches the datasets.
    auto* connection = new TVhSQLDatabase(this);
    connection->SetName(QLatin1String(AName));
    // All connections share the same provider text; they differ only in component name and in the
    // database name passed as the program name.
    connection->Options()->SetProviderSetting({TProviderValueType::Text, QStringLiteral("SQLOLEDB.1")});
    connection->SetVhConfigInfo(VhConfigInfo);
    connection->SetProgramName(QLatin1String(ADatabase));
    return connection;
}

TVhMSTable* TdtmMastCfg::NewTable(TVhSQLDatabase* AConnection, const char* AName, const char* ATableName) {
    auto* table = new TVhMSTable(this);
    table->SetName(QLatin1String(AName));
    table->SetConnection(AConnection);
    table->SetTableName(QLatin1String(ATableName));
    return table;
}

TVhMSQuery* TdtmMastCfg::NewQuery(TVhSQLDatabase* AConnection, const char* AName, const QString& ASQL) {
    auto* query = new TVhMSQuery(this);
    query->SetName(QLatin1String(AName));
    query->SetConnection(AConnection);
    query->SetSQL(ASQL);
    return query;
}

void TdtmMastCfg::CreateConnections() {
    // dbCAD and dbCADMain are two separate connections to CAD: CADGEO goes through dbCADMain, the
    // geo-area view and CFG_PGEO through dbCAD.
    dbCFG = NewConnection("dbCFG", "CFG");
    dbCAD = NewConnection("dbCAD", "CAD");
    dbCADMain = NewConnection("dbCADMain", "CAD");
    dbEmpMast = NewConnection("dbEmpMast", "EMPMAST");
    dbMCT_WEB = NewConnection("dbMCT_WEB", "MCT_WEB");
    dbOffense = NewConnection("dbOffense", "OFFENSE");
}

void TdtmMastCfg::CreateUsedDataSets() {
    tblCFGAGNCY = NewTable(dbCFG, "tblCFGAGNCY", "CFGAGNCY");
    // Reads the UseNIBRS flag of the agency row marked primary.
    qryIsNIBRS = NewQuery(dbCFG, "qryIsNIBRS",
                          QStringLiteral("SELECT     UseNIBRS\n"
                                         "FROM         CFGAGNCY\n"
                                         "WHERE     (\"PRIMARY\" = TRUE)"));
    tblCfgChoices = NewTable(dbCFG, "tblCfgChoices", "CfgChoices");
    // A query rather than a table: it holds the logo rows joined to the agency marked primary, and
    // GetLogoAsJpeg reads the first of them.
    tblCFGLOGO = NewQuery(dbCFG, "tblCFGLOGO",
                          QStringLiteral("SELECT L.*\n"
                                         "FROM CFGLOGO L\n"
                                         "LEFT JOIN CFGAGNCY A\n"
                                         "  ON L.AGENCY = A.UNIQUEKEY\n"
                                         "WHERE A.\"PRIMARY\" = TRUE"));
    tblAREACODE = NewTable(dbCFG, "tblAREACODE", "AREACODE");
    tblCFG_CAD = NewTable(dbCAD, "tblCFG_CAD", "vwvh_CfgGeoAreaNames");

    // The group and id parameters select at most the rows of one setting; OpenSharedIni is its
    // only user.
    qrySharedIni =
        NewQuery(dbCFG, "qrySharedIni",
                 QStringLiteral("SELECT /* 000046-000000 */\n"
                                "/* TdtmMastCfg.qrySharedIni to be used only by TdtmMastCfg.SharedIni "
                                "functions */\n"
                                "  VariableValue\n"
                                "FROM\n"
                                "  SHAREDINI\n"
                                "WHERE\n"
                                "  VariableGroup = :VariableGroup AND\n"
                                "  VariableId = :VariableId"));
    // SharedIniWriteString uses this statement only when a row for the group and id already
    // exists.
    qryUpdateSharedIni = NewQuery(dbCFG, "qryUpdateSharedIni",
                                  QStringLiteral("UPDATE SharedIni SET VariableGroup = :VariableGroup, "
                                                 "VariableId = :VariableId, VariableValue = :VariableValue\n"
                                                 "WHERE\n"
                                                 " VariableGroup = :VariableGroup \n"
                                                 "AND VariableId = :VariableId"));
    // The key of the new row comes from the database function, not from the AfterInsert handler.
    qryInsertSharedIni =
        NewQuery(dbCFG, "qryInsertSharedIni",
                 QStringLiteral("INSERT INTO SharedIni (VariableGroup, VariableId, "
                                "VariableValue,UniqueKey)\n"
                                "VALUES \n"
                                " (:VariableGroup, :VariableId, :VariableValue, fnvh_GetUniqueID())"));
    for (TVhMSQuery* query : {qrySharedIni, qryUpdateSharedIni, qryInsertSharedIni})
        DeclareStringParams(query);

    // The parameters are declared by hand: the return code, three inputs, and NextNumber.
    // GetNextNumber never sets NextNumber; it reads it back as the number, or as a description
    // when the code is non-zero.
    vhsp_GetNextNum = new TVhMSStoredProc(this);
    vhsp_GetNextNum->SetName(QStringLiteral("vhsp_GetNextNum"));
    vhsp_GetNextNum->SetConnection(dbCFG);
    vhsp_GetNextNum->SetStoredProcName(QStringLiteral("vhsp_GetNextNumber;1"));
    TParams& params = vhsp_GetNextNum->ParamList();
    params.CreateParam(ftInteger, QStringLiteral("RETURN_VALUE"), ptResult);
    params.CreateParam(ftString, QStringLiteral("NumberType"), ptInput);
    params.CreateParam(ftString, QStringLiteral("Agency"), ptInput);
    params.CreateParam(ftString, QStringLiteral("ServerKey"), ptInput);
    params.CreateParam(ftString, QStringLiteral("NextNumber"), ptInputOutput);
}

void TdtmMastCfg::CreateOtherDataSets() {
    tblCFGRACE = NewTable(dbCFG, "tblCFGRACE", "CFGRACE");
    tblCFGGEND = NewTable(dbCFG, "tblCFGGEND", "CFGGEND");
    tblCFGUNIT = NewTable(dbCFG, "tblCFGUNIT", "CFGUNIT");
    tblCFGGNXTN = NewTable(dbCFG, "tblCFGGNXTN", "CFGGNXTN");
    tblCFGRANK = NewTable(dbCFG, "tblCFGRANK", "CFGRANK");
    tblCFGPUNIT = NewTable(dbCFG, "tblCFGPUNIT", "CFGPUNIT");
    tblCFGPOSIT = NewTable(dbCFG, "tblCFGPOSIT", "CFGPOSIT");
    tblCFGINTEL = NewTable(dbCFG, "tblCFGINTEL", "CFGINTEL");
    tblCFGHAIR = NewTable(dbCFG, "tblCFGHAIR", "CFGHAIR");
    tblCFGEYES = NewTable(dbCFG, "tblCFGEYES", "CFGEYES");
    tblGANGCFG = NewTable(dbCFG, "tblGANGCFG", "GANGCFG");
    tblCFGSTATE = NewTable(dbCFG, "tblCFGSTATE", "CFGSTATE");
    tblNCICCode = NewTable(dbCFG, "tblNCICCode", "NCICCODE");
    tblVehClr = NewTable(dbCFG, "tblVehClr", "VEHCLR");
    tblVehStyle = NewTable(dbCFG, "tblVehStyle", "VEHSTYLE");
    tblNextNumber = NewTable(dbCFG, "tblNextNumber", "CfgNextNumber");
    tblCFGRACE_FBI = NewTable(dbCFG, "tblCFGRACE_FBI", "CFGRACE_FBI");
    tblCFGHAIR_FBI = NewTable(dbCFG, "tblCFGHAIR_FBI", "CFGHAIR_FBI");
    tblCFGEYES_FBI = NewTable(dbCFG, "tblCFGEYES_FBI", "CFGEYES_FBI");
    tblCFGGEND_FBI = NewTable(dbCFG, "tblCFGGEND_FBI", "CFGGEND_FBI");
    tblCFGServer = NewTable(dbCFG, "tblCFGServer", "CfgServer");
    tblCfgApp = NewTable(dbCFG, "tblCfgApp", "CfgAGNCYAPP");
    // Application rows are ordered by description, then by type.
    tblCfgApp->SetOrderFields(QStringLiteral("Description, Type"));
    tblIBRSXRef = NewTable(dbCFG, "tblIBRSXRef", "CFGIBRS");
    tblCFGDivisions = NewTable(dbCFG, "tblCFGDivisions", "CFGDIVISIONS");
    tblCFGDivisions->SetOrderFields(QStringLiteral("Division"));
    tblCfgTerminateReason = NewTable(dbCFG, "tblCfgTerminateReason", "CfgTerminateReason");
    tblCfgStates = NewTable(dbCFG, "tblCfgStates", "CFGSTATES");

    qryConfig = NewQuery(dbCFG, "qryConfig",
                         QStringLiteral("SELECT DISTINCT GroupID FROM CfgChoices ORDER BY GroupID"));
    qryGetOrgFromOrg_Abbrev =
        NewQuery(dbCFG, "qryGetOrgFromOrg_Abbrev",
                 QStringLiteral("SELECT ORG FROM CFGAGNCY WHERE ORG_ABBREV = :ORG_ABBREV"));
    qryCfgServer = NewQuery(dbCFG, "qryCfgServer", QStringLiteral("SELECT * FROM CfgServer"));
    qryIBRSCfg = NewQuery(dbCFG, "qryIBRSCfg", QStringLiteral("SELECT * FROM CFGIBRS"));
    qryCfgGEND = NewQuery(dbCFG, "qryCfgGEND", QStringLiteral("SELECT * FROM CFGGEND ORDER BY CODE"));
    qryCFGRace = NewQuery(dbCFG, "qryCFGRace", QStringLiteral("SELECT * FROM CFGRACE ORDER BY CODE"));
    qryCFGLOGOList = NewQuery(dbCFG, "qryCFGLOGOList",
                              QStringLiteral("SELECT * FROM CFGLOGO WHERE AGENCY = :CurrentAgency"));
    qryCfgCourt =
        NewQuery(dbCFG, "qryCfgCourt", QStringLiteral("SELECT * FROM CfgCourtTypes ORDER BY CourtCode"));
    // Each unit row also carries an "In Use" count of EMPMAST employees whose UNIT equals the
    // unit's ORG_UNIT.
    qryCFGUnits =
        NewQuery(dbCFG, "qryCFGUnits",
                 QStringLiteral("SELECT U.*, (SELECT COUNT(*) FROM EMPMAST E WHERE E.UNIT = U.ORG_UNIT) "
                                "AS \"In Use\" FROM CFGUNIT U ORDER BY U.ORG_ABBREV, U.ORG_UNIT"));
    qryCfgSRR = NewQuery(dbCFG, "qryCfgSRR", QStringLiteral("SELECT * FROM CfgSRR"));
    // Id and value pairs of the KXR_SectionCfg group in SHAREDINI.
    qryOffSectionCfg = NewQuery(dbCFG, "qryOffSectionCfg",
                                QStringLiteral("SELECT VariableId, VariableValue FROM SHAREDINI "
                                               "WHERE VariableGroup = 'KXR_SectionCfg'"));
    qryCfgCountry = NewQuery(dbCFG, "qryCfgCountry", QStringLiteral("SELECT * FROM CfgCountry"));
    qryProperty = NewQuery(dbCFG, "qryProperty", QStringLiteral("SELECT * FROM CfgPropertyType"));
    qryCfgBusinessTypeStandard = NewQuery(dbCFG, "qryCfgBusinessTypeStandard",
                                          QStringLiteral("SELECT * FROM CfgBusinessTypeStandard"));
    qryCfgBusinessType =
        NewQuery(dbCFG, "qryCfgBusinessType", QStringLiteral("SELECT * FROM CfgBusinessType"));
    spPropertyConfig = new TVhMSStoredProc(this);
    spPropertyConfig->SetName(QStringLiteral("spPropertyConfig"));
    spPropertyConfig->SetConnection(dbCFG);
    spPropertyConfig->SetStoredProcName(QStringLiteral("vhsp_GetPropertyItemUCRConfiguration;1"));

    tblCADGEO = NewTable(dbCADMain, "tblCADGEO", "CADGEO");
    // CADGEO is read-only through this table and places no record locks.
    tblCADGEO->SetReadOnly(true);
    tblCADGEO->SetRecordLocksMake(false);
    qryCADGEO = NewQuery(dbCADMain, "qryCADGEO", QStringLiteral("SELECT * FROM CADGEO"));
    tblCFG_PGEO = NewTable(dbCAD, "tblCFG_PGEO", "CFG_PGEO");

    tblEmpMast = NewTable(dbEmpMast, "tblEmpMast", "EMPMAST");
    // Both the table and the query over EMPMAST get CALLNOTRIM, and each has its own calc handler
    // bound in BindHandlers.
    DeclareCallNoTrim(tblEmpMast);
    qryEmpMast = NewQuery(dbEmpMast, "qryEmpMast", QStringLiteral("SELECT * FROM EMPMAST"));
    DeclareCallNoTrim(qryEmpMast);
    tblCFG_EMPMAST_ID_TYPE = NewTable(dbEmpMast, "tblCFG_EMPMAST_ID_TYPE", "CFG_EMPMAST_ID_TYPE");
    tblCfgEmpMastHistType = NewTable(dbEmpMast, "tblCfgEmpMastHistType", "CfgEmpMastHistType");
    tblCfgEmpMastHistFields = NewTable(dbEmpMast, "tblCfgEmpMastHistFields", "CfgEmpMastHistFields");
    qryEmpMastHistoryAvailableFields = NewQuery(dbEmpMast, "qryEmpMastHistoryAvailableFields",
                                                QStringLiteral("SELECT * FROM CfgEmpMastHistFields"));

    tblPAGE_GTW = NewTable(dbMCT_WEB, "tblPAGE_GTW", "PAGE_GTW");
    tblPAGE_TXQ = NewTable(dbMCT_WEB, "tblPAGE_TXQ", "PAGE_TXQ");

    tblCfgSolvabilityQuestions = NewTable(dbOffense, "tblCfgSolvabilityQuestions", "CfgSolvabilityQuestions");
    qryCfgSolvabilityRecommendations =
        NewQuery(dbOffense, "qryCfgSolvabilityRecommendations",
                 QStringLiteral("SELECT * FROM CfgSolvabilityRecommendations"));
    qryCfgSolvabilityCheck =
        NewQuery(dbOffense, "qryCfgSolvabilityCheck", QStringLiteral("SELECT * FROM CfgSolvabilityCheck"));
    qryCfgCaseRoles = NewQuery(dbOffense, "qryCfgCaseRoles", QStringLiteral("SELECT * FROM CfgCaseRoles"));
    qryCfgCaseActivity =
        NewQuery(dbOffense, "qryCfgCaseActivity", QStringLiteral("SELECT * FROM CfgCaseActivity"));
}

void TdtmMastCfg::BindHandlers() {
    // Statements, procedures, code tables read as they are, and the three
    // datasets with handlers of their own get no new-key handler.
    static const QSet<QString> ownKeyOrNone = {QStringLiteral("qryCADGEO"),
                                               QStringLiteral("qryCfgServer"),
                                               QStringLiteral("qryIBRSCfg"),
                                               QStringLiteral("tblIBRSXRef"),
                                               QStringLiteral("qryIsNIBRS"),
                                               QStringLiteral("qrySharedIni"),
                                               QStringLiteral("qryUpdateSharedIni"),
                                               QStringLiteral("qryInsertSharedIni"),
                                               QStringLiteral("tblCFGGEND_FBI"),
                                               QStringLiteral("qryCfgCourt"),
                                               QStringLiteral("qryCfgSolvabilityCheck"),
                                               QStringLiteral("qryCfgSolvabilityRecommendations"),
                                               QStringLiteral("qryCfgCaseRoles"),
                                               QStringLiteral("qryCfgSRR"),
                                               QStringLiteral("qryOffSectionCfg"),
                                               QStringLiteral("vhsp_GetNextNum"),
                                               QStringLiteral("qryCfgCountry"),
                                               QStringLiteral("spPropertyConfig"),
                                               QStringLiteral("qryEmpMastHistoryAvailableFields"),
                                               QStringLiteral("qryCfgBusinessTypeStandard"),
                                               QStringLiteral("qryCfgBusinessType"),
                                               QStringLiteral("qryCfgCaseActivity"),
                                               QStringLiteral("qryCFGLOGOList"),
                                               QStringLiteral("qryCFGUnits")};
    // Only direct children, i.e. the datasets made above, are visited, and their Name is the one
    // given to NewTable or NewQuery, so the list must use exactly those names. Every other dataset
    // gets a fresh UniqueKey after each insert.
    for (TCustomDADataSet* dataSet : findChildren<TCustomDADataSet*>(Qt::FindDirectChildrenOnly))
        if (!ownKeyOrNone.contains(dataSet->Name()))
            dataSet->AfterInsert = [this](TCustomDADataSet* DataSet) { AllDataSetsAfterInsert(DataSet); };
    // These two listed datasets get handlers of their own, which at present call the general one.
    qryCFGLOGOList->AfterInsert = [this](TCustomDADataSet* DataSet) { qryCFGLOGOListAfterInsert(DataSet); };
    qryCFGUnits->AfterInsert = [this](TCustomDADataSet* DataSet) { qryCFGUnitsAfterInsert(DataSet); };
    // Without these bindings the calculated CALLNOTRIM field stays empty.
    tblEmpMast->OnCalcFields = [this](TCustomDADataSet* DataSet) { tblEmpMastCalcFields(DataSet); };
    qryEmpMast->OnCalcFields = [this](TCustomDADataSet* DataSet) { qryEmpMastCalcFields(DataSet); };
    // Stamps the time and the user before each save of a property type.
    qryProperty->BeforePost = [this](TCustomDADataSet* DataSet) { qryPropertyBeforePost(DataSet); };
    // Stops a court row from being saved without both code and name.
    qryCfgCourt->BeforePost = [this](TCustomDADataSet* DataSet) { qryCfgCourtBeforePost(DataSet); };
}

void TdtmMastCfg::DataModuleCreate() {
    // The overlay is set before the first SHAREDINI read, so every query below runs with the
    // overridden login.
    if (FOverride)
        VhConfigInfo->SetConnectionStringOverlay(SqlLoginOverlay(FConfigFilename));
    const QString juvenileAges = QStringLiteral("JuvenileAges");
    // Each juvenile age falls back to 18 when its row is missing or its value is not an integer.
    FJuvenileSuspectAge = SharedIniReadInteger(juvenileAges, QStringLiteral("S"), 18);
    FJuvenileVictimAge = SharedIniReadInteger(juvenileAges, QStringLiteral("V"), 18);
    FJuvenileAge = SharedIniReadInteger(juvenileAges, QStringLiteral("General"), 18);
    tblEMPMAST_TableName = tblEmpMast->TableName();
    SetOrderFields(tblCFGAGNCY, QStringLiteral("\"PRIMARY\", ORG_ABBREV"));
    SetOrderFields(tblNextNumber, QStringLiteral("TYPE"));
    SetOrderFields(tblCFGUNIT, QStringLiteral("ORG_ABBREV, ORG_UNIT, GEO_PRIMARY_AREA"));
    SetOrderFields(tblCFG_PGEO, QStringLiteral("GEO_PRIMARY_AREA"));
    SetOrderFields(tblCFGRANK, QStringLiteral("RANK"));
    SetOrderFields(tblCFGPUNIT, QStringLiteral("UNITPOS"));
    SetOrderFields(tblCFGPOSIT, QStringLiteral("POSITION"));
    // Mobile installs skip both the area code and the geo-area view. ReadGeoAreaNames then finds
    // the view closed and uses the fixed captions.
    if (!VhConfigInfo->IsMobile())
        ReadAreaValues();
    SetOrderFields(tblCfgTerminateReason, QStringLiteral("Description"));
    SetOrderFields(tblCfgEmpMastHistType, QStringLiteral("Description"));
    SetOrderFields(tblCFGHAIR, QStringLiteral("CODE"));
    SetOrderFields(tblCFGEYES, QStringLiteral("CODE"));
    SetOrderFields(tblCFGSTATE, QStringLiteral("CODE"));
    SetOrderFields(tblCfgStates, QStringLiteral("State"));
    SetOrderFields(tblCFGRACE_FBI, QStringLiteral("FBI_RACECODE"));
    SetOrderFields(tblCFGHAIR_FBI, QStringLiteral("FBI_HAIRCODE"));
    SetOrderFields(tblCFGEYES_FBI, QStringLiteral("FBI_EYESCODE"));
    SetOrderFields(tblNCICCode, QStringLiteral("DESCRIPT"));
    SetOrderFields(tblGANGCFG, QStringLiteral("NAME"));
    SetOrderFields(tblVehClr, QStringLiteral("DESCRIPT"));
    SetOrderFields(tblVehStyle, QStringLiteral("BODYSTYLE"));
    SetOrderFields(tblCADGEO, QStringLiteral("STREET"));
    if (!VhConfigInfo->IsMobile())
        tblCFG_CAD->Open();
    // Runs after the view may have been opened above: an open view supplies the captions, a closed
    // one the defaults.
    ReadGeoAreaNames();
    SetOrderBy(qryEmpMast, QStringLiteral("CALLNO"));
    SetOrderFields(tblEmpMast, QStringLiteral("CALLNO"));
    SetOrderFields(tblPAGE_GTW, QStringLiteral("GATEWAY"));
    SetOrderFields(tblCfgChoices, QStringLiteral("GroupID, Priority, LongDescr"));
}

void TdtmMastCfg::ReadAreaValues() {
    tblAREACODE->Open();
    // Only the first row's AREACODE is read.
    MastCfgAreaInfo.AreaCode = tblAREACODE->FieldByName(QStringLiteral("AREACODE"))->AsString();
    tblAREACODE->Close();
}

void TdtmMastCfg::ReadGeoAreaNames() {
    // With the view closed, GeoAreaNames keeps whatever it held before, and only the three
    // captions are set.
    if (!tblCFG_CAD->Active()) {
        MastCfgAreaInfo.ZoneCaption = QStringLiteral("ZONE");
        MastCfgAreaInfo.DistrictCaption = QStringLiteral("DIST");
        MastCfgAreaInfo.GridCaption = QStringLiteral("GRID");
        return;
    }
    MastCfgAreaInfo.GeoAreaNames.clear();
    for (const QString& column : GeoAreaNameColumns)
        MastCfgAreaInfo.GeoAreaNames.append(tblCFG_CAD->FieldByName(column)->AsString());
    MastCfgAreaInfo.ZoneCaption = MastCfgAreaInfo.GeoAreaNames.at(0);
    MastCfgAreaInfo.DistrictCaption = MastCfgAreaInfo.GeoAreaNames.at(1);
    MastCfgAreaInfo.GridCaption = MastCfgAreaInfo.GeoAreaNames.at(2);
    // Closed once read; the values stay in MastCfgAreaInfo.
    tblCFG_CAD->Close();
}

// ---- agency ----

QString TdtmMastCfg::CurrentAgencyAbbrev() const {
    // On mobile the agency comes from the USER_DATA section of the local settings file, not from
    // the login.
    if (VhConfigInfo->IsMobile())
        return TIniFileReader::FromFile(VhConfigInfo->VarnholtIni())
            .ReadString(QStringLiteral("USER_DATA"), QStringLiteral("Agency"), QString());
    // With no access module or nobody logged in, the result is empty, and CurrentAgencyColumnText
    // then filters for the primary agency.
    if (!dtmAccess || dtmAccess->UserName().isEmpty())
        return QString();
    return dtmAccess->GetUserPrimaryAgency(dtmAccess->UserName());
}

QString TdtmMastCfg::GetAgencyInfo(const QString& AInfo) {
    QString result;
    try {
        // The filter set inside this call stays in force until the step below removes it.
        result = CurrentAgencyColumnText(AInfo);
    } catch (const std::exception&) {
        result = kNoAgencyInfo;
    }
    // The filter goes also after a failure: the table serves other readers.
    try {
        // An empty filter shows every row again. If clearing it fails, the result becomes "XXXX"
        // even when the read succeeded.
        tblCFGAGNCY->SetFilter({});
    } catch (const std::exception&) {
        result = kNoAgencyInfo;
    }
    return result;
}

QString TdtmMastCfg::CurrentAgencyColumnText(const QString& AInfo) {
    // An open table is refreshed so that rows changed elsewhere are seen; a closed one is opened.
    if (tblCFGAGNCY->Active())
        tblCFGAGNCY->Refresh();
    else
        tblCFGAGNCY->Open();
    const QString abbrev = CurrentAgencyAbbrev();
    if (abbrev.isEmpty())
        tblCFGAGNCY->SetFilter([](TCustomDADataSet* DataSet) {
            return DataSet->FieldByName(QStringLiteral("PRIMARY"))->AsBoolean();
        });
    else
        // Other programs of the suite write abbreviations in any letter case.
        tblCFGAGNCY->SetFilter([abbrev](TCustomDADataSet* DataSet) {
            return DataSet->FieldByName(QStringLiteral("ORG_ABBREV"))
                       ->AsString()
                       .compare(abbrev, Qt::CaseInsensitive) == 0;
        });
    // If the filtered set is empty, because no agency matches or none is primary, the result is
    // "XXXX".
    return tblCFGAGNCY->IsEmpty() ? kNoAgencyInfo : AgencyColumnText(tblCFGAGNCY, AInfo);
}

QString TdtmMastCfg::GetAgencyName() {
    // Follows the same "XXXX" rules as GetAgencyInfo.
    return GetAgencyInfo(QStringLiteral("NAME"));
}

const QImage* TdtmMastCfg::GetLogoAsJpeg() {
    // A decoded logo is cached for the module's lifetime, so later changes in CFGLOGO are not
    // seen. A null logo leaves the cache empty, so every later call queries again.
    if (FPrimaryAgencyLogo)
        return FPrimaryAgencyLogo.get();
    // Only a table opened here is closed again, and the scope guard also closes it when decoding
    // throws.
    const bool opened = !tblCFGLOGO->Active();
    if (opened)
        tblCFGLOGO->Open();
    const auto closeAgain = qScopeGuard([this, opened] {
        if (opened)
            tblCFGLOGO->Close();
    });
    tblCFGLOGO->First();
    const TField* logo = tblCFGLOGO->FieldByName(QStringLiteral("AgencyLogo"));
    // A value that is not null but has no bytes leaves a null QImage, which is cached and returned
    // instead of null.
    if (!logo->IsNull()) {
        FPrimaryAgencyLogo = std::make_unique<QImage>();
        const QByteArray bytes = logo->Value().toByteArray();
        if (!bytes.isEmpty() && !FPrimaryAgencyLogo->loadFromData(bytes, "JPEG"))
            throw Exception(QStringLiteral("The agency logo is not a valid JPEG image"));
    }
    return FPrimaryAgencyLogo.get();
}

QString TdtmMastCfg::GetEmployeeDivision(const QString& sPerno) {
    // The employee's DIVISION holds a CFGDivisions key, and that row's DIVISION text is returned;
    // an empty first result skips the second query.
    const QString division =
        GetSQLValue(dbEmpMast, QStringLiteral("SELECT DIVISION FROM EMPMAST WHERE PERNO = :PERNO"), {sPerno})
            .toString();
    if (division.isEmpty())
        return QString();
    return GetSQLValue(
               dbCFG,
               QStringLiteral("SELECT DIVISION FROM CFGDivisions WHERE UNIQUEKEY = :DIVISIONFOREIGNKEY"),
               {division})
        .toString();
}

// ---- next numbers and server key ----

QString TdtmMastCfg::GetNextNumber(const QString& sWhatType, const QString& sAgency) {
    try {
        // An empty agency means the current user's abbreviation, which is "XXXX" when the lookup
        // fails and is passed on as it is.
        const QString agency = sAgency.isEmpty() ? GetAgencyInfo(QStringLiteral("ABBREV")) : sAgency;
        const QString serverKey = VhConfigInfo->ServerKey();
        vhsp_GetNextNum->ParamByName(QStringLiteral("NumberType"))->SetAsString(sWhatType);
        vhsp_GetNextNum->ParamByName(QStringLiteral("Agency"))->SetAsString(agency);
        vhsp_GetNextNum->ParamByName(QStringLiteral("ServerKey"))->SetAsString(serverKey);
        vhsp_GetNextNum->ExecProc();
        const int code = vhsp_GetNextNum->ParamByName(QStringLiteral("RETURN_VALUE"))->AsInteger();
        const QString nextNumber = vhsp_GetNextNum->ParamByName(QStringLiteral("NextNumber"))->AsString();
        // Code 0 means success, and the number comes back trimmed.
        if (code == 0)
            return nextNumber.trimmed();
        const QStringList lines = {
            QStringLiteral("Could not obtain next number for ") + QCoreApplication::applicationName() +
                QStringLiteral(".  "),
            QStringLiteral("Please contact your administrator with the following information:  "),
            QStringLiteral("Error returned by vhsp_GetNextNumber.  "),
            QStringLiteral("Code: ") + QString::number(code),
            QStringLiteral("Description: ") + nextNumber,
            QStringLiteral("Number Type: ") + sWhatType,
            QStringLiteral("Agency: ") + agency,
            QStringLiteral("Server Key: ") + serverKey,
        };
        // Any other code shows the details in a dialog and then falls through to the error text.
        TDialogs::MessageDlg(lines.join(QStringLiteral("\r\n")), mtError, mbOK);
    } catch (const std::exception&) {
        // The caller learns of any failure from the result alone.
    }
    // Reached after a non-zero code and after any std::exception.
    return kNextNumberError;
}

QString TdtmMastCfg::GetServerKey(const QString& AAgencyAbbrev) {
    // Without an abbreviation, the first primary agency's key is read, and an empty result does
    // not throw.
    if (AAgencyAbbrev.isEmpty())
        return GetSQLValue(dbCFG,
                           QStringLiteral("SELECT ServerKey FROM CfgAgncy WHERE \"PRIMARY\" = TRUE LIMIT 1"))
            .toString();
    const QVariant key = GetSQLValue(
        dbCFG, QStringLiteral("SELECT ServerKey FROM CfgAgncy WHERE Org_Abbrev = :AgencyAbbrev LIMIT 1"),
        {AAgencyAbbrev});
    // A named agency with no matching row gives a null value and throws.
    if (key.isNull())
        throw Exception(QStringLiteral("Agency '%1' does not exist in table CfgAgncy.").arg(AAgencyAbbrev));
    return key.toString();
}

// ---- shared settings ----

void TdtmMastCfg::OpenSharedIni(const QString& AGroup, const QString& AIdent) {
    // Closing first lets the one shared query be reopened with new parameters.
    qrySharedIni->Close();
    qrySharedIni->ParamByName(QStringLiteral("VariableGroup"))->SetAsString(AGroup);
    qrySharedIni->ParamByName(QStringLiteral("VariableId"))->SetAsString(AIdent);
    qrySharedIni->Open();
}

QString TdtmMastCfg::SharedIniReadString(const QString& ASection, const QString& AIdent,
                                         const QString& ADefault) {
    OpenSharedIni(ASection, AIdent);
    // A missing row gives ADefault, but a row holding empty text gives empty text, not the
    // default.
    const QString result = qrySharedIni->IsEmpty()
                               ? ADefault
                               : qrySharedIni->FieldByName(QStringLiteral("VariableValue"))->AsString();
    qrySharedIni->Close();
    return result;
}

int TdtmMastCfg::SharedIniReadInteger(const QString& ASection, const QString& AIdent, int ADefault) {
    bool isInteger = false;
    // The default goes in as text so that a missing row parses back to it; a stored non-integer
    // such as "abc" also gives ADefault.
    const int value = SharedIniReadString(ASection, AIdent, QString::number(ADefault)).toInt(&isInteger);
    return isInteger ? value : ADefault;
}

bool TdtmMastCfg::SharedIniReadBool(const QString& ASection, const QString& AIdent, bool ADefault) {
    // A true default is passed as "-1", which TextToBool reads as true; a stored value that is
    // neither a number nor True or False makes TextToBool throw.
    return TextToBool(
        SharedIniReadString(ASection, AIdent, ADefault ? QStringLiteral("-1") : QStringLiteral("0")));
}

bool TdtmMastCfg::SharedIniCheckIfExist(const QString& VariableGroup, const QString& VariableId) {
    OpenSharedIni(VariableGroup, VariableId);
    const bool exists = !qrySharedIni->IsEmpty();
    qrySharedIni->Close();
    return exists;
}

void TdtmMastCfg::SharedIniWriteString(const QString& VariableGroup, const QString& VariableId,
                                       const QString& VariableValue) {
    try {
        TVhMSQuery* statement =
            SharedIniCheckIfExist(VariableGroup, VariableId) ? qryUpdateSharedIni : qryInsertSharedIni;
        statement->Close();
        statement->ParamByName(QStringLiteral("VariableGroup"))->SetAsString(VariableGroup);
        statement->ParamByName(QStringLiteral("VariableId"))->SetAsString(VariableId);
        statement->ParamByName(QStringLiteral("VariableValue"))->SetAsString(VariableValue);
        statement->ExecSQL();
    } catch (const std::exception& error) {
        // Any failure, the existence check included, is shown in a dialog and not passed on, so
        // callers cannot tell that a write failed.
        TDialogs::MessageDlg(
            ExceptionMessage(error) + QStringLiteral(" / Procedure : TdtmMastCfg.SharedIniWriteString"),
            mtError, mbOK);
    }
}

// ---- handlers ----

void TdtmMastCfg::AllDataSetsAfterInsert(TCustomDADataSet* DataSet) {
    // The 32 hex digits of a new GUID form 11 groups (2 digits, then 3 each), each written as two
    // base-64 digits: 22 characters.
    DataSet->FieldByName(QStringLiteral("UniqueKey"))->SetAsString(NewUniqueKey());
}

void TdtmMastCfg::qryCFGLOGOListAfterInsert(TCustomDADataSet* DataSet) {
    AllDataSetsAfterInsert(DataSet);
}

void TdtmMastCfg::qryCFGUnitsAfterInsert(TCustomDADataSet* DataSet) {
    AllDataSetsAfterInsert(DataSet);
}

void TdtmMastCfg::tblEmpMastCalcFields(TCustomDADataSet* DataSet) {
    SetCallNoTrim(DataSet);
}

void TdtmMastCfg::qryEmpMastCalcFields(TCustomDADataSet* DataSet) {
    SetCallNoTrim(DataSet);
}

void TdtmMastCfg::qryPropertyBeforePost(TCustomDADataSet* DataSet) {
    // Local time of the running machine.
    DataSet->FieldByName(QStringLiteral("LastModified"))->SetAsDateTime(QDateTime::currentDateTime());
    // Left blank when no access module exists.
    DataSet->FieldByName(QStringLiteral("ModifiedBy"))
        ->SetAsString(dtmAccess ? dtmAccess->GetLoginPERNO(dtmAccess->UserName()) : QString());
}

void TdtmMastCfg::qryCfgCourtBeforePost(TCustomDADataSet* DataSet) {
    // A value made only of spaces counts as blank.
    const bool noCode = DataSet->FieldByName(QStringLiteral("CourtCode"))->AsString().trimmed().isEmpty();
    const bool noName = DataSet->FieldByName(QStringLiteral("CourtDesc"))->AsString().trimmed().isEmpty();
    QString message;
    if (noCode && noName)
        message = QStringLiteral("Court Code and Court Name cannot be blank");
    else if (noCode)
        message = QStringLiteral("Court Code cannot be blank");
    else if (noName)
        message = QStringLiteral("Court Name cannot be blank");
    else
        return;
    TDialogs::MessageDlg(message, mtInformation, mbOK);
    // Thrown after the message, so the save stops and the row is not posted.
    throw EAbort();
}
