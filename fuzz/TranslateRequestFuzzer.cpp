// The translation service as it answers a request: the first line is the SOAPAction header,
// the rest the body. Every request gets an answer (a fault at worst); nothing may escape.
// The definitions are those the service ships, copied to a temporary folder.

#include "FuzzInput.h"

#include "servers/translate/DefinitionStore.h"
#include "servers/translate/TranslateService.h"

#include <QDir>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace kferrox;

namespace {

const TranslateService &Service()
{
    static const TranslateService service = [] {
        TranslateService s(DefinitionStore(QStringLiteral(KFERROX_FUZZ_DEFINITIONS)),
                           u"http://127.0.0.1:8730/SKWsAesml.svc/soap"_s);
        s.Log = [](const QString &) {};
        return s;
    }();
    return service;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const fuzz::HeadAndBody input = fuzz::SplitFirstLine(fuzz::Bytes(data, size));
    const SoapAnswer answer = Service().Handle(input.Head, input.Body);
    if (answer.ContentType.isEmpty())
        __builtin_trap(); // every request is answered
    return 0;
}
