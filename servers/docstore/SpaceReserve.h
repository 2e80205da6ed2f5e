#pragma once
// Disk space held back so that files can still be removed when the disk is full. Removing a
// file's row writes the changed database pages to the write-ahead log before any space is
// freed, and a full disk refuses that write; the store then lets this reserve go, removes the
// row and the file, and takes the reserve again from the space the file leaves.

#include <QString>

namespace kferrox {

class SpaceReserve {
public:
    SpaceReserve(QString path, qint64 size);

    // Takes the space again when it is not held; false when the disk has no room for it.
    bool Refill();
    // Gives the space back to the file system; false when none was held.
    bool Release();
    bool Held() const { return FHeld; }

private:
    QString FPath;
    qint64 FSize;
    bool FHeld = false;
};

} // namespace kferrox
