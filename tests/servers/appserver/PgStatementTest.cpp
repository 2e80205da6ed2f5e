// The module's statements on PostgreSQL go by the extended query protocol: PostgreSQL itself
// refuses a second statement in the text, the values never become text of the statement, and a
// result half read holds nothing of the connection.

#include "servers/appserver/PgStatement.h"
#include "tests/support/PgCluster.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlRecord>

#include <gtest/gtest.h>

using namespace kferrox;
using namespace kferrox::appserver;
using namespace kferrox::test;
using namespace Qt::StringLiterals;

namespace {

class PgStatement : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString error;
        if (!PgCluster::ServerAvailable(&error))
            GTEST_SKIP() << error.toStdString();
        PgCluster *cluster = PgCluster::Shared(&error);
        ASSERT_TRUE(cluster) << error.toStdString();
        const QString name = u"kferrox_stmt_%1"_s.arg(QCoreApplication::applicationPid());
        ASSERT_TRUE(cluster->CreateDatabase(name, &error)) << error.toStdString();
        FDb = QSqlDatabase::addDatabase(u"QPSQL"_s, u"stmt"_s);
        FDb.setHostName(u"127.0.0.1"_s);
        FDb.setPort(cluster->Port());
        FDb.setUserName(cluster->Superuser());
        FDb.setDatabaseName(name);
        ASSERT_TRUE(FDb.open()) << FDb.lastError().text().toStdString();
    }
    void TearDown() override
    {
        FDb.close();
        FDb = QSqlDatabase();
        QSqlDatabase::removeDatabase(u"stmt"_s);
        PgCluster::StopShared();
    }
    // Whether `sql` runs, and the database's text when it does not.
    bool Run(const QString &sql, QString *error = nullptr, const QVariantList &values = {})
    {
        const auto query = NewPgQuery(FDb, sql);
        for (qsizetype i = 0; i < values.size(); ++i)
            query->bindValue(int(i), values[i]);
        const bool done = query->exec();
        if (error)
            *error = query->lastError().databaseText();
        return done;
    }
    QSqlDatabase FDb;
};

TEST_F(PgStatement, PostgresRefusesASecondStatementWhateverTheQuoting)
{
    const QString statements[] = {
        u"SELECT 1 AS a; CREATE TABLE smuggled (x int)"_s,
        u"SELECT E'\\'' AS a; CREATE TABLE smuggled (x int) --'"_s,
        u"SELECT 1 AS a /* /* */ '*/; CREATE TABLE smuggled (x int) --'"_s,
    };
    for (const QString &sql : statements) {
        SCOPED_TRACE(sql.toStdString());
        QString error;
        EXPECT_FALSE(Run(sql, &error));
        EXPECT_TRUE(error.contains(u"multiple commands"_s)) << error.toStdString();
    }
    const auto exists = NewPgQuery(FDb, u"SELECT to_regclass('smuggled') IS NULL"_s);
    ASSERT_TRUE(exists->exec());
    ASSERT_TRUE(exists->next());
    EXPECT_TRUE(exists->value(0).toBool());
}

TEST_F(PgStatement, ValuesTravelApartFromTheTextAndComeBackTyped)
{
    ASSERT_TRUE(
        Run(u"CREATE TABLE t (s text, n integer, b bigint, d double precision, y bytea, ts timestamp)"_s));
    const QString hostile = u"x'); DROP TABLE t; -- $$ \\' ?"_s;
    const QByteArray bytes("\0\x01\xff'", 4);
    ASSERT_TRUE(Run(u"INSERT INTO t VALUES (?, ?, ?, ?, ?, ?)"_s, nullptr,
                    {hostile, 7, qint64(1) << 40, 2.5, bytes, u"2024-01-15 08:30:00.250"_s}));
    ASSERT_TRUE(Run(u"INSERT INTO t (s) VALUES (?)"_s, nullptr, {QVariant(QMetaType::fromType<QString>())}));
    const auto query = NewPgQuery(FDb, u"SELECT s, n, b, d, y, ts, '?' AS q FROM t ORDER BY n NULLS LAST"_s);
    ASSERT_TRUE(query->exec());
    EXPECT_EQ(query->record().fieldName(6), u"q"_s);
    ASSERT_TRUE(query->next());
    EXPECT_EQ(query->value(0).toString(), hostile);
    EXPECT_EQ(query->value(1).typeId(), QMetaType::Int);
    EXPECT_EQ(query->value(1).toInt(), 7);
    EXPECT_EQ(query->value(2).toLongLong(), qint64(1) << 40);
    EXPECT_EQ(query->value(3).toDouble(), 2.5);
    EXPECT_EQ(query->value(4).toByteArray(), bytes);
    EXPECT_EQ(query->value(5).toDateTime(), QDateTime(QDate(2024, 1, 15), QTime(8, 30, 0, 250)));
    EXPECT_EQ(query->value(6).toString(), u"?"_s);
    ASSERT_TRUE(query->next());
    EXPECT_TRUE(query->value(0).isNull());
    EXPECT_FALSE(query->next());
}

TEST_F(PgStatement, AQueryLeftHalfReadLeavesTheConnectionFree)
{
    const auto rows = NewPgQuery(FDb, u"SELECT g FROM generate_series(1, 1000) g"_s);
    ASSERT_TRUE(rows->exec());
    for (int i = 1; i <= 3; ++i) {
        ASSERT_TRUE(rows->next());
        EXPECT_EQ(rows->value(0).toInt(), i);
    }
    QString error;
    EXPECT_TRUE(Run(u"SELECT 1"_s, &error)) << error.toStdString();
    ASSERT_TRUE(rows->next());
    EXPECT_EQ(rows->value(0).toInt(), 4);
    // A failure of a later row is the statement's failure, before any row is read.
    EXPECT_FALSE(Run(u"SELECT 1 / (3 - g) FROM generate_series(1, 5) g"_s, &error));
    EXPECT_TRUE(error.contains(u"division by zero"_s)) << error.toStdString();
    EXPECT_TRUE(Run(u"SELECT 1"_s, &error)) << error.toStdString();
}

} // namespace
