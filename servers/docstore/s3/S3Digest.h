#pragma once
// The checksums S3 requests carry: SHA-256 in hex (x-amz-content-sha256, the store's own rows)
// and MD5 (Content-MD5 in base64, ETags in hex), of files read in place.

#include <QByteArray>

namespace kferrox {
class ContentHash;
}

namespace kferrox::s3 {

struct RangeDigests {
    QByteArray Sha256Hex; // lower case
    QByteArray Md5;       // raw 16 bytes
};

// The SHA-256 and MD5 of `length` bytes of `fd` from `offset`; raises EStoreError when the
// file is shorter or cannot be read.
// `whole`, when given, is fed the same bytes.
RangeDigests DigestRange(int fd, qint64 offset, qint64 length, ContentHash *whole = nullptr);

// The SHA-256 of no bytes, for requests without a body.
inline constexpr char kEmptySha256[] = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

} // namespace kferrox::s3
