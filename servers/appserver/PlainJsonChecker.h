#pragma once
// The first pass of the request reader: tells whether a text is plain JSON of one object
// (well-formed UTF-8, no duplicate names, a nesting of at most 64, finite numbers), and keeps
// nothing of it. It reads on through what Qt's reader takes but plain JSON does not (equal
// names, deeper nesting, "-0", control characters and unknown escapes in strings) and stops at
// anything else; where it stopped, and the brackets open there, let Qt's reader judge the rest
// of the text alone (ReducedJson), without building the document that came before.

#include <QByteArray>
#include <QString>
#include <QVarLengthArray>

namespace kferrox::appserver {

class PlainJsonChecker {
public:
    PlainJsonChecker(const char *begin, const char *end) : FBegin(begin), FEnd(end) {}

    // True when the whole text is plain JSON of one object.
    bool IsPlainObject();

    // Reads the text once. True when all of it is one object or array that Qt's reader takes.
    bool Scan();
    // After Scan: whether it is plain JSON, and whether its value is an array.
    bool Plain() const { return FPlain; }
    bool IsArray() const { return FTop == '['; }
    // After a Scan that stopped: a short text that leaves Qt's reader as the text before the stop
    // left it (the same brackets open), and where in the text reading must resume after it.
    // Qt's reader over Prefix() + the text from Resume() answers as over the whole text, at
    // positions shifted by Resume() - Prefix().size().
    QByteArray Prefix() const;
    qsizetype Resume() const;

private:
    struct Frame {
        char open;
        const char *item; // where the current member or element starts
        bool first;
    };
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
    bool FPlain = true;
    char FTop = 0;
    const char *FValueEnd = nullptr; // the end of the whole value, when it was read
    QVarLengthArray<Frame, 16> FFrames;
};

} // namespace kferrox::appserver
