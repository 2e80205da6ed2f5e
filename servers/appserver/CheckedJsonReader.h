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
    // Steps over the `open` bracket and the spaces after it; false, past `close`, when the
    // object or array is empty.
    bool OpenList(char open, char close);
    // After a member or an element: steps over the comma and the spaces after it, or over the
    // closing bracket; true at the end of the list.
    bool EndOfList()
    {
        SkipSpace();
        if (*p++ != ',')
            return true;
        SkipSpace();
        return false;
    }
    // A member's name and the colon after it; p ends at the member's value.
    QString BuildKey();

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
