// Answers of the application server as the client reads them (docs/appserver-protocol.md):
// the typed variants of a call's result and arguments, a provider packet typed by its field
// definitions, and an apply result whose rows are typed by the change log that was sent.
// A malformed answer must raise the client's conversion error, never anything else.

#include "FuzzInput.h"

#include "core/Errors.h"
#include "core/VariantJson.h"
#include "data/remote/WireCodec.h"

#include <QJsonDocument>

using namespace Qt::StringLiterals;
using namespace kferrox;
using fuzz::Try;

namespace {

// A change log with a field of every kind the dataset sends.
const QList<TDeltaRecord> &SentDelta()
{
    static const QList<TDeltaRecord> delta = [] {
        TDeltaRecord record;
        record.Kind = TUpdateKind::ukModify;
        record.Old = {{u"COD_EMPR"_s, Variant::SmallInt(1)},
                      {u"COD_EMPL"_s, Variant(qint64(42))},
                      {u"NOM_EMPL"_s, Variant(u"Ana"_s)},
                      {u"VAL_SALA"_s, Variant(1.5)},
                      {u"FEC_INGR"_s, Variant(TDateTime(45000.25))},
                      {u"IMG_FOTO"_s, Variant(QByteArray("\x01"))},
                      {u"IND_ACTI"_s, Variant(true)},
                      {u"NUM_DOCU"_s, Variant(7)}};
        record.New = {{u"NOM_EMPL"_s, Variant(u"Ana María"_s)}};
        return QList<TDeltaRecord>{record};
    }();
    return delta;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QJsonDocument document = QJsonDocument::fromJson(fuzz::Bytes(data, size));
    if (!document.isObject())
        return 0;
    const QJsonObject answer = document.object();
    Try([&] { VariantFromJson(answer.value(u"result"_s)).ToString(); });
    for (const QJsonValue &arg : answer.value(u"args"_s).toArray())
        Try([&] { VariantFromJson(arg); });
    Try([&] {
        const TProviderPacket packet = PacketFromWire(answer);
        for (const VariantArray &row : packet.Rows)
            for (const Variant &value : row)
                Try([&] { value.ToString(); });
    });
    Try([&] { ApplyResultFromWire(answer, SentDelta()); });
    return 0;
}
