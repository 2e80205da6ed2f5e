// Writes seeds for the harnesses whose inputs the project itself writes: every message of
// the document store's and the translation service's contracts as the clients and the
// services write them, their multipart/related form, request bodies of the application-server
// wire as the connection builds them, and a data packet. Run by scripts/fuzz.sh before the
// harnesses, beside the committed seeds of corpus/.
//
//   fuzz-seed-writer OUTPUT_DIR

#include "core/Errors.h"
#include "core/VariantJson.h"
#include "data/dataset/DataPacket.h"
#include "data/remote/WireCodec.h"
#include "docstore/MTOMHeaders.h"
#include "docstore/MTOMOperations.h"
#include "docstore/WireRecord.h"
#include "language/SKWsAesml.h"
#include "soap/MimeMultipart.h"
#include "soap/SoapEnvelope.h"
#include "soap/SoapServer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>

#include <cstdio>

using namespace Qt::StringLiterals;
using namespace kferrox;

namespace {

// Set by main before the first seed is written, and read by Seed for each path.
QString gOutput;

// The file is named after the SHA-1 of its content, so equal seeds fall on one file and running
// the program again adds no duplicates.
void Seed(const QString &harness, const QByteArray &content)
{
    const QString dir = gOutput + u'/' + harness;
    QDir().mkpath(dir);
    const QString name =
        QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha1).toHex());
    QFile file(dir + u'/' + name);
    // A short write counts as a failure too. A directory that could not be made shows up here,
    // since the file then fails to open, and the exception ends the run in main.
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        throw EInOutError(u"No se puede escribir la semilla %1"_s.arg(file.fileName()));
}

// Gives the fields fixed values chosen by their kind, so each run produces the same records.
void Fill(TWireRecord &record, int depth)
{
    const QList<TWireField> &fields = record.Type().Fields;
    for (int i = 0; i < fields.size(); ++i) {
        switch (fields.at(i).Kind) {
        case TWireKind::Int:
            record.SetInt(i, 7);
            break;
        case TWireKind::Long:
            // Too large for 32 bits, so it needs the full width of a long.
            record.SetInt(i, 123456789012);
            break;
        case TWireKind::String:
            // Holds a letter outside ASCII and characters that XML must escape.
            record.SetText(i, u"Contrato de trabajo ñ <1> & 2.pdf"_s);
            break;
        case TWireKind::Bytes:
            // The last bytes are not valid UTF-8, so the value survives only if it is carried as
            // binary.
            record.SetBytes(i, QByteArray("%PDF-1.4\n%\xe2\xe3\n"));
            break;
        case TWireKind::Enum:
            record.SetEnum(i, 1);
            break;
        case TWireKind::Record:
            // Callers start at depth 0, so records nested one and two levels down are filled and a
            // record field at depth 2 stays unset. Without the limit, a type that contains itself
            // would recurse without end.
            if (depth < 2) {
                auto inner = fields.at(i).Record->Create();
                Fill(*inner, depth + 1);
                record.SetRecord(i, std::move(inner));
            }
            break;
        }
    }
}

// Builds the header that an operation declares, with sample values. The kind None yields an empty
// list, and Xml then adds no header.
QList<SoapElement> HeaderBlocks(TMTOMHeaderKind kind)
{
    switch (kind) {
    case TMTOMHeaderKind::KEY: {
        MTOMHeaders::T_KEY_HEADER_ATACHMENT key;
        key.SetEMPRESA(1);
        key.SetGUID(u"5b8e7c0e-2f4a-4d0a-9a8e-1c2d3e4f5a6b"_s);
        return key.HeaderBlocks();
    }
    case TMTOMHeaderKind::INFO: {
        MTOMHeaders::T_KEY_DETAIL_ATACHMENT info;
        info.SetEMPRESA(1);
        info.SetKEY(12);
        info.SetCURRENT(-1);
        return info.HeaderBlocks();
    }
    case TMTOMHeaderKind::DATA: {
        MTOMHeaders::T_KEY_ATACHINFO data;
        data.SetEMPRESA(1);
        data.SetPROGRAMA(u"BIEMPDO"_s);
        data.SetTABLA(u"BI_EMPDO"_s);
        data.SetLLAVE(u"1|1012|3"_s);
        data.SetARCHIVO(u"1012_3_contrato.pdf"_s);
        data.SetTIPO(3);
        return data.HeaderBlocks();
    }
    case TMTOMHeaderKind::None:
        break;
    }
    return {};
}

QByteArray Xml(SoapElement body, const QList<SoapElement> &headers = {})
{
    SoapEnvelope envelope;
    for (const SoapElement &header : headers)
        envelope.AddHeader(header);
    envelope.AddBody(std::move(body));
    return envelope.ToXml();
}

// Turns one message into seeds for up to three harnesses: the bare envelope, its multipart form
// and, when an action is given, a translation request. Callers leave the action out for answers
// and for the document store's messages.
void SoapSeeds(const QByteArray &xml, const QByteArray &soapAction = {})
{
    // The extra first byte runs from 0 to 60 and comes from the message's length, so the same
    // message always gives the same seed: 1000 bytes give 24.
    Seed(u"soap-envelope"_s, QByteArray(1, char(xml.size() % 61)) + xml);
    QByteArray contentType;
    // Fills contentType, so it has to run before the line that uses it. The content type then goes
    // on the first line and the package after it, the shape that SplitFirstLine takes apart.
    const QByteArray package = WriteMultipartRelated(xml, contentType);
    Seed(u"soap-multipart"_s, contentType + '\n' + package);
    if (!soapAction.isEmpty())
        Seed(u"translate-request"_s, soapAction + '\n' + xml);
}

void DocumentStoreSeeds()
{
    T_SALIDA2 outcome;
    outcome.SetCODIGO_SALIDA(0);
    outcome.SetDESCRIPCION_SALIDA(u"5b8e7c0e-2f4a-4d0a-9a8e-1c2d3e4f5a6b"_s);
    for (const TMTOMOperation &operation : MTOMOperations()) {
        // A message-style operation carries one whole record and gives a single message here. The
        // others take a list of arguments, and both their request and their answer are written.
        if (operation.IsMessageStyle()) {
            auto message = operation.Message->Create();
            Fill(*message, 0);
            SoapSeeds(Xml(WriteMTOMMessage(*message), HeaderBlocks(operation.Header)));
            continue;
        }
        QList<TMTOMValue> arguments;
        for (const TMTOMParameter &parameter : operation.Parameters) {
            // One argument is added for each parameter, in the declared order. Kinds other than
            // bytes and record are sent as text.
            if (parameter.Kind == TWireKind::Bytes) {
                arguments.append(TMTOMValue::FromBytes(QByteArray(300, 'x')));
            } else if (parameter.Kind == TWireKind::Record) {
                std::shared_ptr<TWireRecord> record = parameter.Record->Create();
                Fill(*record, 0);
                arguments.append(TMTOMValue::FromRecord(record));
            } else {
                arguments.append(TMTOMValue::FromText(u"Data Source=kferrox"_s));
            }
        }
        SoapSeeds(Xml(WriteMTOMRequest(operation, arguments), HeaderBlocks(operation.Header)));
        // The answer goes without header blocks, and its form depends on whether the operation
        // returns bytes or an outcome.
        SoapSeeds(Xml(operation.ResultKind == TWireKind::Bytes ? WriteMTOMBytes(operation, "%PDF-1.4")
                                                               : WriteMTOMOutcome(operation, outcome)));
    }
    // This answer already has its own content type and body, so it goes straight to Seed and not
    // through SoapSeeds.
    SoapAnswer fault = MakeSoapFaultAnswer(u"Client"_s, u"El mensaje no es un sobre SOAP"_s, true);
    Seed(u"soap-multipart"_s, fault.ContentType + '\n' + fault.Body.ReadAll());
}

void TranslationSeeds()
{
    // A SOAP action is this prefix, made of the service's namespace and its interface name,
    // followed by the operation.
    const QByteArray prefix =
        (SKWsAesml::ServiceNamespace() + SKWsAesml::InterfaceName.toString() + u'/').toUtf8();
    // The nested array mixes text, a number and a null, so one message covers several element
    // types.
    const VariantArray dataIn{Variant(u"2"_s), Variant(u"KFerrox"_s),
                              Variant(VariantArray{Variant(u"Aceptar"_s), Variant(7), Variant::Null()})};
    for (const QString &operation : {u"Translate"_s, u"Diccionario"_s}) {
        // The action is wrapped in double quotes here and left bare in the two requests further
        // down, so the seeds hold both forms.
        SoapSeeds(Xml(AesmlWire::ArrayRequest(operation, {dataIn})), '"' + prefix + operation.toUtf8() + '"');
        SoapSeeds(Xml(AesmlWire::ArrayResponse(operation, {0, dataIn, u"sin error"_s})));
    }
    SoapSeeds(Xml(AesmlWire::EspecificationRequest({u"2"_s, u"KFerrox"_s})),
              prefix + "GetEspecificactionByLenguage");
    SoapSeeds(Xml(AesmlWire::TranslateByAPIRequest({u"Aceptar"_s, u"es"_s, u"en"_s})),
              prefix + "TranslateByAPI");
    TServiceResponse2 response;
    response.Especification = u"{\"texto\": {\"traducciones\": []}}"_s;
    response.ExitCode = 0;
    SoapSeeds(Xml(AesmlWire::ServiceResponse(u"GetEspecificactionByLenguage"_s, response)));
}

QByteArray Json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

void AppServerSeeds()
{
    // Shared by the call request and the answer below, so both carry the same typed values. The
    // nested array holds an integer beyond 32 bits, and its byte array states its length because a
    // zero byte would otherwise end it.
    const QJsonArray args{
        VariantToJson(Variant(u"INSERT INTO BI_EMPDO (COD_EMPR) VALUES (:PSM_EMPR)"_s)),
        VariantToJson(Variant(VariantArray{Variant::SmallInt(1), Variant(qint64(1) << 40), Variant(1.25),
                                           Variant(TDateTime(45000.5)), Variant(QByteArray("\0\1", 2)),
                                           Variant::Null()}))};
    Seed(u"appserver-request"_s, Json({{u"server"_s, u"KFerrox.KFerroxDmr"_s},
                                       {u"method"_s, u"EjecutarSQL"_s},
                                       {u"session"_s, u"0f3c9a"_s},
                                       {u"args"_s, args}}));
    Seed(u"appserver-request"_s,
         Json({{u"session"_s, u"0f3c9a"_s},
               {u"provider"_s, u"DtsPTemporal"_s},
               {u"commandText"_s, u"SELECT * FROM BI_EMPLE WHERE COD_EMPR = :PSM_EMPR"_s},
               {u"params"_s, ParamsToWire({{u"PSM_EMPR"_s, Variant::SmallInt(1)}})},
               {u"packetRecords"_s, -1}}));
    // The three records differ in which sides they carry: a modification has old and new values,
    // an insertion only new ones, and a deletion only old ones. The insertion and the deletion
    // reuse the key fields of the modification.
    TDeltaRecord modify;
    modify.Kind = TUpdateKind::ukModify;
    modify.Old = {{u"COD_EMPR"_s, Variant::SmallInt(1)}, {u"COD_EMPL"_s, Variant(1012.0)}};
    modify.New = {{u"NOM_EMPL"_s, Variant(u"Ana María"_s)}};
    TDeltaRecord insert;
    insert.Kind = TUpdateKind::ukInsert;
    insert.New = modify.Old;
    TDeltaRecord remove;
    remove.Kind = TUpdateKind::ukDelete;
    remove.Old = modify.Old;
    Seed(u"appserver-request"_s, Json({{u"session"_s, u"0f3c9a"_s},
                                       {u"provider"_s, u"DtsPTemporal"_s},
                                       {u"maxErrors"_s, 0},
                                       {u"delta"_s, DeltaToWire({modify, insert, remove})}}));
    Seed(u"appserver-answer"_s,
         Json({{u"ok"_s, true}, {u"result"_s, VariantToJson(Variant(0))}, {u"args"_s, args}}));
}

void DataPacketSeeds()
{
    TDataPacket packet;
    packet.Fields = {{u"COD_EMPL"_s, TFieldType::ftFloat, 0, true},
                     {u"NOM_EMPL"_s, TFieldType::ftString, 40, false},
                     {u"FEC_INGR"_s, TFieldType::ftDateTime, 0, false},
                     {u"IND_ACTI"_s, TFieldType::ftBoolean, 0, false},
                     {u"IMG_FOTO"_s, TFieldType::ftBlob, 0, false}};
    // The values follow the order of packet.Fields, one for each column, so a field added there
    // needs a value here and in the row of nulls.
    const VariantArray row{Variant(1012.0), Variant(u"Ana María <\"&\">"_s), Variant(TDateTime(45000.5)),
                           Variant(true), Variant(QByteArray("\0\1\2", 3))};
    // One row for each of four update states. The modified row also carries a second set of
    // values, here the same row, and the deleted one is made of nulls.
    packet.Rows = {
        {row, TUpdateStatus::usUnmodified, {}},
        {row, TUpdateStatus::usModified, row},
        {row, TUpdateStatus::usInserted, {}},
        {VariantArray{Variant::Null(), Variant::Null(), Variant::Null(), Variant::Null(), Variant::Null()},
         TUpdateStatus::usDeleted,
         {}}};
    Seed(u"data-packet"_s, WriteDataPacket(packet).toUtf8());
}

} // namespace

// Exits with 2 for a wrong argument count, 1 when a step raises an Exception and 0 when all seeds
// are written. Seeds written before a failure stay on disk.
int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "uso: fuzz-seed-writer CARPETA\n");
        return 2;
    }
    gOutput = QString::fromLocal8Bit(argv[1]);
    try {
        DocumentStoreSeeds();
        TranslationSeeds();
        AppServerSeeds();
        DataPacketSeeds();
    } catch (const Exception &e) {
        std::fprintf(stderr, "fuzz-seed-writer: %s\n", qPrintable(e.Message()));
        return 1;
    }
    return 0;
}
