#pragma once
// Provider requests and answers of the application-server wire in JSON
// (docs/appserver-protocol.md): field definitions, rows typed by their fields, change
// logs and apply results. Malformed answers raise EConvertError naming what is wrong.

#include "data/dataset/TCustomRemoteServer.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

namespace kferrox {

QString WireTypeName(TFieldType type);
TFieldType FieldTypeFromWire(const QString &name); // raises for an unknown name

QJsonValue ValueToWire(const Variant &value);
Variant ValueFromWire(const QJsonValue &json, TFieldType type);

QJsonArray ParamsToWire(const QList<QPair<QString, Variant>> &params);
QJsonArray DeltaToWire(const QList<TDeltaRecord> &delta);

TProviderPacket PacketFromWire(const QJsonObject &answer);
// `delta` tells the type of each field in `current` rows.
TApplyResult ApplyResultFromWire(const QJsonObject &answer, const QList<TDeltaRecord> &delta);

} // namespace kferrox
