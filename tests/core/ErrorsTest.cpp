/*
 * Checks runGuarded, which returns true when the callable finishes and false when it throws, after
 * handing the exception to one handler shared by the application. The handlers installed here
 * refer to locals of their test, so each test that installs one sets it back to null before it
 * ends.
 */
#include "core/Errors.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <new>

using namespace kferrox;

TEST(Errors, GuardRoutesEscapedErrorsToTheHandler)
{
    QStringList seen;
    SetApplicationErrorHandler([&](std::exception_ptr e) { seen << MessageOf(e); });
    EXPECT_TRUE(runGuarded([] {}));
    EXPECT_FALSE(runGuarded([] { throw EDatabaseError(u"tabla bloqueada"_qs); }));
    EXPECT_FALSE(runGuarded([] { throw std::runtime_error("plain"); }));
    // A thrown value that is no exception class has no message to read, hence the fixed text
    // Unknown error.
    EXPECT_FALSE(runGuarded([] { throw 42; }));
    SetApplicationErrorHandler(nullptr);
    EXPECT_EQ(seen, (QStringList{u"tabla bloqueada"_qs, u"plain"_qs, u"Unknown error"_qs}));
}

TEST(Errors, HandlerSeesTheErrorClass)
{
    char kind = 0;
    SetApplicationErrorHandler([&](std::exception_ptr e) {
        try {
            // Rethrowing keeps the original class, so a handler can tell errors apart by type and
            // not just by message.
            std::rethrow_exception(e);
        } catch (const EConvertError &) {
            kind = 'C';
        } catch (const EDatabaseError &) {
            kind = 'D';
        } catch (const std::bad_alloc &) {
            kind = 'M';
        } catch (...) {
            kind = 'X';
        }
    });
    runGuarded([] { throw EConvertError(u"x"_qs); });
    EXPECT_EQ(kind, 'C');
    runGuarded([] { throw std::bad_alloc(); });
    EXPECT_EQ(kind, 'M');
    // A handler that fails itself does not escape the guard.
    SetApplicationErrorHandler([](std::exception_ptr) { throw std::runtime_error("handler broke"); });
    EXPECT_FALSE(runGuarded([] { throw EInOutError(u"x"_qs); }));
    SetApplicationErrorHandler(nullptr);
}

TEST(Errors, MessageIsUtf8ForWhat)
{
    const EInOutError e(u"No se encontró el archivo"_qs);
    // The accented letter takes two bytes in UTF-8, so this compares bytes and needs the source
    // file saved as UTF-8.
    EXPECT_STREQ(e.what(), "No se encontró el archivo");
}
