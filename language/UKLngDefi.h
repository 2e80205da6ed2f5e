#pragma once
// The language component: holds a language definition (JSON), builds its three
// dictionaries once and translates the texts of a window or data module with them.
// The definition's format is in docs/language.md.

#include "language/KLngControles.h"
#include "language/KLngPropertyAccess.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QString>

namespace kferrox {

class TKLanguage {
public:
    QString TRA_DUCC;
    QJsonObject ToJson() const;
};

// Key: the original text trimmed and with its ASCII letters upper-cased.
using TKLngDictionary = QHash<QString, TKLanguage>;

class TKLngDefi : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString JsonText READ JsonText WRITE SetJsonText)

public:
    // `access` is how the component reaches the texts of the objects it translates;
    // windows pass LngWidgetAccess() so Qt's widgets are reached too.
    explicit TKLngDefi(QObject *owner = nullptr,
                       const TKLngPropertyAccess &access = TKLngPropertyAccess::Published());

    const QString &JsonText() const { return FStJsonText; }
    void SetJsonText(const QString &value) { FStJsonText = value; }
    TKLngGdControlList &Controles() { return FControles; }
    const TKLngGdControlList &Controles() const { return FControles; }
    void SetControles(const TKLngGdControlList &value) { FControles.Assign(value); }

    // Translates the objects a form or a data module owns. The dictionaries are built
    // from JsonText on the first call with a definition and kept afterwards.
    void Translate(QObject *aComponent);

    bool DiccionariosConstruidos() const { return FBoDiccionarios; }
    const TKLngDictionary &TextoPlano() const { return FDcTextoPlano; }
    const TKLngDictionary &Campos() const { return FDcCampos; }
    const TKLngDictionary &Etiquetas() const { return FDcEtiquetas; }

    // Adds or replaces the pairs of one section ("T" texto, "E" etiqueta, "C" campo).
    static void CargarDiccionario(const QJsonObject &definition, QChar kind, TKLngDictionary &dictionary);
    static QString LlaveDe(const QString &text);

private:
    void ConstruirDiccionarios();
    void TraducirComponentes(QObject *aComponent, const TKLngDictionary &dictionary, QChar kind);
    void TraducirTextos(QObject *x, const TKLngDictionary &dictionary, QChar kind);
    void TraducirItems(QObject *x, const TKLngDictionary &dictionary, const QStringList &source);
    void TraducirCampos(const QList<QObject *> &owned, QObject *x, const TKLngDictionary &dictionary,
                        QChar kind);

    TKLngGdControlList FControles;
    QString FStJsonText;
    QJsonObject FJsOLanguage;
    TKLngDictionary FDcTextoPlano;
    TKLngDictionary FDcCampos;
    TKLngDictionary FDcEtiquetas;
    bool FBoDiccionarios = false;
    const TKLngPropertyAccess &FAccess;
};

// The objects a form or data module owns, in order: its named descendants, without
// Qt's own inner parts (named "qt_...") and without the object itself.
QList<QObject *> LngComponentesDe(QObject *aComponent);

} // namespace kferrox
