// The wiring of the maker's components to the process window, in one place: their glyphs
// and mouse effects, their connection and user, the selection's company and date format,
// and the notes glyph.

#include "data/dataset/SClientDataSet.h"
#include "framework/gnproce/GnProceGlifos.h"
#include "framework/gnproce/UGnProce.h"

#include <QToolButton>

namespace kferrox {

using namespace Qt::StringLiterals;

// Step 4 of the start-up: the selection button is not flat; the window's own buttons and
// the logo show their hint in the status panel.
void TFrmFormaProcesos::DarGlifosYEfectos()
{
    KSDBQbe1->setAutoRaise(false);
    for (QWidget *control : {static_cast<QWidget *>(KSDBQbe1), static_cast<QWidget *>(BitBtnAcepta),
                             static_cast<QWidget *>(NotasZelnor), static_cast<QWidget *>(ImgZelnoR)})
        ConectarEfectos(control);
}

void TFrmFormaProcesos::ConectarEfectos(QWidget *pControl)
{
    if (!pControl || pControl->property("kfEfectos").toBool())
        return;
    pControl->setProperty("kfEfectos", true);
    pControl->installEventFilter(this);
}

// Step 17: the notes button tells who works on which window.
void TFrmFormaProcesos::CablearComponentes()
{
    NotasZelnor->setToolTip(u"Notas "_s + FApplication.Title());
    NotasZelnor->setStatusTip(NotasZelnor->toolTip());
}

void TFrmFormaProcesos::InicializarSeleccion() {}

// The selection opens empty, with its structure, in the new company.
void TFrmFormaProcesos::AbrirSeleccionVacia() {}

void TFrmFormaProcesos::FormatoFechaComponentes(const QString &) {}

void TFrmFormaProcesos::ActualizarGlifoNotas()
{
    NotasZelnor->setIcon(GlifoRecurso(u"NOTAS"_s));
    NotasZelnor->update();
}

void TFrmFormaProcesos::NotasZelnorClick()
{
    ActualizarGlifoNotas();
}

} // namespace kferrox
