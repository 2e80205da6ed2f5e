#pragma once
// What every harness shares: the input as Qt bytes, and the first line split off where a
// harness needs a small header (a content type, a SOAPAction, an endpoint) before the body;
// and a reader's own refusal told apart from a fault (anything else escapes to the fuzzer).

#include "core/Errors.h"

#include <QByteArray>
#include <QByteArrayView>

#include <cstddef>
#include <cstdint>

namespace kferrox::fuzz {

inline QByteArray Bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

struct HeadAndBody {
    QByteArray Head; // up to the first line feed (without it); empty when there is none
    QByteArray Body;
};

inline HeadAndBody SplitFirstLine(const QByteArray &input)
{
    const qsizetype end = input.indexOf('\n');
    if (end < 0)
        return {QByteArray(), input};
    return {input.first(end), input.sliced(end + 1)};
}

// Runs a reader on the input; its refusal (Exception) is the expected answer to bad input.
template <typename Read> void Try(Read read)
{
    try {
        read();
    } catch (const Exception &) {
    }
}

} // namespace kferrox::fuzz
