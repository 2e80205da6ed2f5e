// The wiring of the maker's components to the process window, in one place: their glyphs
// and mouse effects, their connection and user, the selection's company and date format,
// and the notes glyph.

#include "components/controls/ControlesDibujo.h"
#include "components/controls/KsFecha.h"
#include "components/controls/UKNavegador.h"
#include "components/lookup/KPField.h"
#include "components/lookup/LupaGlifos.h"
#include "components/notas/KNotas.h"
#include "components/qbe/KDBQBE.h"
#include "components/qbe/QbeDibujo.h"
#include "data/dataset/SClientDataSet.h"
#include "data/remote/SDCOMConnection.h"
#include "framework/gnproce/GnProceGlifos.h"
#include "framework/gnproce/UGnProce.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include <array>

namespace kferrox {

using namespace Qt::StringLiterals;

namespace {

const QSize kGlifo(kLadoGlifo, kLadoGlifo);

const std::array<const char16_t *, kBotonesNavegador> kHintsNavegador = {
    u"Primer Registro", u"Anterior",  u"Siguiente",       u"Último Registro",
    u"Insertar",        u"Borrar",    u"Editar",          u"Aplicar",
    u"Cancelar",        u"Refrescar", u"Aplicar Cambios", u"Cancelar Cambios"};

void DarGlifo(QToolButton *boton, const QIcon &glifo)
{
    boton->setIcon(glifo);
    boton->setIconSize(kGlifo);
}

} // namespace

template <typename T> QList<T *> TFrmFormaProcesos::Componentes() const
{
    return findChildren<T *>();
}

// Step 4 of the start-up, for every component of the window.
void TFrmFormaProcesos::DarGlifosYEfectos()
{
    KSDBQbe1->setAutoRaise(false);
    for (QWidget *control : {static_cast<QWidget *>(KSDBQbe1), static_cast<QWidget *>(BitBtnAcepta),
                             static_cast<QWidget *>(NotasZelnor), static_cast<QWidget *>(ImgZelnoR)})
        ConectarEfectos(control);

    for (TKPField *lupa : Componentes<TKPField>()) {
        DarGlifo(lupa, GlifoKPField());
        ConectarEfectos(lupa);
    }
    for (TKNotas *notas : Componentes<TKNotas>()) {
        if (notas == NotasZelnor)
            continue;                   // the notes-glyph step gives it its picture
        DarGlifo(notas, notas->icon()); // its own "NOTAS" picture, drawn at creation
        ConectarEfectos(notas);
    }
    for (TKsFecha *fecha : Componentes<TKsFecha>())
        DarGlifo(fecha, IconoFecha());
    for (TKSDBQbe *qbe : Componentes<TKSDBQbe>()) {
        if (qbe == KSDBQbe1)
            continue;
        DarGlifo(qbe, IconoQbe());
        ConectarEfectos(qbe);
    }
    for (TKNavegador *navegador : Componentes<TKNavegador>()) {
        navegador->setFixedHeight(kLadoGlifo);
        bool sinHints = true;
        for (int i = 0; i < kBotonesNavegador; ++i)
            if (QToolButton *b = navegador->Boton(TNavigateBtn(i)); b && !b->toolTip().isEmpty())
                sinHints = false;
        for (int i = 0; i < kBotonesNavegador; ++i) {
            QToolButton *boton = navegador->Boton(TNavigateBtn(i));
            if (!boton)
                continue;
            if (sinHints)
                boton->setToolTip(QString::fromUtf16(kHintsNavegador[size_t(i)]));
            ConectarEfectos(boton);
        }
    }
}

void TFrmFormaProcesos::ConectarEfectos(QWidget *pControl)
{
    if (!pControl || pControl->property("kfEfectos").toBool())
        return;
    pControl->setProperty("kfEfectos", true);
    pControl->installEventFilter(this);
}

// Step 17: every lookup and notes component reaches the server through this window.
void TFrmFormaProcesos::CablearComponentes()
{
    for (TKPField *lupa : Componentes<TKPField>())
        lupa->SetServidor(FDCOMCnction);
    for (TKNotas *notas : Componentes<TKNotas>()) {
        notas->SetServidor(FDCOMCnction);
        notas->SetUsuario(FSession.gStUsuario);
        notas->SetForma(objectName());
        notas->setToolTip(u"Notas "_s + FApplication.Title());
        notas->setStatusTip(notas->toolTip());
    }
}

void TFrmFormaProcesos::InicializarSeleccion()
{
    KSDBQbe1->Inicializar(FSession.gBoAuditor);
}

// The selection opens empty, with its structure, in the new company.
void TFrmFormaProcesos::AbrirSeleccionVacia()
{
    KSDBQbe1->FCodEmpr = FSession.gStEmpresa;
    KSDBQbe1->Kquery(u" And  1=0"_s);
}

// The session's date format for every query-by-example button of the application.
void TFrmFormaProcesos::FormatoFechaComponentes(const QString &pStFormato)
{
    KSDBQbe1->SetFormatoFecha(pStFormato);
    for (QWidget *ventana : QApplication::topLevelWidgets()) {
        if (auto *qbe = qobject_cast<TKSDBQbe *>(ventana))
            qbe->SetFormatoFecha(pStFormato);
        for (TKSDBQbe *qbe : ventana->findChildren<TKSDBQbe *>())
            qbe->SetFormatoFecha(pStFormato);
    }
}

void TFrmFormaProcesos::ActualizarGlifoNotas()
{
    // Before the start-up has connected there is nothing to ask.
    if (!NotasZelnor->Servidor() || !NotasZelnor->Servidor()->Connected())
        return;
    NotasZelnor->ExistenNotas(); // sets "NOTASB" or "NOTAS"
    NotasZelnor->setIconSize(NotasZelnor->size() - QSize(4, 4));
    NotasZelnor->update();
}

void TFrmFormaProcesos::NotasZelnorClick()
{
    ActualizarGlifoNotas();
}

} // namespace kferrox
