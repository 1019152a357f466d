#pragma once

#include <QString>
#include <QVariantList>

// One link of a chain of hashes: the SHA-256 (lower-case hex) of APrevious
// followed by each of AValues as its UTF-8 length in bytes, ":" and its text,
// or "-" for a null value. The lengths keep values from running into each other.
QString HashChainLink(const QString& APrevious, const QVariantList& AValues);
