#pragma once

// The fastest plain reading of a whole result with the engine's C interface
// that keeps what the program's dataset keeps, as the baseline a dataset
// benchmark is paired with:
//   - it runs on the dataset's own connection, so the page cache, memory map
//     and session settings are the ones the program set;
//   - PostgreSQL results come in single-row mode, as the dataset reads them;
//   - the same conversions: integers, booleans and floating point as binary
//     numbers, text as its UTF-8 bytes without trailing blanks (TrimVarChar);
//   - each row is one exact-size allocation: an offset table and tagged cells.
// Pairing: TPairedTimer times both sides of each iteration and reports the
// dataset's time, with the raw time and their ratio as counters.
#include "platform/dac/MSConnection.h"
#include "platform/dac/PgSession.h"

#include <QSqlDriver>
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <malloc.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

namespace FairRaw {

using TRow = std::unique_ptr<char[]>;
using TRows = std::vector<TRow>;

// Collects one row's cells, then lays them out in one allocation of the exact size.
class TRowWriter {
public:
    void Null() { Add(0, nullptr, 0); }
    void Int(qint64 AValue) { Number(1, &AValue); }
    void Float(double AValue) { Number(2, &AValue); }
    void Text(const char* AData, size_t ASize) {
        while (ASize > 0 && AData[ASize - 1] == ' ')
            --ASize;
        Add(3, AData, ASize);
    }

    TRow Take() {
        const size_t header = sizeof(quint32) * (FCells.size() + 1);
        TRow row = std::make_unique_for_overwrite<char[]>(header + FBytes);
        char* cell = row.get() + header;
        for (size_t i = 0; i < FCells.size(); ++i) {
            const quint32 offset = quint32(cell - row.get());
            std::memcpy(row.get() + sizeof offset * i, &offset, sizeof offset);
            *cell++ = char(FCells[i].Tag);
            std::memcpy(cell, FCells[i].Data ? FCells[i].Data : FCells[i].Number, FCells[i].Size);
            cell += FCells[i].Size;
        }
        const quint32 end = quint32(cell - row.get());
        std::memcpy(row.get() + sizeof end * FCells.size(), &end, sizeof end);
        FCells.clear();
        FBytes = 0;
        return row;
    }

private:
    struct TCell {
        quint8 Tag;
        const char* Data;  // the engine's bytes, valid until the next row
        size_t Size;
        char Number[8];
    };

    void Add(quint8 ATag, const char* AData, size_t ASize) {
        FCells.push_back({ATag, AData, ASize, {}});
        FBytes += 1 + ASize;
    }
    void Number(quint8 ATag, const void* AValue) {
        Add(ATag, nullptr, 8);
        std::memcpy(FCells.back().Number, AValue, 8);
    }

    std::vector<TCell> FCells;
    size_t FBytes = 0;
};

// The engines' own handles of the connection, opened first.
inline sqlite3* SQLiteHandle(TMSConnection& AConnection) {
    AConnection.Open();
    return *static_cast<sqlite3* const*>(AConnection.Handle().driver()->handle().constData());
}

inline PGconn* PgHandle(TMSConnection& AConnection) {
    AConnection.Open();
    return DacPgSession(AConnection);
}

inline TRows ReadSQLite(TMSConnection& AConnection, const QByteArray& ASql) {
    sqlite3* db = SQLiteHandle(AConnection);
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, ASql.constData(), int(ASql.size()), &statement, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
    const int columns = sqlite3_column_count(statement);
    TRows rows;
    TRowWriter row;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(statement, c)) {
            case SQLITE_INTEGER:
                row.Int(sqlite3_column_int64(statement, c));
                break;
            case SQLITE_FLOAT:
                row.Float(sqlite3_column_double(statement, c));
                break;
            case SQLITE_NULL:
                row.Null();
                break;
            default: {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, c));
                row.Text(text, size_t(sqlite3_column_bytes(statement, c)));
            }
            }
        }
        rows.push_back(row.Take());
    }
    sqlite3_finalize(statement);
    return rows;
}

enum class TPgKind { Int, Float, Bool, Text };

inline TPgKind KindOfOid(Oid AType) {
    switch (AType) {
    case 16: return TPgKind::Bool;                            // bool
    case 20: case 21: case 23: case 26: return TPgKind::Int;  // int8, int2, int4, oid
    case 700: case 701: case 1700: return TPgKind::Float;     // float4, float8, numeric
    default: return TPgKind::Text;
    }
}

inline void ReadPgRow(const PGresult* AResult, const std::vector<TPgKind>& AKinds, TRowWriter& ARow) {
    for (int c = 0; c < int(AKinds.size()); ++c) {
        if (PQgetisnull(AResult, 0, c)) {
            ARow.Null();
            continue;
        }
        const char* text = PQgetvalue(AResult, 0, c);
        switch (AKinds[size_t(c)]) {
        case TPgKind::Int:
            ARow.Int(std::strtoll(text, nullptr, 10));
            break;
        case TPgKind::Float:
            ARow.Float(std::strtod(text, nullptr));
            break;
        case TPgKind::Bool:
            ARow.Int(text[0] == 't' ? 1 : 0);
            break;
        case TPgKind::Text:
            ARow.Text(text, size_t(PQgetlength(AResult, 0, c)));
        }
    }
}

inline TRows ReadPg(TMSConnection& AConnection, const QByteArray& ASql) {
    PGconn* conn = PgHandle(AConnection);
    if (!PQsendQueryParams(conn, ASql.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0)
        || !PQsetSingleRowMode(conn))
        throw std::runtime_error(PQerrorMessage(conn));
    TRows rows;
    TRowWriter row;
    std::vector<TPgKind> kinds;
    while (PGresult* result = PQgetResult(conn)) {
        if (PQresultStatus(result) == PGRES_SINGLE_TUPLE) {
            if (kinds.empty())
                for (int c = 0; c < PQnfields(result); ++c)
                    kinds.push_back(KindOfOid(PQftype(result, c)));
            ReadPgRow(result, kinds, row);
            rows.push_back(row.Take());
        }
        PQclear(result);
    }
    return rows;
}

// Reads ASql on AConnection with the C interface of its engine.
inline TRows Read(TMSConnection& AConnection, const QByteArray& ASql) {
    return AConnection.Engine()->Kind() == TEngineKind::SQLite ? ReadSQLite(AConnection, ASql)
                                                               : ReadPg(AConnection, ASql);
}

inline size_t HeapInUse() { return mallinfo2().uordblks; }

// Times the raw and the dataset side of each iteration back to back, so that
// both see the same load; the benchmark's own time is the dataset's (use
// UseManualTime), and the counters give the raw time and the ratio.
class TPairedTimer {
public:
    using TClock = std::chrono::steady_clock;

    template <typename F>
    void Raw(F&& ARead) { FRawSeconds += Time(ARead); }
    template <typename F>
    void DataSet(benchmark::State& AState, F&& ARead) {
        const double seconds = Time(ARead);
        FDataSetSeconds += seconds;
        AState.SetIterationTime(seconds);
    }
    void Report(benchmark::State& AState) const {
        AState.counters["raw_ms"] = FRawSeconds * 1e3 / double(AState.iterations());
        AState.counters["raw_ratio"] = FDataSetSeconds / FRawSeconds;
    }

private:
    template <typename F>
    static double Time(F& ARead) {
        const auto start = TClock::now();
        ARead();
        return std::chrono::duration<double>(TClock::now() - start).count();
    }

    double FRawSeconds = 0;
    double FDataSetSeconds = 0;
};

}  // namespace FairRaw
