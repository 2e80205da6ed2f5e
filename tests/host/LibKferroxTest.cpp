// Loads the built module with dlopen and calls its exports the way a host does.

#include "host/LumoAbi.h"
#include "host/LumoStrings.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QPointer>
#include <QRegularExpression>
#include <QWidget>

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>

using namespace kferrox;
using namespace Qt::StringLiterals;

namespace {

// The types are taken from the header's declarations, so the calls below keep to the declared
// signatures.
struct Exports {
    decltype(&LumoSysAllocString) SysAllocString;
    decltype(&LumoSysStringLen) SysStringLen;
    decltype(&LumoSysFreeString) SysFreeString;
    decltype(&LumoLoadDll) LoadDll;
    decltype(&LumoLoadDllW) LoadDllW;
    decltype(&LumoUnLoadDll) UnLoadDll;
    decltype(&getServerGuidNet) GuidNet;
    decltype(&getServerNameNet) NameNet;
    decltype(&getServerPublicT) PublicT;
    decltype(&getServerGuidNetW) GuidNetW;
    decltype(&getServerNameNetW) NameNetW;
    decltype(&getServerPublicTW) PublicTW;
    decltype(&::CambiarAltura) CambiarAltura;
    decltype(&::CambiarTamano) CambiarTamano;
    decltype(&::CambiarTamanoW) CambiarTamanoW;
    decltype(&LumoWidgetFromHandle) WidgetFromHandle;
};

class LibKferroxTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        const QByteArray path = QFile::encodeName(test::BinPath(u"libkferrox.so"_s));
        // Loaded once for the suite. RTLD_NOW makes an unresolved symbol fail here and not in a
        // later call, and RTLD_LOCAL keeps the module's symbols out of the global scope.
        gHandle = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(gHandle, nullptr) << dlerror();
    }

    void SetUp() override
    {
        // On Linux a null handle is RTLD_DEFAULT, so dlsym would search the test program itself
        // and could find the wrong functions.
        ASSERT_NE(gHandle, nullptr);
        Resolve(F.SysAllocString, "LumoSysAllocString");
        Resolve(F.SysStringLen, "LumoSysStringLen");
        Resolve(F.SysFreeString, "LumoSysFreeString");
        Resolve(F.LoadDll, "LumoLoadDll");
        Resolve(F.LoadDllW, "LumoLoadDllW");
        Resolve(F.UnLoadDll, "LumoUnLoadDll");
        Resolve(F.GuidNet, "getServerGuidNet");
        Resolve(F.NameNet, "getServerNameNet");
        Resolve(F.PublicT, "getServerPublicT");
        Resolve(F.GuidNetW, "getServerGuidNetW");
        Resolve(F.NameNetW, "getServerNameNetW");
        Resolve(F.PublicTW, "getServerPublicTW");
        Resolve(F.CambiarAltura, "CambiarAltura");
        Resolve(F.CambiarTamano, "CambiarTamano");
        Resolve(F.CambiarTamanoW, "CambiarTamanoW");
        Resolve(F.WidgetFromHandle, "LumoWidgetFromHandle");
    }

    // Unloads after each test, so no window passes to the next one. Tests that have already
    // unloaded rely on a second call being harmless; the check covers an export that was not
    // resolved.
    void TearDown() override
    {
        if (F.UnLoadDll)
            F.UnLoadDll();
    }

    // The pointer type is deduced from the member being filled. A failed assertion leaves this
    // helper with the member still null.
    template <typename Fn> void Resolve(Fn &target, const char *name)
    {
        target = reinterpret_cast<Fn>(dlsym(gHandle, name));
        ASSERT_NE(target, nullptr) << "missing export " << name;
    }

    // Loads through the wide-text entry, where several arguments are null, and places the window
    // in the frame if one is given. The module keeps the job of deleting it, through UnLoadDll.
    QWidget *LoadW(QWidget *frame)
    {
        const LumoWindowHandle handle =
            F.LoadDllW(u"", u"DCOM", nullptr, u"127.0.0.1", u"ADMIN", nullptr, u"1C", nullptr, u"1.0;hoy");
        EXPECT_NE(handle, 0u);
        QWidget *window = static_cast<QWidget *>(F.WidgetFromHandle(handle));
        EXPECT_NE(window, nullptr);
        if (window && frame)
            window->setParent(frame);
        return window;
    }

    static inline void *gHandle = nullptr;
    // Starts with null pointers, which TearDown depends on.
    Exports F{};
};

// A symbol that the module keeps hidden makes dlsym return null.
TEST_F(LibKferroxTest, ExportsNothingButTheEntryPoints)
{
    // Internal names stay inside the module.
    EXPECT_EQ(dlsym(gHandle, "_ZN7kferrox13TModuleFerrox6UnLoadEv"), nullptr);
    EXPECT_EQ(dlsym(gHandle, "_ZN7kferrox13ReducirFiltroERK7QString"), nullptr);
}

// The two forms must give the same text but differ in ownership: the counted string belongs to the
// caller, who frees it, while the wide pointer belongs to the module and must not be freed.
TEST_F(LibKferroxTest, GetServerPairsAgreeAndOwnTheirStringsAsDocumented)
{
    const QRegularExpression registryForm(
        u"^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$"_s);
    struct Pair {
        decltype(Exports::GuidNet) Counted;
        decltype(Exports::GuidNetW) Wide;
        QString Expected; // empty: checked against the registry form
    };
    const Pair pairs[] = {{F.GuidNet, F.GuidNetW, QString()},
                          {F.NameNet, F.NameNetW, u"KFerroxBD.KFerrox"_s},
                          {F.PublicT, F.PublicTW, u"9e3d05b1f7c8a264"_s}};
    for (const Pair &pair : pairs) {
        LumoBStr counted = pair.Counted();
        ASSERT_NE(counted, nullptr);
        uint32_t prefix = 0;
        // A counted string has its length in bytes in the four bytes before the first character.
        // The 17 characters of "KFerroxBD.KFerrox" give 34 there, while SysStringLen gives 17.
        // Copying the bytes avoids reading them through a pointer of another type.
        std::memcpy(&prefix, reinterpret_cast<const char *>(counted) - sizeof(prefix), sizeof(prefix));
        const QString text = lumo::FromCounted(counted);
        EXPECT_EQ(prefix, uint32_t(text.size() * 2));
        EXPECT_EQ(F.SysStringLen(counted), uint32_t(text.size()));
        if (pair.Expected.isEmpty())
            EXPECT_TRUE(registryForm.match(text).hasMatch()) << text.toStdString();
        else
            EXPECT_EQ(text, pair.Expected);

        const LumoWChar *wide = nullptr;
        pair.Wide(&wide);
        ASSERT_NE(wide, nullptr);
        F.SysFreeString(counted); // the caller's copy goes; the module's text stays
        // Repeated allocations are likely to reuse the memory just freed, so a wide pointer into
        // the caller's copy would now show other text.
        for (int i = 0; i < 50; ++i)
            F.SysFreeString(F.SysAllocString(u"churn the heap"));
        EXPECT_EQ(lumo::FromWide(wide), text);
        const LumoWChar *again = nullptr;
        pair.Wide(&again);
        // A second call gives the same address, so the text is held by the module and not made
        // again for each request.
        EXPECT_EQ(again, wide);
    }
    F.GuidNetW(nullptr); // a null output pointer is ignored
}

// A host may call these before loading anything: sizes are ignored, unloading can be repeated, and
// handle 0 gives no widget.
TEST_F(LibKferroxTest, ResizeAndUnloadBeforeLoadDoNothing)
{
    F.CambiarAltura(400);
    F.CambiarTamano(600, 800);
    F.CambiarTamanoW(u"600", u"800");
    F.UnLoadDll();
    F.UnLoadDll();
    EXPECT_EQ(F.WidgetFromHandle(0), nullptr);
}

TEST_F(LibKferroxTest, CountedLoadEmbedsResizesAndUnloadsTwice)
{
    QWidget top;
    auto *frame = new QWidget(&top);
    frame->resize(1000, 700);

    const QString args[9] = {u""_s,       u"DCOM"_s, u""_s,   u"127.0.0.1"_s,
                             u"ADMIN"_s,  u""_s,     u"1C"_s, u"\"AND COD_EMPL = 1\""_s,
                             u"1.0;hoy"_s};
    // The strings must stay alive until LoadDll returns. Freeing them straight afterwards makes
    // the rest of the test depend on the module's own copies.
    std::vector<std::unique_ptr<lumo::CountedString>> counted;
    for (const QString &arg : args)
        counted.push_back(std::make_unique<lumo::CountedString>(arg));
    const LumoWindowHandle handle = F.LoadDll(counted[0]->get(), counted[1]->get(), counted[2]->get(),
                                              counted[3]->get(), counted[4]->get(), counted[5]->get(),
                                              counted[6]->get(), counted[7]->get(), counted[8]->get());
    counted.clear(); // the module copied what it was given
    ASSERT_NE(handle, 0u);
    // QPointer turns null when the module deletes the window, which is what the end of the test
    // checks; a plain pointer would be left dangling.
    QPointer<QWidget> window = static_cast<QWidget *>(F.WidgetFromHandle(handle));
    ASSERT_FALSE(window.isNull());
    EXPECT_EQ(window->objectName(), u"FrmFerrox"_s);
    window->setParent(frame);
    top.show();
    EXPECT_TRUE(window->isVisible());

    F.CambiarTamano(600, 800);
    // The maximum size is set along with the geometry: 800 - 2 by 600 - 18. Changing the height to
    // 500 then gives 482 and keeps the width of 798.
    EXPECT_EQ(window->maximumSize(), QSize(798, 582));
    EXPECT_EQ(window->geometry(), QRect(0, 0, 798, 582));
    F.CambiarAltura(500);
    EXPECT_EQ(window->maximumSize(), QSize(798, 482));

    // Loading also creates a top-level widget with this name. It is not a child of the frame, so
    // it has to be found through the application and must disappear on unloading as well.
    QPointer<QWidget> captura;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == u"Captura")
            captura = w;
    EXPECT_FALSE(captura.isNull());

    // Deletes the window even though the host's frame is its parent. After that, another unload
    // and a resize must do nothing.
    F.UnLoadDll();
    EXPECT_TRUE(window.isNull());
    EXPECT_TRUE(captura.isNull());
    F.UnLoadDll();
    F.CambiarTamano(600, 800);
}

TEST_F(LibKferroxTest, CambiarTamanoWConvertsTextAndIgnoresNonIntegersWithoutThrowing)
{
    QWidget top;
    auto *frame = new QWidget(&top);
    frame->resize(1000, 700);
    QPointer<QWidget> window = LoadW(frame);
    ASSERT_FALSE(window.isNull());

    F.CambiarTamanoW(u"600", u"800");
    EXPECT_EQ(window->maximumSize(), QSize(798, 582));
    // One bad argument cancels the whole call: the valid 900 is not applied either, so the size
    // stays at 798 by 582. A null text and "9e9" are treated the same way.
    F.CambiarTamanoW(u"60O", u"900"); // a letter O: the conversion fails inside the module
    F.CambiarTamanoW(nullptr, u"900");
    F.CambiarTamanoW(u"700", u"9e9");
    EXPECT_EQ(window->maximumSize(), QSize(798, 582));
    // A leading blank is accepted, so this call works and gives 900 - 2 by 700 - 18, which also
    // shows that the failed calls left the module usable.
    F.CambiarTamanoW(u" 700", u"900");
    EXPECT_EQ(window->maximumSize(), QSize(898, 682));
}

} // namespace
