/*
 * Seals a password for the server and opens a sealed form again. SealForServer takes a fresh key
 * from vhsp_GetPasswordKey and hands it to SealPassword, which puts a length and the text in a
 * fixed buffer and XORs it with the keystream from KeyStream. OpenSealedPassword checks the shape
 * through SealedKeyId, XORs with the same keystream and reads the length back.
 */
#include "db/VhPasswordSeal.h"

#include "platform/dac/MSQuery.h"

#include <QMessageAuthenticationCode>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QtEndian>

namespace {

// Appends one 32-byte HMAC-SHA256 block per block number until PasswordSealSize is reached, so 256
// bytes take blocks 0 to 7.
QByteArray KeyStream(const QByteArray& ASecret) {
    QByteArray stream;
    for (quint32 block = 0; stream.size() < PasswordSealSize; ++block) {
        char number[4];
        qToBigEndian(block, number);
        stream += QMessageAuthenticationCode::hash(QByteArray(number, 4), ASecret, QCryptographicHash::Sha256);
    }
    return stream;
}

QByteArray Xored(QByteArray AData, const QByteArray& AStream) {
    for (qsizetype i = 0; i < AData.size(); ++i) AData[i] = char(AData.at(i) ^ AStream.at(i));
    return AData;
}

}  // namespace

QString SealPassword(const QString& APassword, const TPasswordKey& AKey) {
    // Cutting to 63 UTF-16 units keeps the UTF-8 bytes at no more than 189, inside the 254 that
    // follow the length. For example, "abc" becomes length 3 in two bytes, then the three bytes,
    // then 251 zeros.
    QByteArray plain = APassword.left(SealedPasswordMaxLength).toUtf8();
    QByteArray buffer(PasswordSealSize, '\0');
    qToBigEndian(quint16(plain.size()), buffer.data());
    buffer.replace(2, plain.size(), plain);
    const QString sealed = AKey.Id + u':' + QString::fromLatin1(Xored(buffer, KeyStream(AKey.Secret)).toHex());
    buffer.fill('\0');
    plain.fill('\0');
    return sealed;
}

QString SealedKeyId(const QString& AText) {
    static const QRegularExpression shape(
        QStringLiteral("^([0-9A-Za-z{|]{22}):[0-9a-f]{%1}$").arg(2 * PasswordSealSize));
    return shape.match(AText).captured(1);
}

std::optional<QString> OpenSealedPassword(const QString& ASealed, const QByteArray& ASecret) {
    if (SealedKeyId(ASealed).isEmpty() || ASecret.isEmpty())
        return std::nullopt;
    const QByteArray plain = Xored(QByteArray::fromHex(ASealed.mid(ASealed.indexOf(u':') + 1).toLatin1()),
                                   KeyStream(ASecret));
    const quint16 size = qFromBigEndian<quint16>(plain.constData());
    // A length over 254 cannot come from SealPassword, so the secret did not open the form. A
    // wrong secret that passes this check must still give valid UTF-8 below.
    if (size > PasswordSealSize - 2)
        return std::nullopt;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString password = utf8(plain.mid(2, size));
    if (utf8.hasError())
        return std::nullopt;
    return password;
}

QString SealForServer(TMSConnection& AConnection, const QString& APassword) {
    TMSStoredProc proc;
    proc.SetConnection(&AConnection);
    proc.SetStoredProcName(QStringLiteral("vhsp_GetPasswordKey"));
    TParams& params = proc.ParamList();
    params.CreateParam(ftInteger, QStringLiteral("RETURN_VALUE"), ptResult);
    params.CreateParam(ftString, QStringLiteral("KeyId"), ptInputOutput);
    params.CreateParam(ftString, QStringLiteral("PasswordKey"), ptInputOutput);
    // KeyId and PasswordKey are read back after the call. The key arrives as hex and becomes the
    // raw secret bytes.
    proc.ExecProc();
    return SealPassword(APassword, {proc.ParamByName(QStringLiteral("KeyId"))->AsString(),
                                    QByteArray::fromHex(proc.ParamByName(QStringLiteral("PasswordKey"))
                                                            ->AsString()
                                                            .toLatin1())});
}
