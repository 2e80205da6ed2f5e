#pragma once
// The operations the reference document store implements, on top of a DocumentStore. One call
// per request: it reads the parsed message and answers a SOAP envelope (or a fault).

#include "servers/common/StoreTicket.h"
#include "servers/docstore/DocumentStore.h"
#include "servers/docstore/RequestReceiver.h"
#include "soap/SoapServer.h"

#include <QString>

#include <memory>

namespace kferrox {

// Outcome codes of the store (DESCRIPCION_SALIDA explains each).
enum DocStoreCode {
    CodeOk = 0,
    CodeNotFound = 1,
    CodeBadRequest = 2,
    CodeTooLarge = 3,
    CodeNoSigningProvider = 4,
    CodeStoreFailure = 5,
    CodeNoTicket = 6, // --require-ticket: no valid ticket of the company the request names
};

struct DocStoreReply {
    SoapAnswer Answer;
    std::shared_ptr<void> KeepAlive; // what the answer's body refers to (a mapped file)
    QString Operation;
    QString Summary; // for the request log: key values and outcome, never file contents
};

class DocStoreService {
public:
    DocStoreService(DocumentStore &store, qint64 maxSize, bool multipart);

    qint64 MaxSize() const { return FMaxSize; }
    // Before serving: requests that name a company need a valid ticket of it, signed with `key`.
    void RequireTickets(std::shared_ptr<const servers::StoreTicketKey> key) { FTicketKey = std::move(key); }
    std::unique_ptr<RequestReceiver> NewReceiver() const;
    DocStoreReply Handle(const QByteArray &soapAction, RequestReceiver &receiver);
    // A reply for a request that could not be read at all.
    DocStoreReply Fault(const QString &code, const QString &text) const;

private:
    struct Context;
    void Outcome(Context &context, int code, const QString &text) const;
    void Online(Context &context) const;
    void Upload(Context &context, bool migrate) const;
    void List(Context &context) const;
    void GetFile(Context &context) const;
    void Drop(Context &context, bool all) const;
    // Raises the refusal when tickets are required and the request has none good for its company.
    void CheckTicket(const Context &context) const;

    DocumentStore &FStore;
    qint64 FMaxSize;
    bool FMultipart;
    std::shared_ptr<const servers::StoreTicketKey> FTicketKey;
};

} // namespace kferrox
