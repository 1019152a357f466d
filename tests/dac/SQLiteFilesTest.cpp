// Damaged SQLite files refused at the first write; copies taken while another connection writes.
#include "DacTestSupport.h"

#include "platform/dac/MSQuery.h"
#include "platform/dac/SQLiteFiles.h"
#include "support/RowWriter.h"
#include "support/SQLiteDamage.h"
#include "support/TableDigest.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>
#include <functional>

namespace {

QString SQLiteConnectString(const QString& APath) {
    return QStringLiteral("Provider=SQLite;Data Source=") + APath;
}

// A database file with a small table Note (page 2) and a table Item of ARows
// rows (root page 3), written without the program's connections so that no
// check of this process has seen the file yet.
QString MakeDatabase(const QString& APath, int ARows) {
    const QString name = QUuid::createUuid().toString();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(APath);
        EXPECT_TRUE(db.open());
        QSqlQuery q(db);
        for (const QString& sql :
             {QStringLiteral("CREATE TABLE Note (Id INTEGER PRIMARY KEY, Text VARCHAR(50))"),
              QStringLiteral("CREATE TABLE Item (Id INTEGER PRIMARY KEY, Payload TEXT NOT NULL)"),
              QStringLiteral("INSERT INTO Note (Id, Text) VALUES (1, 'first')"),
              QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                             "INSERT INTO Item (Payload) SELECT printf('%0500d', i) FROM n")
                  .arg(ARows)})
            EXPECT_TRUE(q.exec(sql)) << sql.toStdString();
    }
    QSqlDatabase::removeDatabase(name);
    return APath;
}

QByteArray FileHash(const QString& APath) {
    QFile file(APath);
    file.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1);
}

// The refusal of a damaged file, whole: its path, one to five problems, the advice.
void ExpectDamagedRefusal(const QString& AMessage, const QString& APath) {
    EXPECT_TRUE(DamagedFileRefusal(APath).match(AMessage).hasMatch()) << AMessage.toStdString();
    EXPECT_TRUE(AMessage.contains(QStringLiteral("Page 3"))) << AMessage.toStdString();
}

struct TWrite {
    const char* Name;
    std::function<void(TMSConnection&)> Run;
};

const TWrite kWrites[] = {
    {"statement without parameters",
     [](TMSConnection& c) { c.ExecSQL(QStringLiteral("INSERT INTO Note (Text) VALUES ('second')")); }},
    {"statement with parameters",
     [](TMSConnection& c) {
         c.ExecSQL(QStringLiteral("UPDATE Note SET Text = :Text WHERE Id = 1"),
                   {{QStringLiteral("Text"), "changed"}});
     }},
    {"transaction", [](TMSConnection& c) { c.StartTransaction(); }},
    {"dataset post",
     [](TMSConnection& c) {
         TMSQuery note;
         note.SetConnection(&c);
         note.SetSQL(QStringLiteral("SELECT * FROM Note"));
         note.Open();
         note.Edit();
         note.FieldByName(QStringLiteral("Text"))->SetAsString(QStringLiteral("changed"));
         note.Post();
     }},
};

}  // namespace

TEST(SQLiteDamage, TheFirstWriteToADamagedFileIsRefusedNamingTheFile) {
    for (const TWrite& write : kWrites) {
        SCOPED_TRACE(write.Name);
        TestDir dir;
        const QString path = MakeDatabase(dir.file(QStringLiteral("site.db")), 300);
        ASSERT_TRUE(DamageSQLiteFile(path));
        TMSConnection connection;
        connection.SetConnectString(SQLiteConnectString(path));
        connection.Open();  // which puts the file in write-ahead-log mode
        const QByteArray damaged = FileHash(path);
        ExpectDamagedRefusal(DatabaseErrorOf([&] { write.Run(connection); }), path);
        // The refusal stands for the rest of the session, and nothing reached the file or its log.
        ExpectDamagedRefusal(DatabaseErrorOf([&] { kWrites[0].Run(connection); }), path);
        EXPECT_FALSE(connection.InTransaction());
        connection.Close();
        EXPECT_EQ(FileHash(path), damaged);
        EXPECT_EQ(QFileInfo(path + QStringLiteral("-wal")).size(), 0);
    }
}

TEST(SQLiteDamage, ASoundFileIsWrittenAndPassesTheFullCheck) {
    TestDir dir;
    const QString path = MakeDatabase(dir.file(QStringLiteral("site.db")), 300);
    TMSConnection connection;
    connection.SetConnectString(SQLiteConnectString(path));
    for (const TWrite& write : kWrites) write.Run(connection);
    connection.Commit();
    EXPECT_EQ(TableDigest(connection, QStringLiteral("Note"), QStringLiteral("Text = 'changed'"))
                  .section(u':', 0, 0),
              QStringLiteral("1"));
    CheckSQLiteIntegrity(connection);
}

TEST(SQLiteDamage, AConnectionClosedWhileItsFileIsCheckedLeavesNoLogBehind) {
    TestDir dir;
    const QString path = MakeDatabase(dir.file(QStringLiteral("site.db")), 3000);
    {
        TMSConnection connection;
        connection.SetConnectString(SQLiteConnectString(path));
        connection.Open();  // starts the check, which closing stops
        connection.Close();
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot).join(u' ').toStdString(),
              "site.db");
    // A later session checks the file afresh and writes to it.
    TMSConnection later;
    later.SetConnectString(SQLiteConnectString(path));
    kWrites[0].Run(later);
    EXPECT_EQ(later.Engine()->FirstRow(QStringLiteral("SELECT COUNT(*) FROM Note"), {}).value(0).toInt(), 2);
}

TEST(SQLiteBackup, ACopyTakenWhileAnotherConnectionWritesHoldsOneConsistentState) {
    constexpr int kRows = 3000;
    TestDir dir;
    const QString source = MakeDatabase(dir.file(QStringLiteral("site.db")), kRows);
    const QString backup = dir.file(QStringLiteral("site.backup"));
    TRowWriter writer(SQLiteConnectString(source),
                      QStringLiteral("INSERT INTO Item (Payload) VALUES ('written during the copy')"));
    ASSERT_TRUE(writer.WaitFor(1));
    TMSConnection connection;
    connection.SetConnectString(SQLiteConnectString(source));
    int steps = 0;
    bool wroteDuringCopy = false;
    // Between the first steps of the copy the writer must get rows in: the copy
    // neither blocks it nor starts over because of it.
    BackupSQLiteDatabase(
        connection, backup,
        [&](int, int) {
            if (++steps <= 3)
                wroteDuringCopy = writer.WaitFor(writer.Committed() + 10);
        },
        16);
    writer.Stop();
    EXPECT_GT(steps, 3);
    EXPECT_TRUE(wroteDuringCopy);

    TMSConnection copy;
    copy.SetConnectString(SQLiteConnectString(backup));
    CheckSQLiteIntegrity(copy);
    // The copy holds the rows of one moment: 1..k without a gap, as the source has them.
    const QVariantList shape =
        copy.Engine()->FirstRow(QStringLiteral("SELECT COUNT(*), MAX(Id) FROM Item"), {});
    const qint64 copied = shape.value(0).toLongLong();
    EXPECT_EQ(shape.value(1).toLongLong(), copied);
    EXPECT_GE(copied, kRows + 1);
    EXPECT_LT(copied, kRows + writer.Committed());
    const QString upToCopied = QStringLiteral("Id <= %1").arg(copied);
    EXPECT_EQ(TableDigest(copy, QStringLiteral("Item")),
              TableDigest(connection, QStringLiteral("Item"), upToCopied));
    EXPECT_EQ(TableDigest(copy, QStringLiteral("Note")), TableDigest(connection, QStringLiteral("Note")));

    // A restore of the copy is the copy again.
    const QString restored = dir.file(QStringLiteral("restored.db"));
    RestoreSQLiteDatabase(backup, restored);
    TMSConnection again;
    again.SetConnectString(SQLiteConnectString(restored));
    EXPECT_EQ(DatabaseDigest(again), DatabaseDigest(copy));
}

TEST(SQLiteBackup, NeitherCopyReplacesAFileNorLeavesOneBehindOnFailure) {
    TestDir dir;
    const QString source = MakeDatabase(dir.file(QStringLiteral("site.db")), 10);
    const QString existing = dir.write(QStringLiteral("existing.db"), "keep me");
    TMSConnection connection;
    connection.SetConnectString(SQLiteConnectString(source));
    const QString refusal = QStringLiteral("\"%1\" already exists; it is not replaced").arg(existing);
    EXPECT_EQ(DatabaseErrorOf([&] { BackupSQLiteDatabase(connection, existing); }), refusal);
    EXPECT_EQ(DatabaseErrorOf([&] { RestoreSQLiteDatabase(source, existing); }), refusal);
    EXPECT_EQ(FileHash(existing), QCryptographicHash::hash("keep me", QCryptographicHash::Sha1));

    // A damaged backup is not restored, and nothing is left where the site was to be.
    const QString damaged = MakeDatabase(dir.file(QStringLiteral("damaged.backup")), 300);
    ASSERT_TRUE(DamageSQLiteFile(damaged));
    ExpectDamagedRefusal(
        DatabaseErrorOf([&] { RestoreSQLiteDatabase(damaged, dir.file(QStringLiteral("new.db"))); }),
        damaged);
    connection.Close();  // the site's log files are there while a connection has it open
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot).join(u' ').toStdString(),
              "damaged.backup existing.db site.db");
}
