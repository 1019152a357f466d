#include "db/VhPassword.h"

#include "platform/core/Errors.h"

#include <crypt.h>
#include <QRegularExpression>
#include <cstring>
#include <memory>

namespace {

// crypt_rn's working area is large; it lives on the heap and is wiped after use.
struct TCryptArea {
    TCryptArea() : Data(std::make_unique<crypt_data>()) {}
    ~TCryptArea() { explicit_bzero(Data.get(), sizeof(crypt_data)); }
    TCryptArea(const TCryptArea&) = delete;
    TCryptArea& operator=(const TCryptArea&) = delete;
    std::unique_ptr<crypt_data> Data;
};

// The hash of APassword under ASetting (a salt or a whole stored form); empty on failure.
QByteArray Crypt(const QString& APassword, const QByteArray& ASetting) {
    TCryptArea area;
    QByteArray password = APassword.toUtf8();
    const char* hash =
        crypt_rn(password.constData(), ASetting.constData(), area.Data.get(), sizeof(crypt_data));
    QByteArray result = hash ? QByteArray(hash) : QByteArray();
    explicit_bzero(password.data(), size_t(password.size()));
    return result;
}

// Compares without stopping at the first difference, so the time taken tells nothing.
bool SameBytes(const QByteArray& A, const QByteArray& B) {
    if (A.size() != B.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < A.size(); ++i) difference |= static_cast<unsigned char>(A.at(i) ^ B.at(i));
    return difference == 0;
}

}  // namespace

QString EncryptPassword(const QString& APassword) {
    char salt[CRYPT_GENSALT_OUTPUT_SIZE];
    if (!crypt_gensalt_rn("$2a$", PasswordHashCost, nullptr, 0, salt, sizeof salt))
        throw Exception(QStringLiteral("Cannot make a password salt"));
    const QByteArray hash = Crypt(APassword, salt);
    if (!hash.startsWith("$2a$"))
        throw Exception(QStringLiteral("Cannot encrypt the password"));
    return QString::fromLatin1(hash);
}

bool PasswordMatches(const QString& APassword, const QString& AStoredForm) {
    // Anything else would reach crypt's older methods (two salt characters pick DES).
    static const QRegularExpression bcrypt(QStringLiteral("^\\$2[aby]\\$\\d\\d\\$[./A-Za-z0-9]{53}$"));
    if (!bcrypt.match(AStoredForm).hasMatch())
        return false;
    const QByteArray stored = AStoredForm.toLatin1();
    return SameBytes(Crypt(APassword, stored), stored);
}
