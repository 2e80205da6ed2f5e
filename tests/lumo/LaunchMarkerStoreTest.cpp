/*
 * Checks that a launch marker written through LaunchMarkerStore reads back, both from the store
 * and through GetParams and SetParams in libLumoParams.so. The marker can live in a params text
 * and in a registry value, and the registry key has an existence of its own. ZelnorHome redirects
 * the default root, so it has to be built before any store or library call that relies on that
 * root.
 */
#include "lumo/LaunchMarkerStore.h"

#include "host/LumoStrings.h"
#include "lumo/LumoParamsAbi.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <dlfcn.h>
#include <gtest/gtest.h>

using namespace kferrox;
using namespace Qt::StringLiterals;

namespace {

// Points ZELNOR_HOME at a fresh folder for one test and puts the old value back.
class ZelnorHome {
public:
    ZelnorHome() : FOld(qgetenv("ZELNOR_HOME")), FHadOld(qEnvironmentVariableIsSet("ZELNOR_HOME"))
    {
        qputenv("ZELNOR_HOME", QFile::encodeName(Path()));
    }
    ~ZelnorHome()
    {
        // qgetenv gives an empty array both for an unset variable and for an empty one, so the
        // flag decides between restoring and unsetting.
        if (FHadOld)
            qputenv("ZELNOR_HOME", FOld);
        else
            qunsetenv("ZELNOR_HOME");
    }
    // QTemporaryDir creates only the parent, so every test begins with a root folder that does not
    // exist yet.
    QString Path() const { return FDir.path() + u"/zelnor"_s; }

private:
    QTemporaryDir FDir;
    QByteArray FOld;
    bool FHadOld;
};

TEST(LaunchMarkerStoreTest, ParamsRoundTripAndAbsentStoreReadsEmpty)
{
    ZelnorHome home;
    const LaunchMarkerStore store;
    EXPECT_EQ(store.Root(), home.Path());
    EXPECT_TRUE(store.ReadParams().isEmpty());

    const QString marker = u"menú=HCM, \"sesión\" 42;\nsegunda línea"_s;
    ASSERT_TRUE(store.WriteParams(marker)) << store.ErrorString().toStdString();
    // Reads through a second store with an explicit root, so the text must come from disk and not
    // from the first object.
    EXPECT_EQ(LaunchMarkerStore(home.Path()).ReadParams(), marker);
    ASSERT_TRUE(store.WriteParams(QString()));
    EXPECT_TRUE(store.ReadParams().isEmpty());
}

TEST(LaunchMarkerStoreTest, RegistryKeyIsOpenedWithoutBeingCreated)
{
    ZelnorHome home;
    const LaunchMarkerStore store;
    EXPECT_FALSE(store.RegistryKeyExists());
    EXPECT_FALSE(store.ReadRegistryValue().has_value());

    // With false the write may not create the key, so it fails and leaves nothing behind. The same
    // call succeeds further down, once a write with true has made the key.
    EXPECT_FALSE(store.WriteRegistryValue(QString(), false));
    EXPECT_FALSE(store.RegistryKeyExists());

    ASSERT_TRUE(store.WriteRegistryValue(u"M1"_s, true)) << store.ErrorString().toStdString();
    EXPECT_TRUE(store.RegistryKeyExists());
    EXPECT_EQ(store.ReadRegistryValue(), u"M1"_s);
    ASSERT_TRUE(store.WriteRegistryValue(QString(), false));
    // An empty optional would not equal QString(), so this also proves that the value is present,
    // only blank.
    EXPECT_EQ(store.ReadRegistryValue(), QString());
    EXPECT_TRUE(store.RegistryKeyExists());
}

TEST(LaunchMarkerStoreTest, UnwritableRootIsReportedNotIgnored)
{
    QTemporaryDir dir;
    const QString blocker = dir.filePath(u"not-a-folder"_s);
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    // A regular file stands where the parent folder should be, so the root cannot be created under
    // it.
    const LaunchMarkerStore store(blocker + u"/zelnor"_s);
    EXPECT_FALSE(store.WriteParams(u"x"_s));
    EXPECT_TRUE(store.ErrorString().contains(u"ZELNOR_HOME"_s)) << store.ErrorString().toStdString();
}

TEST(LumoParamsLibraryTest, SetParamsThenGetParamsThroughTheLibrary)
{
    ZelnorHome home;
    void *library =
        dlopen(QFile::encodeName(test::BinPath(u"libLumoParams.so"_s)).constData(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto getParams = reinterpret_cast<LumoGetParamsFn>(dlsym(library, "GetParams"));
    auto setParams = reinterpret_cast<LumoSetParamsFn>(dlsym(library, "SetParams"));
    ASSERT_NE(getParams, nullptr);
    ASSERT_NE(setParams, nullptr);

    LumoBStr value = nullptr;
    // The caller owns the returned string and frees it with FreeCounted. The pointer is reset to
    // null before the later calls so that a stale one cannot pass for a result.
    getParams(&value);
    ASSERT_NE(value, nullptr) << "an absent marker is an empty string, not null";
    EXPECT_EQ(lumo::CountedLength(value), 0u);
    lumo::FreeCounted(value);

    setParams(u"Marca ñ 7");
    value = nullptr;
    getParams(&value);
    EXPECT_EQ(lumo::FromCounted(value), u"Marca ñ 7"_s);
    // The length counts UTF-16 units: ñ is one, which makes nine, where UTF-8 would need ten
    // bytes.
    EXPECT_EQ(lumo::CountedLength(value), 9u);
    lumo::FreeCounted(value);
    EXPECT_EQ(LaunchMarkerStore().ReadParams(), u"Marca ñ 7"_s)
        << "the library and the store share one place";

    // A null marker clears the stored one, so the next read has length 0.
    setParams(nullptr);
    value = nullptr;
    getParams(&value);
    EXPECT_EQ(lumo::CountedLength(value), 0u);
    lumo::FreeCounted(value);
    getParams(nullptr); // ignored
    dlclose(library);
}

} // namespace
