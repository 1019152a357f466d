#pragma once

#include <QList>
#include <QString>

#include <functional>

// Where mail for a domain is delivered, as the name service says.
namespace crash {

// A mail exchanger of a domain, in the order in which delivery tries them.
struct TMailExchanger {
    QString Host;
    int Port = 25;
};
using TExchangerLookup = std::function<QList<TMailExchanger>(const QString& ADomain)>;

// The domain's mail exchangers from the name service, most preferred first;
// the domain itself when it names none.
QList<TMailExchanger> LookupMailExchangers(const QString& ADomain);

// The exchangers named in a DNS answer to an MX query, most preferred first.
QList<TMailExchanger> ParseMxAnswer(const unsigned char* AAnswer, int ALength);

}  // namespace crash
