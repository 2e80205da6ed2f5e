// What the serving layer reads from a client before any handler: a request's header, as the
// event loop plans its body (PlanBody), and the document store's ticket, as a store started with
// --require-ticket checks it, and X-Forwarded-For as a server behind a trusted proxy reads it. The
// first line is the ticket and the forwarded-for value, the rest the request's bytes.

#include "FuzzInput.h"

#include "servers/common/ConnectionLimits.h"
#include "servers/common/ConnectionStream.h"
#include "servers/common/StoreTicket.h"
#include "servers/common/TrustedProxies.h"

#include <QHostAddress>

#include <cstdlib>

using namespace kferrox;
using namespace Qt::StringLiterals;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const fuzz::HeadAndBody input = fuzz::SplitFirstLine(fuzz::Bytes(data, size));
    static const servers::StoreTicketKey key("a key of more than thirty-two characters for the fuzzer");
    key.Check(QString::fromUtf8(input.Head), 1, 1'800'000'000);
    static const servers::TrustedProxies proxies = [] {
        servers::TrustedProxies trusted;
        trusted.Add(u"127.0.0.1"_s);
        trusted.Add(u"10.0.0.0/8"_s);
        trusted.Add(u"::1"_s);
        return trusted;
    }();
    // The client is the connection's peer or an address the header named.
    const QString peer = u"127.0.0.1"_s;
    const QString client = proxies.ClientAddress(peer, QString::fromUtf8(input.Head).split(u'\r'));
    if (client != peer && QHostAddress(client).isNull())
        std::abort();
    const QByteArray &bytes = input.Body;
    if (!servers::HasCompleteHeader(bytes))
        return 0;
    const servers::ConnectionLimits limits;
    const servers::BodyPlan plan = servers::PlanBody(bytes, limits, 512u << 20);
    // The plan stays inside what it was given.
    if (plan.HeaderEnd < 0 || plan.HeaderEnd > bytes.size() || plan.Length < 0)
        std::abort();
    if (plan.ExpectAt >= 0 && (plan.ExpectAt + plan.ExpectLength > plan.HeaderEnd || plan.ExpectLength <= 0))
        std::abort();
    if (plan.Kind == servers::BodyPlan::Whole && bytes.size() - plan.HeaderEnd >= plan.Length)
        std::abort();
    return 0;
}
