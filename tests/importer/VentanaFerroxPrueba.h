#pragma once
// The importer window as the window tests build it: the demo clerk MGOMEZ in company 1, the
// suite's servers reached through its connection, the company's document store the suite's,
// and every error that reaches its error display a failure of the test.

#include "data/remote/SDCOMConnection.h"
#include "importer/ArbolFerrox.h"
#include "importer/DLLUFORM.h"
#include "importer/UFerrox.h"
#include "tests/importer/FerroxServidores.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>

namespace kferrox::test {

class ErroresAnotados : public TMostradorErrores {
public:
    using TMostradorErrores::TMostradorErrores;
    void Mostrar(QWidget *, const QString &, std::exception_ptr pError) override
    {
        ADD_FAILURE() << "error shown: " << MessageOf(pError).toStdString();
    }
};

struct TVentanaFerroxPrueba {
    // Builds the window and its capture window on `ui`; the test shows it.
    void Crear(FerroxServidores &servidores, UiServices &ui)
    {
        servidores.Ejecutar(QStringLiteral("UPDATE GN_WEBSE SET WES_URLU = ? WHERE TIP_SERV = 'M'"),
                            {servidores.UrlDocStore()});
        Sesion.gStProtocolo = QStringLiteral("DCOM");
        Sesion.gStServidor = QStringLiteral("127.0.0.1");
        Sesion.gStUsuarioHost = QStringLiteral("MGOMEZ");
        Sesion.gStDatoLogin3 = ClaveDemo(QStringLiteral("MGOMEZ"));
        Sesion.gStEmpresaTipo = QStringLiteral("1C");
        Sesion.gStNombreServidor = QString::fromUtf16(kNombreServidor);
        Sesion.gStGuidServidor = QString::fromUtf16(kGuidServidor);
        Dtm = std::make_unique<TDtmFerrox>(nullptr, Sesion, ui);
        Ventana = std::make_unique<TFrmFerrox>(nullptr, Sesion, Aplicacion, *Dtm, ui);
        Captura = std::make_unique<TCaptura>(nullptr, ui);
        AsignarCaptura(Ventana.get(), Captura.get());
        auto registro = std::make_shared<TServerRegistry>();
        registro->Register({QString::fromUtf16(kNombreServidor),
                            QUuid::fromString(QStringView(kGuidServidor)), servidores.PuertoAppServer(),
                            QStringLiteral("127.0.0.1")});
        Ventana->DCOMCnction()->SetRegistry(registro);
        Ventana->SetMarcaArranque(
            std::make_unique<TMarcaArranque>(servidores.Carpeta(), QStringLiteral("/no/libLumoParams.so")));
        Ventana->SetMostradorErrores(std::make_unique<ErroresAnotados>(ui));
    }
    void Liberar()
    {
        Captura.reset();
        Ventana.reset();
    }
    // The node at the rows given from the top, or nullptr.
    TNodoFerrox *Nodo(std::initializer_list<int> filas) const
    {
        TNodoFerrox *nodo = Ventana->Arbol().Raiz();
        for (int fila : filas) {
            if (!nodo || fila >= nodo->Hijos())
                return nullptr;
            nodo = nodo->Hijo(fila);
        }
        return nodo;
    }

    TSessionContext Sesion;
    ModuleApplication Aplicacion;
    std::unique_ptr<TDtmFerrox> Dtm;
    std::unique_ptr<TFrmFerrox> Ventana;
    std::unique_ptr<TCaptura> Captura;
};

} // namespace kferrox::test
