#pragma once

#include <QString>
#include <cstdint>

// The 22-character row keys shared by every program that writes the suite's tables.

// The alphabet of key digits; a digit's value is its position.
inline constexpr char UniqueKeyAlphabet[] =
    "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz{|";
inline constexpr int UniqueKeyLength = 22;

// A key made from a new random GUID.
QString NewUniqueKey();
// The key of a GUID given in text form (any text: only its hexadecimal digits count).
QString GuidToUniqueKey(const QString& Guid);
// The hexadecimal digits of Text, in order, upper-cased.
QString HexDigitsOnly(const QString& Text);
// Value written in base 64 with exactly Digits digits, most significant first.
QString IntToBase64Digits(int Digits, uint64_t Value);
