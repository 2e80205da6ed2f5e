// The credentials file of the object store: the AWS tools' format, and private to its owner.

#include "servers/docstore/s3/S3Client.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace kferrox;
using namespace kferrox::s3;

namespace {

const QByteArray kSecret = "Zq7-secreto-de-prueba-8841";

QString Write(const QTemporaryDir &dir, const QByteArray &text, mode_t mode)
{
    const QString path = dir.filePath(QStringLiteral("credentials"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
    file.close();
    EXPECT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
    return path;
}

TEST(S3Credentials, ThePrivateDefaultProfileIsRead)
{
    QTemporaryDir dir;
    const QString path = Write(dir,
                               "# comment\n[otro]\naws_access_key_id = NOESTA\n\n[default]\n"
                               "aws_access_key_id = AKIDEJEMPLO\naws_secret_access_key = " +
                                   kSecret + "\n",
                               0600);
    S3Settings settings;
    LoadCredentials(path, settings);
    EXPECT_EQ(settings.AccessKey, QStringLiteral("AKIDEJEMPLO"));
    EXPECT_EQ(settings.SecretKey, kSecret);
}

struct BadFile {
    const char *Name;
    QByteArray Text;
    mode_t Mode;
    const char *Expected; // part of the message
};

TEST(S3Credentials, AFileOthersMayReadOrWithoutKeysIsRefusedWithoutShowingTheSecret)
{
    const QByteArray good = "[default]\naws_access_key_id = AK\naws_secret_access_key = " + kSecret + "\n";
    const BadFile cases[] = {
        {"others read", good, 0644, "chmod 600"},
        {"group reads", good, 0640, "chmod 600"},
        {"no secret", "[default]\naws_access_key_id = AK\n", 0600, "aws_secret_access_key"},
        {"keys in another profile",
         "[prod]\naws_access_key_id = AK\naws_secret_access_key = " + kSecret + "\n", 0600, "[default]"},
        {"a line that is no setting", "[default]\n" + kSecret + "\n", 0600, "línea 2"},
    };
    for (const BadFile &bad : cases) {
        SCOPED_TRACE(bad.Name);
        QTemporaryDir dir;
        const QString path = Write(dir, bad.Text, bad.Mode);
        S3Settings settings;
        try {
            LoadCredentials(path, settings);
            ADD_FAILURE() << "accepted";
        } catch (const EStoreError &error) {
            const std::string text = error.what();
            EXPECT_NE(text.find(path.toStdString()), std::string::npos) << text;
            EXPECT_NE(text.find(bad.Expected), std::string::npos) << text;
            EXPECT_EQ(text.find(kSecret.toStdString()), std::string::npos) << text;
        }
        EXPECT_TRUE(settings.SecretKey.isEmpty());
    }
    S3Settings settings;
    EXPECT_THROW(LoadCredentials(QStringLiteral("/no/existe/credentials"), settings), EStoreError);
}

} // namespace
