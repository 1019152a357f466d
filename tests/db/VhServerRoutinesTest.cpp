/*
 * Checks the server-side fnvh_GetUniqueID routine. Given a GUID, it must produce the same
 * 22-character key as the client conversion, and NULL must give NULL. Called with no argument, it
 * must key each inserted row with a distinct, well-formed key. The fixture registers the routines
 * before its base setup and reads single values through the shared connection.
 */
#include "db/VhServerRoutines.h"

#include "support/EngineTest.h"

#include "platform/dac/DataSet.h"

#include <QRegularExpression>
#include <memory>

namespace {

class ServerRoutinesTest : public EngineTest {
protected:
    void SetUp() override {
        RegisterVhServerRoutines();
        EngineTest::SetUp();
    }
    // Runs ASql and returns the first column of the current row after Open, so the query must
    // yield a row.
    QVariant Value(const QString& ASql) {
        const std::unique_ptr<TCustomDADataSet> query(Connection().CreateDataSet(nullptr));
        query->SetSQL(ASql);
        query->Open();
        return query->Fields(0)->Value();
    }
};

TEST_P(ServerRoutinesTest, GetUniqueIDWritesAGuidAsTheClientDoes) {
    const struct {
        const char* guid;
        const char* key;
    } cases[] = {
        {"{00000000-0000-0000-0000-000000000000}", "0000000000000000000000"},
        {"{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}", "3|||||||||||||||||||||"},
        {"{01234567-89ab-cdef-0123-456789ABCDEF}", "018qLdYQlDxm4ZHMU9gytl"},
        {"F23456789ABCDEF0123456789ABCDEF", "0F8qLdYQlDxm4ZHMU9gytl"},
        {"23456789ABCDEF0123456789ABCDEF", "8qLdYQlDxm4ZHMU9gytl"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.guid);
        EXPECT_EQ(
            Value(QStringLiteral("SELECT fnvh_GetUniqueID('%1')").arg(QLatin1String(c.guid))).toString(),
            QLatin1String(c.key));
    }
    // NULL in gives NULL out, not a key.
    EXPECT_TRUE(Value(QStringLiteral("SELECT fnvh_GetUniqueID(NULL)")).isNull());
}

TEST_P(ServerRoutinesTest, GetUniqueIDWithoutArgumentKeysNewRows) {
    for (const char* ident : {"S", "V"})
        Connection().ExecSQL(
            QStringLiteral("INSERT INTO SharedIni (VariableGroup, VariableId, VariableValue, UniqueKey) "
                           "VALUES ('JuvenileAges', '%1', '18', fnvh_GetUniqueID())")
                .arg(QLatin1String(ident)));
    const std::unique_ptr<TCustomDADataSet> query(Connection().CreateDataSet(nullptr));
    query->SetSQL(QStringLiteral("SELECT UniqueKey FROM SHAREDINI"));
    query->Open();
    // The first character is 0 to 3, because the leading two hex digits are at most 255 and 255 /
    // 64 is 3; then come 21 characters from the 64-letter alphabet.
    const QRegularExpression shape(QStringLiteral("^[0-3][0-9A-Za-z{|]{21}$"));
    QStringList keys;
    for (; !query->Eof(); query->Next()) keys.append(query->Fields(0)->AsString());
    ASSERT_EQ(keys.size(), 2);
    EXPECT_TRUE(shape.match(keys[0]).hasMatch()) << keys[0].toStdString();
    EXPECT_TRUE(shape.match(keys[1]).hasMatch()) << keys[1].toStdString();
    EXPECT_NE(keys[0], keys[1]);
}

INSTANTIATE_ENGINE_TESTS(ServerRoutinesTest);

}  // namespace
