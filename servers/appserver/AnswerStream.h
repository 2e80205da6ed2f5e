#pragma once
// An answer whose body is written while it is read from its source (a provider's query, or the
// server the bridge forwards to), a block at a time, so that nothing holds all of it.

#include <QByteArray>
#include <QString>

namespace kferrox::appserver {

class AnswerStream {
public:
    virtual ~AnswerStream() = default;

    // The next block, empty once the end was given. A failure of the source raises.
    virtual QByteArray NextBlock() = 0;
    virtual bool Finished() const = 0;
    // After NextBlock raised: the bytes that tell the client, after what it already has, that
    // the answer failed; empty when there is no way to say it, and the connection must be cut
    // before the answer's end, so the client sees it fail.
    virtual QByteArray FailureTail(const QString &kind, const QString &message) = 0;
    // Ends the source before the answer is written out.
    virtual void Close() = 0;
    // For the request log: the rows sent so far, or -1 for an answer without rows of its own.
    virtual qint64 Rows() const { return -1; }
};

} // namespace kferrox::appserver
