/*
 * Composes the user-facing messages of the SOAP exceptions, while the fault's own parts stay
 * available unchanged beside the message.
 */
#include "soap/SoapErrors.h"

using namespace Qt::StringLiterals;

namespace kferrox {

namespace {
QString FaultMessage(const QString &faultCode, const QString &faultString)
{
    if (!faultString.isEmpty())
        return faultString;
    return u"El servicio respondió con un fallo SOAP (%1) sin descripción"_s.arg(faultCode);
}
} // namespace

// The base class is initialised before the members, so FaultMessage reads both strings before
// std::move empties them. With faultstring empty, the message names the code instead.
ESOAPFault::ESOAPFault(QString faultCode, QString faultString, QString faultActor, QString detail)
    : Exception(FaultMessage(faultCode, faultString)), FFaultCode(std::move(faultCode)),
      FFaultString(std::move(faultString)), FFaultActor(std::move(faultActor)), FDetail(std::move(detail))
{
}

ESOAPHttpError::ESOAPHttpError(int status, const QString &reason, const QString &url)
    : EInOutError(
          reason.isEmpty()
              ? u"El servicio %1 respondió con el estado HTTP %2"_s.arg(url).arg(status)
              : u"El servicio %1 respondió con el estado HTTP %2 (%3)"_s.arg(url).arg(status).arg(reason)),
      FStatus(status)
{
}

} // namespace kferrox
