#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

class TMSConnection;

// Passwords leave the program only sealed with a single-use key that a
// routine hands out as a result (vhsp_GetPasswordKey): a statement log shows
// parameters, never results, and the routine that opens a sealed form deletes
// its key, so a logged form is useless.
//
// The sealed form is "<key id>:<hex>": the password's UTF-8 bytes after their
// 2-byte big-endian length, zero-padded to PasswordSealSize bytes, XORed with
// the keystream HMAC-SHA256(key, block number as 4 bytes big-endian) for
// block 0, 1, ...; every password thus seals to the same length.

inline constexpr int PasswordSealSize = 256;
// No password the routines accept is longer; longer text is cut to fit the seal.
inline constexpr int SealedPasswordMaxLength = 63;

struct TPasswordKey {
    QString Id;
    QByteArray Secret;
};

QString SealPassword(const QString& APassword, const TPasswordKey& AKey);

// The key id of a sealed form; empty when AText is not one.
QString SealedKeyId(const QString& AText);

// The password in a sealed form with the key's secret; nullopt when the form
// is not one or does not open with the secret.
std::optional<QString> OpenSealedPassword(const QString& ASealed, const QByteArray& ASecret);

// APassword sealed with a new key taken from the connection's routine.
QString SealForServer(TMSConnection& AConnection, const QString& APassword);
