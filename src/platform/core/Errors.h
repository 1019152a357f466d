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

class EDatabaseError : public Exception {
public:
    using Exception::Exception;
    QString ClassName() const override { return QStringLiteral("EDatabaseError"); }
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
