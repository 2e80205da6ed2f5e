#pragma once
// What the administrator changes in the demo database past the application server (users'
// languages, web-service addresses): the module itself may not write those tables.

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

#include <gtest/gtest.h>

namespace kferrox::test {

inline void AdministrarBase(const QString &archivo, const QString &statement, const QVariantList &values)
{
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("administrador"));
        db.setDatabaseName(archivo);
        ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
        QSqlQuery query(db);
        ASSERT_TRUE(query.prepare(statement)) << query.lastError().text().toStdString();
        for (const QVariant &value : values)
            query.addBindValue(value);
        ASSERT_TRUE(query.exec()) << query.lastError().text().toStdString();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("administrador"));
}

} // namespace kferrox::test
