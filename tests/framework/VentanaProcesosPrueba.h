#pragma once
// A process window for the tests: its errors are recorded instead of shown, its launch marker
// lives under the test's settings root, its connection finds the test's servers, and the
// host's termination request is counted.

#include "components/notas/KNotas.h"
#include "components/qbe/KDBQBE.h"
#include "core/Errors.h"
#include "data/remote/SDCOMConnection.h"
#include "framework/gnproce/UGnProce.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/TestSupport.h"

#include <QList>
#include <QString>

#include <memory>

namespace kferrox::test {

struct TErrorMostrado {
    QString Letra;
    QString Mensaje;
};

class TErroresGrabados : public TMostradorErrores {
public:
    TErroresGrabados(UiServices &ui, QList<TErrorMostrado> &destino)
        : TMostradorErrores(ui), FDestino(destino)
    {
    }
    void Mostrar(QWidget *, const QString &, std::exception_ptr pError) override
    {
        FDestino.append({LetraTipoError(pError), MessageOf(pError)});
    }

private:
    QList<TErrorMostrado> &FDestino;
};

class TVentanaPrueba : public TFrmFormaProcesos {
public:
    TVentanaPrueba(TSessionContext &session, ModuleApplication &application, UiServices &ui,
                   const QString &home = QString())
        : TFrmFormaProcesos(nullptr, session, application, ui)
    {
        setObjectName(QStringLiteral("FrmFerrox")); // the demo data keeps notes for this window
        setWindowTitle(QStringLiteral("Importación de Anexos Individual y Masiva"));
        SetMostradorErrores(std::make_unique<TErroresGrabados>(ui, Errores));
        if (!home.isEmpty())
            SetMarcaArranque(
                std::make_unique<TMarcaArranque>(home, BinPath(QStringLiteral("libLumoParams.so"))));
        resize(1000, 640);
    }

    void FormCreate() override
    {
        ++Arranques;
        if (!Arrancar)
            return;
        Sesion().gStPrograma = QStringLiteral("KFerrox");
        TFrmFormaProcesos::FormCreate();
    }

    using TFrmFormaProcesos::AreaTrabajo;
    TKNotas *Notas() const { return NotasZelnor; }
    TKSDBQbe *Seleccion() const { return KSDBQbe1; }

    bool Arrancar = true;
    int Arranques = 0;
    QList<TErrorMostrado> Errores;
};

// Counts the application's termination requests, as a host does.
struct TAnfitrionPrueba {
    int Terminaciones = 0;
    static void Terminar(void *contexto) { ++static_cast<TAnfitrionPrueba *>(contexto)->Terminaciones; }
    void Registrar(ModuleApplication &aplicacion) { aplicacion.SetHostTerminate(&Terminar, this); }
};

} // namespace kferrox::test
