#pragma once
// Reads JSON values out of a text that PlainJsonChecker passed, so it checks nothing again:
// strings, numbers, objects and arrays, or past a value unkept. As it goes, it gives back the
// body behind it when it may (BodyReleaser.h).

#include "servers/appserver/BodyReleaser.h"
#include "servers/appserver/PlainJsonText.h"

#include <QJsonValue>
#include <QString>

namespace kferrox::appserver {

class RequestBody;

class CheckedJsonReader {
public:
    // `release`: the body is not read again.
    CheckedJsonReader(RequestBody &body, bool release);

protected:
    void SkipSpace()
    {
        while (p < FEnd && IsJsonSpace(*p))
            ++p;
    }
    // Steps over `c`, which the first pass saw there.
    void Expect(char c);
    void GiveBack() { FReleaser.ReadUpTo(p); }

    // The string at p, decoded (its first `maxUnits` UTF-16 units at most); p ends past its
    // closing quote.
    QString BuildString(qsizetype maxUnits = -1);
    QJsonValue BuildJson();
    void SkipValue();

    const char *const FEnd;
    const char *p;

private:
    void SkipString();

    BodyReleaser FReleaser;
};

} // namespace kferrox::appserver
