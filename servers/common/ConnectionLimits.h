#pragma once
// How long and how much a connection of the reference servers may take (docs/connections.md).
// Idle kept-alive connections and requests whose headers are still arriving wait in one event
// loop and hold no worker; a worker takes a connection only once a whole header is in, and
// gives it back when the request is answered. How long an idle connection is kept is the
// server's keep-alive timeout (set_keep_alive_timeout, 120 s unless a server sets another).

#include <QtGlobal>

#include <cstddef>

namespace kferrox::servers {

struct ConnectionLimits {
    int HeaderTimeoutMs = 20000;     // from a request's first byte to the end of its headers
    int InactivityTimeoutMs = 30000; // no byte either way in the middle of a request
    int BodyTimeoutMs = 60000;       // a body's deadline: this, plus one second per MiB declared
    int WriteTimeoutMs = 60000;      // an answer the client does not read
    qsizetype MaxHeaderBytes = 64 * 1024;
    // After an answer, how long the worker waits on the connection for the client's next request
    // before handing the connection to the event loop; only while another worker is free, and
    // given up as soon as other connections wait for a worker. A client that calls again soon
    // (the module's calls of one file, around its upload) is then served without two thread
    // wake-ups. 0: never.
    int LingerMs = 25;
    int MaxConnections = 20000; // beyond, new connections are closed at once
    int MaxPerAddress = 64;     // open connections of one client address; beyond, refused at once
    // A request body is read by the event loop until it is whole (up to LargeBody; a larger one is
    // read by its worker while it holds a large-body slot). Either way a body that brings fewer
    // than MinBodyBytes (or the rest of it) in a window of BodyRateWindowMs is cut.
    qint64 MinBodyBytes = 64 * 1024;
    int BodyRateWindowMs = 10000;
    // Bytes of the bodies the event loop is reading, together (as declared). A body that does
    // not fit waits unread, up to BodyWaitMs, for others to end (then 503); one body alone
    // always fits. A body that comes whole with its header needs no room.
    qint64 LoopBodyBytes = 256 << 20;
    qint64 LargeBody = 8 << 20; // a body above this takes one of LargeBodySlots while served
    int LargeBodySlots = 4;
    // Bytes of large bodies (as declared) served at once; 0: no limit but the slots. A request
    // beyond it waits up to BodyWaitMs for its turn, then is answered 503 unread. A body larger
    // than the whole budget is served when no other large body is.
    qint64 BodyBudget = 0;
    int BodyWaitMs = 30000;
};

} // namespace kferrox::servers
