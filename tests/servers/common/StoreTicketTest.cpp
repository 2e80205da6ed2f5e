// The document store's ticket: good only for its company, its user's signature and its time;
// its key file refused when other users may read it or when it is short.

#include "servers/common/StoreTicket.h"
#include "core/Errors.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kferrox::servers {
namespace {

using namespace Qt::StringLiterals;

const QByteArray kKey = "3f1c9a7be2d04c58a6b1e9f07d2c4a8b5e6f7081a2b3c4d5";

TEST(StoreTicket, IsGoodOnlyForItsCompanyAndTimeUnderItsKey)
{
    const StoreTicketKey key(kKey);
    const StoreTicketKey other("another key of the same length, shared with nobody at all");
    const qint64 now = 1'800'000'000;
    const QString good = key.Sign(u"JRUIZ"_s, 1, now + 600);
    QString otherCompany = good;
    otherCompany.replace(u".1."_s, u".2."_s);
    struct Case {
        const char *name;
        QString ticket;
        qint32 company;
        bool accepted;
    };
    const Case cases[] = {
        {"good", good, 1, true},
        {"another company", good, 2, false},
        {"company changed in the text", otherCompany, 2, false},
        {"expired", key.Sign(u"JRUIZ"_s, 1, now - 1), 1, false},
        {"longer than the server signs", key.Sign(u"JRUIZ"_s, 1, now + 24 * 3600), 1, false},
        {"another key", other.Sign(u"JRUIZ"_s, 1, now + 600), 1, false},
        {"user changed",
         key.Sign(u"ADMIN"_s, 1, now + 600).section(u'.', 0, 1) + u'.' + good.section(u'.', 2), 1, false},
        {"cut", good.left(good.size() - 3), 1, false},
        {"not a ticket", u"1.2.3"_s, 1, false},
        {"empty", QString(), 1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString why = key.Check(c.ticket, c.company, now);
        EXPECT_EQ(why.isEmpty(), c.accepted) << why.toStdString();
    }
    // The text never carries the key.
    EXPECT_FALSE(good.toLatin1().contains(kKey));
}

TEST(StoreTicket, AKeyFileOthersMayReadOrAShortKeyIsRefused)
{
    QTemporaryDir dir;
    struct Case {
        const char *name;
        QByteArray contents;
        QFile::Permissions permissions;
        bool loads;
    };
    const QFile::Permissions owner = QFile::ReadOwner | QFile::WriteOwner;
    const Case cases[] = {
        {"private", kKey + "\n", owner, true},
        {"group may read", kKey + "\n", owner | QFile::ReadGroup, true},
        {"anyone may read", kKey + "\n", owner | QFile::ReadGroup | QFile::ReadOther, false},
        {"short", "short key\n", owner, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.contents);
        file.close();
        ASSERT_TRUE(file.setPermissions(c.permissions));
        try {
            const auto key = StoreTicketKey::Load(path, u"--require-ticket"_s);
            EXPECT_TRUE(c.loads);
            EXPECT_TRUE(key->Check(key->Sign(u"A"_s, 1, UnixSeconds() + 60), 1, UnixSeconds()).isEmpty());
        } catch (const Exception &e) {
            EXPECT_FALSE(c.loads) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(u"--require-ticket"_s));
            EXPECT_FALSE(e.Message().contains(QString::fromLatin1(kKey)));
        }
    }
    EXPECT_THROW(StoreTicketKey::Load(dir.filePath(u"missing"_s), u"--require-ticket"_s), Exception);
}

} // namespace
} // namespace kferrox::servers
