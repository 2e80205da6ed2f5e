#pragma once
// Reads a provider's answer in the binary row encoding of the application-server wire
// (docs/appserver-protocol.md, "Rows in the binary encoding") as its bytes arrive, in pieces of
// any size, and hands the field definitions and each whole row to a receiver at once. Only
// the bytes of a frame not yet whole are kept. Malformed bytes raise EConvertError.

#include "data/dataset/TCustomRemoteServer.h"

#include <QByteArray>
#include <QString>

namespace kferrox {

inline constexpr char kBinaryRowsContentType[] = "application/x-kferrox-rows";

class TRowsDecoder {
public:
    explicit TRowsDecoder(TPacketReceiver &receiver) : FReceiver(receiver) {}

    void Feed(const char *data, qsizetype size);
    // After the last byte: raises the server's error when the answer ended with one, and an
    // EInOutError when it stopped before its end.
    void Finish() const;

    bool Ended() const { return FState == State::Ended; }
    qint64 RowCount() const { return FRows; }

private:
    enum class State { Magic, Fields, Rows, Ended, Failed };
    // Decodes the whole frames at the start of `data`; returns the bytes they took. For a frame
    // not yet whole, FNeed is how many bytes from its start are needed to go further.
    qsizetype Parse(const char *data, qsizetype size);
    bool ParseFrame(const char *data, qsizetype size, qsizetype &taken);
    bool ParseFields(const char *data, qsizetype size, qsizetype &pos);
    bool ParseRow(const char *data, qsizetype size, qsizetype &pos);

    TPacketReceiver &FReceiver;
    State FState = State::Magic;
    QList<TFieldDef> FFields;
    QByteArray FPending; // the start of a frame not yet whole
    qsizetype FNeed = 0;
    qint64 FRows = 0;
    QString FErrorKind;
    QString FErrorMessage;
};

} // namespace kferrox
