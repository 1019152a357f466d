#include "db/VhMSAccess.h"

#include "platform/core/DateTimeText.h"
#include "platform/dac/Engine.h"
#include "platform/dac/MSConnection.h"
#include "platform/os/OsServices.h"

#include <QThread>
#include <optional>

namespace {

// Widths of the holder values, as every program of the suite stores them.
constexpr int kDatabaseNameWidth = 30;
constexpr int kTableNameWidth = 100;
constexpr int kUniqueKeyWidth = 22;
constexpr int kComputerNameWidth = 30;
constexpr int kUserNameWidth = 30;
constexpr int kProgramNameWidth = 30;

// How long a refused taker waits for the holder's record, written just after its lock.
constexpr int kHolderAttempts = 10;
constexpr int kHolderRetryMsecs = 20;

const QString kNotGranted = QStringLiteral("The requested lock could not be granted.");

struct TLockParts {
    QString Database;
    QString Table;
    QString Key;
};

TLockParts LockParts(TCustomDADataSet* ADataSet) {
    return {ADataSet->Connection()->Database(), ADataSet->UpdatingTable(),
            ADataSet->FieldByName(QStringLiteral("UniqueKey"))->AsString()};
}

bool Lockable(TCustomDADataSet* ADataSet) {
    return ADataSet->Connection() != nullptr && ADataSet->FindField(QStringLiteral("UniqueKey")) != nullptr;
}

TNamedLockHolder LockHolder(TCustomDADataSet* ADataSet) {
    const TLockParts parts = LockParts(ADataSet);
    return RecordLockHolder(parts.Database, parts.Table, parts.Key);
}

void FillFromHolder(EVhDBLockError& AError, const TNamedLockHolder& AHolder) {
    AError.DatabaseName = AHolder.DatabaseName;
    AError.TableName = AHolder.TableName;
    AError.UniqueKey = AHolder.UniqueKey;
    AError.ComputerName = AHolder.ComputerName;
    AError.UserName = AHolder.UserName;
    AError.ProgramName = AHolder.ProgramName;
    AError.TimeLocked = AHolder.TimeLocked;
    AError.SetMessage(QStringList{kNotGranted, QString(), QStringLiteral("The record is already being edited."),
                                  QStringLiteral("     User Name: ") + AError.UserName,
                                  QStringLiteral("     Computer Name: ") + AError.ComputerName,
                                  QStringLiteral("     Program Name: ") + AError.ProgramName,
                                  QStringLiteral("     Time Locked: ") + ShortDateLongTime(AError.TimeLocked),
                                  QStringLiteral("     Table Name: ") + AError.TableName}
                          .join(QStringLiteral("\r\n")));
}

} // namespace

EVhDBLockError::EVhDBLockError(const QString& AMessage, const QString& ADatabaseName, const QString& ATableName,
                               const QString& AUniqueKey, const QString& AComputerName,
                               const QString& AUserName, const QString& AProgramName,
                               const QDateTime& ATimeLocked)
    : EDatabaseError(AMessage),
      DatabaseName(ADatabaseName),
      TableName(ATableName),
      UniqueKey(AUniqueKey),
      ComputerName(AComputerName),
      UserName(AUserName),
      ProgramName(AProgramName),
      TimeLocked(ATimeLocked) {}

QString RecordLockName(TCustomDADataSet* ADataSet) {
    if (!Lockable(ADataSet))
        return QString();
    const TLockParts parts = LockParts(ADataSet);
    return RecordLockName(parts.Database, parts.Table, parts.Key);
}

QString RecordLockName(const QString& ADatabase, const QString& ATable, const QString& AKey) {
    return QStringLiteral("[tempdb].[dbo].[##LOCK-%1.%2.%3]").arg(ADatabase.toUpper(), ATable.toUpper(), AKey);
}

TNamedLockHolder RecordLockHolder(const QString& ADatabase, const QString& ATable, const QString& AKey) {
    return {ADatabase.left(kDatabaseNameWidth),
            ATable.left(kTableNameWidth),
            AKey.left(kUniqueKeyWidth),
            os::ComputerName().left(kComputerNameWidth),
            os::LogonUserName().left(kUserNameWidth),
            os::ProgramName().left(kProgramNameWidth),
            QDateTime::currentDateTime()};
}

void AcquireRecordLock(TCustomDADataSet* ADataSet, QString& ALockName, bool ARecordLocksMake) {
    if (!ARecordLocksMake)
        return;
    ALockName = RecordLockName(ADataSet);
    if (ALockName.isEmpty())
        return;
    bool taken = false;
    try {
        // Taking a lock starts an edit or a delete: a session that ended is made again first.
        ADataSet->Connection()->Open();
        TDacEngine* engine = ADataSet->Connection()->Engine();
        // Only a lock held elsewhere is a refusal: a failure to reach the locks
        // (a lost connection, a read-only lock file or folder) is told as itself.
        engine->PrepareNamedLocks();
        taken = engine->TryNamedLock(ALockName, LockHolder(ADataSet));
    } catch (...) {
        ALockName.clear(); // a holder that could not be recorded has its lock dropped
        throw;
    }
    if (!taken) {
        EVhDBLockError error = BuildLockError(ADataSet, ALockName);
        ALockName.clear();
        throw error;
    }
}

EVhDBLockError BuildLockError(TCustomDADataSet* ADataSet, const QString& ALockName) {
    EVhDBLockError error(kNotGranted, {}, {}, {}, {}, {}, {}, {});
    try {
        TDacEngine* engine = ADataSet->Connection()->Engine();
        // The holder records itself just after taking the lock: wait briefly for it.
        for (int attempt = 0; attempt < kHolderAttempts; ++attempt) {
            if (const std::optional<TNamedLockHolder> holder = engine->NamedLockHolder(ALockName)) {
                FillFromHolder(error, *holder);
                break;
            }
            QThread::msleep(kHolderRetryMsecs);
        }
    } catch (const Exception&) {
        // Without the holder's values the refusal still stands, with its first line only.
    }
    return error;
}

void ReleaseRecordLock(TCustomDADataSet* ADataSet, QString& ALockName, bool ARecordLocksMake) {
    if (!ARecordLocksMake || ADataSet->Connection() == nullptr || ALockName.isEmpty())
        return;
    const QString name = ALockName;
    ALockName.clear();
    TMSConnection* connection = ADataSet->Connection();
    if (!connection->Connected())
        return; // the lock went with the connection
    connection->Engine()->ReleaseNamedLock(name);
}

bool IsRecordLocked(TCustomDADataSet* ADataSet) {
    if (!ADataSet->Active() || ADataSet->IsEmpty())
        return false;
    if (ADataSet->State() == dsEdit || ADataSet->State() == dsInsert)
        return true;
    bool locked = false;
    try {
        ADataSet->Edit();
    } catch (const EVhDBLockError&) {
        locked = true; // any other failure is no answer and goes on to the caller
    }
    if (ADataSet->State() == dsEdit)
        ADataSet->Cancel();
    return locked;
}

void TVhMSQuery::Loaded() {
    TVhCustomMSQuery::Loaded();
    if (!FIndexDefs.isEmpty() || !FAutoLoadIndexDefs || !FIndexName.isEmpty() || !FTableName.isEmpty())
        throw Exception(QStringLiteral("TVhMSQuery '%1' must be converted to TVhMSSearchQuery").arg(Name()));
}
