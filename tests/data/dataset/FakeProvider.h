#pragma once
// A remote server held in memory for dataset tests: one table per provider, every request
// recorded, and refusals scripted per delta record.

#include "data/dataset/TCustomRemoteServer.h"

#include <QHash>
#include <QList>

#include <functional>

namespace kferrox::test {

class FakeProvider : public TCustomRemoteServer {
public:
    struct Table {
        QList<TFieldDef> Fields;
        QList<VariantArray> Rows;
    };

    QHash<QString, Table> Tables;
    // Called for each delta record; a non-empty text refuses it with that message.
    std::function<QString(const TDeltaRecord &, int index)> Refuse;
    // The server's current row for a refused record, when it has one.
    std::function<std::optional<QHash<QString, Variant>>(const TDeltaRecord &)> CurrentRow;
    std::function<void()> FailTransport; // raise to simulate an unreachable server

    QList<TProviderRequest> Opens;
    QList<QList<TDeltaRecord>> Applies;
    QList<int> MaxErrors;
    QList<TProviderRequest> Executes;

    bool Connected() const override { return FConnected; }
    void SetConnected(bool value) override { FConnected = value; }

    TProviderPacket OpenProvider(const TProviderRequest &request) override
    {
        if (FailTransport)
            FailTransport();
        Opens.append(request);
        const Table &table = Tables.value(request.ProviderName);
        TProviderPacket packet{table.Fields, request.PacketRecords == 0 ? QList<VariantArray>() : table.Rows};
        return packet;
    }

    TApplyResult ApplyProvider(const TProviderRequest &, const QList<TDeltaRecord> &delta,
                               int maxErrors) override
    {
        if (FailTransport)
            FailTransport();
        Applies.append(delta);
        MaxErrors.append(maxErrors);
        TApplyResult result;
        for (int i = 0; i < delta.size(); ++i) {
            const QString refusal = Refuse ? Refuse(delta.at(i), i) : QString();
            if (refusal.isEmpty()) {
                ++result.Applied;
                continue;
            }
            TApplyError error;
            error.Index = i;
            error.Message = refusal;
            if (CurrentRow)
                error.Current = CurrentRow(delta.at(i));
            result.Errors.append(error);
        }
        return result;
    }

    void ExecuteCommand(const TProviderRequest &request) override { Executes.append(request); }

private:
    bool FConnected = false;
};

// Values of a delta record by field name.
inline Variant DeltaValue(const QList<QPair<QString, Variant>> &values, const QString &name)
{
    for (const auto &[n, v] : values)
        if (n == name)
            return v;
    return Variant();
}

} // namespace kferrox::test
