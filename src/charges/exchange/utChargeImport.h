#pragma once

#include "platform/core/Errors.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class TMSConnection;

// Importing charges from comma-separated values (see utChargeTables.h for the
// columns). A line's charge is the stored one with the same number, level and
// degree (several lines and charges with the same three pair up in order);
// a line without one is a new charge; a line of empty fields is no charge. Columns the file leaves out stay as
// they are, and take the program's defaults on new charges. Charges the file
// does not name are left alone.
//
// First a plan says, without changing anything, what an import would do;
// applying it is all or nothing, in one transaction.

enum class TOnExisting { Update, Skip };

struct TImportSettings {
    QString State;  // the agency's state: only its UCR and NIBRS codes may be named
    TOnExisting OnExisting = TOnExisting::Update;
};

enum class TImportKind { New, Changed, Unchanged, Skipped };

// A column that an import changes (or, skipped, would change).
struct TImportChange {
    QString Column;
    QString Old;
    QString New;
    bool operator==(const TImportChange&) const = default;
};

struct TImportAction {
    TImportKind Kind = TImportKind::New;
    int Line = 0;
    QString ChargeNumber;
    QString Level;
    QString Degree;
    QList<TImportChange> Changes;  // Changed and Skipped
    int Stored = -1;    // the stored charge's position in the plan's reading; -1 when new
    QString UniqueKey;  // the stored charge's key; empty when new
    bool operator==(const TImportAction&) const = default;
};

// A line that cannot be imported, with every reason, and its charge's number,
// level and degree as far as they could be read (a long one cut).
struct TImportRejection {
    int Line = 0;
    QString Reason;
    QString ChargeNumber;
    QString Level;
    QString Degree;
    bool operator==(const TImportRejection&) const = default;
};

struct TImportPlan {
    QList<TImportAction> Actions;
    QList<TImportRejection> Rejections;

    int Count(TImportKind AKind) const;
    // Charges the import writes: the new and the changed.
    int Writes() const { return Count(TImportKind::New) + Count(TImportKind::Changed); }
    bool operator==(const TImportPlan&) const = default;
};

// Told how far the work has come, of ATotal; returning false cancels.
using TImportProgress = std::function<bool(qint64 ADone, qint64 ATotal)>;

// What importing AFile would do, read from the database without changing it;
// empty when cancelled. The file is read line by line as its bytes come.
std::optional<TImportPlan> PlanChargeImport(TMSConnection& AConnection, const QByteArray& AFile,
                                            const TImportSettings& ASettings, const TImportProgress& AProgress = {});

// An import refused as a whole; nothing was changed.
class EChargeImportError : public Exception {
public:
    using Exception::Exception;
    QString ClassName() const override { return QStringLiteral("EChargeImportError"); }
};

// Imports AFile as APreviewed (PlanChargeImport of the same file and
// settings) says, in one transaction. Refused with EChargeImportError when
// the plan rejects a line, when another workstation edits a charge to be
// changed (the message names them and who edits them), or when the database
// no longer gives the same plan. The file is read again as it is written, in
// one pass. False when cancelled: nothing was changed.
bool ApplyChargeImport(TMSConnection& AConnection, const QByteArray& AFile, const TImportSettings& ASettings,
                       const TImportPlan& APreviewed, const TImportProgress& AProgress = {});
