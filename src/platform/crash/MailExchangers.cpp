/*
 * Queries the resolver for a domain's MX records and returns their hosts on port 25, ordered by
 * preference. If nothing is found, the domain itself is returned.
 */
#include "platform/crash/MailExchangers.h"

#include <QUrl>

#include <arpa/nameser.h>
#include <netinet/in.h>
#include <resolv.h>

#include <algorithm>
#include <vector>

namespace crash {

QList<TMailExchanger> ParseMxAnswer(const unsigned char* AAnswer, int ALength) {
    ns_msg message;
    if (ns_initparse(AAnswer, ALength, &message) < 0)
        return {};
    std::vector<std::pair<int, QString>> found;
    for (int i = 0; i < ns_msg_count(message, ns_s_an); ++i) {
        ns_rr record;
        // MX data is a two-byte preference followed by a name, so fewer than three bytes cannot
        // hold both.
        if (ns_parserr(&message, ns_s_an, i, &record) < 0 || ns_rr_type(record) != ns_t_mx ||
            ns_rr_rdlen(record) < 3)
            continue;
        char name[NS_MAXDNAME];
        // The name is expanded against the whole message because compressed names point back into
        // it; an empty expanded name is skipped.
        if (dn_expand(ns_msg_base(message), ns_msg_end(message), ns_rr_rdata(record) + 2, name, sizeof name) <
                0 ||
            name[0] == 0)
            continue;
        found.emplace_back(ns_get16(ns_rr_rdata(record)), QString::fromUtf8(name));
    }
    // The sort is stable, so hosts with equal preference keep their answer order: preferences 20,
    // 10a, 10b give 10a, 10b, 20.
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<TMailExchanger> exchangers;
    for (const auto& [preference, host] : found) exchangers.append({host, 25});
    return exchangers;
}

QList<TMailExchanger> LookupMailExchangers(const QString& ADomain) {
    struct __res_state state = {};
    QList<TMailExchanger> exchangers;
    if (res_ninit(&state) == 0) {
        unsigned char answer[8192];
        // toAce turns an internationalized domain into the ASCII form that DNS expects.
        const int length =
            res_nquery(&state, QUrl::toAce(ADomain).constData(), ns_c_in, ns_t_mx, answer, sizeof answer);
        if (length > 0)
            exchangers = ParseMxAnswer(answer, length);
        res_nclose(&state);
    }
    // A domain without exchangers takes mail itself.
    if (exchangers.isEmpty())
        exchangers.append({ADomain, 25});
    return exchangers;
}

}  // namespace crash
