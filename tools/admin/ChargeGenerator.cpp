/*
 * Fills the charge table with random rows for load testing. TChargeGenerator first reads the taken
 * charge numbers and the database's violation types, UCR and NIBRS codes and crime categories. For
 * each charge it then draws a fresh number, a weighted level, a text and flags, and adds one
 * charge row plus at most one UCR, one NIBRS and one category link row. Rows collect in three
 * TRowsStatement objects, which are flushed together every RowsPerStatement charges and once at
 * the end. GenerateCharges runs all of this in one transaction that rolls back and rethrows on any
 * exception.
 */
#include "ChargeGenerator.h"

#include "db/VhUniqueID.h"
#include "platform/dac/DataSet.h"
#include "platform/dac/Engine.h"
#include "platform/dac/MSConnection.h"
#include "platform/dac/RowsStatement.h"

#include <QList>
#include <QRandomGenerator>
#include <QSet>
#include <QStringList>
#include <QVariantList>
#include <memory>

namespace {

// With 450 charges, Run flushes after the 200th and the 400th charge and once more for the last
// 50; each flush also carries up to two code rows and one category row per charge.
constexpr int RowsPerStatement = 200;

// One charge level: the first character of Code goes to ACL and the second to ACD, Name goes into
// the long description and Bond into BONDAMT.
struct TLevel {
    const char* Code;  // charge level and degree
    const char* Name;
    int Bond;
    int Weight;  // how often the level occurs among charges
};
// The weights add up to 100, so each Weight is a share in a hundred: about 24 of every 100 charges
// are M1 and 1 is FC.
constexpr TLevel Levels[] = {
    {"FC", "CAPITAL FELONY", 0, 1},
    {"FL", "LIFE FELONY", 0, 2},
    {"FP", "FIRST DEGREE FELONY PBL", 25000, 3},
    {"F1", "FIRST DEGREE FELONY", 10000, 8},
    {"F2", "SECOND DEGREE FELONY", 7500, 14},
    {"F3", "THIRD DEGREE FELONY", 5000, 22},
    {"M1", "FIRST DEGREE MISDEMEANOR", 1000, 24},
    {"M2", "SECOND DEGREE MISDEMEANOR", 500, 16},
    {"NN", "NONCRIMINAL INFRACTION", 0, 10},
};

const char* const Offenses[] = {
    "BATTERY",
    "THEFT",
    "BURGLARY",
    "TRESPASS",
    "FRAUD",
    "FORGERY",
    "ROBBERY",
    "ASSAULT",
    "CRIM MISCHIEF",
    "POSSESSION",
    "DELIVERY",
    "SOLICITATION",
    "OBSTRUCTION",
    "STALKING",
    "EXTORTION",
    "ARSON",
    "DISORDERLY CONDUCT",
    "LOITERING",
    "DUI",
    "RECKLESS DRIVING",
    "TAMPERING",
};
// The empty entry stands for no object; ChargeText drops it, so about 1 charge in 15 has no object
// word.
const char* const Objects[] = {
    "OF DWELLING",    "OF CONVEYANCE",     "ON ELDERLY PERSON", "WITH FIREARM",      "OF CONTROLLED SUBST",
    "OF STOLEN PROP", "ON SCHOOL GROUNDS", "OF MOTOR VEHICLE",  "BY FALSE PRETENSE", "WITH WEAPON",
    "ON LEO",         "OF A MINOR",        "IN PUBLIC PLACE",   "OF STRUCTURE",      "",
};
// The two empty entries leave about 2 of every 9 charges without a qualifier.
const char* const Qualifiers[] = {"",           "",        "1ST OFFENSE", "2ND OFFENSE", "OVER $750",
                                  "UNDER $100", "ATTEMPT", "AGGRAVATED",  "WHILE ARMED"};
// CRIM appears three times, so about half the charges are criminal; the two entries ending in TRF
// set SHOWUCM.
const char* const ViolationCodes[] = {"CRIM", "CRIM", "CRIM", "CTRF", "NTRF", "ORD"};

// Returns the first column of every row of ASql as text, in the order the query yields them, or an
// empty list for no rows; the data set is released on return and also on a throw.
QStringList ReadColumn(TMSConnection& AConnection, const QString& ASql) {
    const std::unique_ptr<TCustomDADataSet> query(AConnection.CreateDataSet(nullptr));
    query->SetReadOnly(true);
    query->SetSQL(ASql);
    query->Open();
    QStringList values;
    for (; !query->Eof(); query->Next())
        values.append(query->Fields(0)->AsString());
    return values;
}

// Every FSN already stored, so that NewChargeNumber can avoid them.
QSet<QString> TakenChargeNumbers(TMSConnection& AConnection) {
    const QStringList numbers = ReadColumn(AConnection, QStringLiteral("SELECT FSN FROM FSS_AFIS"));
    return QSet<QString>(numbers.cbegin(), numbers.cend());
}

// What the new charges refer to: the database's own code tables, and the numbers already taken.
struct TCodeTables {
    // Grows during the run: NewChargeNumber adds each number it hands out, so numbers stay
    // distinct within the run as well as against the database.
    QSet<QString> TakenNumbers;
    // UniqueKey values, drawn as the charge's FK_ViolationType.
    QStringList ViolationTypes;
    // CodeIDs of TypeID 1, linked back with TypeID 1 by AddCode; NibrsCodes does the same with
    // TypeID 2.
    QStringList UcrCodes;
    QStringList NibrsCodes;
    // ChoiceIDs of choice group 32, each written as an integer in the category row.
    QStringList Categories;

    // All five lists are read once, at construction; after that the generator works only on these
    // copies.
    explicit TCodeTables(TMSConnection& AConnection)
        : TakenNumbers(TakenChargeNumbers(AConnection)),
          ViolationTypes(ReadColumn(AConnection, QStringLiteral("SELECT UniqueKey FROM CfgViolationTypes"))),
          UcrCodes(ReadColumn(AConnection,
                              QStringLiteral("SELECT CodeID FROM CfgUcrNibrsChoices WHERE TypeID = 1"))),
          NibrsCodes(ReadColumn(AConnection,
                                QStringLiteral("SELECT CodeID FROM CfgUcrNibrsChoices WHERE TypeID = 2"))),
          Categories(ReadColumn(AConnection,
                                QStringLiteral("SELECT ChoiceID FROM CfgChoices WHERE GroupID = 32"))) {}
};

class TChargeGenerator {
public:
    // Each statement is given the fixed SQL around the rows that AddRow supplies; the V columns K,
    // C, T, F and K, C, F line up with the values AddCode and AddCharge pass: new key, code, type
    // and the charge's key.
    TChargeGenerator(TMSConnection& AConnection, quint32 ASeed)
        : FRandom(ASeed),
          FTables(AConnection),
          FCharges(
              AConnection.Engine(),
              QStringLiteral("INSERT INTO FSS_AFIS (UNIQUEKEY, FSN, REF_NUM, AON, ACL, ACD, JUV, FCICCODEV, "
                             "FSDESC, VIOLATIONCODE, FK_ViolationType, BONDAMT, INACTIVE, SHOWUCM, "
                             "CHARGE_TEMPLATE_ARREST) VALUES ")),
          // A code or category row takes its charge's number from the charge row inserted before it.
          FCodes(
              AConnection.Engine(), QStringLiteral("WITH V (K, C, T, F) AS (VALUES "),
              QStringLiteral(") INSERT INTO FssUcrNibrsXref (UNIQUEKEY, CodeID, TypeID, ChargeNum) "
                             "SELECT K, C, T, (SELECT ChargeNum FROM FSS_AFIS WHERE UNIQUEKEY = F) FROM V")),
          FCategories(
              AConnection.Engine(), QStringLiteral("WITH V (K, C, F) AS (VALUES "),
              QStringLiteral(") INSERT INTO FSS_Category (UNIQUEKEY, ChoiceID, ChargeNum) "
                             "SELECT K, C, (SELECT ChargeNum FROM FSS_AFIS WHERE UNIQUEKEY = F) FROM V")) {}

    // An ACount of zero or less adds no rows and only calls Flush once.
    void Run(int ACount) {
        for (int i = 0; i < ACount; ++i) {
            AddCharge();
            if ((i + 1) % RowsPerStatement == 0)
                Flush();
        }
        Flush();
    }

private:
    // Uniform pick from a fixed array; N comes from the array's type, so adding an entry to a
    // table needs no count changed elsewhere.
    template <class T, size_t N>
    const T& Pick(const T (&AItems)[N]) {
        return AItems[FRandom.bounded(int(N))];
    }
    // Gives a null QVariant for an empty list, which leaves FK_ViolationType empty in a charge
    // row; AddCharge and AddCode check for empty code lists before calling it.
    QVariant PickFrom(const QStringList& AItems) {
        return AItems.isEmpty() ? QVariant() : QVariant(AItems.at(FRandom.bounded(int(AItems.size()))));
    }

    // Subtracts weights in table order until the draw goes below zero: a draw of 5 gives 4 after
    // FC, 2 after FL and -1 at FP, so FP is returned. Because the draw is below the total, some
    // level always brings it below zero.
    const TLevel& PickLevel() {
        int total = 0;
        for (const TLevel& level : Levels)
            total += level.Weight;
        int draw = FRandom.bounded(total);
        for (const TLevel& level : Levels)
            if ((draw -= level.Weight) < 0)
                return level;
        return Levels[0];
    }

    // Chapter 316, section 193 and sequence 7 give 316.0193.0007, while AChapter and ASection hand
    // back 316 and 193 for the reference 316.193. The loop redraws until the number is neither
    // stored nor made earlier in this run, then records it.
    QString NewChargeNumber(int& AChapter, int& ASection) {
        QString number;
        do {
            AChapter = FRandom.bounded(100, 1000);
            ASection = FRandom.bounded(0, 10000);
            number = QStringLiteral("%1.%2.%3")
                         .arg(AChapter)
                         .arg(ASection, 4, 10, QLatin1Char('0'))
                         .arg(FRandom.bounded(1, 100), 4, 10, QLatin1Char('0'));
        } while (FTables.TakenNumbers.contains(number));
        FTables.TakenNumbers.insert(number);
        return number;
    }

    // Empty words are removed so that joining leaves no double spaces. The text is then cut to 40
    // characters and trimmed in case the cut falls just after a word: DISORDERLY CONDUCT OF
    // CONTROLLED SUBST WHILE ARMED has 50 characters and keeps its first 40.
    QString ChargeText() {
        QStringList words{QLatin1String(Pick(Offenses)), QLatin1String(Pick(Objects)),
                          QLatin1String(Pick(Qualifiers))};
        words.removeAll(QString());
        return words.join(u' ').left(40).trimmed();
    }

    // Values follow the column order of the FCharges INSERT. AON is drawn from 1000 to 5999, JUV
    // is J for 1 charge in 10 and INACTIVE is true for 1 in 20. Only levels whose code starts with
    // F get an arrest template; the others get null. The violation code and the violation type key
    // are drawn independently of each other.
    void AddCharge() {
        int chapter = 0;
        int section = 0;
        const QString number = NewChargeNumber(chapter, section);
        const QString reference = QStringLiteral("%1.%2").arg(chapter).arg(section);
        const TLevel& level = PickLevel();
        const QString text = ChargeText();
        const QString violationCode = QLatin1String(Pick(ViolationCodes));
        const bool felony = level.Code[0] == 'F';
        const QString key = NewUniqueKey();
        FCharges.AddRow({key, number, reference, QString::number(FRandom.bounded(1000, 6000)),
                         QString(QChar::fromLatin1(level.Code[0])), QString(QChar::fromLatin1(level.Code[1])),
                         FRandom.bounded(10) == 0 ? QStringLiteral("J") : QStringLiteral("N"), text,
                         QStringLiteral("%1 - %2 (F.S. %3)").arg(text, QLatin1String(level.Name), reference),
                         violationCode, PickFrom(FTables.ViolationTypes), level.Bond,
                         FRandom.bounded(20) == 0, violationCode.endsWith(QLatin1String("TRF")),
                         felony
                             ? QVariant(QStringLiteral("ON [DATE] AT [LOCATION] THE DEFENDANT DID COMMIT THE "
                                                       "OFFENSE OF %1, CONTRARY TO F.S. %2.")
                                            .arg(text, reference))
                             : QVariant()});
        // The new charge's key is what lets each link row find the charge's ChargeNum once the
        // charge row is in FSS_AFIS.
        AddCode(key, FTables.UcrCodes, 1);
        AddCode(key, FTables.NibrsCodes, 2);
        if (!FTables.Categories.isEmpty())
            FCategories.AddRow({NewUniqueKey(), PickFrom(FTables.Categories).toInt(), key});
    }

    void AddCode(const QString& AChargeKey, const QStringList& ACodes, int ATypeID) {
        if (!ACodes.isEmpty())
            FCodes.AddRow({NewUniqueKey(), PickFrom(ACodes).toInt(), ATypeID, AChargeKey});
    }

    // Charges go first because the code and category rows look up their ChargeNum in FSS_AFIS by
    // the charge key; written before their charges, they would find nothing.
    void Flush() {
        FCharges.Flush();
        FCodes.Flush();
        FCategories.Flush();
    }

    // Seeded once; AddCharge draws from it in a fixed order, so the same seed and the same taken
    // numbers repeat the same draws.
    QRandomGenerator FRandom;
    TCodeTables FTables;
    TRowsStatement FCharges;
    TRowsStatement FCodes;
    TRowsStatement FCategories;
};

}  // namespace

// Commits only after every row was written. On any exception it rolls back if the transaction is
// still open and rethrows, so the caller sees the original error and no partial rows remain.
void GenerateCharges(TMSConnection& AConnection, int ACount, quint32 ASeed) {
    AConnection.StartTransaction();
    try {
        TChargeGenerator(AConnection, ASeed).Run(ACount);
        AConnection.Commit();
    } catch (...) {
        if (AConnection.InTransaction())
            AConnection.Rollback();
        throw;
    }
}
