/*
 * Shows on a button whether notes exist and opens the notes window when clicked. Once bound to a
 * dataset, the button puts its own handlers in place of the after-scroll and after-post ones, runs
 * the saved handlers first and then counts the notes for the current field value. Without a field,
 * the click works on the notes of the whole window. Releasing the dataset puts the saved handlers
 * back.
 */
#include "components/notas/KNotas.h"

#include "components/notas/NotasExistencia.h"
#include "components/notas/NotasGlyph.h"
#include "components/notas/UNotas.h"
#include "core/Errors.h"
#include "core/TDateTime.h"
#include "data/dataset/SClientDataSet.h"
#include "data/remote/SDCOMConnection.h"

#include <memory>

namespace kferrox {

using namespace Qt::StringLiterals;

TKNotas::TKNotas(QWidget *owner, UiServices &ui) : QToolButton(owner), FUi(ui)
{
    setAutoRaise(true);
    setFixedSize(28, 28);
    setIconSize(QSize(24, 24));
    SetGlyph(u"NOTAS"_s);
    // Click raises its errors, so the signal goes through runGuarded; code that calls Click
    // directly must handle them itself.
    connect(this, &QToolButton::clicked, this, [this] { runGuarded([this] { Click(); }); });
}

TKNotas::~TKNotas()
{
    // The hooks capture this button, so they must leave the dataset before the button is gone.
    SoltarDataSet();
}

void TKNotas::SetGlyph(const QString &resourceName)
{
    FGlyph = resourceName;
    setIcon(QIcon(GlyphNotas(resourceName)));
}

void TKNotas::SoltarDataSet()
{
    // The pointer is watched: a dataset already destroyed reads as null and has nothing to
    // restore.
    if (!FDataSet)
        return;
    FDataSet->AfterScroll = std::move(FDataSetAfterScroll);
    FDataSet->AfterPost = std::move(FDataSetAfterPost);
    FDataSetAfterScroll = nullptr;
    FDataSetAfterPost = nullptr;
    FDataSet = nullptr;
}

void TKNotas::SetDataSet(SClientDataSet *value)
{
    if (value == FDataSet)
        return;
    // The old dataset must be released first, since the saved handlers are overwritten below.
    SoltarDataSet();
    FDataSet = value;
    if (!FDataSet)
        return;
    // The dataset's own handlers must be assigned before binding. One assigned later replaces the
    // hook, and is itself replaced when the dataset is released.
    FDataSetAfterScroll = FDataSet->AfterScroll;
    FDataSetAfterPost = FDataSet->AfterPost;
    FDataSet->AfterScroll = [this](TDataSet &d) { DataSetAfterScroll(d); };
    FDataSet->AfterPost = [this](TDataSet &d) { DataSetAfterPost(d); };
}

QString TKNotas::TemaCampo() const
{
    const TField &field = FDataSet->FieldByName(FCampo);
    if (field.IsNull())
        return QString();
    const TFieldType tipo = field.DataType();
    switch (tipo) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftAutoInc:
        return QString::number(field.AsInteger());
    case TFieldType::ftLargeint:
        return QString::number(field.AsLargeInt());
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
        // Fifteen significant digits keep binary rounding noise out of the theme: 0.1 gives "0.1".
        return QString::number(field.AsFloat(), 'g', 15);
    case TFieldType::ftDateTime:
    case TFieldType::ftDate:
    case TFieldType::ftTime:
        return DateTimeToStr(field.AsDateTime());
    case TFieldType::ftString:
    case TFieldType::ftFixedChar:
    case TFieldType::ftWideString:
        return field.AsString();
    default:
        return QString();
    }
}

// The dataset hooks run on every scroll: the count runs without building a notes window.
void TKNotas::ActualizarGlyph(const QString &campo, const QString &tema)
{
    SetGlyph(notas::ContarNotas(FSERVIDOR.data(), FUsuario, FForma, campo, tema) ? u"NOTASB"_s : u"NOTAS"_s);
}

bool TKNotas::ExistenNotas()
{
    // An empty field and theme ask for the window's own notes, even when Campo is set.
    const bool existen = notas::ContarNotas(FSERVIDOR.data(), FUsuario, FForma, QString(), QString());
    SetGlyph(existen ? u"NOTASB"_s : u"NOTAS"_s);
    return existen;
}

void TKNotas::Click()
{
    auto notas = std::make_unique<TFrmNotas>(window(), FUi);
    QString tema;
    if (!FCampo.isEmpty()) {
        // A field name needs a dataset to take its title and value from, so this raises before any
        // notes are generated.
        if (!FDataSet)
            throw Exception(u"La propiedad DataSet no ha sido asiganda."_s);
        const QString titulo = FDataSet->FieldByName(FCampo).DisplayLabel();
        tema = TemaCampo();
        notas->PGenerarNotas(FSERVIDOR, FUsuario, FForma, FTituloForma, FCampo, titulo, tema);
    } else {
        notas->PGenerarNotas(FSERVIDOR, FUsuario, FForma, FTituloForma, QString(), QString(), QString());
    }
    // Looked up again after PGenerarNotas returns, so that the picture matches the notes as they
    // are then.
    SetGlyph(notas->PExistenNotas(FSERVIDOR, FUsuario, FForma, FCampo, tema, tema) ? u"NOTASB"_s
                                                                                   : u"NOTAS"_s);
}

void TKNotas::DataSetAfterScroll(TDataSet &dataSet)
{
    if (FDataSetAfterScroll)
        FDataSetAfterScroll(dataSet);
    // FDataSet is tested after the saved handler has run, as that handler may have released it.
    // With a null field value the picture stays as it was.
    if (!FCampo.isEmpty() && FDataSet && !FDataSet->FieldByName(FCampo).IsNull())
        ActualizarGlyph(FCampo, TemaCampo());
}

void TKNotas::DataSetAfterPost(TDataSet &dataSet)
{
    if (FDataSetAfterPost)
        FDataSetAfterPost(dataSet);
    // Posting can change the bound field's value, and with it the theme, without any scroll.
    if (!FCampo.isEmpty() && FDataSet && !FDataSet->FieldByName(FCampo).IsNull())
        ActualizarGlyph(FCampo, TemaCampo());
}

} // namespace kferrox
