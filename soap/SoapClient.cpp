/*
 * Sends a SOAP request over HTTP and turns the answer into a SoapMessage. InvokeSoap streams the
 * envelope through the transport, hands the reply to ReadSoapResponse, and then decides between a
 * fault, an HTTP error and a result. ReadSoapResponse parses a plain body directly; for a
 * multipart package it parses the root part and puts the other parts' content in place of the
 * references to them.
 */
#include "soap/SoapClient.h"

#include "soap/HttpTransport.h"
#include "soap/MimeMultipart.h"
#include "soap/SoapErrors.h"
#include "soap/SoapNamespaces.h"

#include <QUrl>

using namespace Qt::StringLiterals;

namespace kferrox {

namespace {

// Replaces each xop:Include child by the base64 text of the part it names.
void ResolveXopIncludes(QList<SoapNode> &nodes, const MultipartRelated &package)
{
    for (SoapNode &node : nodes) {
        for (qsizetype i = 0; i < node.Children.size(); ++i) {
            const SoapNode &child = node.Children.at(i);
            if (!child.Is(SoapNs::Xop, u"Include"))
                continue;
            QByteArray href = child.AttributeValue(QStringView(), u"href").toUtf8();
            // A cid: URL carries the Content-ID percent-encoded, so "cid:a%40b" becomes "a@b"
            // before the lookup.
            if (href.startsWith("cid:"))
                href = QByteArray::fromPercentEncoding(href.mid(4));
            const MimePart *part = package.FindByContentId(href);
            if (!part)
                throw ESOAPMessageError(u"El mensaje hace referencia a la parte MIME %1, que no llegó"_s.arg(
                    QString::fromUtf8(href)));
            // The text goes on the parent, which then reads as if the service had sent the base64
            // inline.
            node.TextUtf8 = part->Body.toBase64();
            node.Children.removeAt(i);
            // Removal shifts the next child into slot i, so the index steps back or that child
            // would be skipped.
            --i;
        }
        ResolveXopIncludes(node.Children, package);
    }
}

} // namespace

SoapMessage ReadSoapResponse(const QByteArray &contentType, const QByteArray &body)
{
    if (!IsMultipartRelated(contentType))
        return ParseSoapMessage(body);
    const MultipartRelated package = ParseMultipartRelated(contentType, body);
    SoapMessage message = ParseSoapMessage(package.Root().Body);
    // With the root alone there is no further part to fetch content from, so the tree walk is
    // skipped.
    if (package.Parts.size() > 1) {
        ResolveXopIncludes(message.Headers, package);
        ResolveXopIncludes(message.Body, package);
    }
    return message;
}

SoapMessage InvokeSoap(const QString &url, const QString &soapAction, const SoapEnvelope &request)
{
    // This transport ends with the call, so its connection is not reused; pass one in for a series
    // of calls.
    HttpTransport transport;
    return InvokeSoap(transport, url, soapAction, request);
}

SoapMessage InvokeSoap(HttpTransport &transport, const QString &url, const QString &soapAction,
                       const SoapEnvelope &request)
{
    SoapByteSource body = request.ToSource();
    const QList<QByteArray> headers = {
        QByteArrayLiteral("Content-Type: text/xml; charset=utf-8"),
        "SOAPAction: \"" + soapAction.toUtf8() + '"',
    };
    const HttpResponse response = transport.Post(url, headers, body);
    const bool success = response.Status >= 200 && response.Status < 300;
    // A blank body cannot be parsed, so it is settled here: the status if it is an error,
    // otherwise a message error.
    if (response.Body.trimmed().isEmpty()) {
        if (!success)
            throw ESOAPHttpError(response.Status, QString::fromUtf8(response.Reason), url);
        throw ESOAPMessageError(u"El servicio %1 respondió sin ningún mensaje"_s.arg(url));
    }
    SoapMessage message;
    try {
        message = ReadSoapResponse(response.ContentType, response.Body);
    } catch (const ESOAPMessageError &) {
        // An error page in place of a SOAP answer: the status says more than the parser.
        if (!success)
            throw ESOAPHttpError(response.Status, QString::fromUtf8(response.Reason), url);
        // The status was a success, so the parser's own error is the best explanation.
        throw;
    }
    // Must come before the status check: SOAP 1.1 services send faults with HTTP 500, and testing
    // the status first would hide the fault's code and text.
    message.ThrowIfFault();
    // A readable message without a fault still counts as a failure under an error status.
    if (!success)
        throw ESOAPHttpError(response.Status, QString::fromUtf8(response.Reason), url);
    return message;
}

} // namespace kferrox
