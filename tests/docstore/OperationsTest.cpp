/*
 * Checks the table of service operations and the functions that write and read their requests,
 * results and messages, without any network. Most tests are round trips: a value is written,
 * AsMessage turns it into XML text and parses it again, and the reader must give back what went
 * in. The table drives the broad tests, so a new operation is exercised as soon as it is listed,
 * while message-style operations are left out there and covered by the last test.
 */
#include "docstore/MTOMOperations.h"
#include "soap/SoapEnvelope.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace kferrox {
namespace {

// Goes through real XML text instead of handing the element tree over directly, so escaping and
// namespaces are part of what the round trip proves.
SoapMessage AsMessage(const SoapElement &body)
{
    SoapEnvelope envelope;
    envelope.AddBody(body);
    return ParseSoapMessage(envelope.ToXml());
}

// Pins the names, their order and their numbers; inserting an operation anywhere but at the end
// renumbers those after it.
TEST(MTOMOperations, FortyOperationsInDeclarationOrder)
{
    const QStringList expected = {u"CreateTemplateOnProvider"_s,
                                  u"CreateSecureTemplateVarenta"_s,
                                  u"TaskAfterSignOnProvider"_s,
                                  u"IsSignatureActive"_s,
                                  u"GetSignerFromWebServer"_s,
                                  u"GetSecureDocumentVarenta"_s,
                                  u"GetSecureDocumentFromProvider"_s,
                                  u"GetTokenSignFromProvider"_s,
                                  u"ElectronicSignBinaryOnProvider"_s,
                                  u"StampBinaryOnProvider"_s,
                                  u"SignDigitalBinaryOnProvider"_s,
                                  u"LoadFileOnNativeStorage"_s,
                                  u"LoadFileOnNativeStorageVarenta"_s,
                                  u"MigrateFileOnNativeStorage"_s,
                                  u"CopyFileOnNativeStorage"_s,
                                  u"ViewListOfAttachments"_s,
                                  u"GetFileFromNativeStorage"_s,
                                  u"DropFileOnNativeStorage"_s,
                                  u"DropAllFilesOnNativeStorage"_s,
                                  u"CreateItemsAppSettings"_s,
                                  u"SetDBConnectionAppSettings"_s,
                                  u"SetImpersonationAppSettings"_s,
                                  u"IsServiceOnline"_s,
                                  u"VerifyConfigurationSettings"_s,
                                  u"LoadFileInServer"_s,
                                  u"GetFileUploadFromDataBase"_s,
                                  u"DeleteFileOnDataBase"_s,
                                  u"DeleteAllFileOnDataBase"_s,
                                  u"GetFileNameFromDataBase"_s,
                                  u"GetFileNameFromGuidW"_s,
                                  u"GetFileNameFromDataBaseW"_s,
                                  u"GetFileUploadFromDataBaseW"_s,
                                  u"DeleteFileOnDataBaseW"_s,
                                  u"DropFileFromStorageGUID"_s,
                                  u"DropFileOnNativeStorageW"_s,
                                  u"DropAllFilesOnNativeStorageW"_s,
                                  u"GetFileFromNativeStorageW"_s,
                                  u"GetFileFromStorageGUID"_s,
                                  u"ViewListOfAttachmentsW"_s,
                                  u"Version"_s};
    QStringList names;
    for (const TMTOMOperation &operation : MTOMOperations()) {
        names.append(operation.Name);
        // Numbers start at 1. The name is appended first, so the list size is already 1 for the
        // first operation.
        EXPECT_EQ(operation.Number, names.size());
    }
    EXPECT_EQ(names, expected);
    EXPECT_EQ(MTOMSoapAction(u"IsServiceOnline"_s),
              u"Corvanta.MTOM.Documentation/IMTOMServiceManager/IsServiceOnline"_s);
    // An unknown name throws, so callers may use the returned reference without checking it.
    EXPECT_THROW(MTOMOperation(u"Nope"_s), ESOAPMessageError);
    // The complete list of wrapped operations that return bytes. The comparison below works both
    // ways: a listed one must be Bytes, and an unlisted one must not.
    const QStringList bytesResults = {u"GetFileFromNativeStorage"_s, u"GetFileUploadFromDataBase"_s,
                                      u"GetFileUploadFromDataBaseW"_s, u"GetFileFromNativeStorageW"_s,
                                      u"GetFileFromStorageGUID"_s};
    for (const TMTOMOperation &operation : MTOMOperations()) {
        // Message-style operations are not held to the Result naming rule.
        if (operation.IsMessageStyle())
            continue;
        EXPECT_EQ(operation.ResultName, operation.Name + u"Result"_s);
        EXPECT_EQ(operation.ResultKind == TWireKind::Bytes, bytesResults.contains(operation.Name))
            << operation.Name.toStdString();
    }
}

// Every wrapped request writes its parameters in order and reads them back.
TEST(MTOMOperations, EveryRequestWritesAndReadsBack)
{
    for (const TMTOMOperation &operation : MTOMOperations()) {
        if (operation.IsMessageStyle())
            continue;
        QList<TMTOMValue> arguments;
        for (const TMTOMParameter &parameter : operation.Parameters) {
            // Built from the operation number and the argument position, so the second argument of
            // operation 22 is \"22-1\". Distinct values make swapped arguments visible.
            const QString tag = u"%1-%2"_s.arg(operation.Number).arg(arguments.size());
            if (parameter.Kind == TWireKind::Bytes) {
                arguments.append(TMTOMValue::FromBytes(tag.toUtf8()));
            } else if (parameter.Kind == TWireKind::Record) {
                // The record is shared with the argument list, which keeps it alive for the
                // comparison after reading.
                std::shared_ptr<TWireRecord> record = parameter.Record->Create();
                // Text fields get the tag and the others i + 1, which is never 0, so a lost number
                // cannot pass for a default.
                for (int i = 0; i < record->Type().Fields.size(); ++i) {
                    if (record->Type().Fields.at(i).Kind == TWireKind::String)
                        record->SetText(i, tag);
                    else
                        record->SetInt(i, i + 1);
                }
                arguments.append(TMTOMValue::FromRecord(record));
            } else {
                arguments.append(TMTOMValue::FromText(tag));
            }
        }
        const SoapMessage message = AsMessage(WriteMTOMRequest(operation, arguments));
        // Refers into the parsed message, which therefore has to stay in scope for the rest of the
        // loop body.
        const SoapNode &wrapper = *message.BodyElement();
        EXPECT_TRUE(wrapper.Is(MTOMNs::Service, operation.Name)) << operation.Name.toStdString();
        // Fatal, because the children are then read by position next to the parameters.
        ASSERT_EQ(wrapper.Children.size(), operation.Parameters.size()) << operation.Name.toStdString();
        const QList<TMTOMValue> back = ReadMTOMRequest(operation, wrapper);
        for (qsizetype i = 0; i < back.size(); ++i) {
            EXPECT_EQ(wrapper.Children.at(i).Name, operation.Parameters.at(i).Name);
            const TMTOMValue &sent = arguments.at(i);
            EXPECT_EQ(back.at(i).ValueKind, sent.ValueKind) << operation.Name.toStdString();
            EXPECT_EQ(back.at(i).Text, sent.Text);
            EXPECT_EQ(back.at(i).Bytes, sent.Bytes);
            // Only record arguments carry a record; for the others the kind, text and bytes
            // compared above are enough.
            if (sent.Record) {
                for (int f = 0; f < sent.Record->Type().Fields.size(); ++f) {
                    // Shows that the field was really read from the XML and does not merely hold a
                    // matching initial value.
                    EXPECT_TRUE(back.at(i).Record->IsAssigned(f));
                    if (sent.Record->Type().Fields.at(f).Kind == TWireKind::String) {
                        EXPECT_EQ(back.at(i).Record->TextValue(f), sent.Record->TextValue(f));
                    } else {
                        EXPECT_EQ(back.at(i).Record->IntValue(f), sent.Record->IntValue(f));
                    }
                }
            }
        }
    }
}

TEST(MTOMOperations, NilAndAbsentArguments)
{
    // Only two arguments are passed although the operation has at least three parameters. An
    // explicit nil and an argument left off the end must remain distinguishable after reading: the
    // first comes back as Nil, the third as Absent.
    const TMTOMOperation &operation = MTOMOperation(u"SetImpersonationAppSettings"_s);
    const SoapMessage message =
        AsMessage(WriteMTOMRequest(operation, {TMTOMValue::Nil(), TMTOMValue::FromText(u"p"_s)}));
    const QList<TMTOMValue> back = ReadMTOMRequest(operation, *message.BodyElement());
    EXPECT_EQ(back.at(0).ValueKind, TMTOMValue::Kind::Nil);
    EXPECT_EQ(back.at(1).Text, u"p"_s);
    EXPECT_EQ(back.at(2).ValueKind, TMTOMValue::Kind::Absent);
    // A surplus argument raises an error instead of being silently dropped.
    EXPECT_THROW(WriteMTOMRequest(MTOMOperation(u"Version"_s), {TMTOMValue::FromText(u"x"_s)}),
                 ESOAPMessageError);
}

// Separates three cases: a readable result, a result that is absent or nil, and an answer that
// belongs to another operation.
TEST(MTOMOperations, ResultsAreReadOrTheirAbsenceRaised)
{
    const TMTOMOperation &load = MTOMOperation(u"LoadFileOnNativeStorageVarenta"_s);
    T_SALIDA2 outcome;
    outcome.SetCODIGO_SALIDA(0);
    outcome.SetDESCRIPCION_SALIDA(u"guid-1"_s);
    const auto read = ReadMTOMOutcome(load, AsMessage(WriteMTOMOutcome(load, outcome)));
    EXPECT_EQ(read->CODIGO_SALIDA(), 0);
    EXPECT_EQ(read->DESCRIPCION_SALIDA(), u"guid-1"_s);

    const SoapElement emptyWrapper(MTOMNs::Service.toString(), u"LoadFileOnNativeStorageVarentaResponse"_s);
    EXPECT_THROW(ReadMTOMOutcome(load, AsMessage(emptyWrapper)), EMTOMResultMissing);
    // Copies the empty wrapper and adds a nil Result; for an outcome, nil counts the same as no
    // Result at all.
    SoapElement nilResult = emptyWrapper;
    nilResult.AddChild(
        SoapElement::WithNil(MTOMNs::Service.toString(), u"LoadFileOnNativeStorageVarentaResult"_s));
    EXPECT_THROW(ReadMTOMOutcome(load, AsMessage(nilResult)), EMTOMResultMissing);
    // Another wrapper is an unexpected answer, not a missing result.
    const SoapElement other(MTOMNs::Service.toString(), u"IsServiceOnlineResponse"_s);
    // EXPECT_THROW with the general type could also accept the missing-result error. Catching that
    // one first makes it fail the test, even if it is a kind of ESOAPMessageError.
    try {
        ReadMTOMOutcome(load, AsMessage(other));
        FAIL() << "no error";
    } catch (const EMTOMResultMissing &) {
        FAIL() << "wrong kind of error";
    } catch (const ESOAPMessageError &) {
    }

    // Bytes results are more lenient than outcomes: an answer without content reads as empty bytes
    // and raises nothing.
    const TMTOMOperation &get = MTOMOperation(u"GetFileFromNativeStorage"_s);
    EXPECT_EQ(ReadMTOMBytes(get, AsMessage(WriteMTOMBytes(get, "abc"))), QByteArray("abc"));
    EXPECT_EQ(ReadMTOMBytes(get, AsMessage(WriteMTOMBytes(get, {}, true))), QByteArray());
}

// In this style the body element is the message type itself, so request and response share the
// name ObjectFileMTOM and there is no Response or Result wrapper.
TEST(MTOMOperations, MessageStyleBodiesAreTheMessageType)
{
    const TMTOMOperation &operation = MTOMOperation(u"LoadFileOnNativeStorage"_s);
    EXPECT_EQ(operation.RequestElement(), u"ObjectFileMTOM"_s);
    EXPECT_EQ(operation.ResponseElement(), u"ObjectFileMTOM"_s);
    ObjectFileMTOM request;
    request.SetObjectFile("bytes");
    // Filled in before the move, since the request takes ownership and the local pointer is empty
    // afterwards.
    auto info = std::make_unique<T_FILE_DATABASE2>();
    info->SetFILE_(u"x.pdf"_s);
    request.SetInfoFile(std::move(info));
    const SoapMessage answer = AsMessage(WriteMTOMMessage(request));
    EXPECT_TRUE(answer.BodyElement()->Is(MTOMNs::Service, u"ObjectFileMTOM"));
    // Starts with other content, so the checks prove that reading replaces what the object held.
    ObjectFileMTOM replaced;
    replaced.SetObjectFile("old");
    ReadMTOMMessage(operation, answer, replaced);
    EXPECT_EQ(replaced.ObjectFile(), QByteArray("bytes"));
    EXPECT_EQ(replaced.InfoFile()->FILE_(), u"x.pdf"_s);
    // The request never set this part, and reading must not make it look as if it had been sent.
    EXPECT_FALSE(replaced.InfoMessage_Specified());
}

} // namespace
} // namespace kferrox
