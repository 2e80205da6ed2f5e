// The saved queries of the dialog: the list of the window class's files, saving the present
// conditions as a new query, loading, moving between, deleting and renaming queries.
#include "components/qbe/QbeDibujo.h"
#include "components/qbe/RejillaQbe.h"
#include "components/qbe/UGNDLG.h"
#include "core/Errors.h"
#include "core/TDateTime.h"
#include "ui/UiServices.h"

#include <QListWidget>
#include <QRegularExpression>

namespace kferrox {

using namespace Qt::StringLiterals;

namespace {

// Keeps the list widget, the counter FConsultasN and the files behind FConsultas in step. An entry
// carries two names: the visible text, which the user may edit, and the caption under
// kNombreArchivo, which the file operations use. Loading and saving move conditions and ordering
// between FConsultas and the grid and ordering list. Changing an entry from code also makes the
// list report a change, so FRenombrando is raised around such changes and LstVwConsultaEdited
// ignores them.
constexpr int kNombreArchivo = Qt::UserRole; // the caption the file has on disk

// ItemIsEditable has to be added because list items are not editable by default, and renaming
// happens in place.
QListWidgetItem *NuevaEntrada(QListWidget *lista, const QString &nombre)
{
    auto *item = new QListWidgetItem(IconoDialogo(u"CONSULTA"_s), nombre);
    item->setData(kNombreArchivo, nombre);
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    lista->addItem(item);
    return item;
}

} // namespace

void TKQBE::SetupConsultas()
{
    FRenombrando = true;
    LstVwConsulta->clear();
    const TConsultasQbe::TListado listado = FConsultas->Listar();
    for (const QString &nombre : listado.Nombres)
        NuevaEntrada(LstVwConsulta, nombre);
    FRenombrando = false;
    // Rejected files are not counted; they are reported together once the usable ones are listed.
    FConsultasN = int(listado.Nombres.size());
    if (!listado.Rechazos.isEmpty())
        FUi.MessageDlg(listado.Rechazos.join(u'\r') +
                           u"\rCorrija o borre ese archivo; las demás consultas guardadas se pueden usar."_s,
                       MsgDlgType::Warning, mbOK);
}

// Marks one entry as loaded and resets the others; nullptr matches none and so clears the mark. It
// leaves FRenombrando false, so a caller that needs the flag must raise it after this call.
void TKQBE::IconosConsultas(QListWidgetItem *cargada)
{
    FRenombrando = true;
    for (int i = 0; i < LstVwConsulta->count(); ++i) {
        QListWidgetItem *item = LstVwConsulta->item(i);
        item->setIcon(IconoDialogo(item == cargada ? u"CONSULTA_CARGADA"_s : u"CONSULTA"_s));
    }
    FRenombrando = false;
}

void TKQBE::GuardarConsulta(const QString &pStFileName)
{
    StringGrid1->Confirmar();
    TValoresKqb sql;
    static const QRegularExpression kSaltos(u"[\\r\\n]+"_s);
    for (const TFilaQbe &fila : Filas()) {
        const QString valor = fila.Texto.trimmed();
        // Blank rows are not saved. A run of line breaks inside a condition becomes one space:
        // "a", CR, LF, "b" is stored as "a b".
        if (!valor.isEmpty())
            sql.append({fila.Campo, QString(valor).replace(kSaltos, u" "_s)});
    }
    QStringList orden;
    for (int i = 0; i < ListBoxO->count(); ++i)
        orden.append(ListBoxO->item(i)->text());
    FConsultas->Guardar(pStFileName, sql, orden);
}

void TKQBE::SpdBttnNuevaClick()
{
    try {
        const QString nombre = FConsultas->NombreNuevo(FConsultasN);
        GuardarConsulta(nombre);
        // Reached only when the save succeeded; if it throws, the list and the counter stay as
        // they were.
        ++FConsultasN;
        FRenombrando = true;
        QListWidgetItem *item = NuevaEntrada(LstVwConsulta, nombre);
        FRenombrando = false;
        LstVwConsulta->setCurrentItem(item);
        IconosConsultas(item);
    } catch (...) {
        MostrarError(std::current_exception());
    }
}

bool TKQBE::VisualizaConsulta(const QString &pStFileName)
{
    try {
        const QList<TFilaQbe> filas = Filas();
        const TConsultaCargada cargada =
            FConsultas->Cargar(pStFileName, filas, FStFormatoFecha, FormatSettings().DateSeparator);
        // Nothing is cleared until Cargar has returned, so a failed load leaves grid and ordering
        // alone. Rows go by visual position, and value(v) past the end gives an empty text, which
        // blanks the row.
        ListBoxO->clear();
        for (int v = 0; v < StringGrid1->rowCount(); ++v)
            StringGrid1->SetTexto(StringGrid1->FilaVisual(v), 1, cargada.Expresiones.value(v));
        ListBoxO->addItems(cargada.Orden);
        return true;
    } catch (...) {
        MostrarError(std::current_exception());
        return false;
    }
}

void TKQBE::LstVwConsultaClick(QListWidgetItem *item)
{
    if (!item)
        return;
    IconosConsultas(item);
    VisualizaConsulta(item->data(kNombreArchivo).toString());
}

void TKQBE::SpdBttnAnteriorClick(bool siguiente)
{
    LstVwConsulta->setFocus();
    const int p = LstVwConsulta->currentRow();
    int destino = -1;
    if (p < 0)
        destino = LstVwConsulta->count() > 0 ? 0 : -1;
    else if (!siguiente && p > 0)
        destino = p - 1;
    else if (siguiente && p + 1 < LstVwConsulta->count())
        destino = p + 1;
    // There is no wrapping: with three queries and row 2 current, next finds 3 < 3 false and
    // stays. Without a current row, either direction goes to row 0.
    if (destino < 0)
        return;
    LstVwConsulta->setCurrentRow(destino);
    // setCurrentRow does not emit itemClicked, so the load is called directly.
    LstVwConsultaClick(LstVwConsulta->item(destino));
}

bool TKQBE::BorraConsulta(const QString &pStFileName)
{
    return FConsultas->Borrar(pStFileName);
}

void TKQBE::SpdBttnBorraConsultaClick()
{
    QListWidgetItem *item = LstVwConsulta->currentItem();
    if (!item)
        return;
    const QString nombre = item->data(kNombreArchivo).toString();
    if (!BorraConsulta(nombre)) {
        FUi.MessageDlg(u"No se pudo borrar la consulta \"%1\"."_s.arg(FConsultas->Ruta(nombre)),
                       MsgDlgType::Error, mbOK);
        return;
    }
    --FConsultasN;
    // takeItem hands ownership to the caller, hence the delete.
    delete LstVwConsulta->takeItem(LstVwConsulta->row(item));
}

void TKQBE::LstVwConsultaEdited(QListWidgetItem *item)
{
    if (FRenombrando || !item)
        return;
    const QString anterior = item->data(kNombreArchivo).toString();
    const QString nuevo = item->text().trimmed();
    if (nuevo == anterior)
        return;
    IconosConsultas(nullptr);
    FRenombrando = true;
    try {
        FConsultas->Renombrar(anterior, nuevo);
        item->setText(nuevo);
        item->setData(kNombreArchivo, nuevo);
    } catch (...) {
        // The list keeps naming the file as it is on disk.
        item->setText(anterior);
        FRenombrando = false;
        MostrarError(std::current_exception());
        return;
    }
    FRenombrando = false;
}

} // namespace kferrox
