// The importer's selection and its accept button. "Selección" finds the company's employees by
// example and the selection grid shows them; the notes follow its current employee. "Aceptar"
// takes the selected node one step further: the employees found go under a program of
// employees, a person or a bulk load with accepted files is handed over, and otherwise the
// node's own command runs (adding a person or a document type, linking files).

#include "components/controls/UZelnorDBgrid.h"
#include "components/notas/KNotas.h"
#include "core/TextUtils.h"
#include "data/dataset/SClientDataSet.h"
#include "data/dataset/SDataSource.h"
#include "importer/ArbolVista.h"
#include "importer/FerroxSql.h"
#include "importer/UFerrox.h"
#include "importer/VinculoAnexos.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <QSet>

namespace kferrox {

using namespace Qt::StringLiterals;

void TFrmFerrox::CrearSeleccion()
{
    SClientDataSet &seleccion = FDtmFerrox.SClntDtStGnInfoEmpty();
    // The export, the selection and the notes work on the employees the selection found.
    DtsFrm()->SetDataSet(&seleccion);
    NotasZelnor->SetDataSet(&seleccion);
    NotasZelnor->SetCampo(u"COD_EMPL"_s);
    NotasZelnor->SetTituloForma(windowTitle());

    LblSeleccion = new QLabel(u"Empleados de la selección (botón Selección; Aceptar los adiciona al programa "
                              u"seleccionado)"_s);
    LblSeleccion->setObjectName(u"LblSeleccion"_s);
    DBGrdSeleccion = new TZelnorDBgrid;
    DBGrdSeleccion->setObjectName(u"DBGrdSeleccion"_s);
    DBGrdSeleccion->SetDataSource(DtsFrm());
    DBGrdSeleccion->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrdSeleccion->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrdSeleccion->horizontalHeader()->setStretchLastSection(true);
    DBGrdSeleccion->setMinimumHeight(90);
    DBGrdSeleccion->setMaximumHeight(140);
    LblSeleccion->setBuddy(DBGrdSeleccion);
    AreaTrabajo()->addWidget(LblSeleccion);
    AreaTrabajo()->addWidget(DBGrdSeleccion);

    BitBtnAcepta->setToolTip(u"Siguiente paso del nodo seleccionado (Enter)"_s);
    BitBtnAcepta->setStatusTip(BitBtnAcepta->toolTip());
    connect(BitBtnAcepta, &QPushButton::clicked, this,
            [this] { runGuarded([this] { BitBtnAceptaClick(); }); });
    BitBtnCancela->setToolTip(u"Cierra la ventana del importador"_s);
    BitBtnCancela->show();
    PnlOkCancel->adjustSize();
}

void TFrmFerrox::PrepararSeleccion()
{
    // The data module's command selects nothing ("where 1 = 0"); the selection button keeps
    // the company's employees as its base, so that the conditions typed in its dialog choose
    // among them. The company change still opens it empty, with its columns.
    FDtmFerrox.SClntDtStGnInfoEmpty().SetCommandText(FerroxSql::SqlSeleccionEmpleados());
}

void TFrmFerrox::BitBtnAceptaClick()
{
    TNodoFerrox *nodo = NodoSeleccionado();
    const bool conArchivos = nodo && !TVinculoAnexos::Entregas(*nodo).isEmpty();
    switch (nodo && nodo->Registro() ? nodo->Tipo() : 0) {
    case TipoNodo::Programa:
        if (EsEmpleado(nodo->Registro()->TypEmpl) && !FDtmFerrox.SClntDtStGnInfoEmpty().IsEmpty())
            AgregarSeleccion(nodo);
        else
            AdiiconarFuncionarioClick();
        break;
    case TipoNodo::Persona:
        conArchivos ? CargarAnexos1Click() : AdicionarTipoDocumentoClick();
        break;
    case TipoNodo::CargaMasiva:
        conArchivos ? CargarAnexos1Click() : AdicionarAnexos1Click();
        break;
    case TipoNodo::TipoDocumento:
        AdicionarAnexos1Click();
        break;
    default:
        Avisar(u"Seleccione en el árbol un programa, una persona, un tipo de documento o una carga masiva: "
               u"Aceptar da su siguiente paso."_s);
        break;
    }
}

// The employees of the selection, surnames first as the lookups show them, under the program;
// one already there is not added again.
void TFrmFerrox::AgregarSeleccion(TNodoFerrox *programa)
{
    SClientDataSet &seleccion = FDtmFerrox.SClntDtStGnInfoEmpty();
    QSet<double> presentes;
    for (int i = 0; i < programa->Hijos(); ++i)
        if (const auto *persona = programa->Hijo(i)->RegistroComo<TRecGnInfoX>())
            presentes.insert(persona->CodEmpl);
    const int codigo = seleccion.FieldByName(u"COD_EMPL"_s).Index();
    const int apellidos = seleccion.FieldByName(u"APE_EMPL"_s).Index();
    const int nombres = seleccion.FieldByName(u"NOM_EMPL"_s).Index();
    int agregados = 0;
    TNodoFerrox *ultimo = nullptr;
    for (int fila = 0; fila < seleccion.ViewRowCount(); ++fila) {
        const Variant valor = seleccion.RowValue(fila, codigo);
        const double empleado = valor.ToDouble();
        if (presentes.contains(empleado))
            continue;
        presentes.insert(empleado);
        auto registro = std::make_unique<TRecGnInfoX>();
        static_cast<TRecFerrox &>(*registro) = *programa->Registro();
        registro->CodEmpl = empleado;
        const QString nombre = Trim(seleccion.RowValue(fila, apellidos).ToString()) + u' ' +
                               Trim(seleccion.RowValue(fila, nombres).ToString());
        const QString texto = Format(u"[%s]%s"_s, {Variant(valor.ToString()), Variant(nombre)});
        ultimo = FArbol->Agregar(programa, TipoNodo::Persona, texto, std::move(registro));
        ++agregados;
    }
    VirtualStringTree->expand(FArbol->Indice(programa));
    if (ultimo)
        Seleccionar(ultimo);
    Avisar(agregados == 0 ? u"Los empleados de la selección ya están bajo \"%1\"."_s.arg(programa->Texto())
                          : u"%1 empleado(s) de la selección adicionado(s) a \"%2\"."_s.arg(agregados).arg(
                                programa->Texto()));
}

} // namespace kferrox
