#pragma once
// The application server's generic entry point as the windows reach it: `Generic` takes
// the request [function name, inputs...] and gives back the response [error text,
// outputs...], both by reference, and returns the call's integer result. The
// application-server connection provides it; tests answer it themselves.

#include "core/Variant.h"

namespace kferrox {

class SDCOMConnection;

class IRemoteFunctions {
public:
    virtual ~IRemoteFunctions() = default;
    // Raises whatever the transport or the server raises.
    virtual int Generic(Variant &request, Variant &response) = 0;
};

// Generic on the application server behind the suite's connection (connecting first
// when needed).
class TKAppServerFunctions : public IRemoteFunctions {
public:
    explicit TKAppServerFunctions(SDCOMConnection &connection) : FConnection(connection) {}
    int Generic(Variant &request, Variant &response) override;

private:
    SDCOMConnection &FConnection;
};

} // namespace kferrox
