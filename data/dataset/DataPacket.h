#pragma once
// The XML data packet of client datasets (docs/data-packet.md): field definitions and
// rows, with the state of each row in the change log, in the platform's packet shape:
// DATAPACKET Version="2.0", METADATA/FIELDS/FIELD, ROWDATA/ROW with one attribute a field.

#include "core/Variant.h"
#include "data/dataset/TCustomRemoteServer.h"

#include <QList>
#include <QString>

namespace kferrox {

struct TPacketRow {
    VariantArray Values; // current values, in field order (the original ones for a deleted row)
    TUpdateStatus Status = TUpdateStatus::usUnmodified;
    VariantArray Original; // modified rows: the values as fetched
};

struct TDataPacket {
    QList<TFieldDef> Fields;
    QList<TPacketRow> Rows;
};

QString WriteDataPacket(const TDataPacket &packet);
// Raises EDatabaseError with the line and column of a malformed packet.
TDataPacket ReadDataPacket(const QString &xml);

} // namespace kferrox
