#pragma once

#include "platform/core/Errors.h"
#include "platform/dac/MSConnection.h"
#include "platform/dac/MSQuery.h"

#include <QDateTime>
#include <QList>

// The suite's datasets: the platform's query, table and stored procedure with
// record locks around editing and deleting, and the suite's option defaults.

// The lock of another connection refused ours; the fields say who holds it.
class EVhDBLockError : public EDatabaseError {
public:
    EVhDBLockError(const QString& AMessage, const QString& ADatabaseName, const QString& ATableName,
                   const QString& AUniqueKey, const QString& AComputerName, const QString& AUserName,
                   const QString& AProgramName, const QDateTime& ATimeLocked);
    QString ClassName() const override { return QStringLiteral("EVhDBLockError"); }

    QString DatabaseName;
    QString TableName;
    QString UniqueKey;
    QString ComputerName;
    QString UserName;
    QString ProgramName;
    QDateTime TimeLocked;
};

// Takes the lock of the dataset's current record into ALockName, or throws
// EVhDBLockError when another connection holds it; any other failure (the
// locks cannot be reached, the holder cannot be recorded, the lock then
// dropped) is passed on as it is. Without a connection or a UniqueKey field
// nothing is locked.
void AcquireRecordLock(TCustomDADataSet* ADataSet, QString& ALockName, bool ARecordLocksMake);
// Drops the lock named ALockName, if any, and empties the name; never throws.
void ReleaseRecordLock(TCustomDADataSet* ADataSet, QString& ALockName, bool ARecordLocksMake);
// True when the current record cannot be edited here because it is locked;
// a failure other than a refused lock is passed on.
bool IsRecordLocked(TCustomDADataSet* ADataSet);
// The refusal for ALockName, with the holder's values when they can be read.
EVhDBLockError BuildLockError(TCustomDADataSet* ADataSet, const QString& ALockName);
// The lock name of the dataset's current record; empty when it has no UniqueKey
// field. The database and table parts are in capitals, as names compare
// without regard to case; the key is taken as it is.
QString RecordLockName(TCustomDADataSet* ADataSet);
// The same for the row keyed AKey of table ATable in database ADatabase.
QString RecordLockName(const QString& ADatabase, const QString& ATable, const QString& AKey);
// What this workstation records as the holder when it takes that lock.
TNamedLockHolder RecordLockHolder(const QString& ADatabase, const QString& ATable, const QString& AKey);

inline constexpr auto VhLibraryVersion = "2.1";

// The additions of the suite's three dataset classes to their platform base.
template <class TBase>
class TVhDataSet : public TBase {
public:
    explicit TVhDataSet(QObject* AOwner = nullptr) : TBase(AOwner) {
        this->Options()->SetTrimVarChar(true);
        this->Options()->SetQuoteNames(true);
        this->SetRefreshOptions(roBeforeEdit);
    }
    ~TVhDataSet() override { DropRecordLock(); }

    // The current record is locked against editing here (it edits and cancels to find out).
    bool IsLocked() { return FRecordLocksMake && IsRecordLocked(this); }
    bool RecordLocksMake() const { return FRecordLocksMake; }
    virtual void SetRecordLocksMake(bool AValue) { FRecordLocksMake = AValue; }
    bool RecordLocksCheck() const { return FRecordLocksMake; }
    void SetRecordLocksCheck(bool AValue) { SetRecordLocksMake(AValue); }
    QString VhVersion() const { return QString::fromLatin1(VhLibraryVersion); }
    // Name of the lock held for the current record; empty when none.
    QString LockTableName() const { return FLockTableName; }

protected:
    void InternalEdit() override {
        TakeRecordLock();
        try {
            TBase::InternalEdit();
        } catch (...) {
            DropRecordLock();
            throw;
        }
    }
    void InternalPost() override {
        const bool editing = this->State() == dsEdit;
        if (editing)
            RenewRecordLock();
        TBase::InternalPost();
        if (editing)
            DropRecordLock();
    }
    void InternalCancel() override {
        const bool editing = this->State() == dsEdit;
        TBase::InternalCancel();
        if (editing)
            DropRecordLock();
    }
    void InternalDelete() override {
        TakeRecordLock();
        try {
            TBase::InternalDelete();
        } catch (...) {
            DropRecordLock();
            throw;
        }
        DropRecordLock();
    }
    void InternalClose() override {
        TBase::InternalClose();
        DropRecordLock();
    }

private:
    quint64 CurrentSession() const { return this->Connection() ? this->Connection()->SessionNumber() : 0; }

    void TakeRecordLock() {
        AcquireRecordLock(this, FLockTableName, FRecordLocksMake);
        FLockSession = CurrentSession();
    }

    // A lock went with the session that took it; one taken in an earlier
    // session is not this session's to drop.
    void DropRecordLock() {
        if (FLockSession != CurrentSession())
            FLockTableName.clear();
        ReleaseRecordLock(this, FLockTableName, FRecordLocksMake);
    }

    // The edit being posted began in a session that has ended since: the
    // new session takes the lock again before writing, and a refusal (another
    // workstation took the record meanwhile) leaves the edit as it is.
    void RenewRecordLock() {
        if (!FRecordLocksMake || RecordLockName(this).isEmpty())
            return;
        this->Connection()->Open();
        if (!FLockTableName.isEmpty() && FLockSession == CurrentSession())
            return;
        TakeRecordLock();
    }

    QString FLockTableName;
    quint64 FLockSession = 0;  // the connection's session that took the lock
    bool FRecordLocksMake = true;
};

using TVhCustomMSQuery = TVhDataSet<TMSQuery>;
using TVhMSTable = TVhDataSet<TMSTable>;
using TVhMSStoredProc = TVhDataSet<TMSStoredProc>;

// An index definition of the older query component, kept only to be refused.
struct TIndexDef {
    QString Name;
    QString Fields;
};

// The suite's query. Four properties of an older query component are kept so
// that stored settings naming them still load, and refused when they are used.
class TVhMSQuery : public TVhCustomMSQuery {
public:
    explicit TVhMSQuery(QObject* AOwner = nullptr) : TVhCustomMSQuery(AOwner) {}

    QString IndexName() const { return FIndexName; }
    void SetIndexName(const QString& AValue) { FIndexName = AValue; }
    QList<TIndexDef>& IndexDefs() { return FIndexDefs; }
    QString TableName() const { return FTableName; }
    void SetTableName(const QString& AValue) { FTableName = AValue; }
    bool AutoLoadIndexDefs() const { return FAutoLoadIndexDefs; }
    void SetAutoLoadIndexDefs(bool AValue) { FAutoLoadIndexDefs = AValue; }

protected:
    void Loaded() override;

private:
    QString FIndexName;
    QList<TIndexDef> FIndexDefs;
    QString FTableName;
    bool FAutoLoadIndexDefs = true;
};
