// Language definitions (docs/language.md) on both ends: the translation service reading a
// definition file into its dictionary, and the language component building its dictionaries
// and translating a small window of components that publish the platform's properties.

#include "FuzzInput.h"

#include "core/Errors.h"
#include "language/UKLngDefi.h"
#include "servers/translate/DefinitionStore.h"

#include <QDir>
#include <QFile>
#include <QObject>
#include <QStringList>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace kferrox;

namespace {

// A small control whose properties are bound straight to its members, so they can be read and
// written by name through Qt's meta-object system. Caption, hint and the last item start with the
// same text.
class TFuzzControl : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Caption MEMBER FCaption)
    Q_PROPERTY(QString Hint MEMBER FHint)
    Q_PROPERTY(QStringList Items MEMBER FItems)
    Q_PROPERTY(int ItemIndex MEMBER FItemIndex)

public:
    TFuzzControl(QObject *owner, const QString &name, const QString &caption)
        : QObject(owner), FCaption(caption), FHint(caption)
    {
        setObjectName(name);
        FItems = {u"Aceptar"_s, u"Cancelar"_s, caption};
    }

private:
    QString FCaption;
    QString FHint;
    QStringList FItems;
    // Selects the second of the three items set in the constructor.
    int FItemIndex = 1;
};

void TranslateWindow(const QString &definition)
{
    QObject window;
    window.setObjectName(u"FrmFerrox"_s);
    new TFuzzControl(&window, u"BitBtnAcepta"_s, u"Aceptar"_s);
    auto *group = new TFuzzControl(&window, u"GrpBxDatos"_s, u"Datos del empleado"_s);
    new TFuzzControl(group, u"LblCodEmpl"_s, u"COD_EMPL"_s);
    new TFuzzControl(&window, u"qt_inner"_s, u"Código "_s);
    // Declared after the window, its parent, so it is destroyed first and detaches itself. In the
    // reverse order the window would try to delete an object on the stack.
    TKLngDefi language(&window);
    language.SetJsonText(definition);
    language.Translate(&window);
}

void ReadAsService(const QByteArray &file)
{
    // One directory serves the whole run, and each input replaces the same file.
    static QTemporaryDir root;
    static const bool made = QDir(root.path()).mkpath(u"2"_s);
    if (!made)
        return;
    QFile out(root.path() + u"/2/KFerrox.json"_s);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    out.write(file);
    // Closing flushes the file, so the store created next finds all the bytes on disk.
    out.close();
    const DefinitionStore store(root.path());
    store.Definition(u"2"_s, u"KFerrox"_s);
    store.DictionaryOf(2, u"KFerrox"_s);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = fuzz::Bytes(data, size);
    // One try covers both readers, so a refusal by the first ends this input before the
    // translation.
    try {
        ReadAsService(input);
        TranslateWindow(QString::fromUtf8(input));
    } catch (const Exception &) {
    }
    return 0;
}

#include "LanguageDefinitionFuzzer.moc"
