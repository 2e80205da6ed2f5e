/*
 * Turns a SOAPAction header into an operation name and a response envelope into an answer; a fault
 * is packed like any other answer and only then gets its own status.
 */
#include "soap/SoapServer.h"

#include "soap/MimeMultipart.h"

namespace kferrox {

QString OperationFromSoapAction(const QByteArray &soapActionHeader, const QString &actionPrefix)
{
    QString action = QString::fromUtf8(soapActionHeader.trimmed());
    // The size check keeps a lone quote, which both starts and ends the text, from being cut.
    if (action.size() >= 2 && action.startsWith(u'"') && action.endsWith(u'"'))
        action = action.mid(1, action.size() - 2);
    if (!action.startsWith(actionPrefix))
        return {};
    return action.mid(actionPrefix.size());
}

SoapAnswer MakeSoapAnswer(const SoapEnvelope &response, bool multipart)
{
    SoapAnswer answer;
    if (!multipart) {
        answer.ContentType = SoapContentType;
        answer.Body = response.ToSource();
        return answer;
    }
    // The content type goes along to be filled in; nothing else sets it on this path.
    answer.Body.AppendMarkup(WriteMultipartRelated(response.ToXml(), answer.ContentType));
    return answer;
}

SoapAnswer MakeSoapFaultAnswer(const QString &faultCode, const QString &faultString, bool multipart)
{
    SoapAnswer answer = MakeSoapAnswer(SoapEnvelope::Fault(faultCode, faultString), multipart);
    answer.Status = 500;
    return answer;
}

} // namespace kferrox
