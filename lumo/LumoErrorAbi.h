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

/* Unattended runs (a script, no one at the screen): a host sets it before loading a module;
 * PGnMostrarError then writes each error to standard error instead of waiting in a dialog. The
 * count says how many errors were reported since the library was loaded, shown or not. */
LUMO_API void LumoErrorSetUnattended(int32_t unattended);
LUMO_API int32_t LumoErrorIsUnattended(void);
LUMO_API int32_t LumoErrorCount(void);

typedef void (*LumoErrorSetUnattendedFn)(int32_t unattended);
typedef int32_t (*LumoErrorIsUnattendedFn)(void);
typedef int32_t (*LumoErrorCountFn)(void);

#endif
