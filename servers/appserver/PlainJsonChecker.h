#pragma once
// The first pass of the request reader: tells whether a text is plain JSON of one object
// (well-formed UTF-8, no duplicate names, a nesting of at most 64, finite numbers), and keeps
// nothing of it. What it refuses is left to Qt's reader, which then answers as it always has.

#include <QString>

namespace kferrox::appserver {

class PlainJsonChecker {
public:
    PlainJsonChecker(const char *begin, const char *end) : FBegin(begin), FEnd(end) {}

    // True when the whole text is plain JSON of one object.
    bool IsPlainObject();

private:
    void SkipSpace();
    bool CheckValue(int depth);
    bool CheckLiteral(const char *word);
    bool OpenList(char close);
    bool StepAfterItem(char close, bool &closed);
    bool CheckObject(int depth);
    bool CheckArray(int depth);
    bool CheckHex4(char32_t &unit);
    bool CheckString(QString *key);
    bool CheckUtf8();
    bool CheckNumber();

    const char *const FBegin;
    const char *const FEnd;
    const char *p = nullptr;
};

} // namespace kferrox::appserver
