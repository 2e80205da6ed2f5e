#include "servers/appserver/CheckedJsonReader.h"

#include "servers/appserver/RequestBody.h"

#include <QJsonArray>
#include <QJsonObject>

#include <stdexcept>

namespace kferrox::appserver {

CheckedJsonReader::CheckedJsonReader(RequestBody &body, bool release)
    : FEnd(body.Data() + body.Size()), p(body.Data()), FReleaser(body, release)
{
}

void CheckedJsonReader::Expect(char c)
{
    if (p >= FEnd || *p != c)
        throw std::logic_error("request text changed between its passes");
    ++p;
}

bool CheckedJsonReader::OpenList(char open, char close)
{
    Expect(open);
    SkipSpace();
    if (*p != close)
        return true;
    ++p;
    return false;
}

QString CheckedJsonReader::BuildKey()
{
    QString key = BuildString();
    SkipSpace();
    Expect(':');
    SkipSpace();
    return key;
}

QString CheckedJsonReader::BuildString(qsizetype maxUnits)
{
    const char *end = p + 1;
    while (*end != '"') {
        if (*end == '\\')
            ++end;
        ++end;
    }
    QString text = DecodePlainJsonString(p, end, maxUnits, &FReleaser);
    p = end + 1;
    return text;
}

void CheckedJsonReader::SkipValue()
{
    switch (*p) {
    case '"':
        SkipString();
        return;
    case '{':
    case '[': {
        int depth = 0;
        do {
            if (*p == '"') {
                SkipString();
                continue;
            }
            if (*p == '{' || *p == '[')
                ++depth;
            else if (*p == '}' || *p == ']')
                --depth;
            ++p;
            GiveBack();
        } while (depth > 0);
        return;
    }
    default:
        while (p < FEnd && !IsJsonSpace(*p) && *p != ',' && *p != '}' && *p != ']')
            ++p;
    }
}

void CheckedJsonReader::SkipString()
{
    ++p;
    while (*p != '"') {
        if (*p == '\\')
            ++p;
        ++p;
        GiveBack();
    }
    ++p;
}

QJsonValue CheckedJsonReader::BuildJson()
{
    switch (*p) {
    case '"':
        return BuildString();
    case 't':
        p += 4;
        return true;
    case 'f':
        p += 5;
        return false;
    case 'n':
        p += 4;
        return QJsonValue::Null;
    case '{': {
        QJsonObject object;
        if (OpenList('{', '}'))
            do {
                const QString key = BuildKey();
                object.insert(key, BuildJson());
            } while (!EndOfList());
        return object;
    }
    case '[': {
        QJsonArray array;
        if (OpenList('[', ']'))
            do
                array.append(BuildJson());
            while (!EndOfList());
        return array;
    }
    default: {
        const char *start = p;
        while (p < FEnd &&
               (*p == '-' || *p == '+' || *p == '.' || *p == 'e' || *p == 'E' || (*p >= '0' && *p <= '9')))
            ++p;
        bool negativeZero = false;
        return PlainJsonNumber(start, p, negativeZero).value_or(QJsonValue());
    }
    }
}

} // namespace kferrox::appserver
