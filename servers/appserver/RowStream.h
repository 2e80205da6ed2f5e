#pragma once
// A provider's answer written while its query is read (docs/appserver-protocol.md, "Rows"):
// in blocks of about 64 KiB, either as the JSON object {"ok", "fields", "rows"} or in the
// binary row encoding that the module's client asks for. Nothing holds the whole result.

#include "servers/appserver/AnswerStream.h"
#include "servers/appserver/SchemaCatalog.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace kferrox::appserver {

class QueryCursor;
class StatementRunner;

enum class RowFormat { Json, Binary };

inline constexpr char kBinaryRowsContentType[] = "application/x-kferrox-rows";
inline constexpr char kJsonContentType[] = "application/json; charset=utf-8";

class RowStream : public AnswerStream {
public:
    RowStream(std::unique_ptr<QueryCursor> cursor, RowFormat format, StatementRunner &runner);
    ~RowStream() override;
    RowStream(const RowStream &) = delete;
    RowStream &operator=(const RowStream &) = delete;

    const char *ContentType() const;
    // The next block of the answer, empty once the end was given. A failure of the database
    // while reading raises EDatabaseError.
    QByteArray NextBlock() override;
    bool Finished() const override { return FFinished; }
    qint64 Rows() const override { return FRows; }

    // After NextBlock raised: the bytes that tell the client, after the rows it already has,
    // that the answer failed (binary), or empty when the format has no way to say it (JSON):
    // then the connection must be cut before the answer's end, so the client sees it fail.
    QByteArray FailureTail(const QString &kind, const QString &message) override;

    // Ends the query (and its read-only transaction) before the answer is written out.
    void Close() override;

private:
    void WriteHeader();
    void WriteBinaryRow();
    void WriteJsonRow();

    std::unique_ptr<QueryCursor> FCursor;
    RowFormat FFormat;
    StatementRunner &FRunner;
    bool FPadFixed;
    QList<ColumnInfo> FColumns;
    QByteArray FBuffer;
    bool FStarted = false;
    bool FFinished = false;
    qint64 FRows = 0;
};

} // namespace kferrox::appserver
