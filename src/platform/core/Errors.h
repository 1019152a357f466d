#pragma once

#include <QString>
#include <exception>
#include <string>

// The program's error hierarchy: every error carries a message for the user.
// Exception → EIniFileException; Exception → EDatabaseError (→ EVhDBLockError in db/).
class Exception : public std::exception {
public:
    explicit Exception(QString message) : FMessage(std::move(message)), FUtf8(FMessage.toStdString()) {}

    const QString& Message() const noexcept { return FMessage; }
    void SetMessage(const QString& message) {
        FMessage = message;
        FUtf8 = message.toStdString();
    }
    // The class name shown before a message where the platform would show it.
    virtual QString ClassName() const { return QStringLiteral("Exception"); }
    const char* what() const noexcept override { return FUtf8.c_str(); }

private:
    QString FMessage;
    std::string FUtf8;
};

class EIniFileException : public Exception {
public:
    using Exception::Exception;
    QString ClassName() const override { return QStringLiteral("EIniFileException"); }
};

// What a database error means for the user, whichever engine reported it.
enum class TDbErrorKind {
    Other,           // anything else: the engine's text is the message
    ValueTooLong,    // a value longer than its column holds
    OutOfRange,      // a value outside what its column or its check allows
    Duplicate,       // a second row with the same unique key
    RowGone,         // the row to change or read again is no longer there (another user deleted it)
    ConnectionLost,  // the connection to the server broke; the session and its locks are gone
    Unreachable,     // the server could not be reached to open a connection
    LoginRefused,    // the server refused the user name or password
    ReadOnly,        // the database, its file or its folder may not be written
    DiskFull,        // no room left for the database
    Damaged,         // the database file is malformed
};

// A database error: the message's first paragraph is one plain sentence for
// the user; the engine's own text follows as a second paragraph (Details).
class EDatabaseError : public Exception {
public:
    explicit EDatabaseError(QString message) : Exception(std::move(message)) {}
    EDatabaseError(TDbErrorKind kind, const QString& sentence, QString details)
        : Exception(details.isEmpty() ? sentence : sentence + QStringLiteral("\n\n") + details),
          FKind(kind), FDetails(std::move(details)) {}
    QString ClassName() const override { return QStringLiteral("EDatabaseError"); }

    TDbErrorKind Kind() const noexcept { return FKind; }
    // The engine's text (and, for SQLite, the database file), or empty.
    const QString& Details() const noexcept { return FDetails; }

private:
    TDbErrorKind FKind = TDbErrorKind::Other;
    QString FDetails;
};

// The silent end of an operation: a handler that has told the user why (or
// needs not) stops what is under way, and the application's error handling
// shows nothing.
class EAbort : public Exception {
public:
    EAbort() : Exception(QStringLiteral("Operation aborted")) {}
    QString ClassName() const override { return QStringLiteral("EAbort"); }
};

// A value or object of the wrong kind where the program expected another.
class EInvalidCast : public Exception {
public:
    using Exception::Exception;
    QString ClassName() const override { return QStringLiteral("EInvalidCast"); }
};
