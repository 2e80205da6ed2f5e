/* The binary interface between the host shell and libkferrox.so.
 *
 * Plain C, C calling convention of the platform (System V on x86-64), so any host that can
 * dlopen a library and look a name up can drive the module. See docs/host-abi.md.
 *
 * Texts cross in two forms:
 *  - W functions: null-terminated UTF-16; a null pointer reads as an empty string.
 *  - the others: counted wide strings (LumoBStr), laid out as COM lays out its strings:
 *    a 32-bit byte count (native byte order), then the UTF-16 code units, then a 16-bit null.
 *    A LumoBStr points at the first code unit, so it can also be read as a null-terminated
 *    string. A null LumoBStr is the empty string. Strings the module returns belong to the
 *    caller, who frees them with LumoSysFreeString; strings the module is given are copied.
 */
#ifndef KFERROX_HOST_LUMOABI_H
#define KFERROX_HOST_LUMOABI_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
typedef char16_t LumoWChar;
#define LUMO_EXTERN_C extern "C"
#else
typedef uint_least16_t LumoWChar;
#define LUMO_EXTERN_C
#endif

#if defined(__GNUC__)
#define LUMO_API LUMO_EXTERN_C __attribute__((visibility("default")))
#else
#define LUMO_API LUMO_EXTERN_C
#endif

typedef LumoWChar *LumoBStr;

/* A native window handle (the WId of the platform), wide enough for any of them. */
typedef uintptr_t LumoWindowHandle;

/* The host's answer to a termination request; `context` is what the host registered. */
typedef void (*LumoTerminateCallback)(void *context);

/* Counted wide strings. */
LUMO_API LumoBStr LumoSysAllocString(const LumoWChar *text);                     /* null-terminated copy */
LUMO_API LumoBStr LumoSysAllocStringLen(const LumoWChar *text, uint32_t length); /* length in code units */
LUMO_API uint32_t LumoSysStringLen(LumoBStr value);                              /* code units, 0 for null */
LUMO_API void LumoSysFreeString(LumoBStr value);                                 /* null is allowed */

/* Load: nine session arguments; answers the main window's handle, 0 when the load failed. */
LUMO_API LumoWindowHandle LumoLoadDll(LumoBStr arg1, LumoBStr protocolo, LumoBStr datoLogin1,
                                      LumoBStr servidor, LumoBStr usuario, LumoBStr datoLogin3,
                                      LumoBStr empresaTipo, LumoBStr filtro, LumoBStr versionFecha);
LUMO_API LumoWindowHandle LumoLoadDllW(const LumoWChar *arg1, const LumoWChar *protocolo,
                                       const LumoWChar *datoLogin1, const LumoWChar *servidor,
                                       const LumoWChar *usuario, const LumoWChar *datoLogin3,
                                       const LumoWChar *empresaTipo, const LumoWChar *filtro,
                                       const LumoWChar *versionFecha);
LUMO_API void LumoUnLoadDll(void);

/* Identity of the module's bridge server. The counted forms return a new string (caller frees);
 * the W forms store a pointer to the module's own constant text (valid while the module is
 * loaded, never freed by the caller). */
LUMO_API LumoBStr getServerGuidNet(void);
LUMO_API LumoBStr getServerNameNet(void);
LUMO_API LumoBStr getServerPublicT(void);
LUMO_API void getServerGuidNetW(const LumoWChar **value);
LUMO_API void getServerNameNetW(const LumoWChar **value);
LUMO_API void getServerPublicTW(const LumoWChar **value);

/* Size of the host's frame, in pixels. */
LUMO_API void CambiarAltura(int32_t Alto);
LUMO_API void CambiarTamano(int32_t Alto, int32_t Ancho);
LUMO_API void CambiarTamanoW(const LumoWChar *Alto, const LumoWChar *Ancho);

/* Linux additions. The module asks the host to end through the callback (it never ends the
 * host's process itself); a null callback withdraws it. The widget behind a handle the module
 * returned (a QWidget *), for a host in the same process; null when there is none. */
LUMO_API void LumoSetTerminateCallback(LumoTerminateCallback callback, void *context);
LUMO_API void *LumoWidgetFromHandle(LumoWindowHandle handle);

#endif
