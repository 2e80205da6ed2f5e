#pragma once
// The module's registry of datasets offered for export with detail: each with its title,
// its command text as it was when registered, and a callback the exporter runs before
// writing it. A dataset is registered at most once.

#include "data/dataset/SClientDataSet.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace kferrox {

// The exporter's notification before it writes a dataset; Sender is the dataset.
using TKBeforeExportEvent = std::function<void(QObject *Sender)>;

class TKDatasetToExportItem {
public:
    const QString &Titulo() const { return FTitulo; }
    void SetTitulo(const QString &value);
    SClientDataSet *DataSet() const { return FDataSet; }
    // Also takes the SQLInicial snapshot of the dataset's command text.
    void SetDataSet(SClientDataSet *value);
    const QString &SQLInicial() const { return FSQLInicial; }
    const TKBeforeExportEvent &OnBeforeExport() const { return FOnBeforeExport; }
    void SetOnBeforeExport(TKBeforeExportEvent value) { FOnBeforeExport = std::move(value); }

private:
    QString FTitulo;
    QString FSQLInicial;
    QPointer<SClientDataSet> FDataSet; // not owned
    TKBeforeExportEvent FOnBeforeExport;
};

class TKDatasetToExportList {
public:
    // The index of the new item, or of the existing one when the dataset is registered.
    int Add(SClientDataSet *aDataset, const QString &aTitulo, TKBeforeExportEvent aOnBeforeExport);
    int IndexOf(const SClientDataSet *aDataset) const; // -1 for none (and for null)
    void Delete(int index);
    int Count() const { return static_cast<int>(FItems.size()); }
    TKDatasetToExportItem &Items(int index) const { return *FItems.at(std::size_t(index)); }
    // The leading titles that are not blank, then every registered title, all trimmed.
    QStringList Titulos(const QStringList &aLeading = {}) const;

private:
    std::vector<std::unique_ptr<TKDatasetToExportItem>> FItems;
};

// The module's list: null until the first registration.
TKDatasetToExportList *KDatasetToExportList();
TKDatasetToExportList &KDatasetToExportListCreated();
// Releases the module's list (module unload).
void LiberarKDatasetToExportList();

} // namespace kferrox
