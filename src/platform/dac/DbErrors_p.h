#pragma once

#include "platform/core/Errors.h"

#include <QByteArray>
#include <QString>

// The one mapping from what an engine or the operating system reports to the
// kind of a database error and the plain sentence the user reads first.
namespace DacErrors {

// The sentence a kind is told with; empty for TDbErrorKind::Other.
QString Sentence(TDbErrorKind Kind);
// An error of Kind: its sentence first, the engine's text as details; an
// error of kind Other is the engine's text alone.
EDatabaseError Error(TDbErrorKind Kind, const QString& EngineText);

// The kind of a PostgreSQL error by its SQLSTATE code.
TDbErrorKind PgKind(const QByteArray& SqlState);
// The kind of a failure to open a PostgreSQL connection, by libpq's text: it
// reports no SQLSTATE for the refusals that come before a session exists.
TDbErrorKind PgOpenKind(const QString& Text);
// The kind of an SQLite error by its extended result code.
TDbErrorKind SQLiteKind(int ExtendedCode);
// The kind of a failed file operation by its errno value.
TDbErrorKind FileKind(int Errno);

}  // namespace DacErrors
