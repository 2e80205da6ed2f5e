// XML data packets (docs/data-packet.md) as an import or a saved export reads them. What
// the reader accepts must be written back and read again to the same shape.

#include "FuzzInput.h"

#include "core/Errors.h"
#include "data/dataset/DataPacket.h"

using namespace kferrox;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    TDataPacket packet;
    try {
        packet = ReadDataPacket(QString::fromUtf8(fuzz::Bytes(data, size)));
    } catch (const Exception &) {
        return 0;
    }
    const TDataPacket again = ReadDataPacket(WriteDataPacket(packet));
    if (again.Fields.size() != packet.Fields.size() || again.Rows.size() != packet.Rows.size())
        __builtin_trap(); // a written packet does not read back
    return 0;
}
