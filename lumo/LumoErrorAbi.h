/* libLumoError.so: shows an error of a module window to the user.
 * C calling convention; texts as in host/LumoAbi.h. See docs/host-abi.md. */
#ifndef KFERROX_LUMO_LUMOERRORABI_H
#define KFERROX_LUMO_LUMOERRORABI_H

#include "host/LumoAbi.h"

/* The error object. The module fills it for the length of the call; texts are null-terminated
 * UTF-16, null reads as empty. `size` is sizeof(LumoErrorObject) of the caller, so fields
 * added later at the end are read only when the caller knows them. */
typedef struct LumoErrorObject {
    uint32_t size;
    const LumoWChar *className; /* the error's class, e.g. EConvertError */
    const LumoWChar *message;
} LumoErrorObject;

/* parentWindow: the module window's native handle (0: none); title: its title; kind: one
 * letter, R resources, D database, C conversion, X any other error, G no error object; e may
 * be null (kind G); flag is 0. Returns when the user has closed the dialog. */
LUMO_API void PGnMostrarError(LumoWindowHandle parentWindow, const LumoWChar *title, const LumoWChar *kind,
                              const LumoErrorObject *e, int32_t flag);

typedef void (*LumoMostrarErrorFn)(LumoWindowHandle parentWindow, const LumoWChar *title,
                                   const LumoWChar *kind, const LumoErrorObject *e, int32_t flag);

#endif
