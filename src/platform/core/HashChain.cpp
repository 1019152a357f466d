/*
 * Feeds the previous link's text and then each value into one SHA-256 hash, returned as hex.
 */
#include "platform/core/HashChain.h"

#include <QCryptographicHash>

QString HashChainLink(const QString& APrevious, const QVariantList& AValues) {
    QByteArray content = APrevious.toUtf8();
    for (const QVariant& value : AValues) {
        if (value.isNull()) {
            content += '-';
            continue;
        }
        // An empty but non-null value is written as "0:", so it stays apart from a null's "-".
        const QByteArray text = value.toString().toUtf8();
        content += QByteArray::number(text.size()) + ':' + text;
    }
    return QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex());
}
