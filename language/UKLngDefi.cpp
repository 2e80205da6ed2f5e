/*
 * Translates the named objects below a component with the texts of a JSON definition. Three of its
 * sections become dictionaries keyed by the trimmed, upper-case original: plain texts, label keys
 * and field names. Translate builds them on first use and then runs one pass over the objects for
 * each dictionary that has entries. Objects are read and written only through FAccess, so the
 * passes do not depend on widget classes.
 */
#include "language/UKLngDefi.h"

#include "core/TextUtils.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace kferrox {

namespace {

constexpr QChar kTexto = u'T';
constexpr QChar kEtiqueta = u'E';
constexpr QChar kCampo = u'C';

QString SeccionDe(QChar kind)
{
    if (kind == kTexto)
        return u"texto"_s;
    if (kind == kEtiqueta)
        return u"etiqueta"_s;
    if (kind == kCampo)
        return u"campo"_s;
    return QString();
}

// Members are read as text whatever their JSON type, as the platform's reader does.
QString TextoDe(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble() || value.isBool())
        return value.toVariant().toString();
    // null, arrays and objects read as empty, so a pair with such an original is skipped.
    return QString();
}

const TKLanguage *Buscar(const TKLngDictionary &dictionary, const QString &text)
{
    const QString key = TKLngDefi::LlaveDe(text);
    // Blank texts never match, so empty captions, hints and lines stay untouched.
    if (key.isEmpty())
        return nullptr;
    const auto found = dictionary.constFind(key);
    // Points into the dictionary and holds only while that is not changed.
    return found == dictionary.constEnd() ? nullptr : &found.value();
}

void ReunirComponentes(QObject *parent, QList<QObject *> &owned)
{
    const QObjectList children = parent->children();
    for (QObject *child : children) {
        const QString name = child->objectName();
        // Unnamed objects and Qt's internal ones are left out but still searched, so a named
        // control inside a tab widget's inner stack is found.
        if (!name.isEmpty() && !name.startsWith(u"qt_"))
            owned.append(child);
        ReunirComponentes(child, owned);
    }
}

} // namespace

QJsonObject TKLanguage::ToJson() const
{
    return QJsonObject{{u"TRA_DUCC"_s, TRA_DUCC}};
}

// Lists descendants only, each parent before its children. The component itself is not included,
// so its own caption is not translated.
QList<QObject *> LngComponentesDe(QObject *aComponent)
{
    QList<QObject *> owned;
    if (aComponent)
        ReunirComponentes(aComponent, owned);
    return owned;
}

TKLngDefi::TKLngDefi(QObject *owner, const TKLngPropertyAccess &access)
    : QObject(owner), FControles(this), FAccess(access)
{
}

QString TKLngDefi::LlaveDe(const QString &text)
{
    // Dictionary entries and looked-up texts both pass through here, so " Guardar " and "GUARDAR"
    // share one key.
    return UpperCase(Trim(text));
}

void TKLngDefi::CargarDiccionario(const QJsonObject &definition, QChar kind, TKLngDictionary &dictionary)
{
    const QJsonValue section = definition.value(SeccionDe(kind));
    if (!section.isObject())
        return;
    const QJsonArray pairs = section.toObject().value(u"traducciones"_s).toArray();
    for (const QJsonValue &pair : pairs) {
        const QJsonObject entry = pair.toObject();
        const QString key = LlaveDe(TextoDe(entry.value(u"original"_s)));
        if (key.isEmpty())
            continue;
        // When an original occurs twice, the later pair replaces the earlier one.
        dictionary.insert(key, TKLanguage{Trim(TextoDe(entry.value(u"traducido"_s)))});
    }
}

void TKLngDefi::ConstruirDiccionarios()
{
    const QJsonDocument document = QJsonDocument::fromJson(FStJsonText.toUtf8());
    // Text that is not a JSON object leaves the dictionaries without new entries. The flag below
    // is set all the same, so it is not parsed again on each Translate.
    FJsOLanguage = document.isObject() ? document.object() : QJsonObject();
    CargarDiccionario(FJsOLanguage, kTexto, FDcTextoPlano);
    CargarDiccionario(FJsOLanguage, kEtiqueta, FDcEtiquetas);
    CargarDiccionario(FJsOLanguage, kCampo, FDcCampos);
    FBoDiccionarios = true;
}

void TKLngDefi::Translate(QObject *aComponent)
{
    if (!aComponent || Trim(FStJsonText).isEmpty())
        return;
    if (!FBoDiccionarios)
        ConstruirDiccionarios();
    // The order matters for dataset fields: this pass finds them by their current display label,
    // the next by field name. Running second, a field-name entry has the last word.
    if (!FDcTextoPlano.isEmpty())
        TraducirComponentes(aComponent, FDcTextoPlano, kTexto);
    if (!FDcCampos.isEmpty())
        TraducirComponentes(aComponent, FDcCampos, kCampo);
    if (!FDcEtiquetas.isEmpty())
        TraducirComponentes(aComponent, FDcEtiquetas, kEtiqueta);
}

void TKLngDefi::TraducirComponentes(QObject *aComponent, const TKLngDictionary &dictionary, QChar kind)
{
    const QList<QObject *> owned = LngComponentesDe(aComponent);
    for (QObject *x : owned) {
        if (kind == kTexto || kind == kEtiqueta)
            TraducirTextos(x, dictionary, kind);
        // A provider's own texts are still translated above; only its fields are left alone.
        if (!FAccess.IsDataSetProvider(x))
            TraducirCampos(owned, x, dictionary, kind);
    }
}

void TKLngDefi::TraducirTextos(QObject *x, const TKLngDictionary &dictionary, QChar kind)
{
    QString text;
    std::optional<QStringList> source;
    if (kind == kEtiqueta) {
        // In the label pass the key comes from the active items registered for x; if several
        // match, the later one wins. An object without an item keeps an empty key, which finds
        // nothing.
        for (int i = 0; i < FControles.Count(); ++i) {
            TKLngGdControlItem *item = FControles.GetItem(i);
            if (!item->Activo() || item->Control() != x)
                continue;
            text = Trim(item->Etiqueta());
            if (!Trim(item->Strings().join(u'\n')).isEmpty())
                source = item->Strings();
        }
    }

    if (const auto caption = FAccess.Caption(x)) {
        if (kind == kTexto)
            text = Trim(*caption);
        if (const TKLanguage *found = Buscar(dictionary, text)) {
            FAccess.SetCaption(x, found->TRA_DUCC);
            // A label key translates the caption only, never the hint as well.
            if (kind == kEtiqueta)
                text.clear();
        }
    }
    // In the label pass the key is still set here if the caption did not match or does not exist,
    // and then it may translate the hint.
    if (const auto hint = FAccess.Hint(x)) {
        if (kind == kTexto)
            text = Trim(*hint);
        if (const TKLanguage *found = Buscar(dictionary, text))
            FAccess.SetHint(x, found->TRA_DUCC);
    }

    if (FAccess.ItemList(x)) {
        // Plain text uses the list's own lines as keys, the label pass the lines stored with the
        // item.
        if (kind == kTexto)
            source = FAccess.ItemList(x);
        if (source)
            TraducirItems(x, dictionary, *source);
    }

    if (kind == kTexto) {
        const QList<QObject *> memos = FAccess.ReportMemos(x);
        for (QObject *memo : memos)
            if (const TKLanguage *found = Buscar(dictionary, FAccess.MemoText(memo)))
                FAccess.SetMemoText(memo, found->TRA_DUCC);
    }
}

// Rewriting the lines of a list may move its selection; the selection is put back.
void TKLngDefi::TraducirItems(QObject *x, const TKLngDictionary &dictionary, const QStringList &source)
{
    try {
        const std::optional<int> remembered = FAccess.ItemIndex(x);
        // Keys and lines pair up by position, and the shorter list sets the limit: three keys for
        // five lines touch only the first three.
        const qsizetype count = std::min(FAccess.ItemList(x).value_or(QStringList()).size(), source.size());
        for (qsizetype i = 0; i < count; ++i)
            if (const TKLanguage *found = Buscar(dictionary, source.at(i)))
                FAccess.SetItemLine(x, static_cast<int>(i), found->TRA_DUCC);
        if (remembered && FAccess.ItemIndex(x) != remembered)
            FAccess.SetItemIndex(x, *remembered);
    } catch (...) {
        // A list that refuses its new lines keeps the old ones.
    }
}

void TKLngDefi::TraducirCampos(const QList<QObject *> &owned, QObject *x, const TKLngDictionary &dictionary,
                               QChar kind)
{
    if (kind == kEtiqueta)
        return;
    QObject *dataSet = FAccess.DataSetOf(x);
    if (!dataSet)
        return;
    const std::unique_ptr<TKLngFields> fields = FAccess.FieldsOf(dataSet);
    if (!fields)
        return;
    for (int i = 0; i < fields->Count(); ++i) {
        // A plain text matches the label on display, a field entry the field's name. The name is
        // normalised here because it is also compared with the labels' data fields below.
        const QString key = kind == kTexto ? fields->DisplayLabel(i) : LlaveDe(fields->FieldName(i));
        const TKLanguage *found = Buscar(dictionary, key);
        if (!found)
            continue;
        fields->SetDisplayLabel(i, found->TRA_DUCC);
        if (kind != kCampo)
            continue;
        // A form label that points to a control bound to this field gets the same text: field
        // "nombre" and data field "Nombre" both become "NOMBRE". Objects that are not labels give
        // no focus control and are passed over.
        for (QObject *label : owned) {
            QObject *focus = FAccess.LabelFocusControl(label);
            if (!focus)
                continue;
            const auto dataField = FAccess.DataField(focus);
            if (dataField && LlaveDe(*dataField) == key)
                FAccess.SetCaption(label, found->TRA_DUCC);
        }
    }
}

} // namespace kferrox
