/*
 * Pins down who is told when termination is requested: the host callback if one is set, otherwise
 * the fallback. A repeated request stays silent until ResetTerminated. The host callback counts
 * through its context pointer, the fallback through a captured variable.
 */
#include "host/ModuleApplication.h"

#include <gtest/gtest.h>

using namespace kferrox;

namespace {

struct Calls {
    int Host = 0;
};

void CountHost(void *context)
{
    ++static_cast<Calls *>(context)->Host;
}

TEST(ModuleApplicationTest, TerminateAsksTheHostOnceAndNeverTheFallback)
{
    ModuleApplication application;
    Calls calls;
    int fallback = 0;
    application.SetHostTerminate(&CountHost, &calls);
    application.SetFallbackTerminate([&] { ++fallback; });

    application.Terminate();
    application.Terminate();
    EXPECT_TRUE(application.Terminated());
    EXPECT_EQ(calls.Host, 1);
    EXPECT_EQ(fallback, 0);

    application.ResetTerminated();
    application.Terminate();
    EXPECT_EQ(calls.Host, 2);
}

TEST(ModuleApplicationTest, WithoutHostCallbackTheFallbackRuns)
{
    ModuleApplication application;
    Calls calls;
    int fallback = 0;
    application.SetFallbackTerminate([&] { ++fallback; });
    application.SetHostTerminate(&CountHost, &calls);
    // A null callback withdraws the host even though a context is still passed.
    application.SetHostTerminate(nullptr, &calls); // withdrawn

    application.Terminate();
    EXPECT_EQ(calls.Host, 0);
    EXPECT_EQ(fallback, 1);
}

} // namespace
