// The store's sizes and durations as the command line gives them.

#include "servers/docstore/ServerOptions.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace kferrox {
namespace {

TEST(ServerOptions, SizesAndDurationsReadTheirUnits)
{
    const struct {
        QString Text;
        qint64 Size, Duration;
    } cases[] = {
        {u"1048576"_s, 1048576, 1048576000},
        {u"512K"_s, 512 * 1024, -1},
        {u"100m"_s, 100 << 20, 6000000},
        {u"2G"_s, 2ll << 30, -1},
        {u" 90s "_s, -1, 90000},
        {u"1h"_s, -1, 3600000},
        {u"2d"_s, -1, 2 * 86400000ll},
        {u"0"_s, 0, -1},
        {u"-5"_s, -1, -1},
        {u"soon"_s, -1, -1},
        {u""_s, -1, -1},
        {u"99999999999999999G"_s, -1, -1},
        {u"1.5h"_s, -1, -1},
    };
    for (const auto &sample : cases) {
        EXPECT_EQ(ParseSize(sample.Text), sample.Size) << sample.Text.toStdString();
        EXPECT_EQ(ParseDuration(sample.Text), sample.Duration) << sample.Text.toStdString();
    }
}

} // namespace
} // namespace kferrox
