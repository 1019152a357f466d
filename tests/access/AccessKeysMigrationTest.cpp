// Access grants and the level catalog written in any letter case before the
// keys became case-blind: every row stays and the program's lookups find them.

#include "access/UserAccessHelper.h"
#include "db/VhSchema.h"
#include "support/EngineTest.h"

#include <gtest/gtest.h>

namespace {

// Starts from an empty schema, so the fixture controls which migrations run.
class AccessKeysMigration : public EngineTest {
protected:
    AccessKeysMigration() : EngineTest(TestSchema::Empty) {}

    void SetUpDatabase() override {
        // Stops at version 12 so that the rows below are written in mixed letter case before the
        // later migrations run over them.
        TVhSchema(Connection()).Migrate(12);
        Connection().ExecSQL(QStringLiteral(
            "INSERT INTO AccessV4 (SUITE, MODULE, SECTION, LEVEL, PERNO, UNIQUEKEY) VALUES "
            "('kxr', 'chargecfg', 'run', 'fa', 'e17', 'G1'), ('Kxr', 'All_Apps', 'ViewJuv', 'FA', 'E17', 'G2'),"
            "('KXR', 'CHARGECFG', 'RUN', 'RO', 'p2', 'G3');"
            "INSERT INTO UAMODULES (SUITE, MODULE, SECTION, LEVEL, AVAILABLE, UNIQUEKEY) VALUES "
            "('kxr', 'chargecfg', 'run', 'fa', TRUE, 'K1'), ('KXR', 'CHARGECFG', 'RUN', 'FA', TRUE, 'K2')"));
        TVhSchema(Connection()).Migrate();
    }

    int Count(const QString& ASql) {
        const auto query = Query(ASql);
        query->Open();
        return query->Fields(0)->AsInteger();
    }
};

TEST_P(AccessKeysMigration, KeepsEveryRowAndFindsGrantsWhateverTheirCase) {
    // All three grants remain, including G1 and G2, which differ only in letter case.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM AccessV4")), 3);
    // K1 and K2 differ only in letter case; both remain, and both match this upper-case filter.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM UAMODULES WHERE SUITE = 'KXR' AND MODULE = 'CHARGECFG' "
                                   "AND SECTION = 'RUN' AND LEVEL = 'FA'")),
              2);
    TUserAccessHelper helper(&Connection(), &Connection());
    const struct {
        const char* PerNo;
        const char* Module;
        const char* Section;
        const char* Level;
    } cases[] = {
        {"E17", "CHARGECFG", "RUN", "FA"},
        {"E17", "ALL_APPS", "VIEWJUV", "FA"},
        {"P2", "CHARGECFG", "RUN", "RO"},
        {"E18", "CHARGECFG", "RUN", "XX"},
    };
    for (const auto& c : cases) {
        // Labels any failing expectation with its per-number and section.
        SCOPED_TRACE(c.PerNo + std::string(" ") + c.Section);
        EXPECT_EQ(helper.GetAccessLevelByPerNo(QLatin1String(c.PerNo), QStringLiteral("KXR"),
                                               QLatin1String(c.Module), QLatin1String(c.Section)),
                  QLatin1String(c.Level));
    }
}

// Runs the test once for each engine.
INSTANTIATE_ENGINE_TESTS(AccessKeysMigration);

}  // namespace
