#pragma once
// A request body as it arrives, in one buffer of its declared size. A large body lives in
// pages of its own, so that the request parser can give back the part it has read while it
// reads the rest: a request then never holds its whole text and its whole parsed form at once.

#include <QByteArray>

namespace kferrox::appserver {

class RequestBody {
public:
    RequestBody() = default;
    explicit RequestBody(const QByteArray &bytes);
    ~RequestBody();
    RequestBody(const RequestBody &) = delete;
    RequestBody &operator=(const RequestBody &) = delete;

    void Reserve(qsizetype size);
    void Append(const char *data, qsizetype size);

    const char *Data() const { return FData; }
    qsizetype Size() const { return FSize; }
    // The bytes, not copied; valid until the body changes or gives back any of them.
    QByteArray View() const { return QByteArray::fromRawData(FData, FSize); }

    // Gives back the memory of the bytes before `offset`, which are not read again.
    void ReleaseBefore(qsizetype offset);
    void Clear();

private:
    void Grow(qsizetype needed);

    char *FData = nullptr;
    qsizetype FSize = 0;
    qsizetype FCapacity = 0;
    qsizetype FReleased = 0; // mapped bytes already given back, from the start
    bool FMapped = false;
};

} // namespace kferrox::appserver
