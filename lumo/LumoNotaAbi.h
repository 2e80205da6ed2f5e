/* libLumoNota.so: prints a note of the notes window, with a print preview that can also save
 * a PDF. C calling convention; texts as in host/LumoAbi.h. See docs/host-abi.md. */
#ifndef KFERROX_LUMO_LUMONOTAABI_H
#define KFERROX_LUMO_LUMONOTAABI_H

#include "host/LumoAbi.h"

/* One parameter of a query: its name (without the colon), its value as text, and how the
 * server takes the value. */
enum { LUMO_PARAM_TEXTO = 0, LUMO_PARAM_ENTERO = 1, LUMO_PARAM_NUMERO = 2 };
typedef struct LumoNotaParametro {
    const LumoWChar *nombre;
    const LumoWChar *valor;
    int32_t tipo;
} LumoNotaParametro;

/* The notes dataset's remote server, as the module lends it for the length of the call.
 * `size` is sizeof(LumoNotaServidor) of the caller, so fields added later at the end are read
 * only when the caller knows them. */
typedef struct LumoNotaServidor {
    uint32_t size;
    void *context;
    /* Runs `commandText` through provider `provider` with the parameters given. Answers a new
     * counted string with the rows as an XML data packet (docs/data-packet.md), which the
     * library frees with LumoSysFreeString; on failure answers null and stores a new counted
     * string with the reason in *error (when error is not null). */
    LumoBStr (*AbrirConsulta)(void *context, const LumoWChar *provider, const LumoWChar *commandText,
                              const LumoNotaParametro *parametros, int32_t cuantos, LumoBStr *error);
    /* The number of the note on screen (RMT_NOTA), 0 when there is none: the library prints
     * that note, or every note the query selects when 0. */
    int32_t rmtNota;
} LumoNotaServidor;

/* applicationWindow: the asking window's native handle (0: none). The texts are the user code,
 * the form name, the field name, the theme, the alias name and the notes query's command text.
 * Returns when the preview is closed. */
LUMO_API void PImprimirNota(LumoWindowHandle applicationWindow, const LumoNotaServidor *servidor,
                            const LumoWChar *usuario, const LumoWChar *forma, const LumoWChar *campo,
                            const LumoWChar *tema, const LumoWChar *alias, const LumoWChar *commandText);

typedef void (*LumoImprimirNotaFn)(LumoWindowHandle applicationWindow, const LumoNotaServidor *servidor,
                                   const LumoWChar *usuario, const LumoWChar *forma, const LumoWChar *campo,
                                   const LumoWChar *tema, const LumoWChar *alias,
                                   const LumoWChar *commandText);

#endif
