#include "servers/appserver/BodyReleaser.h"

#include "servers/appserver/RequestBody.h"

namespace kferrox::appserver {

BodyReleaser::BodyReleaser(RequestBody &body, bool enabled)
    : FBody(body), FBegin(body.Data()), FReleased(body.Data()), FEnabled(enabled)
{
}

void BodyReleaser::ReleaseBefore(const char *at)
{
    FBody.ReleaseBefore(at - FBegin);
    FReleased = at;
}

} // namespace kferrox::appserver
