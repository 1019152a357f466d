#pragma once

#include "db/VhMSAccess.h"
#include "platform/core/Component.h"

#include <QPointer>
#include <QString>

class TDataSource;
class TVhConfigInfo;
class TVhSQLDatabase;

// The charge data module: the connection to the configuration database, the
// charges (FSS_AFIS), the UCR codes, NIBRS codes and crime categories of the
// current charge, and the violation types. A new row of any of its datasets
// gets a new unique key; a posted or deleted detail row is re-read in place.
class TdtmCharges : public TComponent {
    Q_OBJECT
public:
    explicit TdtmCharges(QObject* AOwner = nullptr);
    // Every connection logs in with the named login of section "SQL" of AFilename.
    TdtmCharges(QObject* AOwner, const QString& AFilename);
    ~TdtmCharges() override;

    // Makes the dataset the master whose current row's integer column
    // MasterChargeNumField selects the detail rows; the previous master gets
    // its own after-scroll handler back.
    void SetChargesMasterDetail(TCustomDADataSet* MasterDataSet, const QString& MasterChargeNumField);
    void SetChargesMasterDetail(TDataSource* MasterDataSource, const QString& MasterChargeNumField);

    void DataModuleCreate();
    void AllDataSetsAfterInsert(TCustomDADataSet* DataSet);
    void AfterPostDelete(TCustomDADataSet* DataSet);
    void MasterAfterScroll(TCustomDADataSet* DataSet);

    TVhConfigInfo* VhConfigInfo;
    TVhSQLDatabase* dbCfg;
    TVhMSQuery* tblFSS_AFIS;
    TDataSource* dtsFSS_AFIS;
    TVhMSQuery* tblFssUcrXref;
    TDataSource* dsFssUcrXref;
    TMSUpdateSQL* usqlFssUcrXref;
    TVhMSQuery* tblFssNibrsXref;
    TDataSource* dsFssNibrsXref;
    TMSUpdateSQL* usqlFssNibrsXref;
    TVhMSQuery* tblFSS_Category;
    TDataSource* dsFSS_Category;
    TMSUpdateSQL* usqlFSS_Category;
    TVhMSQuery* qryViolationTypes;
    TDataSource* dsViolationTypes;

private:
    TdtmCharges(QObject* AOwner, bool AOverride, const QString& AFilename);
    TVhMSQuery* NewQuery(const char* AName, const QString& ASQL);
    TDataSource* NewDataSource(const char* AName, TCustomDADataSet* ADataSet);
    TMSUpdateSQL* NewCodeXrefUpdateSQL(const char* AName);
    TVhMSQuery* NewCodeXref(const char* AName, const char* ACodeName, int ATypeID, const char* ATypeComment);
    void CreateCategories();
    void GiveBackMasterAfterScroll();

    QPointer<TCustomDADataSet> FMasterDataSet;
    QString FMasterChargeNumField;
    bool FOverride;
    QString FConfigFilename;
    TDataSetNotifyEvent OrigMasterAfterScroll;
};

extern TdtmCharges* dtmCharges;
