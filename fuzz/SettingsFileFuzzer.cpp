// Settings files under the settings root, as the module and the host read them: the server
// registry (servers.ini), the engine version and the server's date format of
// Version/Textos.ini, and the launch marker's two INI files. The input is each file's text.

#include "FuzzInput.h"

#include "core/Errors.h"
#include "core/TDateTime.h"
#include "data/gnlibre/UGnLibre.h"
#include "data/remote/TServerRegistry.h"
#include "lumo/LaunchMarkerStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace kferrox;
using fuzz::Try;

namespace {

const QString &Root()
{
    static QTemporaryDir dir;
    static const QString root = [] {
        QDir(dir.path()).mkpath(u"Version"_s);
        QDir(dir.path()).mkpath(u"registry"_s);
        qputenv("ZELNOR_HOME", dir.path().toLocal8Bit());
        return dir.path();
    }();
    return root;
}

void Write(const QString &relative, const QByteArray &text)
{
    QFile file(Root() + u'/' + relative);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text = fuzz::Bytes(data, size);
    for (const QString &file :
         {u"servers.ini"_s, u"Version/Textos.ini"_s, u"LumoParams.ini"_s, u"registry/CoSymUndoAsq.ini"_s})
        Write(file, text);
    Try([&] {
        const TServerRegistry registry = TServerRegistry::Load(Root() + u"/servers.ini"_s);
        registry.Find(u"KFerrox.KFerroxDmr"_s);
        registry.ProgIDFromClassID(QUuid(u"{6F1C2A9E-3B47-4D85-9E21-7C0A5D3B8F14}"_s));
    });
    Try([] { TDtmGnLibre::FechaServidor(TDateTime(45291.75)); });
    Try([] { TDtmGnLibre::VersionMSSQL(); });
    const LaunchMarkerStore store(Root());
    store.ReadParams();
    store.ReadRegistryValue();
    return 0;
}
