/*
 * Builds the charge data module: a configuration database connection, the list of active charges,
 * the UCR and NIBRS code cross-reference rows and crime categories of one charge, and the
 * violation-type list, each query paired with a data source. The constructor wires the handlers
 * shared by every dataset: a new row gets a fresh unique key, and a posted or deleted detail row
 * is refreshed in place. DataModuleCreate then opens the two code queries and makes the charge
 * list the master. From then on each scroll of the master reopens the three detail queries with
 * the charge number of the master's current row, then calls the after-scroll handler the master
 * had before. SetChargesMasterDetail can move that role to another dataset and gives the old
 * master its own handler back.
 */
#include "charges/dmCharges.h"

#include "config/SqlLoginOverlay.h"
#include "config/VhConfigInfo.h"
#include "db/VhDBLib.h"
#include "db/VhSQLDatabase.h"
#include "db/VhUniqueID.h"
#include "platform/ui/ApplicationErrors.h"
#include "platform/ui/DataSource.h"

// Global instance pointer; this file only initializes it to null.
TdtmCharges* dtmCharges = nullptr;

namespace {

// Serves both as the parameter name of the three detail queries and as the master column that
// DataModuleCreate passes by default.
const QString kChargeNum = QStringLiteral("ChargeNum");

// The statement of the UCR (type 1) or NIBRS (type 2) codes of one charge,
// the code columns named after the kind.
QString CodeXrefSQL(const QString& ACodeName, int ATypeID, const QString& ATypeComment) {
    return QStringLiteral(
               "SELECT\n"
               "  F.*,\n"
               "  C.Code %1Code,\n"
               "  C.Description %1Description,\n"
               "  C.Code || ' - ' || C.Description %1CodeDescr\n"
               "FROM\n"
               "  FssUcrNibrsXref F\n"
               "  LEFT JOIN CfgUcrNibrsChoices C ON (F.CodeID = C.CodeID)\n"
               "WHERE\n"
               "  F.TypeID = %2 /* %3 */ AND\n"
               "  F.ChargeNum = :ChargeNum\n"
               "ORDER BY\n"
               "  F.ChargeNum;")
        .arg(ACodeName)
        .arg(ATypeID)
        .arg(ATypeComment);
}

}  // namespace

// No override, so DataModuleCreate leaves the connection string as the config info supplies it.
TdtmCharges::TdtmCharges(QObject* AOwner) : TdtmCharges(AOwner, false, QString()) {}

// Sets the override flag, so DataModuleCreate applies the SQL login overlay read from AFilename.
TdtmCharges::TdtmCharges(QObject* AOwner, const QString& AFilename) : TdtmCharges(AOwner, true, AFilename) {}

// Both public constructors end here. Every component below is created with this module as its
// owner.
TdtmCharges::TdtmCharges(QObject* AOwner, bool AOverride, const QString& AFilename)
    : TComponent(AOwner), FOverride(AOverride), FConfigFilename(AFilename) {
    VhConfigInfo = new TVhConfigInfo(this);
    VhConfigInfo->SetName(QStringLiteral("VhConfigInfo"));
    dbCfg = new TVhSQLDatabase(this);
    dbCfg->SetName(QStringLiteral("dbCfg"));
    dbCfg->Options()->SetProviderSetting({TProviderValueType::Text, QStringLiteral("SQLOLEDB.1")});
    dbCfg->SetVhConfigInfo(VhConfigInfo);
    dbCfg->SetProgramName(QStringLiteral("CFG"));

    // Only active charges, ordered by FSN and then by ACL descending. It takes no parameter, and
    // DataModuleCreate makes it the default master of the detail queries.
    tblFSS_AFIS = NewQuery("tblFSS_AFIS", QStringLiteral("SELECT\n"
                                                         "  *\n"
                                                         "FROM\n"
                                                         "  FSS_AFIS\n"
                                                         "WHERE\n"
                                                         "  INACTIVE = FALSE\n"
                                                         "ORDER BY\n"
                                                         "  FSN,  ACL DESC"));
    // The window shows once the first rows are read; the rest follow in steps.
    tblFSS_AFIS->SetFetchAll(false);
    // The row is read again once its lock is taken, so that editing starts from what
    // another workstation saved last rather than from what the list read earlier.
    dtsFSS_AFIS = NewDataSource("dtsFSS_AFIS", tblFSS_AFIS);

    // UCR rows carry TypeID 1 and NIBRS rows TypeID 2 in the same table. Both queries share one
    // shape of update statements.
    tblFssUcrXref = NewCodeXref("tblFssUcrXref", "Ucr", 1, "1 = UCR");
    dsFssUcrXref = NewDataSource("dsFssUcrXref", tblFssUcrXref);
    usqlFssUcrXref = NewCodeXrefUpdateSQL("usqlFssUcrXref");
    // Posting, inserting and deleting run the update object's statements against FssUcrNibrsXref
    // alone. Those statements list only the table's own columns, so the joined code columns are
    // never written.
    tblFssUcrXref->SetUpdateObject(usqlFssUcrXref);

    tblFssNibrsXref = NewCodeXref("tblFssNibrsXref", "Nibrs", 2, "2 = NIBRS");
    dsFssNibrsXref = NewDataSource("dsFssNibrsXref", tblFssNibrsXref);
    usqlFssNibrsXref = NewCodeXrefUpdateSQL("usqlFssNibrsXref");
    tblFssNibrsXref->SetUpdateObject(usqlFssNibrsXref);

    // Must come before the handler loops below, because they include tblFSS_Category.
    CreateCategories();

    qryViolationTypes = NewQuery("qryViolationTypes", QStringLiteral("SELECT\n"
                                                                     "  UniqueKey,\n"
                                                                     "  Description,\n"
                                                                     "  Include\n"
                                                                     "FROM\n"
                                                                     "  CfgViolationTypes\n"
                                                                     "ORDER BY SortOrder"));
    qryViolationTypes->SetRefreshOptions({});
    dsViolationTypes = NewDataSource("dsViolationTypes", qryViolationTypes);

    // Every dataset here, the master included, needs a UniqueKey field, because
    // AllDataSetsAfterInsert fills it on insert.
    for (TVhMSQuery* dataSet :
         {tblFSS_AFIS, tblFssUcrXref, tblFssNibrsXref, tblFSS_Category, qryViolationTypes})
        dataSet->AfterInsert = [this](TCustomDADataSet* DataSet) { AllDataSetsAfterInsert(DataSet); };
    // Only the three detail queries are handled here. Their ChargeNum parameter is typed integer
    // to match the value MasterAfterScroll passes, and after a post or delete each of them is
    // re-read.
    for (TVhMSQuery* detail : {tblFssUcrXref, tblFssNibrsXref, tblFSS_Category}) {
        detail->ParamByName(kChargeNum)->SetDataType(ftInteger);
        detail->AfterPost = [this](TCustomDADataSet* DataSet) { AfterPostDelete(DataSet); };
        detail->AfterDelete = [this](TCustomDADataSet* DataSet) { AfterPostDelete(DataSet); };
    }
    // DataModuleCreate runs only after every component above exists, because it opens queries and
    // hooks the master.
    RunCreationHandler([this] { DataModuleCreate(); });
}

TdtmCharges::~TdtmCharges() {
    // A master outside the module must not call into it once it is gone.
    GiveBackMasterAfterScroll();
}

// Every query shares the one connection dbCfg.
TVhMSQuery* TdtmCharges::NewQuery(const char* AName, const QString& ASQL) {
    auto* query = new TVhMSQuery(this);
    query->SetName(QLatin1String(AName));
    query->SetConnection(dbCfg);
    query->SetSQL(ASQL);
    return query;
}

TDataSource* TdtmCharges::NewDataSource(const char* AName, TCustomDADataSet* ADataSet) {
    auto* source = new TDataSource(this);
    source->SetName(QLatin1String(AName));
    source->SetDataSet(ADataSet);
    return source;
}

// Declares the persistent fields of a code query, with the code columns prefixed by the kind. The
// description width 107 is the 4-character code, plus the 3 characters of " - ", plus the
// 100-character description, matching the CodeDescr expression.
TVhMSQuery* TdtmCharges::NewCodeXref(const char* AName, const char* ACodeName, int ATypeID,
                                     const char* ATypeComment) {
    const QString codeName = QLatin1String(ACodeName);
    TVhMSQuery* query = NewQuery(AName, CodeXrefSQL(codeName, ATypeID, QLatin1String(ATypeComment)));
    query->AddField(kChargeNum, ftInteger);
    query->AddField(QStringLiteral("CodeID"), ftInteger);
    query->AddField(QStringLiteral("Default"), ftBoolean);
    query->AddField(QStringLiteral("TypeID"), ftInteger);
    query->AddField(codeName + QStringLiteral("Code"), ftString, 4);
    query->AddField(codeName + QStringLiteral("CodeDescr"), ftString, 107);
    query->AddField(codeName + QStringLiteral("Description"), ftString, 100);
    query->AddField(QStringLiteral("UNIQUEKEY"), ftString, 22);
    return query;
}

// One set of statements serves both code queries, because both write FssUcrNibrsXref. Rows are
// found by their old unique key, so an edit that changes UNIQUEKEY still reaches the right row.
// "Default" is quoted because it is an SQL keyword.
TMSUpdateSQL* TdtmCharges::NewCodeXrefUpdateSQL(const char* AName) {
    auto* update = new TMSUpdateSQL(this);
    update->SetName(QLatin1String(AName));
    update->SetModifySQL(
        QStringLiteral("update FssUcrNibrsXref\n"
                       "set\n"
                       "  CodeID = :CodeID, \n"
                       "  ChargeNum = :ChargeNum, \n"
                       "  TypeID = :TypeID, \n"
                       "  \"Default\" = :Default, \n"
                       "  UNIQUEKEY = :UNIQUEKEY\n"
                       "where\n"
                       "  UNIQUEKEY = :OLD_UNIQUEKEY"));
    update->SetInsertSQL(
        QStringLiteral("insert into FssUcrNibrsXref\n"
                       "(CodeID, ChargeNum, TypeID, \"Default\", UNIQUEKEY)\n"
                       "values\n"
                       "(:CodeID, :ChargeNum, :TypeID, :Default, :UNIQUEKEY)"));
    update->SetDeleteSQL(
        QStringLiteral("delete from FssUcrNibrsXref\n"
                       "where\n"
                       "  UNIQUEKEY = :OLD_UNIQUEKEY"));
    return update;
}

// Crime categories of one charge, with the choice's long description joined in. It is built like
// the code queries but has its own table and update object.
void TdtmCharges::CreateCategories() {
    tblFSS_Category =
        NewQuery("tblFSS_Category", QStringLiteral("SELECT\n"
                                                   "  F.*,\n"
                                                   "  C.LongDescr ChoiceDescription\n"
                                                   "FROM\n"
                                                   "  FSS_Category F\n"
                                                   "  LEFT JOIN CfgChoices C ON (F.ChoiceID = C.ChoiceID)\n"
                                                   "WHERE\n"
                                                   "  F.ChargeNum = :ChargeNum\n"
                                                   "ORDER BY\n"
                                                   "  F.ChargeNum;"));
    tblFSS_Category->AddField(kChargeNum, ftInteger);
    tblFSS_Category->AddField(QStringLiteral("ChoiceDescription"), ftString, 75);
    tblFSS_Category->AddField(QStringLiteral("ChoiceID"), ftInteger);
    tblFSS_Category->AddField(QStringLiteral("UNIQUEKEY"), ftString, 22);
    dsFSS_Category = NewDataSource("dsFSS_Category", tblFSS_Category);
    usqlFSS_Category = new TMSUpdateSQL(this);
    usqlFSS_Category->SetName(QStringLiteral("usqlFSS_Category"));
    usqlFSS_Category->SetModifySQL(
        QStringLiteral("update FSS_Category\n"
                       "set\n"
                       "  ChargeNum = :ChargeNum, \n"
                       "  ChoiceID = :ChoiceID, \n"
                       "  UNIQUEKEY = :UNIQUEKEY\n"
                       "where\n"
                       "  UNIQUEKEY = :OLD_UNIQUEKEY"));
    usqlFSS_Category->SetInsertSQL(
        QStringLiteral("insert into FSS_Category\n"
                       "(ChargeNum, ChoiceID, UNIQUEKEY)\n"
                       "values\n"
                       "(:ChargeNum, :ChoiceID, :UNIQUEKEY)"));
    usqlFSS_Category->SetDeleteSQL(
        QStringLiteral("delete from FSS_Category\n"
                       "where\n"
                       "  UNIQUEKEY = :OLD_UNIQUEKEY"));
    tblFSS_Category->SetUpdateObject(usqlFSS_Category);
}

// The overlay is set before anything opens, so every later open of the connection uses it.
void TdtmCharges::DataModuleCreate() {
    if (FOverride)
        VhConfigInfo->SetConnectionStringOverlay(SqlLoginOverlay(FConfigFilename));
    // Any earlier master gets its handler back before the fields are cleared. Without that,
    // calling this again would leave this module's handler on the old master.
    GiveBackMasterAfterScroll();
    FMasterDataSet = nullptr;
    FMasterChargeNumField.clear();
    OrigMasterAfterScroll = nullptr;
    // TypeID defaults to the kind this query filters on, so a row added through it still matches
    // the query's WHERE clause.
    tblFssUcrXref->FieldByName(QStringLiteral("TypeID"))->SetDefaultExpression(QStringLiteral("1"));
    tblFssUcrXref->Open();
    tblFssNibrsXref->FieldByName(QStringLiteral("TypeID"))->SetDefaultExpression(QStringLiteral("2"));
    tblFssNibrsXref->Open();
    // tblFSS_Category is not opened above; MasterAfterScroll reopens it with the other two. The
    // charge list itself is not opened here either.
    SetChargesMasterDetail(tblFSS_AFIS, kChargeNum);
}

// ---- master and details ----

void TdtmCharges::GiveBackMasterAfterScroll() {
    // FMasterDataSet is a guarded pointer, so a master destroyed before this module reads as null
    // and is left alone.
    if (FMasterDataSet)
        FMasterDataSet->AfterScroll = OrigMasterAfterScroll;
}

void TdtmCharges::SetChargesMasterDetail(TCustomDADataSet* MasterDataSet,
                                         const QString& MasterChargeNumField) {
    // Restoring first matters when the same dataset is set twice. Otherwise the saved original
    // would be this module's own lambda, and each scroll would call itself without end.
    GiveBackMasterAfterScroll();
    FMasterDataSet = MasterDataSet;
    FMasterChargeNumField = MasterChargeNumField;
    OrigMasterAfterScroll = MasterDataSet->AfterScroll;
    MasterDataSet->AfterScroll = [this](TCustomDADataSet* DataSet) { MasterAfterScroll(DataSet); };
}

// Takes the dataset bound to the source at call time; binding the source to another dataset later
// does not move the master.
void TdtmCharges::SetChargesMasterDetail(TDataSource* MasterDataSource, const QString& MasterChargeNumField) {
    SetChargesMasterDetail(MasterDataSource->DataSet(), MasterChargeNumField);
}

// Returns quietly once the master has been destroyed or cleared.
void TdtmCharges::MasterAfterScroll(TCustomDADataSet* DataSet) {
    if (!FMasterDataSet)
        return;
    // For example, a master row with ChargeNum 42 reopens all three detail queries with :ChargeNum
    // = 42. The column must read as an integer.
    const int chargeNum = FMasterDataSet->FieldByName(FMasterChargeNumField)->AsInteger();
    ReopenWithParams(TArrayOfTCustomDADataSet{tblFssUcrXref, tblFssNibrsXref, tblFSS_Category}, kChargeNum,
                     chargeNum);
    // The master's own handler runs after the details are reopened, so it sees the detail rows of
    // the new current row.
    if (OrigMasterAfterScroll)
        OrigMasterAfterScroll(DataSet);
}

// ---- rules of every dataset ----

void TdtmCharges::AllDataSetsAfterInsert(TCustomDADataSet* DataSet) {
    // The key is set right after the insert, before the user fills in the row.
    DataSet->FieldByName(QStringLiteral("UniqueKey"))->SetAsString(NewUniqueKey());
}

void TdtmCharges::AfterPostDelete(TCustomDADataSet* DataSet) {
    // Re-reads the dataset while keeping the cursor on the same row. The update statements do not
    // write the joined description columns, so re-reading is how those columns show the posted
    // change.
    RefreshKeepingPosition(DataSet);
}
