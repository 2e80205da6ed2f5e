#include "tests/support/HaproxyFront.h"

#include "tests/support/TestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

namespace kferrox::test {

namespace {

// The store's availability call as a client sends it; single quotes keep HAProxy's parser off
// the XML's double quotes.
const char kDocumentStoreCheck[] =
    "    http-check send meth POST uri /MTOMServiceManager/SMTOMServiceManager.svc ver HTTP/1.1 "
    "hdr Host 127.0.0.1 hdr Content-Type 'text/xml; charset=utf-8' "
    "hdr SOAPAction '\"Corvanta.MTOM.Documentation/IMTOMServiceManager/IsServiceOnline\"' "
    "body '<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
    "<IsServiceOnline xmlns=\"Corvanta.MTOM.Documentation\"/></s:Body></s:Envelope>'\n"
    "    http-check expect rstring '<CODIGO_SALIDA[^>]*>0</CODIGO_SALIDA>'\n";

const char kAppServerCheck[] = "    http-check send meth GET uri /status ver HTTP/1.1 hdr Host 127.0.0.1\n"
                               "    http-check expect status 200\n";

QByteArray Config(HaproxyFront::Kind kind, quint16 port, const QList<quint16> &backends,
                  const QString &socket)
{
    QByteArray text = "global\n"
                      "    stats socket " +
                      QFile::encodeName(socket) +
                      " mode 600 level admin\n"
                      "    log stderr format short local0 notice\n"
                      "defaults\n"
                      "    mode http\n"
                      "    log global\n"
                      // The servers learn each client's address (--trusted-proxy).
                      "    option forwardfor\n"
                      // A refused connection is tried again on another back end; a request a back end already
                      // took is never sent twice.
                      "    retries 3\n"
                      "    option redispatch 1\n"
                      "    timeout connect 2s\n"
                      // Idle limits, not totals: a 100 MB upload or download only needs bytes to keep moving.
                      "    timeout client 300s\n"
                      "    timeout server 300s\n"
                      "    timeout http-request 30s\n"
                      "    timeout http-keep-alive 10s\n"
                      "    timeout check 1s\n"
                      "frontend front\n"
                      "    bind 127.0.0.1:" +
                      QByteArray::number(port) +
                      "\n"
                      "    default_backend servers\n"
                      "backend servers\n"
                      "    balance roundrobin\n"
                      "    option httpchk\n";
    text += kind == HaproxyFront::Kind::DocumentStore ? kDocumentStoreCheck : kAppServerCheck;
    // Quick checks for tests: a dead back end is out within half a second.
    text += "    default-server inter 200ms fastinter 200ms downinter 200ms fall 2 rise 1\n";
    for (qsizetype i = 0; i < backends.size(); ++i)
        text += "    server s" + QByteArray::number(i + 1) +
                " 127.0.0.1:" + QByteArray::number(backends.at(i)) + " check\n";
    return text;
}

} // namespace

HaproxyFront::HaproxyFront(Kind kind, QList<quint16> backendPorts)
    : FKind(kind), FBackends(std::move(backendPorts))
{
}

HaproxyFront::~HaproxyFront()
{
    Stop();
}

QString HaproxyFront::Program()
{
    const QString fromEnv = qEnvironmentVariable("KFERROX_HAPROXY");
    if (!fromEnv.isEmpty())
        return fromEnv;
    const QString inPath = QStandardPaths::findExecutable(QStringLiteral("haproxy"));
    return inPath.isEmpty()
               ? QStandardPaths::findExecutable(QStringLiteral("haproxy"), {QStringLiteral("/usr/sbin")})
               : inPath;
}

bool HaproxyFront::Available(QString *why)
{
    if (!Program().isEmpty())
        return true;
    if (why)
        *why = QStringLiteral("haproxy is not installed (Debian's haproxy package: scripts/install-deps.sh)");
    return false;
}

QString HaproxyFront::ConfigPath() const
{
    return FDir ? QDir(FDir->path()).filePath(QStringLiteral("haproxy.cfg")) : QString();
}

bool HaproxyFront::Start(QString *error)
{
    if (FProcess)
        return true;
    QString why;
    if (!Available(&why)) {
        if (error)
            *error = why;
        return false;
    }
    FDir = std::make_unique<QTemporaryDir>();
    if (!FDir->isValid()) {
        if (error)
            *error = QStringLiteral("cannot create a temporary folder for haproxy");
        return false;
    }
    // HAProxy takes no "port 0"; another program may take the probed port first, then the next
    // attempt draws another one.
    QString output;
    for (int attempt = 1; attempt <= 5; ++attempt) {
        FPort = FreeLoopbackPort();
        QFile config(ConfigPath());
        if (!config.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            config.write(Config(FKind, FPort, FBackends,
                                QDir(FDir->path()).filePath(QStringLiteral("stats.sock")))) < 0) {
            if (error)
                *error = QStringLiteral("cannot write %1: %2").arg(config.fileName(), config.errorString());
            return false;
        }
        config.close();
        auto process = std::make_unique<ServerProcess>();
        // -db: in the foreground, so it ends with this process.
        if (process->Start(Program(), {QStringLiteral("-db"), QStringLiteral("-f"), ConfigPath()}, FPort)) {
            FProcess = std::move(process);
            return true;
        }
        output = process->Output();
        process->Stop();
        if (!output.contains(QStringLiteral("Address already in use")))
            break;
    }
    if (error)
        *error = QStringLiteral("haproxy did not start on 127.0.0.1:%1: %2").arg(FPort).arg(output.trimmed());
    return false;
}

void HaproxyFront::Stop()
{
    if (FProcess)
        FProcess->Stop();
    FProcess.reset();
    FDir.reset();
}

int HaproxyFront::BackendsUp() const
{
    if (!FProcess)
        return -1;
    QLocalSocket socket;
    socket.connectToServer(QDir(FDir->path()).filePath(QStringLiteral("stats.sock")));
    if (!socket.waitForConnected(2000))
        return -1;
    socket.write("show stat\n");
    QByteArray answer;
    // HAProxy closes the connection after the answer.
    while (socket.state() == QLocalSocket::ConnectedState && socket.waitForReadyRead(2000))
        answer += socket.readAll();
    answer += socket.readAll();
    // CSV: "# pxname,svname,qcur,...,status,..."; one line per server, plus the FRONTEND and
    // BACKEND lines.
    const QList<QByteArray> lines = answer.split('\n');
    if (lines.isEmpty() || !lines.first().startsWith("# "))
        return -1;
    const QList<QByteArray> header = lines.first().mid(2).split(',');
    const qsizetype proxy = header.indexOf("pxname"), server = header.indexOf("svname"),
                    status = header.indexOf("status");
    if (proxy < 0 || server < 0 || status < 0)
        return -1;
    int up = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines.at(i).split(',');
        if (fields.size() <= status || fields.at(proxy) != "servers" || fields.at(server) == "BACKEND")
            continue;
        // "UP", or "UP 1/2" while a failing check has not yet reached "fall".
        if (fields.at(status).startsWith("UP"))
            ++up;
    }
    return up;
}

bool HaproxyFront::WaitForBackendsUp(int count, int timeoutMs) const
{
    for (QDeadlineTimer deadline(timeoutMs);; QThread::msleep(50)) {
        if (BackendsUp() == count)
            return true;
        if (deadline.hasExpired())
            return false;
    }
}

} // namespace kferrox::test
