// Charges to and from comma-separated values, on SQLite and on PostgreSQL
// (CHARGECFG_TEST_PG; without it the PostgreSQL cases are skipped with a note):
//   Import   20,000 charges, each with a UCR code, a NIBRS code and a crime
//            category, into an empty site: the plan and the import of the
//            file, paired in each iteration with the plain way of writing the
//            same rows into another empty site (raw_ms; raw_ratio = ours / raw):
//            one prepared INSERT per charge and per code row, prepared once,
//            in one transaction, through the engine's C interface;
//   Export   100,000 generated charges with their codes into a file's bytes,
//            paired with the fair raw reader (FairRawReader.h) reading the
//            same five statements on the same connection.
#include "BenchMain.h"
#include "FairRawReader.h"
#include "GeneratedSite.h"
#include "charges/exchange/utChargeExport.h"
#include "charges/exchange/utChargeImport.h"
#include "support/EngineTest.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>

namespace {

// Each iteration imports this many charges into a fresh empty site, so the plan can expect exactly
// this many new charges and twice as many code rows.
constexpr int kImported = 20000;
// Generated only once per engine for the whole run; FSS_AFIS alone then holds this many rows,
// which BM_Export's checks rely on.
constexpr int kExported = 100000;

// What the export reads, in the SQL both engines speak.
const char* const kExportSql[] = {
    "SELECT CodeID, Code, TypeID, STATE FROM CfgUcrNibrsChoices ORDER BY CodeID",
    "SELECT ChoiceID, LongDescr FROM CfgChoices WHERE GroupID = 32 ORDER BY ChoiceID",
    "SELECT ChargeNum, UNIQUEKEY, FSN, REF_NUM, AON, ACL, ACD, JUV, FCICCODEV, FSDESC, VIOLATIONCODE, "
    "FK_ViolationType, BONDAMT, INACTIVE, SHOWUCM, CHARGE_TEMPLATE_ARREST FROM FSS_AFIS ORDER BY FSN, ACL, ACD, ChargeNum",
    "SELECT ChargeNum, TypeID, CodeID, UNIQUEKEY FROM FssUcrNibrsXref",
    "SELECT ChargeNum, ChoiceID, UNIQUEKEY FROM FSS_Category",
};

// One charge of the import, as a line of the file and as the values the plain writer binds.
struct TChargeRow {
    // Nine columns in the order FSN, REF_NUM, AON, ACL, ACD, JUV, FCICCODEV, FSDESC,
    // VIOLATIONCODE; the plain writers bind them as parameters 2 to 10 of kPlainCharge.
    QStringList Texts;  // the charge's columns, as the import writes them
    // Ucr falls in 1..100 and Nibrs in 101..200, the CodeIDs FillCodeTables gives TypeID 1 and 2;
    // Category falls in 1..20, the CfgChoices of group 32.
    int Ucr;
    int Nibrs;
    int Category;
};

// For i = 1234 the row is FSN "101.0234", REF_NUM "R1234", AON "2234", ACL "F" (1234 % 3 = 1; only
// multiples of 3 get "M"), ACD "2", FCICCODEV "OFFENSE 257", Ucr 35, Nibrs 135, Category 15.
std::vector<TChargeRow> ImportRows() {
    std::vector<TChargeRow> rows;
    for (int i = 0; i < kImported; ++i)
        rows.push_back({{QStringLiteral("%1.%2").arg(100 + i / 1000).arg(i % 1000, 4, 10, QLatin1Char('0')),
                         QStringLiteral("R%1").arg(i % 100000), QStringLiteral("%1").arg(1000 + i % 5000),
                         i % 3 ? QStringLiteral("F") : QStringLiteral("M"), QString::number(1 + i % 3),
                         QStringLiteral("N"), QStringLiteral("OFFENSE %1").arg(i % 977),
                         QStringLiteral("DESCRIPTION OF OFFENSE %1, AS THE STATUTE HAS IT").arg(i),
                         QStringLiteral("CRIM")},
                        1 + i % 100, 101 + i % 100, 1 + i % 20});
    return rows;
}

// Codes are written the way FillCodeTables names them: "C" plus the CodeID, and "CATEGORY " plus
// the ChoiceID.
QByteArray ImportFile(const std::vector<TChargeRow>& ARows) {
    // Fifteen columns; each data line below also has fifteen: seven joined texts, the quoted
    // description, the violation code, the fixed bond and flags, then three codes.
    QString text = QStringLiteral("FSN,REF_NUM,AON,ACL,ACD,JUV,FCICCODEV,FSDESC,VIOLATIONCODE,BONDAMT,INACTIVE,"
                                  "SHOWUCM,UcrCodes,NibrsCodes,CrimeCategories\r\n");
    // Row 1234 becomes: 101.0234,R1234,2234,F,2,N,OFFENSE 257,"DESCRIPTION OF OFFENSE 1234, AS THE
    // STATUTE HAS IT",CRIM,500.00,N,N,C35,C135,CATEGORY 15; the description is quoted because it
    // holds a comma.
    for (const TChargeRow& row : ARows)
        text += QStringLiteral("%1,\"%2\",%3,500.00,N,N,C%4,C%5,CATEGORY %6\r\n")
                    .arg(row.Texts.mid(0, 7).join(u','), row.Texts.at(7), row.Texts.at(8), QString::number(row.Ucr),
                         QString::number(row.Nibrs), QString::number(row.Category));
    return text.toUtf8();
}

// An empty migrated site with the code tables.
std::unique_ptr<TestDatabase> EmptySite(TestEngine AEngine) {
    // Migrated and given the code tables but no charges, so every charge of the import plans as
    // new.
    auto database = std::make_unique<TestDatabase>(AEngine);
    database->Migrate();
    TMSConnection connection;
    connection.SetConnectString(database->ConnectString());
    FillCodeTables(connection);
    return database;
}

// The fixed 500, FALSE, FALSE match the file's 500.00,N,N, so both sides write the same values.
const char* const kPlainCharge =
    "INSERT INTO FSS_AFIS (UNIQUEKEY, FSN, REF_NUM, AON, ACL, ACD, JUV, FCICCODEV, FSDESC, VIOLATIONCODE, "
    "BONDAMT, INACTIVE, SHOWUCM) VALUES (%1, %2, %3, %4, %5, %6, %7, %8, %9, %10, 500, FALSE, FALSE)";
const char* const kPlainCode = "INSERT INTO FssUcrNibrsXref (UNIQUEKEY, CodeID, TypeID, ChargeNum) VALUES (%1, %2, %3, %4)";
const char* const kPlainCategory = "INSERT INTO FSS_Category (UNIQUEKEY, ChoiceID, ChargeNum) VALUES (%1, %2, %3)";

// Turns %N markers into the engine's numbered placeholders, e.g. with "$" and 3, "(%1, %2, %3)"
// becomes "($1, $2, $3)"; with "?" it gives SQLite's ?NNN form, which sqlite3_bind_* indexes by
// the same number.
QByteArray Numbered(const char* ASql, const char* APrefix, int ACount) {
    QString sql = QString::fromLatin1(ASql);
    for (int i = ACount; i >= 1; --i)
        sql.replace(QStringLiteral("%") + QString::number(i), QLatin1String(APrefix) + QString::number(i));
    return sql.toUtf8();
}

// AKind 0 is the charge, 1 its UCR row, 2 its NIBRS row, 3 its category; since indexes stay below
// 1,000,000 keys never collide, e.g. Key(2, 1234) is 2001234 left-padded with zeros to 22 digits.
QByteArray Key(int AKind, int AIndex) {
    return QByteArray::number(AKind * 1000000 + AIndex).rightJustified(22, '0');
}

// The plain writer on SQLite: each statement prepared once, run per row.
void PlainSQLite(TMSConnection& AConnection, const std::vector<TChargeRow>& ARows) {
    sqlite3* db = FairRaw::SQLiteHandle(AConnection);
    auto prepare = [db](const QByteArray& ASql) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, ASql.constData(), int(ASql.size()), &statement, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db));
        return statement;
    };
    // All rows go into one transaction; IMMEDIATE takes the write lock at once.
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_stmt* charge = prepare(Numbered(kPlainCharge, "?", 10));
    sqlite3_stmt* code = prepare(Numbered(kPlainCode, "?", 4));
    sqlite3_stmt* category = prepare(Numbered(kPlainCategory, "?", 3));
    auto step = [db](sqlite3_stmt* AStatement) {
        if (sqlite3_step(AStatement) != SQLITE_DONE)
            throw std::runtime_error(sqlite3_errmsg(db));
        sqlite3_reset(AStatement);
    };
    for (int i = 0; i < int(ARows.size()); ++i) {
        const TChargeRow& row = ARows[size_t(i)];
        const QByteArray key = Key(0, i);
        // SQLITE_TRANSIENT makes SQLite copy the bytes, needed because key and text are destroyed
        // at the end of their loop pass, before the step that uses them.
        sqlite3_bind_text(charge, 1, key.constData(), int(key.size()), SQLITE_TRANSIENT);
        for (int c = 0; c < 9; ++c) {
            const QByteArray text = row.Texts.at(c).toUtf8();
            sqlite3_bind_text(charge, c + 2, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        }
        step(charge);
        // Bound as ChargeNum of the charge's code and category rows, so the details point at the
        // charge just written.
        const sqlite3_int64 chargeNum = sqlite3_last_insert_rowid(db);
        int n = 0;
        // n runs 0 then 1, giving the UCR row key kind 1 with TypeID 1 and the NIBRS row key kind
        // 2 with TypeID 2.
        for (const auto& [codeId, type] : {std::pair{row.Ucr, 1}, std::pair{row.Nibrs, 2}}) {
            const QByteArray codeKey = Key(1 + n++, i);
            sqlite3_bind_text(code, 1, codeKey.constData(), int(codeKey.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int(code, 2, codeId);
            sqlite3_bind_int(code, 3, type);
            sqlite3_bind_int64(code, 4, chargeNum);
            step(code);
        }
        const QByteArray categoryKey = Key(3, i);
        sqlite3_bind_text(category, 1, categoryKey.constData(), int(categoryKey.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(category, 2, row.Category);
        sqlite3_bind_int64(category, 3, chargeNum);
        step(category);
    }
    sqlite3_finalize(charge);
    sqlite3_finalize(code);
    sqlite3_finalize(category);
    // Finalized before COMMIT; the statements are prepared again on each call, since every
    // iteration gets a new site.
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
}

// The plain writer on PostgreSQL: each statement prepared once, run per row.
void PlainPg(TMSConnection& AConnection, const std::vector<TChargeRow>& ARows) {
    // The server cannot report the new key through the connection, so the charge statement below
    // gets RETURNING ChargeNum.
    PGconn* conn = FairRaw::PgHandle(AConnection);
    // The result is cleared before the status is acted on, so it is freed on both paths;
    // PQerrorMessage reads the connection, not the result.
    auto check = [conn](PGresult* AResult) {
        const ExecStatusType status = PQresultStatus(AResult);
        PQclear(AResult);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
            throw std::runtime_error(PQerrorMessage(conn));
    };
    check(PQexec(conn, "BEGIN"));
    // No parameter types are given, so the server infers each from its column; all values are then
    // sent as text.
    check(PQprepare(conn, "charge", (Numbered(kPlainCharge, "$", 10) + " RETURNING ChargeNum").constData(), 10, nullptr));
    check(PQprepare(conn, "code", Numbered(kPlainCode, "$", 4).constData(), 4, nullptr));
    check(PQprepare(conn, "category", Numbered(kPlainCategory, "$", 3).constData(), 3, nullptr));
    for (int i = 0; i < int(ARows.size()); ++i) {
        const TChargeRow& row = ARows[size_t(i)];
        // The QByteArrays must outlive PQexecPrepared, because values only holds pointers into
        // them.
        std::vector<QByteArray> texts{Key(0, i)};
        for (int c = 0; c < 9; ++c)
            texts.push_back(row.Texts.at(c).toUtf8());
        std::vector<const char*> values;
        for (const QByteArray& text : texts)
            values.push_back(text.constData());
        PGresult* inserted = PQexecPrepared(conn, "charge", 10, values.data(), nullptr, nullptr, 0);
        if (PQresultStatus(inserted) != PGRES_TUPLES_OK)
            throw std::runtime_error(PQerrorMessage(conn));
        // Copied out before PQclear, since PQgetvalue points into the result's memory; the text
        // form is passed on as-is to the code and category rows.
        const QByteArray chargeNum = PQgetvalue(inserted, 0, 0);
        PQclear(inserted);
        int n = 0;
        for (const auto& [codeId, type] : {std::pair{row.Ucr, 1}, std::pair{row.Nibrs, 2}}) {
            const QByteArray codeKey = Key(1 + n++, i);
            const QByteArray id = QByteArray::number(codeId);
            const QByteArray typeId = QByteArray::number(type);
            const char* codeValues[] = {codeKey.constData(), id.constData(), typeId.constData(), chargeNum.constData()};
            check(PQexecPrepared(conn, "code", 4, codeValues, nullptr, nullptr, 0));
        }
        const QByteArray categoryKey = Key(3, i);
        const QByteArray id = QByteArray::number(row.Category);
        const char* categoryValues[] = {categoryKey.constData(), id.constData(), chargeNum.constData()};
        check(PQexecPrepared(conn, "category", 3, categoryValues, nullptr, nullptr, 0));
    }
    check(PQexec(conn, "COMMIT"));
    // Removes the named statements, so "charge", "code" and "category" could be prepared again on
    // this connection without a name clash.
    check(PQexec(conn, "DEALLOCATE ALL"));
}

// Returns false for SQLite always, and for PostgreSQL only when a server connect string is
// configured.
bool NoServer(benchmark::State& AState, TestEngine AEngine) {
    if (AEngine != TestEngine::PostgreSQL || !PgServerConnectString().isEmpty())
        return false;
    std::printf("note: CHARGECFG_TEST_PG is not set; the PostgreSQL cases are skipped\n");
    AState.SkipWithError("CHARGECFG_TEST_PG is not set");
    return true;
}

void BM_Import(benchmark::State& AState, TestEngine AEngine) {
    if (NoServer(AState, AEngine))
        return;
    const std::vector<TChargeRow> rows = ImportRows();
    const QByteArray file = ImportFile(rows);
    FairRaw::TPairedTimer timer;
    double planSeconds = 0;
    for (auto _ : AState) {
        // A fresh site per side and per iteration: neither writes into a site that already holds
        // the rows, and each is dropped at the end of the pass.
        const auto plainSite = EmptySite(AEngine);
        // Declared after its site, so it is destroyed first, closing before the database goes.
        TMSConnection plain;
        plain.SetConnectString(plainSite->ConnectString());
        plain.Open();
        timer.Raw([&] { AEngine == TestEngine::SQLite ? PlainSQLite(plain, rows) : PlainPg(plain, rows); });

        const auto site = EmptySite(AEngine);
        TMSConnection connection;
        connection.SetConnectString(site->ConnectString());
        connection.Open();
        // State "FL" matches the STATE the code tables were filled with.
        const TImportSettings settings{QStringLiteral("FL"), TOnExisting::Update};
        timer.DataSet(AState, [&] {
            // The plan's own share is timed inside the dataset side, so plan_ms is part of the
            // reported time, not added to it.
            const auto start = FairRaw::TPairedTimer::TClock::now();
            const TImportPlan plan = PlanChargeImport(connection, file, settings).value();
            planSeconds += std::chrono::duration<double>(FairRaw::TPairedTimer::TClock::now() - start).count();
            if (plan.Count(TImportKind::New) != kImported || !plan.Rejections.isEmpty())
                AState.SkipWithError("the plan is not 20,000 new charges");
            ApplyChargeImport(connection, file, settings, plan);
        });
        // Two code rows per charge (UCR and NIBRS) are expected.
        const QVariantList count = connection.Engine()->FirstRow(QStringLiteral("SELECT COUNT(*) FROM FssUcrNibrsXref"), {});
        if (count.value(0).toInt() != 2 * kImported)
            AState.SkipWithError("the codes were not all imported");
    }
    timer.Report(AState);
    AState.counters["charges"] = kImported;
    // The preview's part: reading the file and the database and planning.
    AState.counters["plan_ms"] = planSeconds * 1e3 / double(AState.iterations());
}

// Filling 100,000 charges is slow, so each engine's site is made on first use and kept for every
// later run in the process.
std::map<TestEngine, std::unique_ptr<TestDatabase>> ExportSites;

void BM_Export(benchmark::State& AState, TestEngine AEngine) {
    if (NoServer(AState, AEngine))
        return;
    // operator[] inserts a null entry on first use; the branch below fills it.
    auto& site = ExportSites[AEngine];
    if (!site) {
        site = EmptySite(AEngine);
        TMSConnection connection;
        connection.SetConnectString(site->ConnectString());
        AddGeneratedCharges(connection, AEngine, kExported);
    }
    TMSConnection connection;
    connection.SetConnectString(site->ConnectString());
    connection.Open();
    FairRaw::TPairedTimer timer;
    for (auto _ : AState) {
        // Summed over all five statements, so it can only reach kExported if FSS_AFIS was read
        // whole.
        size_t read = 0;
        timer.Raw([&] {
            for (const char* sql : kExportSql)
                read += FairRaw::Read(connection, sql).size();
        });
        int count = 0;
        qsizetype bytes = 0;
        // count receives the number of exported charges; only the file's byte size is kept.
        timer.DataSet(AState, [&] { bytes = ExportCharges(connection, &count).size(); });
        if (count != kExported || read < size_t(kExported))
            AState.SkipWithError("not every charge was exported");
        // Overwritten each iteration; the last file's size is reported.
        AState.counters["MB"] = double(bytes) / 1e6;
    }
    timer.Report(AState);
    AState.counters["charges"] = kExported;
}

}  // namespace

// UseManualTime makes the reported time the one each iteration passes to SetIterationTime, the
// dataset side; each case runs exactly three iterations.
BENCHMARK_CAPTURE(BM_Import, SQLite, TestEngine::SQLite)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Import, PostgreSQL, TestEngine::PostgreSQL)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Export, SQLite, TestEngine::SQLite)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Export, PostgreSQL, TestEngine::PostgreSQL)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // ExportSites is a global, so without the callback it would be destroyed after main returns,
    // once the application object is already gone.
    QCoreApplication application(argc, argv);
    return RunBenchmarks(argc, argv, [] { ExportSites.clear(); });
}
