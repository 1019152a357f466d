/*
 * Turns what a database engine or the operating system reports into one TDbErrorKind and builds
 * the user's error from it. PgKind, PgOpenKind, SQLiteKind and FileKind each read one kind of
 * report and fall back to TDbErrorKind::Other when nothing matches. Error then puts the kind's
 * plain sentence first, from Sentence, and keeps the engine's text as details. The functions share
 * no state, so they can be called in any order.
 */
#include "platform/dac/DbErrors_p.h"

#include <cerrno>
#include <sqlite3.h>

namespace DacErrors {

// Other has no case that returns a sentence. It breaks out to the empty string, and Error relies
// on that to treat Other differently.
QString Sentence(TDbErrorKind Kind) {
    switch (Kind) {
    case TDbErrorKind::ValueTooLong: return QStringLiteral("A value is too long for its field.");
    case TDbErrorKind::OutOfRange: return QStringLiteral("A value is outside the range its field allows.");
    case TDbErrorKind::Duplicate: return QStringLiteral("A record with the same key already exists.");
    case TDbErrorKind::RowGone:
        return QStringLiteral("The record is no longer in the database; another user may have deleted it.");
    case TDbErrorKind::ConnectionLost:
        return QStringLiteral("The connection to the database server was lost. Try again: the program connects anew.");
    case TDbErrorKind::Unreachable: return QStringLiteral("The database server cannot be reached.");
    case TDbErrorKind::LoginRefused:
        return QStringLiteral("The database server refused the login: check the user name and password.");
    case TDbErrorKind::ReadOnly: return QStringLiteral("The database cannot be written to: it is read-only.");
    case TDbErrorKind::DiskFull: return QStringLiteral("The disk that holds the database is full.");
    case TDbErrorKind::Damaged: return QStringLiteral("The database is damaged.");
    case TDbErrorKind::Other: break;
    }
    return QString();
}

EDatabaseError Error(TDbErrorKind Kind, const QString& EngineText) {
    // With no sentence for Other, the user would otherwise get an empty first line, so the
    // engine's text becomes the whole message.
    if (Kind == TDbErrorKind::Other)
        return EDatabaseError(EngineText);
    return EDatabaseError(Kind, Sentence(Kind), EngineText);
}

TDbErrorKind PgKind(const QByteArray& SqlState) {
    if (SqlState == "22001")
        return TDbErrorKind::ValueTooLong;
    // Numbers and dates too large for their type, and values a check refuses.
    if (SqlState == "22003" || SqlState == "22008" || SqlState == "23514")
        return TDbErrorKind::OutOfRange;
    if (SqlState == "23505")
        return TDbErrorKind::Duplicate;
    // Connection exceptions, and the server ending the session (shut down, restarted, terminated).
    if (SqlState.startsWith("08") || SqlState == "57P01" || SqlState == "57P02" || SqlState == "57P03")
        return TDbErrorKind::ConnectionLost;
    if (SqlState.startsWith("28"))
        return TDbErrorKind::LoginRefused;
    if (SqlState == "25006")
        return TDbErrorKind::ReadOnly;
    if (SqlState == "53100")
        return TDbErrorKind::DiskFull;
    if (SqlState == "XX001" || SqlState == "XX002")
        return TDbErrorKind::Damaged;
    return TDbErrorKind::Other;
}

TDbErrorKind PgOpenKind(const QString& Text) {
    static const char* const refusals[] = {"password authentication failed", "authentication failed",
                                           "no password supplied", "is not permitted to log in"};
    // The login refusals are tested before the unreachable causes, so a text that matches both is
    // reported as a refused login.
    for (const char* refusal : refusals)
        if (Text.contains(QLatin1String(refusal), Qt::CaseInsensitive))
            return TDbErrorKind::LoginRefused;
    // This check is case-sensitive, unlike the lists, and it needs both fragments in the same
    // text.
    if (Text.contains(QLatin1String("role \"")) && Text.contains(QLatin1String("does not exist")))
        return TDbErrorKind::LoginRefused;
    static const char* const unreachable[] = {"could not translate host name", "Connection refused",
                                              "timeout expired", "No route to host", "Network is unreachable",
                                              "could not connect to server", "No such file or directory"};
    for (const char* cause : unreachable)
        if (Text.contains(QLatin1String(cause), Qt::CaseInsensitive))
            return TDbErrorKind::Unreachable;
    return TDbErrorKind::Other;
}

TDbErrorKind SQLiteKind(int ExtendedCode) {
    // The exact extended codes come first. For example, SQLITE_CONSTRAINT_UNIQUE becomes Duplicate
    // here, while a constraint code not listed falls to the second switch. Its primary code,
    // SQLITE_CONSTRAINT, has no case there, so it ends as Other.
    switch (ExtendedCode) {
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_PRIMARYKEY: return TDbErrorKind::Duplicate;
    case SQLITE_CONSTRAINT_CHECK: return TDbErrorKind::OutOfRange;
    case SQLITE_TOOBIG: return TDbErrorKind::ValueTooLong;
    default: break;
    }
    // SQLite keeps the primary result code in the low 8 bits of an extended code. Masking makes
    // every extended variant of READONLY, PERM, FULL, CORRUPT and NOTADB count as its primary
    // kind.
    switch (ExtendedCode & 0xFF) {
    case SQLITE_READONLY:
    case SQLITE_PERM: return TDbErrorKind::ReadOnly;
    case SQLITE_FULL: return TDbErrorKind::DiskFull;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: return TDbErrorKind::Damaged;
    default: return TDbErrorKind::Other;
    }
}

TDbErrorKind FileKind(int Errno) {
    switch (Errno) {
    // Permission errors count as read-only as well, so a file the user may not write gets the
    // read-only sentence.
    case EACCES: case EPERM: case EROFS: return TDbErrorKind::ReadOnly;
    case ENOSPC: case EDQUOT: return TDbErrorKind::DiskFull;
    default: return TDbErrorKind::Other;
    }
}

}  // namespace DacErrors
