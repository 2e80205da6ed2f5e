#pragma once
// The session context: the values the host hands over at load time and those the process
// window's start-up derives from them. One instance per loaded module, owned next to the
// exported entry points and passed by reference to the objects that read it.

#include <QString>
#include <QStringList>

namespace kferrox {

// Identity of the module's application servers. The class GUIDs are ours to assign and never
// change: the server registry and the bridge are configured with them.
inline constexpr char16_t kGuidServidor[] = u"{6F1C2A9E-3B47-4D85-9E21-7C0A5D3B8F14}";
inline constexpr char16_t kNombreServidor[] = u"KFerrox.KFerroxDmr";
inline constexpr char16_t kGuidServidorNet[] = u"{B2D84E61-95C3-4A7F-8D0E-41F6A93C27B5}";
inline constexpr char16_t kNombreServidorNet[] = u"KFerroxBD.KFerrox";
inline constexpr char16_t kTokenPublico[] = u"9e3d05b1f7c8a264";

struct TSessionContext {
    // Filled by the load entry point.
    QString gStProtocolo;   // "DCOM": direct to gStServidor; anything else: through the local bridge
    QString gStDatoLogin1;  // forwarded as element 0 of the login request
    QString gStServidor;    // computer of the application server
    QString gStUsuarioHost; // user code as the host passed it
    QString gStDatoLogin3;  // forwarded as element 2 of the login request
    QString gStEmpresaTipo; // company code and user-type letter; the permission string after login
    QString gStFiltro;      // the host's filter, reduced to its first clause beginning with AND
    QString gStVersionCliente;
    QString gStFechaCliente;
    QString gStGuidServidor;
    QString gStNombreServidor;
    QString gStGuidServidorNet;
    QString gStNombreServidorNet;
    QString gStTokenPublico;

    // Derived by the process window's start-up.
    QString gStPrograma;
    QString gStUsuario;
    QString gStUsuarioWindows;
    QString gStEmpresa;
    QString gStTipoUsuario;
    QString gStIpCliente;
    QString gStEmpresaInicial;
    qint16 gSmPosTipo = 0;
    QString gStPermiso1;
    QString gStPermiso2;
    QString gStPermiso3;
    QString gStPermiso4;
    QString gStPermiso5;
    bool gBoAuditor = false;
    bool gBoFiltroQbe = false;
    QStringList gLsVariablesDigiflags;
    int gInEmpresaActual = 0; // the current company as a number (the application's tag)
};

} // namespace kferrox
