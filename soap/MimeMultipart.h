#pragma once
// MIME multipart/related packages (RFC 2387), as services configured for MTOM answer:
// the root part is the SOAP message, further parts may carry binary content that the
// root refers to by Content-ID (xop:Include).

#include <QByteArray>
#include <QList>

namespace kferrox {

struct MimePart {
    QList<std::pair<QByteArray, QByteArray>> Headers; // names lower-cased, values trimmed
    QByteArray Body;

    QByteArray HeaderValue(const QByteArray &lowerCaseName) const;
    QByteArray ContentId() const; // without the angle brackets
};

struct MultipartRelated {
    QList<MimePart> Parts;
    qsizetype RootIndex = 0; // the part named by the "start" parameter, else the first
    const MimePart &Root() const { return Parts.at(RootIndex); }
    const MimePart *FindByContentId(const QByteArray &contentId) const;
};

// Whether a Content-Type header value is multipart/related.
bool IsMultipartRelated(const QByteArray &contentType);
// The value of one parameter of a header value ("boundary", "start", "type"), unquoted.
QByteArray HeaderParameter(const QByteArray &headerValue, const QByteArray &name);

// Raises ESOAPMessageError when the package has no boundary, no parts or no closing delimiter.
MultipartRelated ParseMultipartRelated(const QByteArray &contentType, const QByteArray &body);

// Packs a SOAP message as the single root part of a multipart/related package (type
// text/xml). Returns the body; contentType receives the header value to send.
QByteArray WriteMultipartRelated(const QByteArray &soapXml, QByteArray &contentType);

} // namespace kferrox
