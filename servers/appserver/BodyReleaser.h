#pragma once
// Gives back the memory of a request body behind its reader, a step at a time, so that a large
// request never holds its whole text and its whole parsed form at once (RequestBody.h).

#include <QtGlobal>

namespace kferrox::appserver {

class RequestBody;

class BodyReleaser {
public:
    // How much of the body is read before the part behind is given back.
    static constexpr qsizetype kStep = 1 << 20;

    // `enabled`: the body is not read again, so what was read may go.
    BodyReleaser(RequestBody &body, bool enabled);

    // The reader is at `at`: the bytes before it go once a step's worth was read since the
    // last time.
    void ReadUpTo(const char *at)
    {
        if (FEnabled && at - FReleased >= kStep)
            ReleaseBefore(at);
    }

private:
    void ReleaseBefore(const char *at);

    RequestBody &FBody;
    const char *const FBegin;
    const char *FReleased;
    const bool FEnabled;
};

} // namespace kferrox::appserver
