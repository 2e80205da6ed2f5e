#include "bench/support/BenchSupport.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kferrox::bench {

qint64 ProcStatusKiB(const char *field, qint64 pid)
{
    QFile status(pid ? QStringLiteral("/proc/%1/status").arg(pid) : QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // A line such as "VmHWM: 5120 kB" loses its name, is trimmed and is cut at the space, which
    // leaves 5120.
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toLongLong();
    return -1;
}

void ResetPeakMemory(qint64 pid)
{
    QFile clear(pid ? QStringLiteral("/proc/%1/clear_refs").arg(pid)
                    : QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

quint16 FreeLoopbackPort()
{
    // Port 0 lets the system choose. The probe closes on return, which frees the port for the
    // server.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

bool WaitForPort(quint16 port, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        if (socket.waitForConnected(100))
            return true;
        QThread::msleep(50);
    }
    return false;
}

void WritePseudoRandomFile(const QString &path, qint64 size, quint32 seed)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    // The 4 spare bytes let whole words cover a size that is not a multiple of 4: size 10 gives a
    // 14-byte block, of which 12 are filled and 10 written.
    QByteArray block(qMin<qint64>(size, 1 << 20) + 4, Qt::Uninitialized);
    // Xorshift would stay at zero for ever, so the lowest bit is set; seeds 6 and 7 therefore give
    // the same file.
    quint32 state = seed | 1u;
    for (qint64 done = 0; done < size;) {
        for (qsizetype i = 0; i + 4 <= block.size(); i += 4) {
            state ^= state << 13, state ^= state >> 17, state ^= state << 5;
            std::memcpy(block.data() + i, &state, 4);
        }
        const qint64 count = qMin<qint64>(block.size() - 4, size - done);
        if (file.write(block.constData(), count) != count)
            qFatal("cannot write %s", qPrintable(path));
        done += count;
    }
}

void SyncFileSystem(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::syncfs(fd);
    ::close(fd);
}

namespace {
void SyncPath(const QByteArray &path, int flags)
{
    const int fd = ::open(path.constData(), flags | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}
} // namespace

double DurableWriteLoopSeconds(const QStringList &files, const QString &target, int threads)
{
    QDir().mkpath(target);
    const QByteArray folder = QFile::encodeName(target);
    std::atomic<qsizetype> next{0};
    QElapsedTimer timer;
    timer.start();
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t)
        writers.emplace_back([&] {
            for (qsizetype i = next++; i < files.size(); i = next++) {
                QFile in(files[i]);
                in.open(QIODevice::ReadOnly);
                const QByteArray bytes = in.readAll();
                const QByteArray temp = folder + "/tmp-" + QByteArray::number(i);
                const QByteArray final = folder + "/" + QByteArray::number(i);
                const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
                if (fd < 0 || ::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size())
                    qFatal("durable-write loop: cannot write %s", temp.constData());
                ::fsync(fd);
                ::close(fd);
                ::rename(temp.constData(), final.constData());
                SyncPath(folder, O_RDONLY | O_DIRECTORY);
            }
        });
    for (std::thread &writer : writers)
        writer.join();
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    QDir(target).removeRecursively();
    return seconds;
}

QString DemoPassword(const QString &sourceDir)
{
    QFile file(sourceDir + QStringLiteral("/db/demo/passwords.txt"));
    if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine()).trimmed();
            if (line.startsWith(QStringLiteral("ADMIN;")))
                return line.mid(6);
        }
    }
    qFatal("the demo passwords are not in %s", qPrintable(sourceDir));
}

QStringList WriteScans(const QString &folder, const QList<double> &employees, int count, qint64 bytes,
                       int first)
{
    QDir().mkpath(folder);
    QStringList files;
    const QByteArray head = "%PDF-1.4\n";
    const QByteArray tail = "\ntrailer\n<<>>\n%%EOF\n";
    for (int i = 0; i < count; ++i) {
        const int n = first + i;
        const double employee = employees.at(n % employees.size());
        const int type = 1 + (n / int(employees.size())) % 12;
        const QString path =
            folder + QStringLiteral("/%1_%2_anexo%3.pdf").arg(employee, 0, 'f', 0).arg(type).arg(n);
        WritePseudoRandomFile(path, bytes - head.size() - tail.size(), quint32(n + 1) * 2654435761u);
        QFile file(path);
        file.open(QIODevice::ReadWrite);
        const QByteArray body = file.readAll();
        file.seek(0);
        file.write(head + body + tail);
        file.close();
        // Settled: written well over a second ago.
        file.open(QIODevice::ReadWrite);
        file.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime);
        files.append(path);
    }
    return files;
}

} // namespace kferrox::bench
