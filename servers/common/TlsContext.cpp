/*
 * Builds the server side of TLS from PEM files and hands out one OpenSSL session per socket. Load
 * checks that the files can be read, fills a single SSL_CTX step by step and throws at the first
 * file it cannot use, with a message that names the option or the file. NewSession then creates
 * its sessions from that shared context. The reasons OpenSSL gives come through TakeTlsError,
 * which empties the error queue the library keeps for each thread.
 */
#include "servers/common/TlsContext.h"

#include "core/Errors.h"

#include <QFile>
#include <QFileInfo>

#include <openssl/err.h>
#include <openssl/ssl.h>

namespace kferrox::servers {

using namespace Qt::StringLiterals;

namespace {

// Tells a missing file from an unreadable one before OpenSSL sees it. A folder passes the first
// test and fails the second, since it exists but is not a file.
void RequireReadable(const QString &role, const QString &option, const QString &file)
{
    const QFileInfo info(file);
    if (!info.exists())
        throw Exception(u"%1 %2 de %3 no existe"_s.arg(role, file, option));
    if (!info.isFile() || !info.isReadable())
        throw Exception(u"%1 %2 de %3 no se puede leer (compruebe sus permisos)"_s.arg(role, file, option));
}

} // namespace

// Joins the queued reasons oldest first, with "; " between them. A reason that is queued twice
// appears once.
QString TakeTlsError(const QString &fallback)
{
    QString text;
    while (const unsigned long code = ERR_get_error()) {
        char buffer[256];
        ERR_error_string_n(code, buffer, sizeof buffer);
        // A code without a registered reason gives null here, and the longer text in the buffer is
        // used instead.
        const char *reason = ERR_reason_error_string(code);
        const QString part = QString::fromUtf8(reason ? reason : buffer);
        if (text.split(u"; "_s).contains(part))
            continue;
        if (!text.isEmpty())
            text += u"; "_s;
        text += part;
    }
    return text.isEmpty() ? fallback : text;
}

std::shared_ptr<const TlsContext> TlsContext::Load(const TlsFiles &files)
{
    RequireReadable(u"El certificado"_s, u"--tls-cert"_s, files.Certificate);
    RequireReadable(u"La clave"_s, u"--tls-key"_s, files.Key);
    if (!files.ClientCa.isEmpty())
        RequireReadable(u"El certificado de la autoridad"_s, u"--tls-client-ca"_s, files.ClientCa);

    // The pointer owns the context before anything is loaded into it, so a throw further down
    // frees the SSL_CTX through the destructor.
    std::shared_ptr<TlsContext> context(new TlsContext);
    // An error left on this thread by an earlier call would otherwise appear in the messages
    // below.
    ERR_clear_error();
    context->FContext = SSL_CTX_new(TLS_server_method());
    SSL_CTX *ctx = context->FContext;
    if (!ctx)
        throw EOutOfResources(TakeTlsError(u"OpenSSL no pudo preparar TLS"_s));
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    SSL_CTX_set_options(ctx, SSL_OP_NO_RENEGOTIATION | SSL_OP_CIPHER_SERVER_PREFERENCE);
    // A worker's write may stop half way (the client reads slowly) and resume from a moved buffer.
    SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);

    // A key with a passphrase fails with a message instead of asking on a terminal.
    SSL_CTX_set_default_passwd_cb(ctx, [](char *, int, int, void *) { return 0; });
    const QByteArray certificate = QFile::encodeName(files.Certificate);
    const QByteArray key = QFile::encodeName(files.Key);
    if (SSL_CTX_use_certificate_chain_file(ctx, certificate.constData()) != 1)
        throw Exception(u"El certificado %1 de --tls-cert no es un certificado PEM válido: %2"_s.arg(
            files.Certificate, TakeTlsError(u"formato desconocido"_s)));
    if (SSL_CTX_use_PrivateKey_file(ctx, key.constData(), SSL_FILETYPE_PEM) != 1)
        throw Exception(u"La clave %1 de --tls-key no es una clave privada PEM sin contraseña: %2"_s.arg(
            files.Key, TakeTlsError(u"formato desconocido"_s)));
    if (SSL_CTX_check_private_key(ctx) != 1)
        throw Exception(u"La clave %1 no corresponde al certificado %2: %3"_s.arg(
            files.Key, files.Certificate, TakeTlsError(u"no coinciden"_s)));

    if (!files.ClientCa.isEmpty()) {
        const QByteArray clientCa = QFile::encodeName(files.ClientCa);
        // The same file serves twice: its subject names are sent to clients to show which
        // authorities are accepted, and its certificates verify what the clients present.
        STACK_OF(X509_NAME) *names = SSL_load_client_CA_file(clientCa.constData());
        if (!names || SSL_CTX_load_verify_locations(ctx, clientCa.constData(), nullptr) != 1) {
            if (names)
                sk_X509_NAME_pop_free(names, X509_NAME_free);
            throw Exception(u"El certificado de la autoridad %1 de --tls-client-ca no es un certificado PEM "
                            u"válido: %2"_s.arg(files.ClientCa, TakeTlsError(u"formato desconocido"_s)));
        }
        // The context takes ownership of the names here, so only the failure path above frees
        // them.
        SSL_CTX_set_client_CA_list(ctx, names);
        // Refused in the handshake: a client without a certificate of that authority never
        // reaches a handler.
        SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
        // Resumed sessions of verified clients need an identity of their own.
        static constexpr unsigned char kSessionContext[] = "kferrox";
        // The length leaves out the literal's closing zero: "kferrox" counts as 7 bytes.
        SSL_CTX_set_session_id_context(ctx, kSessionContext, sizeof kSessionContext - 1);
        context->FRequiresClient = true;
    }
    return context;
}

TlsContext::~TlsContext()
{
    SSL_CTX_free(FContext);
}

// The caller owns the session and frees it with SSL_free. The socket stays the caller's too:
// SSL_set_fd does not make the session close it.
SSL *TlsContext::NewSession(int socket) const
{
    SSL *ssl = SSL_new(FContext);
    if (!ssl)
        return nullptr;
    if (SSL_set_fd(ssl, socket) != 1) {
        SSL_free(ssl);
        return nullptr;
    }
    SSL_set_accept_state(ssl);
    return ssl;
}

} // namespace kferrox::servers
