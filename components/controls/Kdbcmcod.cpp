#include "components/controls/Kdbcmcod.h"

#include "core/Errors.h"
#include "data/dataset/SDataSource.h"
#include "data/dataset/TDataSet.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

namespace kferrox {

using namespace Qt::StringLiterals;

TDBCmbCodigoBox::TDBCmbCodigoBox(QWidget *owner) : QComboBox(owner)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    // Qt emits activated for choices made by the user, not for setCurrentIndex, so showing the
    // field does not come back here as a choice.
    connect(this, &QComboBox::activated, this,
            [this](int index) { runGuarded([&] { UsuarioEligio(index); }); });
}

TDBCmbCodigoBox::~TDBCmbCodigoBox()
{
    SoltarDataSet();
}

void TDBCmbCodigoBox::SoltarDataSet()
{
    for (const QMetaObject::Connection &c : std::as_const(FConexiones))
        disconnect(c);
    FConexiones.clear();
    if (FDataSet && FEscritor)
        FDataSet->RemoveRecordWriter(FEscritor);
    FEscritor = 0;
    FDataSet = nullptr;
}

void TDBCmbCodigoBox::SetDataSource(SDataSource *value)
{
    if (FDataSource == value)
        return;
    if (FDataSource)
        disconnect(FDataSource, nullptr, this, nullptr);
    FDataSource = value;
    if (FDataSource)
        connect(FDataSource, &SDataSource::DataSetChanged, this, [this] { Enlazar(); });
    Enlazar();
}

void TDBCmbCodigoBox::SetDataField(const QString &value)
{
    FDataField = value;
    MostrarCampo();
}

QStringList TDBCmbCodigoBox::Items() const
{
    QStringList items;
    for (int i = 0; i < count(); ++i)
        items.append(itemText(i));
    return items;
}

void TDBCmbCodigoBox::SetItems(const QStringList &value)
{
    // Holds MostrarCampo off while the list is half built. Qt may select the first item by itself
    // when an empty list is filled, so the final call has to select from the field again.
    FMostrando = true;
    clear();
    addItems(value);
    FMostrando = false;
    MostrarCampo();
}

void TDBCmbCodigoBox::SetCodigos(const QStringList &value)
{
    FCodigos = value;
    MostrarCampo();
}

void TDBCmbCodigoBox::SetStyle(TComboBoxStyle value)
{
    if (value == TComboBoxStyle::csSimple && FDataSource && FDataSourceFixed)
        throw EDatabaseError(u"Valor no asignado"_s);
    FStyle = value;
    setEditable(value != TComboBoxStyle::csDropDownList);
    if (isEditable())
        setInsertPolicy(QComboBox::NoInsert);
    MostrarCampo();
}

TField *TDBCmbCodigoBox::Field() const
{
    return FDataSet && !FDataField.isEmpty() ? FDataSet->FindField(FDataField) : nullptr;
}

void TDBCmbCodigoBox::Enlazar()
{
    SoltarDataSet();
    FModificado = false;
    FDataSet = FDataSource ? FDataSource->DataSet() : nullptr;
    if (FDataSet) {
        const auto mostrar = [this] { MostrarCampo(); };
        FConexiones = {connect(FDataSet, &TDataSet::DataSetChanged, this, mostrar),
                       connect(FDataSet, &TDataSet::CurrentChanged, this, mostrar),
                       connect(FDataSet, &TDataSet::RecordChanged, this, mostrar),
                       connect(FDataSet, &TDataSet::StateChanged, this, mostrar)};
        // The chosen code reaches the field when the record is posted, as on leaving.
        FEscritor = FDataSet->AddRecordWriter([this] {
            if (FModificado)
                EscribirCampo();
        });
    }
    MostrarCampo();
}

void TDBCmbCodigoBox::MostrarCampo(bool forzar)
{
    if (FMostrando)
        return;
    const TField *field = Field();
    int indice = -1;
    if (field && field->DataSet().Active()) {
        const QString texto = field->AsString();
        if (!forzar && currentIndex() >= 0 && texto == FCodigos.value(currentIndex()))
            return; // already shown
        // A choice not yet written stays on screen while its record is edited.
        const TDataSetState estado = FDataSet->State();
        if (!forzar && FModificado && (estado == TDataSetState::dsEdit || estado == TDataSetState::dsInsert))
            return;
        if (!texto.isEmpty())
            indice = int(FCodigos.indexOf(texto));
        if (indice >= count())
            indice = -1;
    }
    FMostrando = true;
    setUpdatesEnabled(false);
    setCurrentIndex(indice);
    if (indice < 0 && isEditable())
        setEditText(QString());
    setUpdatesEnabled(true);
    FMostrando = false;
    FModificado = false;
}

// Answers without touching the dataset. Once the earlier checks pass, edit and insert mode are
// enough; another state also needs the source's AutoEdit.
bool TDBCmbCodigoBox::PuedeEditar() const
{
    const TField *field = Field();
    if (!field || FReadOnly || field->ReadOnly() || !FDataSource->Enabled() || !FDataSet->Active())
        return false;
    const TDataSetState estado = FDataSet->State();
    return estado == TDataSetState::dsEdit || estado == TDataSetState::dsInsert || FDataSource->AutoEdit();
}

bool TDBCmbCodigoBox::Editar()
{
    if (!PuedeEditar())
        return false;
    if (FDataSet->State() == TDataSetState::dsBrowse) {
        // Entering edit mode must not show the field again over what the user just chose.
        const bool mostrando = FMostrando;
        FMostrando = true;
        try {
            FDataSet->Edit();
        } catch (...) {
            // Puts back the earlier value rather than false, since a caller may already have
            // raised the flag.
            FMostrando = mostrando;
            throw;
        }
        FMostrando = mostrando;
    }
    // Judged by the state after the call, so a dataset that did not enter edit mode turns the
    // input away.
    return FDataSet->State() == TDataSetState::dsEdit || FDataSet->State() == TDataSetState::dsInsert;
}

void TDBCmbCodigoBox::UsuarioEligio(int index)
{
    Q_UNUSED(index);
    if (FMostrando)
        return;
    if (!Editar()) {
        MostrarCampo(true);
        return;
    }
    // The field is written when the link asks for the value: on leaving or on post.
    FModificado = true;
}

void TDBCmbCodigoBox::EscribirCampo()
{
    TField *field = Field();
    if (!field)
        return;
    // value() gives an empty string for index -1 or an item beyond the codes, and that clears the
    // field.
    const QString codigo = FCodigos.value(currentIndex());
    FMostrando = true;
    try {
        if (codigo.isEmpty())
            field->Clear();
        else
            field->SetAsString(codigo);
    } catch (...) {
        FMostrando = false;
        throw;
    }
    FMostrando = false;
    // Reached only on success: after an exception the flag stays set if it was, and the next loss
    // of focus tries again.
    FModificado = false;
}

bool TDBCmbCodigoBox::AceptaCaracter(QChar c) const
{
    // Looks at one character without its position, so typing 1-2 passes for an ordinal field.
    const TField *field = Field();
    if (!field)
        return true;
    const TFieldType tipo = field->DataType();
    if (IsOrdinalType(tipo))
        return c.isDigit() || c == u'-' || c == u'+';
    if (IsFloatType(tipo))
        return c.isDigit() || c == u'-' || c == u'+' || c == u'.' || c == u',' || c == u'e' || c == u'E';
    if (IsDateTimeType(tipo))
        return c.isDigit() || c == u'/' || c == u'-' || c == u':' || c == u' ';
    return true;
}

void TDBCmbCodigoBox::keyPressEvent(QKeyEvent *event)
{
    const int tecla = event->key();
    if ((tecla == Qt::Key_Up || tecla == Qt::Key_Down) && !PuedeEditar()) {
        event->accept(); // the selection cannot change
        return;
    }
    if (tecla == Qt::Key_Escape) {
        MostrarCampo(true);
        if (lineEdit())
            lineEdit()->selectAll();
        event->accept();
        return;
    }
    const QString texto = event->text();
    // Backspace and the control shortcuts carry no printable text, which is why the editing ones
    // are tested separately below.
    const bool imprimible = !texto.isEmpty() && texto.at(0).isPrint();
    if (imprimible && !AceptaCaracter(texto.at(0))) {
        QApplication::beep();
        event->accept();
        return;
    }
    if (imprimible || tecla == Qt::Key_Backspace || event->matches(QKeySequence::Paste) ||
        event->matches(QKeySequence::Cut)) {
        // Must come before the base class handles the key, so that a refused key leaves the text
        // unchanged.
        if (!Editar()) {
            event->accept();
            return;
        }
        FModificado = true;
    }
    QComboBox::keyPressEvent(event);
}

void TDBCmbCodigoBox::focusOutEvent(QFocusEvent *event)
{
    if (FModificado) {
        // Exceptions must not pass through Qt's event handling, so the error is reported here,
        // after the focus has been asked back.
        try {
            EscribirCampo();
        } catch (...) {
            if (lineEdit())
                lineEdit()->selectAll();
            setFocus();
            HandleApplicationError(std::current_exception());
            return;
        }
    }
    QComboBox::focusOutEvent(event);
}

} // namespace kferrox
