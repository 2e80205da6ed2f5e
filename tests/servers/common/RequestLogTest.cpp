#include "servers/common/RequestLog.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace kferrox::servers {
namespace {

// What a request may carry into a log line, and how it is written: never a line break, a
// terminal control or anything else that does not print, and every escape can be read back.
TEST(RequestLog, EscapesWhatDoesNotPrint)
{
    const struct {
        QString Text;
        QString Written;
    } cases[] = {
        {u"BI_EMPDO contrato.pdf"_s, u"BI_EMPDO contrato.pdf"_s},
        {u"Año ñandú"_s, u"Año ñandú"_s},
        {u"T\n2026-12-23T10:00:00.000 kferrox-docstore: falso"_s,
         u"T\\n2026-12-23T10:00:00.000 kferrox-docstore: falso"_s},
        {u"a\r\nb\tc"_s, u"a\\r\\nb\\tc"_s},
        {u"\x1b[2J\x07\x7f"_s, u"\\x1b[2J\\x07\\x7f"_s},
        {u"C:\\anexos\\n.pdf"_s, u"C:\\\\anexos\\\\n.pdf"_s},
        {QString(QChar(0x2028)) + QChar(0x85), u"\\u2028\\u0085"_s},
        {u"😀"_s, u"😀"_s},
    };
    for (const auto &sample : cases)
        EXPECT_EQ(RequestLog::Escaped(sample.Text), sample.Written) << sample.Text.toStdString();
}

} // namespace
} // namespace kferrox::servers
