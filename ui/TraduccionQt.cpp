#include "ui/TraduccionQt.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <memory>

namespace kferrox {

using namespace Qt::StringLiterals;

namespace {

// Found by name among the application's children, so the host and the module (each with its
// own static copy of this code) replace one and the same translator.
const QString kNombreTraductor = u"KFerroxTraduccionQt"_s;

} // namespace

QString IdiomaQt(int pInIdioma)
{
    if (pInIdioma <= 0)
        return QString::fromUtf16(kIdiomaModulo);
    if (pInIdioma == 2)
        return u"en"_s;
    return QString();
}

QString CarpetaTraduccionesQt()
{
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

bool InstalarTraduccionQt(const QString &pStIdioma)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return false;
    if (auto *anterior = app->findChild<QTranslator *>(kNombreTraductor, Qt::FindDirectChildrenOnly)) {
        QCoreApplication::removeTranslator(anterior);
        delete anterior;
    }
    if (pStIdioma.isEmpty())
        return false;
    auto traductor = std::make_unique<QTranslator>();
    // qtbase holds the widgets' and dialogs' texts; English ships only an empty one.
    if (!traductor->load(u"qtbase_"_s + pStIdioma, CarpetaTraduccionesQt()) || traductor->isEmpty() ||
        !QCoreApplication::installTranslator(traductor.get()))
        return false;
    traductor->setObjectName(kNombreTraductor);
    traductor.release()->setParent(app);
    // Dates, sizes and file types in Qt's dialogs follow the same language.
    QLocale::setDefault(QLocale(pStIdioma));
    return true;
}

} // namespace kferrox
