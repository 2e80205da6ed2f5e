// The launch check reads the host's marker from both places and clears both, through the real
// libLumoParams.so and the registry file under a temporary settings root.

#include "framework/gnproce/GnProceMarca.h"
#include "lumo/LaunchMarkerStore.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kferrox;
using namespace Qt::StringLiterals;

namespace {

class GnProceMarcaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FHome.isValid());
        FOldHome = qgetenv("ZELNOR_HOME");
        qputenv("ZELNOR_HOME", QFile::encodeName(FHome.path())); // where libLumoParams.so keeps its marker
    }
    void TearDown() override { qputenv("ZELNOR_HOME", FOldHome); }

    TMarcaArranque Marca() const
    {
        return TMarcaArranque(FHome.path(), test::BinPath(u"libLumoParams.so"_s));
    }

    QTemporaryDir FHome;
    QByteArray FOldHome;
    LaunchMarkerStore FStore{FHome.path()};
};

TEST_F(GnProceMarcaTest, EitherPlaceIsEnoughAndBothAreClearedOnEveryStart)
{
    struct Case {
        const char *Nombre;
        QString Params;
        std::optional<QString> Registro; // nullopt: the key does not exist
        bool Presente;
    } cases[] = {
        {"only in the registry", QString(), u"menu-7"_s, true},
        {"only behind LumoParams", u"menu-8"_s, std::nullopt, true},
        {"in both", u"a"_s, u"b"_s, true},
        {"the key with an empty value", QString(), QString(), false},
        {"nowhere", QString(), std::nullopt, false},
    };
    for (const Case &c : cases) {
        QFile::remove(FStore.RegistryFile());
        ASSERT_TRUE(FStore.WriteParams(c.Params));
        if (c.Registro)
            ASSERT_TRUE(FStore.WriteRegistryValue(*c.Registro, true));

        TMarcaArranque marca = Marca();
        EXPECT_EQ(marca.Consumir(), c.Presente) << c.Nombre;
        EXPECT_TRUE(marca.ParamsCargada()) << c.Nombre;
        EXPECT_EQ(marca.Marca1(), c.Params) << c.Nombre;
        EXPECT_EQ(marca.Marca2(), c.Registro.value_or(QString())) << c.Nombre;

        EXPECT_TRUE(FStore.ReadParams().isEmpty()) << c.Nombre;
        // The key is opened without being created: an absent key stays absent.
        EXPECT_EQ(FStore.RegistryKeyExists(), c.Registro.has_value()) << c.Nombre;
        EXPECT_EQ(FStore.ReadRegistryValue().value_or(QString()), QString()) << c.Nombre;
        // A marker serves one start only.
        EXPECT_FALSE(Marca().Consumir()) << c.Nombre;
    }
}

TEST_F(GnProceMarcaTest, WithoutLumoParamsOnlyTheRegistryCounts)
{
    ASSERT_TRUE(FStore.WriteParams(u"menu"_s));
    TMarcaArranque sinLibreria(FHome.path(), FHome.filePath(u"libNoHay.so"_s));
    EXPECT_FALSE(sinLibreria.Consumir());
    EXPECT_FALSE(sinLibreria.ParamsCargada());
    EXPECT_EQ(FStore.ReadParams(), u"menu"_s);

    ASSERT_TRUE(FStore.WriteRegistryValue(u"menu"_s, true));
    EXPECT_TRUE(sinLibreria.Consumir());
}

} // namespace
