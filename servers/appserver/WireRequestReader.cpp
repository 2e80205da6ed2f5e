#include "servers/appserver/WireRequestReader.h"

#include "servers/appserver/PlainJsonChecker.h"
#include "servers/appserver/RequestBody.h"
#include "servers/appserver/WireRequestBuilder.h"

namespace kferrox::appserver {

std::optional<WireRequest> ReadPlainRequest(RequestBody &body, const QStringList &fields, bool release)
{
    if (body.Size() == 0)
        return std::nullopt;
    if (!PlainJsonChecker(body.Data(), body.Data() + body.Size()).IsPlainObject())
        return std::nullopt;
    return WireRequestBuilder(body, release).Build(fields);
}

} // namespace kferrox::appserver
