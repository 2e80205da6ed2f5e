#pragma once
// The two back ends the document store's tests run against: the local folder with its SQLite
// index, and an S3 bucket (Ceph's gateway) with a PostgreSQL index, a bucket and a database of
// its own for each test. A test asks the back end where a file's bytes are and what they hold,
// past the store.

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace kferrox::test {

enum class StoreKind { Local, S3 };

class StoreBackend {
public:
    virtual ~StoreBackend() = default;

    // A new back end under `dataDir` (the store's --data); nullptr with `skip` set when what it
    // needs is not installed, or with `error` set when it would not start.
    static std::unique_ptr<StoreBackend> Make(StoreKind kind, const QString &dataDir, QString *skip,
                                              QString *error);

    // kferrox-docstore's arguments, --data included.
    virtual QStringList Arguments() const = 0;
    // Where the back end keeps the bytes of company 1's file `current` under `guid` (a path, an
    // object's key); empty when it has no such file.
    virtual QString Locate(const QString &guid, qint64 current) = 0;
    // The bytes kept there, read past the store; nothing when there are none.
    virtual std::optional<QByteArray> BytesAt(const QString &where) = 0;
    // How many files' bytes the back end holds.
    virtual int StoredCount() = 0;
};

// "Local" / "S3": the name of a case of a parameterized suite, and how GoogleTest prints it.
std::string StoreKindName(const ::testing::TestParamInfo<StoreKind> &info);
void PrintTo(StoreKind kind, std::ostream *out);

// Starts `kind` for the test that runs, skipping it (GTEST_SKIP) when it is not installed.
#define KF_MAKE_STORE_BACKEND(backend, kind, dataDir)                                                        \
    do {                                                                                                     \
        QString skip_, error_;                                                                               \
        backend = ::kferrox::test::StoreBackend::Make(kind, dataDir, &skip_, &error_);                       \
        if (!backend && !skip_.isEmpty())                                                                    \
            GTEST_SKIP() << skip_.toStdString();                                                             \
        ASSERT_TRUE(backend) << error_.toStdString();                                                        \
    } while (false)

} // namespace kferrox::test
