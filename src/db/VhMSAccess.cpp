#include "db/VhMSAccess.h"

#include "platform/dac/MSConnection.h"
#include "platform/os/OsServices.h"

#include <QLocale>
#include <QThread>
#include <memory>

namespace {

// Widths of the holder values, as every program of the suite stores them.
constexpr int kDatabaseNameWidth = 30;
constexpr int kTableNameWidth = 100;
constexpr int kUniqueKeyWidth = 22;
constexpr int kComputerNameWidth = 30;
constexpr int kUserNameWidth = 30;
constexpr int kProgramNameWidth = 30;

// How long a refused taker waits for the holder's row, written just after its lock.
constexpr int kHolderRowAttempts = 10;
constexpr int kHolderRowRetryMsecs = 20;

const QString kNotGranted = QStringLiteral("The requested lock could not be granted.");

QString ShortDateLongTime(const QDateTime& ATime) {
    const QLocale locale = QLocale::system();
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    // The zone name of the long format says nothing to a user beside the workstation's clock.
    timeFormat.remove(QLatin1Char('t'));
    return locale.toString(ATime.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           locale.toString(ATime.time(), timeFormat.simplified());
}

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

QString Text(TCustomDADataSet* AQuery, const char* AField) {
    return AQuery->FieldByName(QLatin1String(AField))->AsString();
}

void FillFromHolderRow(EVhDBLockError& AError, TCustomDADataSet* AQuery) {
    AError.DatabaseName = Text(AQuery, "DatabaseName");
    AError.TableName = Text(AQuery, "TableName");
    AError.UniqueKey = Text(AQuery, "UniqueKey");
    AError.ComputerName = Text(AQuery, "ComputerName");
    AError.UserName = Text(AQuery, "UserName");
    AError.ProgramName = Text(AQuery, "ProgramName");
    AError.TimeLocked = AQuery->FieldByName(QStringLiteral("TimeLocked"))->AsDateTime();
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
    return QStringLiteral("[tempdb].[dbo].[##LOCK-%1.%2.%3]").arg(parts.Database, parts.Table, parts.Key);
}

void AcquireRecordLock(TCustomDADataSet* ADataSet, QString& ALockName, bool ARecordLocksMake) {
    if (!ARecordLocksMake)
        return;
    ALockName = RecordLockName(ADataSet);
    if (ALockName.isEmpty())
        return;
    bool taken = false;
    try {
        taken = ADataSet->Connection()->Engine()->TryNamedLock(ALockName);
    } catch (const Exception&) {
        // Whatever kept the lock from being taken, the user is told it was refused.
    }
    if (!taken) {
        EVhDBLockError error = BuildLockError(ADataSet, ALockName);
        ALockName.clear();
        throw error;
    }
    InsertLockRow(ADataSet, ALockName, ARecordLocksMake);
}

void InsertLockRow(TCustomDADataSet* ADataSet, QString& ALockName, bool ARecordLocksMake) {
    TMSConnection* connection = ADataSet->Connection();
    if (connection == nullptr)
        return;
    try {
        const TLockParts parts = LockParts(ADataSet);
        connection->ExecSQL(
            QStringLiteral(
                "INSERT INTO VhRecordLocks (LockName, DatabaseName, TableName, UniqueKey, ComputerName, "
                "UserName, ProgramName, TimeLocked, HolderSession) "
                "VALUES (:LockName, :DatabaseName, :TableName, :UniqueKey, :ComputerName, :UserName, "
                ":ProgramName, :TimeLocked, :HolderSession) "
                "ON CONFLICT (LockName) DO UPDATE SET DatabaseName = excluded.DatabaseName, "
                "TableName = excluded.TableName, UniqueKey = excluded.UniqueKey, "
                "ComputerName = excluded.ComputerName, UserName = excluded.UserName, "
                "ProgramName = excluded.ProgramName, TimeLocked = excluded.TimeLocked, "
                "HolderSession = excluded.HolderSession"),
            {{QStringLiteral("LockName"), ALockName},
             {QStringLiteral("DatabaseName"), parts.Database.left(kDatabaseNameWidth)},
             {QStringLiteral("TableName"), parts.Table.left(kTableNameWidth)},
             {QStringLiteral("UniqueKey"), parts.Key.left(kUniqueKeyWidth)},
             {QStringLiteral("ComputerName"), os::ComputerName().left(kComputerNameWidth)},
             {QStringLiteral("UserName"), os::LogonUserName().left(kUserNameWidth)},
             {QStringLiteral("ProgramName"), os::ProgramName().left(kProgramNameWidth)},
             {QStringLiteral("TimeLocked"), QDateTime::currentDateTime()},
             {QStringLiteral("HolderSession"), connection->Engine()->SessionId()}});
    } catch (...) {
        ReleaseRecordLock(ADataSet, ALockName, ARecordLocksMake);
        throw;
    }
}

EVhDBLockError BuildLockError(TCustomDADataSet* ADataSet, const QString& ALockName) {
    EVhDBLockError error(kNotGranted, {}, {}, {}, {}, {}, {}, {});
    try {
        TMSConnection* connection = ADataSet->Connection();
        std::unique_ptr<TCustomDADataSet> query(connection->CreateDataSet(nullptr));
        query->SetReadOnly(true);
        query->SetSQL(QStringLiteral("SELECT * FROM VhRecordLocks WHERE LockName = :LockName"));
        query->ParamByName(QStringLiteral("LockName"))->SetValue(ALockName);
        // The holder writes its row just after taking the lock, and a row whose
        // session no longer holds the lock is left over from a crash: wait
        // briefly for the holder's own row.
        for (int attempt = 0; attempt < kHolderRowAttempts; ++attempt) {
            query->Close();
            query->Open();
            if (!query->IsEmpty() &&
                connection->Engine()->NamedLockHeldBy(ALockName, Text(query.get(), "HolderSession"))) {
                FillFromHolderRow(error, query.get());
                break;
            }
            QThread::msleep(kHolderRowRetryMsecs);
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
    // Errors are swallowed: a lock that cannot be dropped now goes with its connection.
    try {
        connection->ExecSQL(
            QStringLiteral("DELETE FROM VhRecordLocks WHERE LockName = :LockName AND HolderSession = :Session"),
            {{QStringLiteral("LockName"), name}, {QStringLiteral("Session"), connection->Engine()->SessionId()}});
    } catch (...) {
    }
    try {
        connection->Engine()->ReleaseNamedLock(name);
    } catch (...) {
    }
}

bool IsRecordLocked(TCustomDADataSet* ADataSet) {
    if (!ADataSet->Active() || ADataSet->IsEmpty())
        return false;
    if (ADataSet->State() == dsEdit || ADataSet->State() == dsInsert)
        return true;
    bool locked = false;
    try {
        ADataSet->Edit();
    } catch (...) {
        locked = true;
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
