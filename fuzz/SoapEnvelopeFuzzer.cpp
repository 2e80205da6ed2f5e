// SOAP 1.1 messages as both sides read them: the whole message at once, the same bytes fed
// in pieces with the base64 payload streamed to a decoder (as the document store receives an
// upload), then the document store's and the translation service's body readers over the
// parsed body. The first byte chooses the size of the pieces.

#include "FuzzInput.h"

#include "core/Errors.h"
#include "docstore/MTOMOperations.h"
#include "docstore/WireRecord.h"
#include "language/SKWsAesml.h"
#include "soap/Base64Stream.h"
#include "soap/SoapReader.h"

using namespace Qt::StringLiterals;
using namespace kferrox;
using fuzz::Try;

namespace {

void ReadStreamed(QByteArrayView xml, qsizetype piece)
{
    SoapStreamReader reader;
    reader.SetKeptLimit(1 << 20);
    Base64Decoder decoder([](QByteArrayView) {});
    reader.SetTextSinkChooser([&](const SoapNode &element, const QList<const SoapNode *> &) -> SoapTextSink {
        if (element.Name != u"P_ObjectFileSOAP"_s)
            return {};
        return [&](QByteArrayView text) { decoder.Feed(text); };
    });
    try {
        for (qsizetype at = 0; at < xml.size(); at += piece)
            reader.AddData(xml.sliced(at, qMin(piece, xml.size() - at)));
        reader.Finish();
        decoder.Finish();
    } catch (const Exception &) {
    }
}

void ReadBodies(const SoapMessage &message)
{
    Try([&] { message.ThrowIfFault(); });
    const SoapNode *wrapper = message.BodyElement();
    if (!wrapper)
        return;
    for (const TMTOMOperation &operation : MTOMOperations()) {
        if (wrapper->Name == operation.RequestElement()) {
            if (operation.IsMessageStyle())
                Try([&] { operation.Message->Create()->ReadFields(*wrapper); });
            else
                Try([&] { ReadMTOMRequest(operation, *wrapper); });
        }
        if (wrapper->Name == operation.ResponseElement()) {
            if (operation.IsMessageStyle())
                Try([&] {
                    auto record = operation.Message->Create();
                    ReadMTOMMessage(operation, message, *record);
                });
            else if (operation.ResultKind == TWireKind::Bytes)
                Try([&] { ReadMTOMBytes(operation, message); });
            else
                Try([&] { ReadMTOMOutcome(operation, message); });
        }
    }
    const QString operation =
        wrapper->Name.endsWith(u"Response"_s) ? wrapper->Name.chopped(8) : wrapper->Name;
    Try([&] { AesmlWire::ReadArrayRequest(*wrapper); });
    Try([&] { AesmlWire::ReadArrayResponse(operation, *wrapper); });
    Try([&] { AesmlWire::ReadEspecificationRequest(*wrapper); });
    Try([&] { AesmlWire::ReadTranslateByAPIRequest(*wrapper); });
    Try([&] { AesmlWire::ReadServiceResponse(operation, *wrapper); });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray xml = fuzz::Bytes(data + 1, size - 1);
    ReadStreamed(xml, 1 + data[0] % 64);
    try {
        ReadBodies(ParseSoapMessage(xml));
    } catch (const Exception &) {
    }
    return 0;
}
