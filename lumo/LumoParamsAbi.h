/* libLumoParams.so: the launch marker that the host's menu leaves for the program it starts.
 * C calling convention; texts as in host/LumoAbi.h. See docs/host-abi.md. */
#ifndef KFERROX_LUMO_LUMOPARAMSABI_H
#define KFERROX_LUMO_LUMOPARAMSABI_H

#include "host/LumoAbi.h"

/* Stores in *value a new counted string with the marker (empty when none is stored); the
 * caller frees it with LumoSysFreeString. Whatever *value held is not freed. */
LUMO_API void GetParams(LumoBStr *value);
/* Replaces the stored marker. `value` is null-terminated UTF-16 (a counted string will do);
 * null stores the empty marker. */
LUMO_API void SetParams(const LumoWChar *value);

typedef void (*LumoGetParamsFn)(LumoBStr *value);
typedef void (*LumoSetParamsFn)(const LumoWChar *value);

#endif
