/*
 * Prints a note through a host library loaded at run time, lending it a callback to query the
 * application server. ImprimirNota resolves the entry point, fills a structure with the server and
 * the callback, and makes the call. While that call runs, the library can use AbrirConsulta to
 * open a query and get its rows as XML text. Errors in the callback travel back as text, not as
 * exceptions.
 */
#include "components/notas/ImprimirNota.h"

#include "core/Errors.h"
#include "data/dataset/TClientDataSet.h"
#include "host/HostLibraries.h"
#include "host/LumoStrings.h"
#include "lumo/LumoNotaAbi.h"

#include <QLibrary>
#include <QLoggingCategory>
#include <QWidget>

namespace kferrox {

using namespace Qt::StringLiterals;

namespace {

Q_LOGGING_CATEGORY(lcNotas, "kferrox.notas")

Variant ValorParametro(const LumoNotaParametro &parametro)
{
    // Values arrive as text and are converted by their declared type. Numbers are parsed in the C
    // locale, so "1.5" is accepted and "1,5" raises; other types pass as text unchanged.
    const QString valor = lumo::FromWide(parametro.valor);
    switch (parametro.tipo) {
    case LUMO_PARAM_ENTERO: {
        bool ok = false;
        const int n = valor.trimmed().toInt(&ok);
        if (!ok)
            throw EConvertError(u"'%1' no es un número entero válido"_s.arg(valor));
        return Variant(n);
    }
    case LUMO_PARAM_NUMERO: {
        bool ok = false;
        const double n = valor.trimmed().toDouble(&ok);
        if (!ok)
            throw EConvertError(u"'%1' no es un número válido"_s.arg(valor));
        return Variant(n);
    }
    default:
        return Variant(valor);
    }
}

// Runs one query for the library. On success it returns the XML; on failure it returns null and,
// if the caller gave a place for it, stores the message in error.
LumoBStr AbrirConsulta(void *context, const LumoWChar *provider, const LumoWChar *commandText,
                       const LumoNotaParametro *parametros, int32_t cuantos, LumoBStr *error)
{
    // Everything is caught here because the caller is on the other side of a C interface, which an
    // exception must not cross.
    try {
        TClientDataSet consulta;
        consulta.SetName(u"QryImpresion"_s);
        // The cast relies on ImprimirNota storing a TCustomRemoteServer pointer in context, with
        // no conversion to another type.
        consulta.SetRemoteServer(static_cast<TCustomRemoteServer *>(context));
        consulta.SetProviderName(lumo::FromWide(provider));
        consulta.SetCommandText(lumo::FromWide(commandText));
        // A null parameter array is treated as no parameters, whatever cuantos says.
        for (int32_t i = 0; parametros && i < cuantos; ++i)
            consulta.Params()
                .ParamByName(lumo::FromWide(parametros[i].nombre))
                .SetValue(ValorParametro(parametros[i]));
        consulta.Open();
        return lumo::AllocCounted(consulta.XMLData());
    } catch (...) {
        if (error)
            *error = lumo::AllocCounted(MessageOf(std::current_exception()));
        return nullptr;
    }
}

} // namespace

bool ImprimirNota(QWidget *window, TCustomRemoteServer *servidor, const TNotaAImprimir &nota)
{
    QLibrary biblioteca(HostLibraryPath(u"LumoNota"_s));
    // Released after the call, but left mapped: Qt keeps pointers into a library that
    // showed windows (its meta-objects), which must outlive them.
    biblioteca.setLoadHints(QLibrary::PreventUnloadHint);
    if (!biblioteca.load()) {
        qCWarning(lcNotas, "%s", qUtf8Printable(biblioteca.errorString()));
        return false;
    }
    auto imprimir = reinterpret_cast<LumoImprimirNotaFn>(biblioteca.resolve("PImprimirNota"));
    if (!imprimir) {
        qCWarning(lcNotas, "%s", qUtf8Printable(biblioteca.errorString()));
        biblioteca.unload();
        return false;
    }
    // This structure lives on the stack, so it is valid only until imprimir returns.
    LumoNotaServidor prestado{};
    prestado.size = sizeof(LumoNotaServidor);
    prestado.context = servidor;
    prestado.AbrirConsulta = &AbrirConsulta;
    prestado.rmtNota = nota.RmtNota;
    // The pointers refer to the strings of nota itself, not to copies, so nota must stay unchanged
    // during the call.
    auto wide = [](const QString &text) { return reinterpret_cast<const LumoWChar *>(text.utf16()); };
    imprimir(window ? LumoWindowHandle(window->window()->winId()) : 0, &prestado, wide(nota.Usuario),
             wide(nota.Forma), wide(nota.Campo), wide(nota.Tema), wide(nota.Alias), wide(nota.CommandText));
    biblioteca.unload();
    return true;
}

} // namespace kferrox
