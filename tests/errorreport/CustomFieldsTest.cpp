// The custom report fields: typed access, and the lines a report carries.

#include "errorreport/VarnholtEurekaProcs7.h"

#include <gtest/gtest.h>

namespace {

// Error reporting as the program starts it, with the handlers given to it kept.
class ErrorReporting : public testing::Test {
protected:
    void SetUp() override {
        // Keeps the handlers and first-position flags the install hands over, so the tests can
        // call the custom data handler themselves.
        InstallErrorReporting(
            [this](crash::TNotifyHandler AHandler, bool AFirst) {
                FNotify = std::move(AHandler);
                FNotifyFirst = AFirst;
            },
            [this](crash::TCustomDataHandler AHandler, bool AFirst) {
                FCustomData = std::move(AHandler);
                FCustomDataFirst = AFirst;
            });
    }
    void TearDown() override { UninstallErrorReporting(); }

    QStringList Lines() const {
        // A stray line that no expected result contains, so a handler that appended instead of
        // replacing the list would fail.
        QStringList lines{QStringLiteral("left over from the reporter")};
        FCustomData(lines);
        return lines;
    }

    crash::TNotifyHandler FNotify;
    crash::TCustomDataHandler FCustomData;
    // Both flags start false, so a true flag can only come from the install.
    bool FNotifyFirst = false;
    bool FCustomDataFirst = false;
};

}  // namespace

TEST(CustomErrorInfo, SetFieldValueTrimsCutsAndReplacesGetFieldValueFindsByName) {
    QStringList names{QStringLiteral("VHUserName")};
    QStringList values{QStringLiteral("UNKNOWN")};
    // The info works on the caller's own lists, so the final checks read them directly; values[i]
    // belongs to names[i].
    TVhCustomErrorInfo info(&names, &values);
    const struct {
        const char* Name;
        const char* Value;
        int MaxLength;
        const char* Stored;
    } cases[] = {
        {"VHUserName", "  jsmith  ", 20, "jsmith"},       // existing name: replaced in place, blanks gone
        {"VHFullName", "\tJOHN DOE \n", 50, "JOHN DOE"},  // new name: appended, blanks gone
        {"VHState", "  FLORIDA", 2, "FL"},                // cut after the blanks are removed
        {"VHPerNo", "P1", 0, "P1"},                       // no maximum
        {"VHPerNo", " 1234567890 ", -1, "1234567890"},
        {"vhstate", "GA", 2, "GA"},  // another letter case names the same field
        {"VHAgencyName", "", 50, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each write trims blanks first and then cuts to MaxLength when it is positive.
        info.SetFieldValue(QString::fromUtf8(c.Name), QString::fromUtf8(c.Value), c.MaxLength);
        EXPECT_EQ(info.GetFieldValue(QString::fromUtf8(c.Name)), QString::fromUtf8(c.Stored));
    }
    // Seven writes leave five names: the second VHPerNo and the lower-case vhstate wrote to
    // existing entries, and each stored name keeps its first spelling.
    EXPECT_EQ(names, (QStringList{"VHUserName", "VHFullName", "VHState", "VHPerNo", "VHAgencyName"}));
    // GA replaced FL and 1234567890 replaced P1 in their slots.
    EXPECT_EQ(values, (QStringList{"jsmith", "JOHN DOE", "GA", "1234567890", ""}));
    EXPECT_EQ(info.GetFieldValue(QStringLiteral("VHUnit")), QString());
    EXPECT_EQ(info.GetFieldValue(QString()), QString());
}

TEST(CustomErrorInfo, AValueListShorterThanItsNamesReadsEmptyAndIsFilledUpOnWrite) {
    QStringList names{QStringLiteral("VHPerNo"), QStringLiteral("VHUserName")};
    QStringList values;
    // Reading past the end of the shorter value list gives an empty string.
    TVhCustomErrorInfo info(&names, &values);
    EXPECT_EQ(info.UserName(), QString());
    info.SetUserName(QStringLiteral("jsmith"));
    // Writing VHUserName, at index 1, first pads the value list with an empty entry for index 0.
    EXPECT_EQ(values, (QStringList{QString(), QStringLiteral("jsmith")}));
}

TEST(CustomErrorInfo, EachPropertyHasItsFieldAndLength) {
    TVhCustomErrorInfo info;  // over lists of its own, freed with it
    // Two blanks, 60 x and two blanks: longer than every field, so each result is the field's own
    // limit of x.
    const QString longValue = QStringLiteral("  ") + QString(60, u'x') + QStringLiteral("  ");
    info.SetPerNo(longValue);
    info.SetUserName(longValue);
    info.SetFullName(longValue);
    info.SetAgencyName(longValue);
    info.SetAgencyAbbrev(longValue);
    info.SetState(longValue);
    const struct {
        const char* Name;
        QString Value;
        int Length;
    } cases[] = {
        {"VHPerNo", info.PerNo(), 15},
        {"VHUserName", info.UserName(), 20},
        {"VHFullName", info.FullName(), 50},
        {"VHAgencyName", info.AgencyName(), 50},
        {"VHAgencyAbbrev", info.AgencyAbbrev(), 4},
        {"VHState", info.State(), 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(c.Value, QString(c.Length, u'x'));
        // Reading by name matches the property, so each property uses the field of that name.
        EXPECT_EQ(info.GetFieldValue(QString::fromUtf8(c.Name)), QString(c.Length, u'x'));
    }
}

TEST_F(ErrorReporting, BeforeTheFirstLoginAReportCarriesOnlyUnknownUserAndAgency) {
    EXPECT_TRUE(FNotifyFirst);
    EXPECT_TRUE(FCustomDataFirst);
    EXPECT_EQ(Lines(), (QStringList{"VHUserName=UNKNOWN", "VHAgencyName=UNKNOWN"}));
    ASSERT_NE(CustomErrorInfo(), nullptr);
    EXPECT_EQ(CustomErrorInfo()->UserName(), "UNKNOWN");
    EXPECT_EQ(ErrorReportIdentity().ProgramName, "errorreport_tests");
}

TEST_F(ErrorReporting, AfterALoginTheLinesComeInTheirOrderEachCutThenTrimmed) {
    // Filled as the access module fills them, in an order of its own and uncut.
    TErrorReportIdentity& identity = ErrorReportIdentity();
    identity.FieldNames = {"VHState",    "VHAgencyAbbrev", "VHAgencyName",
                           "VHFullName", "VHUserName",     "VHPerNo"};
    const QString fullName = QStringLiteral("JOHN JACOB JINGLEHEIMER SCHMIDT OF THE TOWN POLICE DEPARTMENT");
    // Traced: "TPD  X" is cut to four as TPD plus a blank, then trimmed to TPD; FLA is cut to FL.
    identity.FieldValues = {"FLA", "TPD  X", "TOWN POLICE", fullName, "jsmith", "P1"};
    ASSERT_GT(fullName.size(), 50);
    // The lines come in a fixed order, PerNo first and State last, whatever the order of
    // FieldNames.
    EXPECT_EQ(Lines(), (QStringList{"VHPerNo=P1", "VHUserName=jsmith",
                                    "VHFullName=JOHN JACOB JINGLEHEIMER SCHMIDT OF THE TOWN POLICE",
                                    "VHAgencyName=TOWN POLICE", "VHAgencyAbbrev=TPD", "VHState=FL"}));

    // A value cut within a run of blanks loses them; an empty value still makes a
    // line; a name without a value, or not in the list, makes none.
    identity.FieldNames = {"VHFullName", "VHPerNo", "VHUnit", "VHState"};
    // 45 A, five blanks and B make 51 characters; cut to 50 they end in five blanks, which the
    // trim removes. Three values for four names leave VHState without one.
    identity.FieldValues = {QString(45, u'A') + QStringLiteral("     B"), QString(), "PATROL"};
    // VHUnit has a value yet gets no line, because it is not a reported field.
    EXPECT_EQ(Lines(), (QStringList{"VHPerNo=", "VHFullName=" + QString(45, u'A')}));
}

TEST_F(ErrorReporting, TheEndReleasesEverythingAndAReportThenCarriesNoLines) {
    RegisterNotReportedClass(QStringLiteral("EVhDBLockError"));
    ErrorReportIdentity().LoginName = QStringLiteral("jsmith");
    ErrorReportIdentity().AgencyName = QStringLiteral("TOWN POLICE");
    // Called here so the checks see the state after the uninstall; the fixture's TearDown calls it
    // once more.
    UninstallErrorReporting();
    EXPECT_EQ(CustomErrorInfo(), nullptr);
    EXPECT_EQ(NotReportedClasses(), QStringList());
    EXPECT_EQ(ErrorReportIdentity().FieldNames, QStringList());
    EXPECT_EQ(ErrorReportIdentity().FieldValues, QStringList());
    EXPECT_EQ(ErrorReportIdentity().ProgramName, QString());
    EXPECT_EQ(ErrorReportIdentity().LoginName, QString());
    EXPECT_EQ(ErrorReportIdentity().AgencyName, QString());
    // The handler kept from the install still runs after the uninstall, and it clears the list
    // without adding lines.
    EXPECT_EQ(Lines(), QStringList());
}
