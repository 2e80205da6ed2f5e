/*
 * Reaches an application server over HTTP for client datasets and for calls by method name. The
 * identity setters translate between ProgID and class GUID through the registry and, unless
 * loading, drop a live connection first. Connecting turns the ProgID into an endpoint and probes
 * it; SetConnected rewraps a failure in one descriptive text. CallMethod, Send and ReadProvider
 * connect on demand before they fill in the server name and session, because connecting sets the
 * first and clears the second. A session arrives in a CallMethod answer and lasts until the
 * connection is closed or remade.
 */
#include "data/remote/SDCOMConnection.h"

#include "core/Errors.h"
#include "core/TextUtils.h"
#include "core/VariantJson.h"
#include "data/dataset/SqlText.h"
#include "data/remote/RowsDecoder.h"
#include "data/remote/WireCodec.h"

#include <QJsonArray>

#include <new>

namespace kferrox {

namespace {

// Empty text, "." and "localhost" in whatever case count as local, and DoConnect turns them into
// 127.0.0.1. Blanks are not ignored here, so the caller trims first.
bool IsThisMachine(const QString &computer)
{
    return computer.isEmpty() || computer.compare(u"localhost", Qt::CaseInsensitive) == 0 || computer == u".";
}

// A bare IPv6 address needs brackets, or its colons would run into the port: "::1" becomes
// "[::1]", while "[::1]" and "server1" pass unchanged.
QString HostForUrl(const QString &host)
{
    return host.contains(u':') && !host.startsWith(u'[') ? u'[' + host + u']' : host;
}

} // namespace

// The list is copied, but it holds pointers, so CallMethod still writes the returned values into
// the caller's own variables.
Variant TAppServer::Call(const QString &method, std::initializer_list<Variant *> args)
{
    return FConnection.CallMethod(method, QList<Variant *>(args));
}

Variant TAppServer::Call(const QString &method, const QList<Variant *> &args)
{
    return FConnection.CallMethod(method, args);
}

// FAppServer only stores the reference to this object, so binding it before construction has
// finished is fine. The interface lives exactly as long as the connection.
SDCOMConnection::SDCOMConnection(QObject *owner) : TCustomRemoteServer(owner), FAppServer(*this) {}

SDCOMConnection::~SDCOMConnection() = default;

// --- identity ------------------------------------------------------------------------

const TServerRegistry &SDCOMConnection::Registry()
{
    // If loading raises, FRegistry stays null and the next use tries again. Once loaded, the
    // registry is kept, so later edits of the file go unseen until SetRegistry replaces it, which
    // may also invalidate references returned earlier.
    if (!FRegistry)
        FRegistry = std::make_shared<const TServerRegistry>(TServerRegistry::LoadDefault());
    return *FRegistry;
}

void SDCOMConnection::SetComputerName(const QString &value)
{
    if (FComputerName == value)
        return;
    // Disconnecting comes before the assignment, so AfterDisconnect handlers still see the old
    // computer name.
    if (!FLoading)
        SetConnected(false);
    FComputerName = value;
}

void SDCOMConnection::SetServerGUID(const QUuid &value)
{
    if (!FLoading)
        SetConnected(false);
    FServerGUIDBase = value;
    if (const auto progId = Registry().ProgIDFromClassID(value))
        FServerNameBase = *progId;
}

void SDCOMConnection::SetServerName(const QString &value)
{
    if (FServerNameBase == value)
        return;
    if (!FLoading)
        SetConnected(false);
    FServerNameBase = value;
    // A name the registry does not know leaves a null GUID, so the previous server's class never
    // stays paired with the new name.
    FServerGUIDBase = Registry().ClassIDFromProgID(value).value_or(QUuid());
}

QString SDCOMConnection::ServerGUIDNet() const
{
    if (FServerGUID.isNull())
        return QString();
    // QUuid writes lower-case digits, hence the conversion to upper case.
    return FServerGUID.toString(QUuid::WithBraces).toUpper();
}

void SDCOMConnection::SetServerGUIDNet(const QString &value)
{
    if (!FLoading)
        SetConnected(false);
    if (value.isEmpty()) {
        FServerGUID = QUuid();
        return;
    }
    const QUuid parsed = QUuid::fromString(Trim(value));
    // QUuid::fromString gives a null GUID for malformed text as well as for the written-out null
    // GUID, so the text itself has to tell the two apart. The null form is accepted and then reads
    // back as an empty string.
    if (parsed.isNull() && Trim(value) != u"{00000000-0000-0000-0000-000000000000}")
        throw EConvertError(QStringLiteral("'%1' no es un GUID válido").arg(value));
    FServerGUID = parsed;
    if (const auto progId = Registry().ProgIDFromClassID(parsed))
        FServerName = *progId;
}

void SDCOMConnection::SetServerNameNet(const QString &value)
{
    if (value == FServerName)
        return;
    // While loading, the name is stored without a registry lookup, so a GUID that was loaded
    // before it is not overwritten.
    if (!FLoading) {
        SetConnected(false);
        FServerGUID = Registry().ClassIDFromProgID(value).value_or(QUuid());
    }
    FServerName = value;
}

// --- connecting ----------------------------------------------------------------------

QString SDCOMConnection::FailureText(const QString &message) const
{
    const QChar cr = u'\r';
    QString text =
        QStringLiteral("SDCOM ") + Name() + QStringLiteral(". Non successful connection Server!") + cr + cr;
    if (!Trim(FComputerName).isEmpty())
        text += QStringLiteral("ComputerName: ") + FComputerName;
    else
        text += QStringLiteral("ComputerName: LocalMachine");
    text += cr + QStringLiteral("Server Name: ") + FServerNameBase + cr + cr;
    text += QStringLiteral("Error message:") + cr + message;
    return text;
}

// Setting the current state again does nothing, so callers may ask for a connection before each
// request at no cost.
void SDCOMConnection::SetConnected(bool value)
{
    if (value == FConnected)
        return;
    try {
        if (value)
            DoConnect();
        else
            DoDisconnect();
    } catch (const std::bad_alloc &) {
        // Running out of memory passes through untouched, since building the long failure text
        // would need more of it.
        throw;
    } catch (const std::exception &) {
        // The original exception type is lost here: an EInOutError from DoConnect reaches the
        // caller as a plain Exception with its message at the end. Errors raised by the event
        // handlers are wrapped the same way.
        throw Exception(FailureText(MessageOf(std::current_exception())));
    }
}

// The name wins over the GUID, which is looked up only when the name is blank. The two errors
// separate a connection with no identity at all from a class the registry does not list.
QString SDCOMConnection::ResolveProgID()
{
    if (!Trim(FServerNameBase).isEmpty())
        return Trim(FServerNameBase);
    if (const auto progId = Registry().ProgIDFromClassID(FServerGUIDBase))
        return *progId;
    if (FServerGUIDBase.isNull())
        throw EInOutError(
            QStringLiteral("No se indicó el servidor de aplicaciones (ni ServerName ni ServerGUID)"));
    throw EInOutError(
        QStringLiteral("La clase %1 no está en el registro de servidores %2")
            .arg(FServerGUIDBase.toString(QUuid::WithBraces).toUpper(), TServerRegistry::DefaultFileName()));
}

void SDCOMConnection::DoConnect()
{
    // The handler runs before the identity is read, so it can still choose the server. FConnected
    // is false at this point, so the setters it calls do not trigger a disconnect.
    if (BeforeConnect)
        BeforeConnect(*this);
    const QString progId = ResolveProgID();
    const std::optional<TServerRegistry::Entry> entry = Registry().Find(progId);
    // Port 0 marks an entry whose file section gave no port and had no default to take one from,
    // so there is nothing to connect to.
    if (!entry || entry->Port == 0)
        throw EInOutError(
            QStringLiteral("El servidor de aplicaciones '%1' no está en el registro de servidores %2")
                .arg(progId, TServerRegistry::DefaultFileName()));
    QString host = entry->Host;
    if (host.isEmpty())
        host = IsThisMachine(Trim(FComputerName)) ? QStringLiteral("127.0.0.1") : Trim(FComputerName);
    FHttp.SetBaseUrl(QStringLiteral("%1://%2:%3").arg(entry->Scheme, HostForUrl(host)).arg(entry->Port));
    // The probe comes before the state changes, so a server that fails it leaves the connection
    // marked as disconnected.
    FHttp.Probe();
    FConnectedProgID = progId;
    FSession.clear();
    // This must be set before AfterConnect runs: a handler that makes a call would otherwise enter
    // DoConnect again.
    FConnected = true;
    if (AfterConnect)
        AfterConnect(*this);
}

void SDCOMConnection::DoDisconnect()
{
    // The state is cleared before the event, so the handler finds no session and no endpoint. A
    // handler that makes a call would connect anew.
    FConnected = false;
    FSession.clear();
    FConnectedProgID.clear();
    FHttp.Reset();
    if (AfterDisconnect)
        AfterDisconnect(*this);
}

TAppServer &SDCOMConnection::GetAppServer()
{
    SetConnected(true);
    return FAppServer;
}

// --- calls -----------------------------------------------------------------------------

QJsonObject SDCOMConnection::Envelope() const
{
    QJsonObject body;
    body.insert(u"server", FConnectedProgID);
    if (!FSession.isEmpty())
        body.insert(u"session", FSession);
    return body;
}

void SDCOMConnection::AddEnvelope(QJsonObject &body) const
{
    const QJsonObject envelope = Envelope();
    // Keys already in the body win over the envelope's values.
    for (auto it = envelope.begin(); it != envelope.end(); ++it)
        if (!body.contains(it.key()))
            body.insert(it.key(), it.value());
}

// The body is taken by value, so the envelope is added to a private copy and the caller's object
// stays as it was.
QJsonObject SDCOMConnection::Send(const QString &path, QJsonObject body)
{
    SetConnected(true);
    AddEnvelope(body);
    return FHttp.Post(path, body);
}

Variant SDCOMConnection::CallMethod(const QString &method, const QList<Variant *> &args)
{
    QJsonArray wireArgs;
    // A null pointer still sends an empty value, because arguments are matched by position and
    // skipping one would shift those after it.
    for (const Variant *arg : args)
        wireArgs.append(arg ? VariantToJson(*arg) : VariantToJson(Variant()));
    SetConnected(true);
    QJsonObject request{{QStringLiteral("server"), FConnectedProgID},
                        {QStringLiteral("method"), method},
                        {QStringLiteral("args"), wireArgs}};
    // The two calls that come before a session never carry one.
    const bool sessionless = method.compare(u"Set_Appserver", Qt::CaseInsensitive) == 0 ||
                             method.compare(u"ProgramLogin", Qt::CaseInsensitive) == 0;
    if (!sessionless && !FSession.isEmpty())
        request.insert(u"session", FSession);
    const QJsonObject answer = FHttp.Post(QStringLiteral("/v1/call"), request);

    const QJsonArray returned = answer.value(u"args").toArray();
    // Values are copied back up to the shorter of the two lists: with three arguments and two
    // returned values, the third variable keeps what it had. Null pointers are passed over.
    for (qsizetype i = 0; i < args.size() && i < returned.size(); ++i)
        if (args.at(i))
            *args.at(i) = VariantFromJson(returned.at(i));
    const QJsonValue session = answer.value(u"session");
    // An answer without a session, or with an empty one, leaves the current session in force.
    if (session.isString() && !session.toString().isEmpty())
        FSession = session.toString();
    const QJsonValue result = answer.value(u"result");
    // A missing result becomes an empty Variant, which ExecuteCommand treats as a refusal.
    return result.isUndefined() ? Variant() : VariantFromJson(result);
}

TProviderPacket SDCOMConnection::OpenProvider(const TProviderRequest &request)
{
    // Gathers what ReadProvider hands over, so both ways of opening share one request and one
    // decoding path.
    struct Collector : TPacketReceiver {
        TProviderPacket Packet;
        void Fields(const QList<TFieldDef> &fields) override { Packet.Fields = fields; }
        void Row(VariantArray &&values) override { Packet.Rows.append(std::move(values)); }
    } collector;
    ReadProvider(request, collector);
    // The move is explicit because a member of a local object is not moved automatically on
    // return; without it all the rows would be copied.
    return std::move(collector.Packet);
}

void SDCOMConnection::ReadProvider(const TProviderRequest &request, TPacketReceiver &receiver)
{
    QJsonObject body{{QStringLiteral("provider"), request.ProviderName},
                     {QStringLiteral("commandText"), request.CommandText},
                     {QStringLiteral("params"), ParamsToWire(request.Params)},
                     {QStringLiteral("packetRecords"), request.PacketRecords},
                     {QStringLiteral("rowFormat"), QStringLiteral("binary")}};
    SetConnected(true);
    AddEnvelope(body);
    TRowsDecoder decoder(receiver);
    const QJsonObject answer =
        FHttp.PostStreamed(QStringLiteral("/v1/open"), body, kBinaryRowsContentType,
                           [&decoder](const char *data, qsizetype size) { decoder.Feed(data, size); });
    // An empty object means the answer came as binary rows, which the decoder has already been fed
    // piece by piece. Finish closes that stream.
    if (answer.isEmpty()) {
        decoder.Finish();
        return;
    }
    // A server that answers in JSON.
    TProviderPacket packet = PacketFromWire(answer);
    // The JSON packet is decoded in full before this point, so a malformed one raises before the
    // receiver gets its fields or a row.
    receiver.Fields(packet.Fields);
    for (VariantArray &row : packet.Rows)
        receiver.Row(std::move(row));
}

TApplyResult SDCOMConnection::ApplyProvider(const TProviderRequest &request, const QList<TDeltaRecord> &delta,
                                            int maxErrors)
{
    QJsonObject body{{QStringLiteral("provider"), request.ProviderName},
                     {QStringLiteral("commandText"), request.CommandText},
                     {QStringLiteral("params"), ParamsToWire(request.Params)},
                     {QStringLiteral("maxErrors"), maxErrors},
                     {QStringLiteral("delta"), DeltaToWire(delta)}};
    return ApplyResultFromWire(Send(QStringLiteral("/v1/apply"), body), delta);
}

void SDCOMConnection::ExecuteCommand(const TProviderRequest &request)
{
    // The first element is the statement and the rest are its parameter values, without names, so
    // their order is all that ties them to the statement.
    VariantArray dataIn{Variant(request.CommandText)};
    for (const QString &name : SqlParamNames(request.CommandText)) {
        Variant value = Variant::Null();
        // The search does not stop at a match, so with "id"=1 and "ID"=2 the value sent is 2. A
        // parameter with no value supplied goes as Null and keeps its place.
        for (const auto &[paramName, paramValue] : request.Params)
            if (paramName.compare(name, Qt::CaseInsensitive) == 0)
                value = paramValue;
        dataIn.append(value);
    }
    Variant in(dataIn);
    Variant out;
    Variant error{QString()};
    const Variant result = GetAppServer().Call(QStringLiteral("EjecutarSQL"), {&in, &out, &error});
    // Only a result of 0 counts as success. The text for the exception comes from the third
    // argument, which the call has overwritten by then, with a general message when it is empty.
    if (result.IsEmptyOrNull() || result.ToInt() != 0) {
        const QString text = VarToStr(error);
        throw EDatabaseError(text.isEmpty()
                                 ? QStringLiteral("El servidor de aplicaciones no pudo ejecutar la sentencia")
                                 : text);
    }
}

} // namespace kferrox
