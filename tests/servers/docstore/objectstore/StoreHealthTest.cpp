// The store's health verdict under a load balancer's checks: the probe runs at most once per
// interval whatever the rate of checks, no caller waits on another's probe, and a probe that
// hangs makes the store unavailable meanwhile.

#include "servers/docstore/objectstore/StoreHealth.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace kferrox::objectstore {
namespace {

TEST(StoreHealth, TheProbeRunsAtMostOncePerIntervalAndItsVerdictIsKept)
{
    std::atomic<int> probes{0};
    QString verdict = u"la base no responde"_s;
    StoreHealth health([&] { return ++probes, verdict; }, 300ms);
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(health.Unavailable(), u"la base no responde"_s);
    EXPECT_EQ(probes.load(), 1);

    verdict.clear();
    EXPECT_EQ(health.Unavailable(), u"la base no responde"_s); // within the interval: the last one
    std::this_thread::sleep_for(350ms);
    EXPECT_EQ(health.Unavailable(), QString());
    EXPECT_EQ(probes.load(), 2);
}

TEST(StoreHealth, OthersTakeTheLastVerdictWhileAProbeWaitsAndAHungProbeIsUnavailable)
{
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> probes{0};
    StoreHealth health(
        [&] {
            if (++probes > 1)
                released.wait();
            return QString();
        },
        0ms, 400ms);
    EXPECT_EQ(health.Unavailable(), QString());
    auto waiting = std::async(std::launch::async, [&] { return health.Unavailable(); });
    while (probes.load() < 2)
        std::this_thread::sleep_for(5ms);
    // Neither blocked nor probing again: the last verdict, at once.
    EXPECT_EQ(health.Unavailable(), QString());
    std::this_thread::sleep_for(450ms);
    const QString hung = health.Unavailable();
    EXPECT_NE(hung.indexOf(u"sin respuesta"_s), -1) << hung.toStdString();
    EXPECT_EQ(probes.load(), 2);
    release.set_value();
    EXPECT_EQ(waiting.get(), QString());
    EXPECT_EQ(health.Unavailable(), QString());
}

TEST(StoreHealth, AProbeThatRaisesGivesItsWordsAndTheNextOneRuns)
{
    int probes = 0;
    StoreHealth health(
        [&]() -> QString {
            if (++probes == 1)
                throw std::runtime_error("sin conexión");
            return {};
        },
        0ms);
    EXPECT_NE(health.Unavailable().indexOf(u"sin conexión"_s), -1);
    EXPECT_EQ(health.Unavailable(), QString());
}

} // namespace
} // namespace kferrox::objectstore
