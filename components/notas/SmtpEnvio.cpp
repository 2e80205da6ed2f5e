/*
 * Sends one plain-text mail with attachments through libcurl. EnviarSmtp checks the server and
 * recipient, loads the files, fills the curl handle with connection options, envelope, headers and
 * MIME parts, and then runs the transfer. Missing settings and transfer failures come back as a
 * stage, a class and a text in the result, while an unreadable attachment or a missing curl handle
 * throws. Curl keeps pointers to the lists, the MIME tree and the error buffer, so these must stay
 * alive until the transfer ends.
 */
#include "components/notas/SmtpEnvio.h"

#include "core/Errors.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QUuid>

#include <curl/curl.h>

#include <memory>

namespace kferrox::notas {

using namespace Qt::StringLiterals;

namespace {

// The first limit covers connecting only; the second covers the whole operation, connecting
// included, so large attachments must fit in it.
constexpr long kConexionSegundos = 20;
constexpr long kEnvioSegundos = 300;

// One deleter serves the three kinds of curl object; the pointer type picks the matching release
// call.
struct CurlLibre {
    void operator()(CURL *curl) const { curl_easy_cleanup(curl); }
    void operator()(curl_mime *mime) const { curl_mime_free(mime); }
    void operator()(curl_slist *list) const { curl_slist_free_all(list); }
};

bool EsAscii(const QString &texto)
{
    // Accepts 32 to 126 and the tab; other control characters, 127 and anything above make the
    // text need encoding.
    for (QChar c : texto)
        if (c.unicode() > 126 || (c.unicode() < 32 && c != u'\t'))
            return false;
    return true;
}

// An address as the envelope takes it: without blanks and line breaks.
QByteArray Direccion(const QString &cuenta)
{
    QString limpia = cuenta.trimmed();
    // Angle brackets go because the caller adds its own pair: "<ana>" becomes "ana" here and
    // "<ana>" again there, not "<<ana>>".
    limpia.remove(u'\r').remove(u'\n').remove(u'<').remove(u'>');
    return limpia.toUtf8();
}

// Picks out failures to reach the server or to set up its TLS. The remaining codes, a rejected
// login and a timeout among them, count as failures of the sending stage.
bool FallaDeConexion(CURLcode code)
{
    switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ISSUER_ERROR:
        return true;
    default:
        return false;
    }
}

QString ClaseDeFalla(CURLcode code)
{
    switch (code) {
    case CURLE_LOGIN_DENIED:
    case CURLE_AUTH_ERROR:
        return u"ESmtpAutenticacion"_s;
    case CURLE_UPLOAD_FAILED:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
        return u"ESmtpRespuesta"_s;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_CACERT_BADFILE:
        return u"ESmtpTls"_s;
    case CURLE_OPERATION_TIMEDOUT:
        return u"ESmtpTiempo"_s;
    // Name lookup and connection failures end here, as do the TLS codes not listed above, although
    // FallaDeConexion places them in the connection stage.
    default:
        return u"ESmtpError"_s;
    }
}

// A server may echo what it was sent; the password never leaves in a message.
QString SinClave(QString texto, const QString &clave)
{
    // Replacing an empty string would insert the mask between the characters of the text, so an
    // empty password is skipped.
    if (!clave.isEmpty())
        texto.replace(clave, u"********"_s);
    return texto.trimmed();
}

// Loads the whole file into memory. The exception is not caught in EnviarSmtp, so it reaches that
// function's caller instead of becoming a result.
QByteArray LeerAdjunto(const TAdjuntoCorreo &adjunto)
{
    QFile archivo(adjunto.Ruta);
    if (!archivo.open(QIODevice::ReadOnly))
        throw EInOutError(
            u"No se puede leer el archivo de la nota \"%1\" (%2). Corrija su ruta en la página "
            "Archivos o quítelo de la nota y guárdela de nuevo."_s.arg(adjunto.Ruta, archivo.errorString()));
    return archivo.readAll();
}

QByteArray FechaRfc5322()
{
    const QDateTime ahora = QDateTime::currentDateTime();
    // The sign is written apart and the digits come from the absolute value: an offset of -18000
    // seconds is -300 minutes and gives "-0500", while 19800 seconds gives "+0530".
    const int minutos = ahora.offsetFromUtc() / 60;
    const QString zona = u"%1%2%3"_s.arg(QChar(minutos < 0 ? u'-' : u'+'))
                             .arg(qAbs(minutos) / 60, 2, 10, QChar(u'0'))
                             .arg(qAbs(minutos) % 60, 2, 10, QChar(u'0'));
    // The C locale keeps day and month names in English, as mail headers require, whatever the
    // user's language.
    return (QLocale::c().toString(ahora, u"ddd, dd MMM yyyy hh:mm:ss "_s) + zona).toLatin1();
}

} // namespace

QByteArray EncabezadoMime(const QString &texto)
{
    QString limpio = texto;
    // Line breaks become blanks, so a subject or name cannot end its header line and begin
    // another.
    limpio.replace(u'\r', u' ').replace(u'\n', u' ');
    if (EsAscii(limpio))
        return limpio.toLatin1();
    // Text beyond ASCII becomes a Base64 encoded word: "Año" gives "=?UTF-8?B?QcOxbw==?=".
    return "=?UTF-8?B?" + limpio.toUtf8().toBase64() + "?=";
}

TResultadoEnvio EnviarSmtp(const TConfigCorreo &config, const TCredencialSmtp &credencial,
                           const TMensajeCorreo &mensaje)
{
    TResultadoEnvio resultado;
    // Fills the shared result and returns it, so each failure can leave in one statement. The text
    // passes through SinClave here, which covers the server's replies too.
    auto fallar = [&](TResultadoEnvio::TEtapa etapa, const QString &clase, const QString &texto) {
        resultado.Etapa = etapa;
        resultado.Clase = clase;
        resultado.Mensaje = SinClave(texto, credencial.Clave);
        return resultado;
    };
    if (config.Servidor.trimmed().isEmpty())
        return fallar(TResultadoEnvio::TEtapa::Conexion, u"ESmtpConfiguracion"_s,
                      u"No hay servidor de correo: escriba SERVIDOR y PORT en la sección CORREO de %1."_s.arg(
                          TConfigCorreo::ArchivoTextos()));
    if (mensaje.Destinatario.trimmed().isEmpty())
        return fallar(TResultadoEnvio::TEtapa::Envio, u"ESmtpDestinatario"_s,
                      u"El usuario alterno de la nota no tiene buzón de correo: asígnele uno o elija otro "
                      "usuario alterno."_s);

    // Attachments are read first: a file that is gone stops the mail before anything is sent.
    QList<QByteArray> contenidos;
    for (const TAdjuntoCorreo &adjunto : mensaje.Adjuntos)
        contenidos.append(LeerAdjunto(adjunto));

    std::unique_ptr<CURL, CurlLibre> curl(curl_easy_init());
    if (!curl)
        throw EOutOfResources(u"No se pudo preparar el envío de correo."_s);
    CURL *c = curl.get();
    // smtps starts TLS at once, while smtp opens in plain text and can be upgraded by the UsaTLS
    // option below.
    QByteArray url = config.UsaSSL ? QByteArrayLiteral("smtps://") : QByteArrayLiteral("smtp://");
    url += config.Servidor.trimmed().toUtf8();
    // A port of zero or less is left out, and curl then uses the default port of the scheme.
    if (config.Puerto > 0)
        url += ':' + QByteArray::number(config.Puerto);
    const QByteArray usuario = credencial.Usuario.toUtf8();
    const QByteArray clave = credencial.Clave.toUtf8();
    const QByteArray remitente = "<" + Direccion(mensaje.RemitenteCuenta) + ">";
    const QByteArray destinatario = "<" + Direccion(mensaje.Destinatario) + ">";
    const QByteArray archivoCA = QFile::encodeName(config.ArchivoCA);
    // Starts zeroed, so an empty first byte after the transfer means that curl wrote no details.
    char error[CURL_ERROR_SIZE] = {};

    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
    // Keeps libcurl from using signals for its timeouts, which would disturb a program with
    // several threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, kConexionSegundos);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, kEnvioSegundos);
    // The certificate must be valid and, through the value 2 below, must also name the server
    // being contacted.
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    // With no file configured, curl keeps its default certificate store.
    if (!config.ArchivoCA.isEmpty())
        curl_easy_setopt(c, CURLOPT_CAINFO, archivoCA.constData());
    // Makes TLS mandatory: if the server does not offer it, the transfer fails instead of
    // continuing in plain text.
    if (config.UsaTLS)
        curl_easy_setopt(c, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
    // With UsaExchange set, no user or password is handed to curl.
    if (!config.UsaExchange) {
        curl_easy_setopt(c, CURLOPT_USERNAME, usuario.constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, clave.constData());
    }
    // Sender and recipient are given twice: here for the envelope, which drives delivery, and
    // below as the headers the reader sees.
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, remitente.constData());
    std::unique_ptr<curl_slist, CurlLibre> destinatarios(
        curl_slist_append(nullptr, destinatario.constData()));
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, destinatarios.get());

    QList<QByteArray> encabezados{
        "Date: " + FechaRfc5322(),
        "From: " + EncabezadoMime(mensaje.RemitenteNombre) + " " + remitente,
        "To: " + destinatario,
        "Subject: " + EncabezadoMime(mensaje.Asunto),
        "Message-ID: <" + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1() + "@" +
            config.Servidor.trimmed().toUtf8() + ">",
        "MIME-Version: 1.0",
    };
    std::unique_ptr<curl_slist, CurlLibre> lista;
    // Appending returns the head of the same list, so the old pointer is released first; otherwise
    // reset would free the list it has just been given.
    for (const QByteArray &linea : encabezados)
        lista.reset(curl_slist_append(lista.release(), linea.constData()));
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, lista.get());

    std::unique_ptr<curl_mime, CurlLibre> mime(curl_mime_init(c));
    const QByteArray cuerpo = mensaje.Cuerpo.toUtf8();
    curl_mimepart *texto = curl_mime_addpart(mime.get());
    // The size is passed explicitly and curl copies the bytes, so the data may contain zeros.
    curl_mime_data(texto, cuerpo.constData(), size_t(cuerpo.size()));
    curl_mime_type(texto, "text/plain; charset=UTF-8");
    // Quoted-printable turns accented letters into ASCII and keeps lines short enough for mail
    // servers.
    curl_mime_encoder(texto, "quoted-printable");
    // contenidos was filled in the order of Adjuntos, so one index serves both content and name.
    for (qsizetype i = 0; i < mensaje.Adjuntos.size(); ++i) {
        curl_mimepart *parte = curl_mime_addpart(mime.get());
        curl_mime_data(parte, contenidos[i].constData(), size_t(contenidos[i].size()));
        curl_mime_type(parte, "application/octet-stream");
        // Only the file name is sent, without its folder. Curl copies it, so the temporary may end
        // with this statement.
        curl_mime_filename(parte, EncabezadoMime(QFileInfo(mensaje.Adjuntos[i].Ruta).fileName()).constData());
        curl_mime_encoder(parte, "base64");
    }
    curl_easy_setopt(c, CURLOPT_MIMEPOST, mime.get());

    const CURLcode code = curl_easy_perform(c);
    // On success the result goes back just as it was constructed.
    if (code == CURLE_OK)
        return resultado;
    // Curl's detailed message is preferred; the generic text for the code stands in when the
    // buffer is empty.
    const QString falla = error[0] ? QString::fromUtf8(error) : QString::fromUtf8(curl_easy_strerror(code));
    return fallar(FallaDeConexion(code) ? TResultadoEnvio::TEtapa::Conexion : TResultadoEnvio::TEtapa::Envio,
                  ClaseDeFalla(code), falla);
}

} // namespace kferrox::notas
