#include "components/notas/NotaEnlaces.h"

#include "core/Errors.h"
#include "core/TDateTime.h"
#include "data/dataset/TDataSet.h"
#include "data/dataset/TField.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace kferrox {

namespace {

// Removes only the space character, and only at the end: "AB  " gives "AB", a tab stays, and a
// text of nothing but spaces gives an empty one.
QString SinBlancosFinales(const QString &text)
{
    qsizetype end = text.size();
    while (end > 0 && text[end - 1] == u' ')
        --end;
    return text.left(end);
}

} // namespace

TNotaEnlaces::TNotaEnlaces(TDataSet &dataSet, QObject *parent) : QObject(parent), FDataSet(dataSet)
{
    // Any of the four signals shows the bound fields again, not just one that changed.
    connect(&FDataSet, &TDataSet::DataSetChanged, this, &TNotaEnlaces::Refrescar);
    connect(&FDataSet, &TDataSet::CurrentChanged, this, &TNotaEnlaces::Refrescar);
    connect(&FDataSet, &TDataSet::RecordChanged, this, &TNotaEnlaces::Refrescar);
    connect(&FDataSet, &TDataSet::StateChanged, this, &TNotaEnlaces::Refrescar);
}

TField *TNotaEnlaces::Campo(const QString &field) const
{
    // An empty dataset that is inserting still gives its field, so the first record can be typed.
    if (!FDataSet.Active() || (FDataSet.IsEmpty() && FDataSet.State() != TDataSetState::dsInsert))
        return nullptr;
    return FDataSet.FindField(field);
}

// Holds under the same condition that lets Campo look for a field. Change the two together, or an
// editor could be enabled with no field to show.
bool TNotaEnlaces::Editable() const
{
    return FDataSet.Active() && (!FDataSet.IsEmpty() || FDataSet.State() == TDataSetState::dsInsert);
}

void TNotaEnlaces::Agregar(QWidget *editor, const QString &field, std::function<void(TField *)> mostrar)
{
    FEnlaces.append({editor, field, std::move(mostrar), true});
    editor->setProperty("DataField", field);
    // The value is shown right away, so the editor is correct before any dataset signal arrives.
    // The flag keeps Refrescar from entering meanwhile.
    FMostrando = true;
    FEnlaces.last().Mostrar(Campo(field));
    editor->setEnabled(Editable());
    FMostrando = false;
}

bool TNotaEnlaces::Escribir(const QString &field, const std::function<void(TField &)> &write)
{
    // A change signal raised while showing ends here, without touching the dataset.
    if (FMostrando || !Editable())
        return false;
    bool written = false;
    runGuarded([&] {
        // A dataset already editing or inserting keeps its state, so later keystrokes add to the
        // same pending record.
        if (FDataSet.State() != TDataSetState::dsEdit && FDataSet.State() != TDataSetState::dsInsert)
            FDataSet.Edit();
        write(FDataSet.FieldByName(field));
        written = true;
    });
    // The flag stays false when Edit, the field lookup or the write fails inside the guard.
    // Refreshing then replaces the refused input with the value the dataset holds.
    if (!written)
        Refrescar();
    return written;
}

void TNotaEnlaces::Refrescar()
{
    if (FMostrando)
        return;
    FMostrando = true;
    const bool editable = Editable();
    for (Enlace &enlace : FEnlaces) {
        // The QPointer turns null once its editor is destroyed; the entry stays in the list and is
        // skipped.
        if (!enlace.Editor)
            continue;
        enlace.Mostrar(Campo(enlace.Campo));
        enlace.Editor->setEnabled(editable && enlace.Habilitado);
    }
    FMostrando = false;
}

void TNotaEnlaces::SetHabilitado(QWidget *editor, bool value)
{
    // The loop does not stop at the first match, so an editor bound more than once has its entries
    // changed together. The stored flag makes later refreshes respect the choice.
    for (Enlace &enlace : FEnlaces)
        if (enlace.Editor == editor) {
            enlace.Habilitado = value;
            enlace.Editor->setEnabled(Editable() && value);
        }
}

void TNotaEnlaces::Texto(QLineEdit *editor, const QString &field)
{
    Agregar(editor, field, [editor](TField *f) {
        if (f && f->Size() > 0)
            editor->setMaxLength(f->Size());
        // Compared without trailing blanks on both sides: the field keeps a blank just typed
        // (the next word follows it), and writing the trimmed text back would drop it.
        const QString text = f ? SinBlancosFinales(f->AsString()) : QString();
        if (SinBlancosFinales(editor->text()) != text)
            editor->setText(text);
    });
    connect(editor, &QLineEdit::textEdited, this,
            [this, field](const QString &text) { Escribir(field, [&](TField &f) { f.SetAsString(text); }); });
}

void TNotaEnlaces::Memo(QPlainTextEdit *editor, const QString &field)
{
    Agregar(editor, field, [editor](TField *f) {
        const QString text = f ? f->AsString() : QString();
        // setPlainText resets the cursor and the undo history, so it runs only on a real
        // difference.
        if (editor->toPlainText() != text)
            editor->setPlainText(text);
    });
    // Unlike textEdited, textChanged also fires on setPlainText; FMostrando is what stops a
    // refresh from writing.
    connect(editor, &QPlainTextEdit::textChanged, this, [this, editor, field] {
        Escribir(field, [&](TField &f) { f.SetAsString(editor->toPlainText()); });
    });
}

void TNotaEnlaces::Marca(QCheckBox *editor, const QString &field)
{
    // Blanks around the value are ignored, so "S " checks the box; a lower-case "s" or a missing
    // field leaves it unchecked.
    Agregar(editor, field,
            [editor](TField *f) { editor->setChecked(f && f->AsString().trimmed() == QStringLiteral("S")); });
    connect(editor, &QCheckBox::clicked, this, [this, field](bool checked) {
        Escribir(field,
                 [&](TField &f) { f.SetAsString(checked ? QStringLiteral("S") : QStringLiteral("N")); });
    });
}

void TNotaEnlaces::Opciones(QWidget *box, QButtonGroup *group, const QString &field,
                            const QStringList &values)
{
    Agregar(box, field, [group, values](TField *f) {
        // With values "A" and "B", a field holding "B " gives 1; an unknown value or no field
        // gives -1, which leaves the buttons unchecked.
        const int index = f ? int(values.indexOf(f->AsString().trimmed())) : -1;
        // An exclusive group refuses to uncheck its checked button, so exclusivity is lifted while
        // the marks are set and restored afterwards.
        group->setExclusive(false);
        for (QAbstractButton *button : group->buttons())
            button->setChecked(group->id(button) == index);
        group->setExclusive(true);
    });
    connect(group, &QButtonGroup::idClicked, this, [this, field, values](int id) {
        // An id outside the list has no value to store and is ignored.
        if (id >= 0 && id < values.size())
            Escribir(field, [&](TField &f) { f.SetAsString(values[id]); });
    });
}

void TNotaEnlaces::Lista(QComboBox *editor, const QString &field)
{
    Agregar(editor, field, [editor](TField *f) {
        const QString value = f ? f->AsString().trimmed() : QString();
        int index = -1;
        // An empty value selects nothing, even if an item carries empty data. The search runs to
        // the end, so the last of several equal items wins.
        for (int i = 0; !value.isEmpty() && i < editor->count(); ++i)
            if (editor->itemData(i).toString().trimmed() == value)
                index = i;
        editor->setCurrentIndex(index);
    });
    connect(editor, &QComboBox::activated, this, [this, editor, field](int index) {
        const QString value = editor->itemData(index).toString();
        Escribir(field, [&](TField &f) { f.SetAsString(value); });
    });
}

void TNotaEnlaces::Fecha(QDateTimeEdit *editor, const QString &field)
{
    Agregar(editor, field, [editor](TField *f) {
        // A null field is shown as the editor's minimum, the same mark the write below turns back
        // into null.
        if (!f || f->IsNull())
            editor->setDateTime(editor->minimumDateTime());
        else
            editor->setDateTime(f->AsDateTime().ToQDateTime());
    });
    // dateTimeChanged fires for setDateTime too, so showing a record relies on FMostrando to avoid
    // writing.
    connect(editor, &QDateTimeEdit::dateTimeChanged, this, [this, editor, field](const QDateTime &value) {
        Escribir(field, [&](TField &f) {
            if (value <= editor->minimumDateTime())
                f.Clear();
            else
                f.SetAsDateTime(TDateTime::FromQDateTime(value));
        });
    });
}

} // namespace kferrox
