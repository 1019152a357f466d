#include "platform/core/Errors.h"
#include "platform/dac/ConnectionString.h"
#include "platform/dac/DbErrors_p.h"
#include "platform/dac/Engines_p.h"
#include "platform/dac/NamedLocks_p.h"
#include "platform/dac/MSConnection.h"
#include "platform/dac/Params.h"
#include "platform/dac/PgSession.h"
#include "platform/dac/PgSessions_p.h"
#include "platform/dac/RowSet_p.h"
#include "platform/dac/SessionIdentity.h"
#include "platform/dac/Values_p.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <QThread>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <libpq-fe.h>
#include <future>
#include <optional>
#include <poll.h>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace DacRows;

// Type identifiers of the server's built-in types.
enum : Oid {
    BoolOid = 16, ByteaOid = 17, Int8Oid = 20, Int2Oid = 21, Int4Oid = 23, OidOid = 26,
    Float4Oid = 700, Float8Oid = 701, BpcharOid = 1042, VarcharOid = 1043, DateOid = 1082,
    TimeOid = 1083, TimestampOid = 1114, TimestamptzOid = 1184, NumericOid = 1700,
};

TFieldType TypeOfOid(Oid type) {
    switch (type) {
    case BoolOid: return ftBoolean;
    case ByteaOid: return ftBlob;
    case Int8Oid: case Int2Oid: case Int4Oid: case OidOid: return ftInteger;
    case Float4Oid: case Float8Oid: case NumericOid: return ftFloat;
    case DateOid: return ftDate;
    case TimeOid: return ftTime;
    case TimestampOid: case TimestamptzOid: return ftDateTime;
    default: return ftString;
    }
}

struct TResultDeleter {
    void operator()(PGresult* r) const { PQclear(r); }
};
using TResult = std::unique_ptr<PGresult, TResultDeleter>;

using DacEngines::kMomentMsecs;
using DacEngines::kSliceMsecs;
using DacEngines::TWaiting;

// How long a statement given up on has to stop at the server's cancel
// request, and then the ending of its session from a new one to be done,
// before the connection is dropped regardless.
constexpr int kStopMsecs = 2000;
// How long a new session waits for a given-up session to end.
constexpr int kEndedMsecs = 5000;

EDacConnectionLost SessionEnded(const QString& Cause) {
    return EDacConnectionLost(DacErrors::Sentence(TDbErrorKind::ConnectionLost), Cause);
}

// Asks the server to stop the statement without waiting for it: the cancel
// request opens a connection of its own, which a broken network could hold up.
void CancelInBackground(PGconn* conn) {
    PGcancel* cancel = PQgetCancel(conn);
    if (!cancel)
        return;
    std::thread([cancel] {
        char error[256];
        PQcancel(cancel, error, sizeof error);
        PQfreeCancel(cancel);
    }).detach();
}

// A session as the server knows it: its process and when that began, so that
// a later process with the same number is never taken for it.
struct TSessionKey {
    qint64 Pid = 0;
    QString Start;  // seconds since 1970 as the server writes them, to the microsecond

    QString Text() const { return QStringLiteral("%1 %2").arg(Pid).arg(Start); }
    static TSessionKey FromText(const QString& Text) {
        return {Text.section(u' ', 0, 0).toLongLong(), Text.section(u' ', 1)};
    }
};

// Asks the server to end the session of process $1 that began at $2 (as
// TSessionKey holds it), which a session of the same login may do; a row
// comes back while that session is still there.
const char* const kEndSessionSql =
    "SELECT pg_terminate_backend(pid) FROM pg_stat_get_activity($1::integer) "
    "WHERE extract(epoch FROM backend_start)::text = $2";

// Ends the session from a new one of Login on a thread of its own, as a
// broken network could hold the login up; the future tells when it is done.
std::future<void> EndSessionInBackground(const TPgLogin& Login, const TSessionKey& Key) {
    std::packaged_task<void()> task([Login, Key] {
        PGconn* conn = PgConnect(Login);
        if (PQstatus(conn) == CONNECTION_OK) {
            const QByteArray pid = QByteArray::number(Key.Pid), start = Key.Start.toUtf8();
            const char* values[] = {pid.constData(), start.constData()};
            PQclear(PQexecParams(conn, kEndSessionSql, 2, nullptr, values, nullptr, nullptr, 0));
        }
        PQfinish(conn);
    });
    std::future<void> done = task.get_future();
    std::thread(std::move(task)).detach();
    return done;
}

QString ErrorText(const PGresult* result, PGconn* conn) {
    const char* message = result ? PQresultErrorMessage(result) : "";
    if (!message || !*message)
        message = PQerrorMessage(conn);
    QString text = QString::fromUtf8(message).trimmed();
    if (text.startsWith(u"ERROR:"))
        text = text.mid(6).trimmed();
    return text;
}

// The error a failed statement reports, of the kind its SQLSTATE says; a
// connection that libpq found broken is lost whatever the code.
EDatabaseError StatementError(const PGresult* result, PGconn* conn) {
    const TDbErrorKind kind = PQstatus(conn) == CONNECTION_BAD
                                  ? TDbErrorKind::ConnectionLost
                                  : DacErrors::PgKind(QByteArray(result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr));
    return DacErrors::Error(kind, ErrorText(result, conn));
}

// A failed opening: its plain sentence (with a hint where the port was
// written after a colon) and libpq's text, which never holds the password.
EDatabaseError OpenError(const QString& Text, const QString& Host) {
    const TDbErrorKind kind = DacErrors::PgOpenKind(Text);
    QString sentence = kind == TDbErrorKind::Other ? QStringLiteral("Cannot connect to the database server.")
                                                   : DacErrors::Sentence(kind);
    const qsizetype colon = Host.lastIndexOf(u':');
    if (Text.contains(QLatin1String("could not translate host name")) && colon > 0 && !Host.startsWith(u'['))
        sentence += QStringLiteral("\nWrite the port after a comma, not a colon: \"Data Source=%1,%2\".")
                        .arg(Host.left(colon), Host.mid(colon + 1));
    return EDatabaseError(kind, sentence, Text);
}

// Values travel as text; the type identifier lets the server pick the right
// operator where the statement alone leaves it open. Text goes untyped so
// that it can stand for any type (a date, a decimal amount).
struct TBoundValues {
    std::vector<QByteArray> Text;
    std::vector<Oid> Types;
    std::vector<const char*> Pointers;

    explicit TBoundValues(const QVariantList& values) {
        Text.reserve(size_t(values.size()));
        for (const QVariant& v : values)
            Add(v);
        for (size_t i = 0; i < Text.size(); ++i)
            Pointers.push_back(DacValues::IsNull(values.at(qsizetype(i))) ? nullptr : Text[i].constData());
    }

private:
    void Add(const QVariant& v) {
        Oid type = 0;
        QByteArray text;
        switch (v.typeId()) {
        case QMetaType::Bool:
            type = BoolOid;
            text = v.toBool() ? "t" : "f";
            break;
        case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
        case QMetaType::Short: case QMetaType::UShort: case QMetaType::Long: case QMetaType::ULong: {
            // The narrower type where it fits: it widens implicitly where a
            // bigint is wanted, while a routine taking integer refuses a bigint.
            const qint64 n = v.toLongLong();
            type = n == qint64(qint32(n)) ? Int4Oid : Int8Oid;
            text = QByteArray::number(n);
            break;
        }
        case QMetaType::Double: case QMetaType::Float:
            type = Float8Oid;
            text = QByteArray::number(v.toDouble(), 'g', 17);
            break;
        case QMetaType::QByteArray:
            type = ByteaOid;
            text = "\\x" + v.toByteArray().toHex();
            break;
        case QMetaType::QDateTime:
            type = TimestampOid;
            text = DacValues::DateTimeText(v.toDateTime()).toUtf8();
            break;
        case QMetaType::QDate:
            type = DateOid;
            text = DacValues::DateText(v.toDate()).toUtf8();
            break;
        case QMetaType::QTime:
            type = TimeOid;
            text = DacValues::TimeText(v.toTime()).toUtf8();
            break;
        default:
            text = v.toString().toUtf8();
        }
        Types.push_back(DacValues::IsNull(v) ? 0 : type);
        Text.push_back(text);
    }
};

// A second session of the same login, opened at its first need, that reads
// the rows of datasets read in steps while the main session stays free for
// every other statement. It takes no lock and writes nothing.
class TPgReader {
public:
    TPgReader() = default;
    TPgReader(const TPgReader&) = delete;
    TPgReader& operator=(const TPgReader&) = delete;
    ~TPgReader() { Close(); }

    void SetLogin(TPgLogin Login) { FLogin = std::move(Login); }
    // Starts opening the session on a thread of its own, so that the server's
    // login overlaps what the program does meanwhile.
    void StartConnecting() {
        if (!FConn && !FConnecting.valid() && !FLogin.empty())
            FConnecting = std::async(std::launch::async, [Login = FLogin] { return PgConnect(Login); });
    }
    // The session; null when it cannot be had (then the main session reads).
    PGconn* Connection() {
        if (FConn && PQstatus(FConn) != CONNECTION_OK)
            Close();
        if (!FConn && !FLogin.empty()) {
            FConn = FConnecting.valid() ? FConnecting.get() : PgConnect(FLogin);
            if (PQstatus(FConn) != CONNECTION_OK) {
                Close();
                FLogin.clear();  // a server that refuses a second session is not asked again
            }
        }
        return FConn;
    }
    void Close() {
        if (FConnecting.valid())
            FConn = FConnecting.get();
        if (FConn)
            PQfinish(FConn);
        FConn = nullptr;
    }

private:
    TPgLogin FLogin;
    PGconn* FConn = nullptr;
    std::future<PGconn*> FConnecting;
};

class TPgEngine final : public TDacEngine {
public:
    ~TPgEngine() override { Close(); }

    PGconn* Session() const { return FConn; }

    TEngineKind Kind() const override { return TEngineKind::PostgreSQL; }

    void Open(const QString& /*ConnectionName*/, const QString& ConnectString, const QString& /*BaseFolder*/) override {
        const TPgLogin login = PgSessionLogin(ConnectString);
        FLogin = login;
        FReader.SetLogin(ReaderLogin(login));
        // A session opened ahead is taken when there is one; one that the
        // server ended while it waited is replaced by a new one.
        if (PGconn* prepared = TakePreparedPgSession(login)) {
            try {
                Begin(prepared, ConnectString);
                return;
            } catch (const EDatabaseError& error) {
                if (error.Kind() != TDbErrorKind::ConnectionLost)
                    throw;
            }
        }
        Begin(PgConnect(login), ConnectString);
    }

    void Close() override {
        if (!FConn)
            return;
        DetachCursor();
        FReader.Close();
        PQfinish(FConn);
        FConn = nullptr;
    }

    // Makes Session the engine's session and tells it who works through it;
    // throws, ending it, when its login failed or that first statement does.
    void Begin(PGconn* Session, const QString& ConnectString) {
        if (PQstatus(Session) != CONNECTION_OK) {
            const QString message = QString::fromUtf8(PQerrorMessage(Session)).trimmed();
            PQfinish(Session);
            const QString source = ConnectionStringValue(ConnectString, QStringLiteral("Data Source"));
            throw OpenError(message, ParseServerAddress(source).Host);
        }
        FConn = Session;
        FLostCause.clear();  // of a session opened ahead that the server had ended
        FDatabaseName = QString::fromUtf8(PQdb(FConn));
        PQsetNoticeReceiver(FConn, &TPgEngine::ReceiveNotice, this);
        try {
            IdentifySession();
        } catch (...) {
            Close();
            throw;
        }
    }

    QString DatabaseName() const override { return FDatabaseName; }

    std::unique_ptr<TNamedLocks> CreateNamedLocks() override { return NewPgNamedLocks(*this); }

    void SetLockTimeout(int Msecs) override {
        FLockTimeout = Msecs;
        if (FConn)
            ExecScript(QStringLiteral("SET lock_timeout = %1").arg(LockTimeoutText()));
    }

    void SetCommandTimeout(int Msecs) override { FCommandTimeout = Msecs; }

    bool Alive() override {
        if (!FConn)
            return false;
        if (PQstatus(FConn) == CONNECTION_OK && !PQisBusy(FConn))
            ReadWhileIdle();
        if (PQstatus(FConn) == CONNECTION_BAD && FLostCause.isEmpty())
            FLostCause = ErrorText(nullptr, FConn);
        return FLostCause.isEmpty();
    }

    QString UnansweredSession() const override { return FUnanswered; }

    // Asked to end again at every look, as the ending of a process that the
    // system has stopped waits until it goes on.
    void EndSession(const QString& Session) override {
        const TSessionKey key = TSessionKey::FromText(Session);
        QElapsedTimer clock;
        clock.start();
        std::optional<TWaiting> waiting;
        for (;;) {
            TRowSet rows;
            Execute(QString::fromLatin1(kEndSessionSql), {key.Pid, key.Start}, &rows);
            if (rows.Rows.empty())
                return;
            if (clock.elapsed() >= kEndedMsecs)
                throw EDacConnectionLost(
                    QStringLiteral("The database server has not yet ended the session whose answer was lost. "
                                   "Try again in a moment."),
                    QStringLiteral("server process %1").arg(key.Pid));
            if (!waiting && clock.elapsed() >= kMomentMsecs)
                waiting.emplace();
            if (waiting)
                waiting->GoOn();
            QThread::msleep(kSliceMsecs);
        }
    }

    void ExecScript(const QString& Sql) override {
        BeginCommand();
        if (!PQsendQuery(FConn, Sql.toUtf8().constData()))
            Fail(nullptr);
        FinishCommand();
    }

    qint64 ExecutePrepared(const QString& Name, const QString& Sql, const QVariantList& Values) override {
        BeginCommand();
        const QByteArray name = Name.toUtf8();
        if (!FPrepared.contains(name))
            Prepare(name, Sql);
        const TBoundValues bound(Values);
        if (!PQsendQueryPrepared(FConn, name.constData(), int(Values.size()), bound.Pointers.data(), nullptr,
                                 nullptr, 0))
            Fail(nullptr);
        return FinishCommand();
    }

    qint64 Execute(const QString& Sql, const QVariantList& Values, TRowSet* Rows) override {
        Send(Sql, Values);
        TReadState state;
        ReadResults(state, INT_MAX, Rows);
        if (Rows) {
            if (!state.Row) {
                Rows->Columns.clear();
                Rows->ClearRows();
            }
            Rows->RowsAffected = state.Affected;
        }
        return state.Affected;
    }

    QString Placeholder(int Index) const override { return u'$' + QString::number(Index + 1); }

    // A lost session's transaction went with it.
    bool InTransaction() const override {
        return FConn && FLostCause.isEmpty() && PQtransactionStatus(FConn) != PQTRANS_IDLE;
    }
    void StartTransaction() override { ExecScript(QStringLiteral("BEGIN")); }

    TDacTableInfo DescribeTable(const QString& Name) override {
        // The name is read as the server reads it in statements (unquoted
        // names fold to lower case), or else as spelt.
        TRowSet rows;
        Execute(QStringLiteral(
                    "SELECT n.nspname, c.relname, a.attname, "
                    "  COALESCE(a.attnum = ANY (i.indkey), false) "
                    "FROM pg_class c "
                    "  JOIN pg_namespace n ON n.oid = c.relnamespace "
                    "  JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped "
                    "  LEFT JOIN pg_index i ON i.indrelid = c.oid AND i.indisprimary "
                    "WHERE c.oid = COALESCE(to_regclass($1), to_regclass(quote_ident($1))) "
                    "ORDER BY a.attnum"),
                {Name}, &rows);
        if (rows.Rows.empty())
            throw EDatabaseError(QStringLiteral("Table '%1' not found").arg(Name));
        auto text = [](const QByteArray& row, int col) { return QString::fromUtf8(BytesAt(row, col).toByteArray()); };
        TDacTableInfo info;
        info.SqlName = QuoteName(text(rows.Rows.front(), 0)) + u'.' + QuoteName(text(rows.Rows.front(), 1));
        for (const QByteArray& r : rows.Rows) {
            info.Columns.append(text(r, 2));
            if (IntAt(r, 3))
                info.KeyColumns.append(text(r, 2));
        }
        return info;
    }

    void CallRoutine(TMSConnection& /*Connection*/, const QString& Name, TParams& Params) override {
        const QString name = DacEngines::RoutineName(Name);
        static const QRegularExpression valid(QStringLiteral("^[A-Za-z_][A-Za-z0-9_$]*(\\.[A-Za-z_][A-Za-z0-9_$]*)?$"));
        if (!valid.match(name).hasMatch())
            throw EDatabaseError(QStringLiteral("Invalid routine name '%1'").arg(name));
        QStringList placeholders;
        QVariantList values;
        for (int i = 0; i < Params.Count(); ++i) {
            TParam* p = Params.Items(i);
            if (p->ParamType() == ptInput || p->ParamType() == ptInputOutput || p->ParamType() == ptUnknown) {
                placeholders.append(Placeholder(int(values.size())));
                values.append(p->Value());
            }
        }
        TRowSet rows;
        Execute(QStringLiteral("SELECT * FROM %1(%2)").arg(name, placeholders.join(QStringLiteral(", "))), values, &rows);
        AssignOutputs(rows, Params);
    }

protected:
    void PrepareCursors() override { FReader.StartConnecting(); }

    // Outside a transaction the rows come through the reading session, which
    // sees what this session committed; inside one, only this session sees its changes.
    std::unique_ptr<TDacCursor> NewCursor(const QString& Sql, const QVariantList& Values, TRowSet& /*Rows*/,
                                          std::function<void()> Finish) override {
        if (!InTransaction())
            if (PGconn* reader = FReader.Connection()) {
                auto cursor = std::make_unique<TServerCursor>(*this, std::move(Finish), reader);
                cursor->Open(Sql, Values);
                return cursor;
            }
        Send(Sql, Values);
        return std::make_unique<TPgCursor>(*this, std::move(Finish));
    }

private:
    // What is known of a statement's results while they are read.
    struct TReadState {
        std::optional<EDatabaseError> Error;  // the first one, told once every result is read
        std::optional<TRowBuilder> Row;       // made once the result is described
        qint64 Affected = 0;
    };

    // Reads the running statement's results until MaxRows rows have come (into
    // Rows when given); false once its last result is read, then throwing the
    // first error it met.
    bool ReadResults(TReadState& State, int MaxRows, TRowSet* Rows) {
        for (int read = 0; read < MaxRows;) {
            PGresult* raw = NextResult();
            if (!raw) {
                if (State.Error && !FLostCause.isEmpty())
                    ThrowAnswerLost(DacErrors::Sentence(TDbErrorKind::ConnectionLost), FLostCause);
                ThrowIfFailed(State.Error);
                return false;
            }
            TResult result(raw);
            switch (PQresultStatus(raw)) {
            case PGRES_SINGLE_TUPLE:
            case PGRES_TUPLES_OK:
                if (Rows && !State.Error) {
                    if (!State.Row) {
                        Describe(raw, *Rows);
                        State.Row.emplace(int(Rows->Columns.size()));
                    }
                    ReadRows(raw, *Rows, *State.Row);
                    read += PQntuples(raw);
                }
                [[fallthrough]];
            case PGRES_COMMAND_OK:
                State.Affected = std::atoll(PQcmdTuples(raw));
                break;
            default:
                if (!State.Error)
                    State.Error = Failure(raw);
            }
        }
        return true;
    }

    // Sends one statement whose rows come one by one, so that a large result
    // is never held twice in memory; the session takes nothing else until
    // they are read.
    void Send(const QString& Sql, const QVariantList& Values) {
        BeginCommand();
        const TBoundValues bound(Values);
        if (!PQsendQueryParams(FConn, Sql.toUtf8().constData(), int(Values.size()), bound.Types.data(),
                               bound.Pointers.data(), nullptr, nullptr, 0))
            Fail(nullptr);
        PQsetSingleRowMode(FConn);
    }

    // The rows of a statement sent, read as the owner asks; the rows left
    // when it goes are read and dropped, so that the session is free again.
    class TPgCursor final : public TDacCursor {
    public:
        TPgCursor(TPgEngine& Engine, std::function<void()> Finish)
            : TDacCursor(Engine, std::move(Finish)), FPg(&Engine) {}
        ~TPgCursor() override {
            if (!FPg || FDrained)
                return;
            try {
                FPg->ReadResults(FState, INT_MAX, nullptr);
            } catch (const EDatabaseError&) {
                // The statement's own error, or the session's end, which its next statement tells.
            }
        }

    protected:
        bool FetchRows(int MaxRows, TRowSet& Rows) override {
            FDrained = true;  // until the read below ends well: a failed read leaves nothing to drop
            FDrained = !FPg->ReadResults(FState, MaxRows, &Rows);
            return !FDrained;
        }
        void Detach() override { FPg = nullptr; }

    private:
        TPgEngine* FPg;
        TReadState FState;
        bool FDrained = false;
    };

    // The rows of a statement read through the reading session's server
    // cursor, which the server plans for the first rows; its read-only
    // transaction ends with the last row.
    class TServerCursor final : public TDacCursor {
    public:
        TServerCursor(TPgEngine& Engine, std::function<void()> Finish, PGconn* Reader)
            : TDacCursor(Engine, std::move(Finish)), FConn(Reader) {}
        ~TServerCursor() override { End(); }

        void Open(const QString& Sql, const QVariantList& Values) {
            Require(TResult(PQexec(FConn, "BEGIN READ ONLY")), PGRES_COMMAND_OK);
            const TBoundValues bound(Values);
            Require(TResult(PQexecParams(FConn, ("DECLARE dac_rows NO SCROLL CURSOR FOR " + Sql).toUtf8().constData(),
                                         int(Values.size()), bound.Types.data(), bound.Pointers.data(), nullptr,
                                         nullptr, 0)),
                    PGRES_COMMAND_OK);
        }

    protected:
        bool FetchRows(int MaxRows, TRowSet& Rows) override {
            const QByteArray count = MaxRows == INT_MAX ? QByteArray("ALL") : QByteArray::number(MaxRows);
            TResult result(PQexec(FConn, "FETCH FORWARD " + count + " FROM dac_rows"));
            Require(result, PGRES_TUPLES_OK);
            if (!FRow) {
                Describe(result.get(), Rows);
                FRow.emplace(int(Rows.Columns.size()));
            }
            ReadRows(result.get(), Rows, *FRow);
            const bool more = MaxRows != INT_MAX && PQntuples(result.get()) == MaxRows;
            if (!more)
                End();
            return more;
        }
        void Detach() override { FConn = nullptr; }

    private:
        // A failed step ends the transaction, and with it the cursor.
        void Require(const TResult& Result, ExecStatusType Status) {
            if (PQresultStatus(Result.get()) == Status)
                return;
            EDatabaseError error = StatementError(Result.get(), FConn);
            End();
            throw error;
        }
        void End() {
            if (FConn && PQtransactionStatus(FConn) != PQTRANS_IDLE)
                PQclear(PQexec(FConn, "ROLLBACK"));
        }

        PGconn* FConn;
        std::optional<TRowBuilder> FRow;
    };

    // Before anything is sent: the session must be free, alive and told who works through it.
    void BeginCommand() {
        // A command in progress is a cursor's statement whose rows still arrive.
        if (FConn && PQtransactionStatus(FConn) == PQTRANS_ACTIVE)
            FinishCursor();
        CheckSession();
        TellIdentity();
    }

    void CheckSession() const {
        if (!FConn || !FLostCause.isEmpty())
            throw SessionEnded(FLostCause.isEmpty() ? QStringLiteral("closed") : FLostCause);
    }

    // The error of a failed result; a failure that ended the session is remembered as its cause.
    EDatabaseError Failure(const PGresult* Result) {
        EDatabaseError error = StatementError(Result, FConn);
        if (FLostCause.isEmpty() && error.Kind() == TDbErrorKind::ConnectionLost)
            FLostCause = ErrorText(Result, FConn);
        return error;
    }

    [[noreturn]] void Fail(const PGresult* Result) { Throw(Failure(Result)); }

    [[noreturn]] void Throw(const EDatabaseError& Error) const {
        if (!FLostCause.isEmpty())
            throw SessionEnded(FLostCause);
        throw Error;
    }

    void ThrowIfFailed(const std::optional<EDatabaseError>& Error) const {
        if (Error)
            Throw(*Error);
    }

    // The server infers every placeholder's type from the statement.
    void Prepare(const QByteArray& Name, const QString& Sql) {
        if (!PQsendPrepare(FConn, Name.constData(), Sql.toUtf8().constData(), 0, nullptr))
            Fail(nullptr);
        FinishCommand();
        FPrepared.insert(Name);
    }

    // Reads every result of what was sent, without keeping rows; throws the
    // first failure once all are read. Returns the rows the last one affected.
    qint64 FinishCommand() {
        TReadState state;
        ReadResults(state, INT_MAX, nullptr);
        return state.Affected;
    }

    enum class TWaitEnd { Answered, TimedOut, Cancelled };

    // The next result of the running statement; waits for the server at most
    // the command timeout at a time, and as long as the user lets it, then
    // gives the statement up.
    PGresult* NextResult() {
        std::optional<TWaiting> waiting;  // once an answer takes longer than a moment
        while (PQisBusy(FConn)) {
            const TWaitEnd end = WaitReadable(FCommandTimeout, waiting);
            if (end != TWaitEnd::Answered)
                GiveUp(end, waiting);
            if (!PQconsumeInput(FConn))
                break;  // the result now tells why
        }
        return PQgetResult(FConn);
    }

    // Waits until the server answers, Msecs pass (-1: without limit) or the
    // user stops the wait; an answer that takes longer than a moment is
    // shown as a wait, in slices that keep the windows going.
    TWaitEnd WaitReadable(int Msecs, std::optional<TWaiting>& Waiting) const {
        const QDeadlineTimer deadline = Msecs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(Msecs);
        if (!Waiting && PollUntil(std::min(deadline, QDeadlineTimer(kMomentMsecs))))
            return TWaitEnd::Answered;
        for (;;) {
            if (deadline.hasExpired())
                return TWaitEnd::TimedOut;
            if (!Waiting)
                Waiting.emplace();
            if (Waiting->GoOn())
                return TWaitEnd::Cancelled;
            if (PollUntil(std::min(deadline, QDeadlineTimer(kSliceMsecs))))
                return TWaitEnd::Answered;
        }
    }

    bool PollUntil(const QDeadlineTimer& Deadline) const {
        pollfd socket{PQsocket(FConn), POLLIN, 0};
        for (;;) {
            const int ready = ::poll(&socket, 1, Deadline.isForever() ? -1 : int(Deadline.remainingTime()));
            if (ready >= 0 || errno != EINTR)
                return ready != 0;
        }
    }

    // A statement given up on is stopped on the server before the connection
    // is dropped (a session that went silent cannot be trusted again, and its
    // locks must go): a cancel request, and when the server does not answer
    // shortly after, the session ended from a new one, so that it cannot do
    // the statement later. Whether it did it before is not known here.
    [[noreturn]] void GiveUp(TWaitEnd End, std::optional<TWaiting>& Waiting) {
        if (!Waiting)
            Waiting.emplace();
        CancelInBackground(FConn);
        if (!PollWhileWaiting(QDeadlineTimer(kStopMsecs), *Waiting)) {
            const std::future<void> ended = EndSessionInBackground(FLogin, FSessionKey);
            const QDeadlineTimer deadline(kStopMsecs);
            while (ended.wait_for(std::chrono::milliseconds(kSliceMsecs)) != std::future_status::ready &&
                   !deadline.hasExpired())
                Waiting->GoOn();
        }
        FLostCause = End == TWaitEnd::Cancelled ? QStringLiteral("cancelled") : QStringLiteral("no answer");
        Close();
        ThrowAnswerLost(End == TWaitEnd::Cancelled
                            ? QStringLiteral("The wait for the database server was cancelled. The connection was "
                                             "dropped; try again: the program connects anew.")
                            : QStringLiteral("The database server did not answer within %1 %2. The connection was "
                                             "dropped; try again: the program connects anew.")
                                  .arg(QLocale::system().toString(FCommandTimeout / 1000.0, 'g', 3),
                                       FCommandTimeout == 1000 ? QStringLiteral("second") : QStringLiteral("seconds")),
                        QString());
    }

    // True once the server sends something before the deadline; the windows go on meanwhile.
    bool PollWhileWaiting(const QDeadlineTimer& Deadline, TWaiting& Waiting) const {
        while (!Deadline.hasExpired()) {
            if (PollUntil(std::min(Deadline, QDeadlineTimer(kSliceMsecs))))
                return true;
            Waiting.GoOn();
        }
        return false;
    }

    // The session lost with the answer of its statement: the next session
    // makes sure that it has ended (see EndSession).
    [[noreturn]] void ThrowAnswerLost(const QString& Sentence, const QString& Cause) {
        FUnanswered = FSessionKey.Text();
        throw EDacAnswerLost(Sentence, Cause);
    }

    // Reads what the server sent while no statement ran: a notice, or the
    // message and end of a session that the server ended.
    void ReadWhileIdle() {
        pollfd socket{PQsocket(FConn), POLLIN, 0};
        // A few rounds: the server's last message and the end of the stream may come apart.
        for (int round = 0; round < 4 && ::poll(&socket, 1, 0) > 0; ++round) {
            if (!PQconsumeInput(FConn))
                return;
            // Parses what arrived; the notice receiver hears of a session's end.
            if (PGnotify* notify = PQnotifies(FConn))
                PQfreemem(notify);
        }
    }

    // The server's notices are not shown; a fatal one tells that it ends the session.
    static void ReceiveNotice(void* Self, const PGresult* Notice) {
        auto* engine = static_cast<TPgEngine*>(Self);
        const char* severity = PQresultErrorField(Notice, PG_DIAG_SEVERITY_NONLOCALIZED);
        if (severity && (qstrcmp(severity, "FATAL") == 0 || qstrcmp(severity, "PANIC") == 0) &&
            engine->FLostCause.isEmpty())
            engine->FLostCause = QString::fromUtf8(PQresultErrorField(Notice, PG_DIAG_MESSAGE_PRIMARY)).trimmed();
    }

    // Has the server probe an idle connection so that the session of a
    // workstation that died, and its locks, go within a minute; sets the date
    // style and lock timeout and tells it who works through it in the same
    // statement, one round trip for a new session, which also tells when the
    // session began. The login named it.
    void IdentifySession() {
        FIdentityVersion = DacSessionIdentityVersion();
        TRowSet rows;
        Execute(QStringLiteral("SELECT (SELECT extract(epoch FROM backend_start)::text "
                               "FROM pg_stat_get_activity(pg_backend_pid())), "
                               "set_config('DateStyle', 'ISO, YMD', false), "
                               "set_config('lock_timeout', $1, false), "
                               "set_config('tcp_keepalives_idle', '15', false), "
                               "set_config('tcp_keepalives_interval', '5', false), "
                               "set_config('tcp_keepalives_count', '4', false), "
                               "set_config('tcp_user_timeout', '40000', false), ") +
                    IdentitySettings(2),
                QVariantList{LockTimeoutText()} + IdentityValues(), &rows);
        FSessionKey.Pid = PQbackendPID(FConn);
        FSessionKey.Start = rows.Rows.empty() ? QString() : QString::fromUtf8(BytesAt(rows.Rows.front(), 0).toByteArray());
    }

    // The reading session's login: the main session's, with the settings its
    // rows are read by given at connection.
    TPgLogin ReaderLogin(TPgLogin Login) const {
        QByteArray options = "-c DateStyle=ISO,YMD -c lock_timeout=" + LockTimeoutText().toUtf8();
        // Its reads wait no longer than the main session's statements: a slow
        // server cancels them, a silent network ends the session.
        if (FCommandTimeout > 0) {
            options += " -c statement_timeout=" + QByteArray::number(FCommandTimeout);
            Login.emplace_back("tcp_user_timeout", QByteArray::number(FCommandTimeout));
        }
        Login.emplace_back("options", options);
        return Login;
    }

    // The lock timeout in the server's unit (ms); 0 waits without end.
    QString LockTimeoutText() const { return QString::number(FLockTimeout < 0 ? 0 : FLockTimeout); }

    // The settings that tell the session who works through it, for the change
    // history, their values from parameter $AFirst on.
    static QString IdentitySettings(int AFirst) {
        return QStringLiteral("set_config('chargecfg.user', $%1, false), "
                              "set_config('chargecfg.computer', $%2, false), "
                              "set_config('chargecfg.program', $%3, false)")
            .arg(AFirst)
            .arg(AFirst + 1)
            .arg(AFirst + 2);
    }

    static QVariantList IdentityValues() {
        const TDacSessionIdentity identity = DacSessionIdentity();
        return {identity.UserName, identity.ComputerName, identity.ProgramName};
    }

    // Tells the session who works through it again when the process's identity
    // changed since it was last told (a login).
    // Told inside a transaction, the settings go again if it is rolled back:
    // they are told once more at the next statement until told outside one.
    void TellIdentity() {
        const quint64 version = DacSessionIdentityVersion();
        // A failed transaction takes no statement but its end.
        if (FTellingIdentity || FIdentityVersion == version || PQtransactionStatus(FConn) == PQTRANS_INERROR)
            return;
        FTellingIdentity = true;
        try {
            Execute(QStringLiteral("SELECT ") + IdentitySettings(1), IdentityValues(), nullptr);
        } catch (...) {
            FTellingIdentity = false;
            throw;
        }
        FTellingIdentity = false;
        if (PQtransactionStatus(FConn) == PQTRANS_IDLE)
            FIdentityVersion = version;
    }

    static void Describe(const PGresult* result, TRowSet& rows) {
        rows.Columns.clear();
        rows.ClearRows();
        const int columns = PQnfields(result);
        for (int c = 0; c < columns; ++c) {
            TColumn column;
            column.Name = QString::fromUtf8(PQfname(result, c));
            const Oid type = PQftype(result, c);
            column.Type = TypeOfOid(type);
            const int modifier = PQfmod(result, c);
            if ((type == VarcharOid || type == BpcharOid) && modifier >= 4)
                column.Size = modifier - 4;
            rows.Columns.push_back(column);
        }
    }

    static void ReadRows(const PGresult* result, TRowSet& rows, TRowBuilder& row) {
        const int columns = int(rows.Columns.size());
        for (int r = 0, n = PQntuples(result); r < n; ++r) {
            for (int c = 0; c < columns; ++c) {
                if (PQgetisnull(result, r, c)) {
                    row.Null();
                    continue;
                }
                const char* text = PQgetvalue(result, r, c);
                const qsizetype size = PQgetlength(result, r, c);
                switch (rows.Columns[size_t(c)].Type) {
                case ftInteger:
                    row.Int(std::strtoll(text, nullptr, 10));
                    break;
                case ftFloat:
                    row.Float(std::strtod(text, nullptr));
                    break;
                case ftBoolean:
                    row.Int(text[0] == 't' ? 1 : 0);
                    break;
                case ftBlob: {
                    size_t length = 0;
                    unsigned char* bytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &length);
                    row.Blob(reinterpret_cast<const char*>(bytes), qsizetype(length));
                    PQfreemem(bytes);
                    break;
                }
                case ftString:
                    row.Text(text, rows.TrimStrings ? TrimmedSize(text, size) : size);
                    break;
                default:
                    row.Text(text, size);
                }
            }
            rows.Append(row);
        }
    }

    // Output, in/out and result parameters take the columns of their names;
    // a result parameter without a column of its name takes the first column
    // that no other parameter claims (a function returning one value).
    static void AssignOutputs(const TRowSet& rows, TParams& Params) {
        if (rows.Rows.empty())
            return;
        const QByteArray& row = rows.Rows.front();
        std::vector<bool> claimed(rows.Columns.size(), false);
        auto columnOf = [&](const QString& name) {
            for (size_t c = 0; c < rows.Columns.size(); ++c)
                if (rows.Columns[c].Name.compare(name, Qt::CaseInsensitive) == 0)
                    return int(c);
            return -1;
        };
        auto cellValue = [&](int c) { return CellValue(row, c, rows.Columns[size_t(c)].Type); };
        TParam* result = nullptr;
        for (int i = 0; i < Params.Count(); ++i) {
            TParam* p = Params.Items(i);
            if (p->ParamType() == ptInput || p->ParamType() == ptUnknown)
                continue;
            const int c = columnOf(p->Name());
            if (c >= 0) {
                claimed[size_t(c)] = true;
                p->SetValue(cellValue(c));
            } else if (p->ParamType() == ptResult) {
                result = p;
            }
        }
        if (!result)
            return;
        for (size_t c = 0; c < claimed.size(); ++c)
            if (!claimed[c]) {
                result->SetValue(cellValue(int(c)));
                return;
            }
    }

    PGconn* FConn = nullptr;
    TPgLogin FLogin;
    TSessionKey FSessionKey;
    QString FUnanswered;  // the session given up without its statement's answer
    TPgReader FReader;
    int FLockTimeout = 0;
    int FCommandTimeout = -1;
    QString FDatabaseName;
    QString FLostCause;  // why the session ended; empty while it lives
    quint64 FIdentityVersion = 0;  // of the identity last told to the session
    bool FTellingIdentity = false;
    QSet<QByteArray> FPrepared;  // names of the statements this session keeps prepared
};

}  // namespace

std::unique_ptr<TDacEngine> NewPgEngine() { return std::make_unique<TPgEngine>(); }

PGconn* DacPgSession(const TMSConnection& AConnection) {
    if (!AConnection.Connected())
        return nullptr;
    const auto* engine = dynamic_cast<const TPgEngine*>(AConnection.Engine());
    return engine ? engine->Session() : nullptr;
}
