/*
 * Splits multipart/related packages into their parts and wraps a SOAP envelope as a package of one
 * part. ParseMultipartRelated takes the boundary from the content type, cuts the body at the
 * delimiter lines, lets ParsePart separate headers from content, and then finds the root part.
 * ParsePart stores header names in lower case, which the look-ups rely on, and content ids are
 * compared without their angle brackets. WriteMultipartRelated produces body and content type
 * together, and the two must be sent as a pair because both carry the boundary.
 */
#include "soap/MimeMultipart.h"

#include "soap/SoapErrors.h"

#include <QUuid>

using namespace Qt::StringLiterals;

namespace kferrox {

// The comparison is exact, so the name must be passed in lower case. The first match wins, and an
// absent header looks the same as an empty one.
QByteArray MimePart::HeaderValue(const QByteArray &lowerCaseName) const
{
    for (const auto &[name, value] : Headers) {
        if (name == lowerCaseName)
            return value;
    }
    return {};
}

QByteArray MimePart::ContentId() const
{
    QByteArray id = HeaderValue("content-id").trimmed();
    if (id.startsWith('<') && id.endsWith('>'))
        id = id.mid(1, id.size() - 2);
    return id;
}

// The id is expected without angle brackets. The pointer leads into Parts, so it is valid only
// while that list is unchanged; nullptr means no match.
const MimePart *MultipartRelated::FindByContentId(const QByteArray &contentId) const
{
    for (const MimePart &part : Parts) {
        if (part.ContentId() == contentId)
            return &part;
    }
    return nullptr;
}

bool IsMultipartRelated(const QByteArray &contentType)
{
    return contentType.trimmed().toLower().startsWith("multipart/related");
}

QByteArray HeaderParameter(const QByteArray &headerValue, const QByteArray &name)
{
    // Parameters follow the media type, separated by ';', values quoted or not.
    qsizetype i = headerValue.indexOf(';');
    // Each round starts on a ';' and reads one name and value; i turns -1 when no further ';'
    // follows, which ends the loop.
    while (i >= 0 && i < headerValue.size()) {
        ++i;
        while (i < headerValue.size() && (headerValue.at(i) == ' ' || headerValue.at(i) == '\t'))
            ++i;
        const qsizetype eq = headerValue.indexOf('=', i);
        if (eq < 0)
            return {};
        const QByteArray key = headerValue.mid(i, eq - i).trimmed().toLower();
        i = eq + 1;
        QByteArray value;
        // A quoted value is read up to its closing quote, so it may contain ';': boundary="a;b"
        // gives a;b. A backslash is dropped and the character after it taken as it stands.
        if (i < headerValue.size() && headerValue.at(i) == '"') {
            ++i;
            while (i < headerValue.size() && headerValue.at(i) != '"') {
                if (headerValue.at(i) == '\\' && i + 1 < headerValue.size())
                    ++i;
                value += headerValue.at(i++);
            }
            i = headerValue.indexOf(';', i);
        } else {
            const qsizetype end = headerValue.indexOf(';', i);
            value = headerValue.mid(i, end < 0 ? -1 : end - i).trimmed();
            i = end;
        }
        if (key == name.toLower())
            return value;
    }
    return {};
}

namespace {
[[noreturn]] void Fail(const QString &what)
{
    throw ESOAPMessageError(u"El paquete MIME multipart/related recibido no es válido: %1"_s.arg(what));
}

MimePart ParsePart(const QByteArray &raw)
{
    MimePart part;
    // The first blank line ends the headers. Line ends of a bare LF are accepted when no CRLF pair
    // is found.
    qsizetype headerEnd = raw.indexOf("\r\n\r\n");
    qsizetype bodyStart = headerEnd + 4;
    if (headerEnd < 0) {
        headerEnd = raw.indexOf("\n\n");
        bodyStart = headerEnd + 2;
    }
    // Tested before the missing-separator error, because a part such as CRLF plus "abc" has no
    // headers and no second line break, yet is valid with the body "abc".
    if (raw.startsWith("\r\n") || raw.startsWith("\n")) {
        // A part without headers.
        part.Body = raw.mid(raw.startsWith("\r\n") ? 2 : 1);
        return part;
    }
    if (headerEnd < 0)
        Fail(u"una parte no separa sus cabeceras del contenido"_s);
    const QList<QByteArray> lines = raw.left(headerEnd).split('\n');
    for (QByteArray line : lines) {
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        const qsizetype colon = line.indexOf(':');
        // Covers a line without a colon (-1) and one with an empty name (0). The split is at the
        // first colon, so a value may contain more of them.
        if (colon <= 0)
            Fail(u"cabecera de parte mal formada"_s);
        part.Headers.append({line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed()});
    }
    part.Body = raw.mid(bodyStart);
    return part;
}
} // namespace

MultipartRelated ParseMultipartRelated(const QByteArray &contentType, const QByteArray &body)
{
    const QByteArray boundary = HeaderParameter(contentType, "boundary");
    if (boundary.isEmpty())
        Fail(u"el tipo de contenido no indica el separador (boundary)"_s);
    const QByteArray delimiter = "--" + boundary;
    // After the very start of the body, a delimiter counts only at the beginning of a line, so the
    // same text inside a line of content does not end a part.
    const QByteArray lineDelimiter = "\n" + delimiter;

    MultipartRelated package;
    qsizetype at = body.startsWith(delimiter) ? 0 : body.indexOf(lineDelimiter);
    if (at < 0)
        Fail(u"no aparece el separador"_s);
    // A positive position is that of the line break before the delimiter, with a preamble skipped;
    // one step more reaches the dashes, where the loop expects `at` to be.
    if (at > 0)
        at += 1;
    bool closed = false;
    while (true) {
        qsizetype contentStart = at + delimiter.size();
        // Two dashes right after the boundary mark the closing delimiter. The other exits from the
        // loop leave closed false, so a body cut short is reported and not returned in part.
        if (body.mid(contentStart, 2) == "--") {
            closed = true;
            break;
        }
        // The rest of the delimiter line (transport padding) ends with the line break.
        const qsizetype lineEnd = body.indexOf('\n', contentStart);
        if (lineEnd < 0)
            break;
        contentStart = lineEnd + 1;
        const qsizetype next = body.indexOf(lineDelimiter, contentStart);
        if (next < 0)
            break;
        qsizetype contentEnd = next;
        // The line break before a delimiter belongs to the delimiter, not to the content; leaving
        // the CR in would add a byte to a binary attachment. The first test keeps an empty part
        // from reaching back before its start.
        if (contentEnd > contentStart && body.at(contentEnd - 1) == '\r')
            --contentEnd;
        package.Parts.append(ParsePart(body.mid(contentStart, contentEnd - contentStart)));
        at = next + 1;
    }
    if (!closed)
        Fail(u"falta el separador final"_s);
    if (package.Parts.isEmpty())
        Fail(u"no contiene partes"_s);

    // Brackets are removed to match what ContentId() returns. Without a start parameter RootIndex
    // is left untouched.
    QByteArray start = HeaderParameter(contentType, "start").trimmed();
    if (start.startsWith('<') && start.endsWith('>'))
        start = start.mid(1, start.size() - 2);
    if (!start.isEmpty()) {
        package.RootIndex = -1;
        // The loop runs to the end, so among parts with the same id the last becomes the root.
        for (qsizetype i = 0; i < package.Parts.size(); ++i) {
            if (package.Parts.at(i).ContentId() == start)
                package.RootIndex = i;
        }
        if (package.RootIndex < 0)
            Fail(
                u"ninguna parte tiene el Content-ID de la parte raíz (%1)"_s.arg(QString::fromLatin1(start)));
    }
    return package;
}

QByteArray WriteMultipartRelated(const QByteArray &soapXml, QByteArray &contentType)
{
    // A fresh UUID makes it practically impossible for the envelope to contain the delimiter, so
    // the XML is not searched for it. The ':' in the boundary is why it is quoted in the content
    // type.
    const QByteArray uuid = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    const QByteArray boundary = "uuid:" + uuid;
    const QByteArray rootId = "root." + uuid + "@kferrox";
    contentType =
        "multipart/related; type=\"text/xml\"; boundary=\"" + boundary + "\"; start=\"<" + rootId + ">\"";
    QByteArray body;
    // The text around the envelope comes to 233 bytes, so 256 spares a second allocation.
    body.reserve(soapXml.size() + 256);
    body += "--" + boundary + "\r\n";
    body += "Content-ID: <" + rootId + ">\r\n";
    body += "Content-Transfer-Encoding: 8bit\r\n";
    body += "Content-Type: text/xml; charset=utf-8\r\n\r\n";
    body += soapXml;
    body += "\r\n--" + boundary + "--\r\n";
    return body;
}

} // namespace kferrox
