#pragma once

#include <QString>
#include <QStringList>
#include <functional>

// Reading the program's SQL texts: ":Name" parameters outside quotes, quoted
// identifiers, comments and dollar-quoted bodies; "::" casts are not parameters.
namespace DacSql {

// The distinct parameter names of the text, in order of first appearance
// (names compared without regard to case; the first spelling is kept).
QStringList ParamNames(const QString& sql);

// The text with every ":Name" replaced by Placeholder(i), i being the name's
// position in ParamNames(sql).
QString RenderParams(const QString& sql, const std::function<QString(int)>& placeholder);

// The text without trailing blanks, comments and ";".
QString StripTrailing(const QString& sql);

// Position of the last "ORDER BY" outside parentheses, quotes and comments; -1 if none.
qsizetype TopLevelOrderBy(const QString& sql);

// The first table named after the first top-level FROM; "" when there is none.
QString FirstTableAfterFrom(const QString& sql);

}  // namespace DacSql
