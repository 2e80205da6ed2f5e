/*
 * Keeps a single list of datasets to export, created by the first call that needs it and destroyed
 * on request. Registration goes through Add, which looks the dataset up first and stores its
 * title, initial command text and callback together. Items are found by dataset pointer and
 * addressed by position, so an index is good only until an earlier item is deleted.
 */
#include "framework/cliancestro/KDatasetToExport.h"

#include "core/TextUtils.h"
#include "data/dataset/SClientDataSet.h"

namespace kferrox {

namespace {
std::unique_ptr<TKDatasetToExportList> gKDatasetToExportList;
} // namespace

TKDatasetToExportList *KDatasetToExportList()
{
    return gKDatasetToExportList.get();
}

TKDatasetToExportList &KDatasetToExportListCreated()
{
    if (!gKDatasetToExportList)
        gKDatasetToExportList = std::make_unique<TKDatasetToExportList>();
    return *gKDatasetToExportList;
}

void LiberarKDatasetToExportList()
{
    gKDatasetToExportList.reset();
}

void TKDatasetToExportItem::SetTitulo(const QString &value)
{
    FTitulo = Trim(value);
}

void TKDatasetToExportItem::SetDataSet(SClientDataSet *value)
{
    FDataSet = value;
    // Later changes to the dataset's command text do not reach this copy; calling SetDataSet again
    // takes a new one.
    FSQLInicial = value ? Trim(value->CommandText()) : QString();
}

int TKDatasetToExportList::Add(SClientDataSet *aDataset, const QString &aTitulo,
                               TKBeforeExportEvent aOnBeforeExport)
{
    // For a dataset already in the list, the new title and callback are dropped and the first ones
    // stay.
    const int existing = IndexOf(aDataset);
    if (existing >= 0)
        return existing;
    auto item = std::make_unique<TKDatasetToExportItem>();
    item->SetTitulo(aTitulo);
    item->SetDataSet(aDataset);
    item->SetOnBeforeExport(std::move(aOnBeforeExport));
    FItems.push_back(std::move(item));
    return Count() - 1;
}

int TKDatasetToExportList::IndexOf(const SClientDataSet *aDataset) const
{
    // An entry whose dataset was destroyed holds a null QPointer, so without this test a null
    // argument would match it.
    if (!aDataset)
        return -1;
    for (std::size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i]->DataSet() == aDataset)
            return static_cast<int>(i);
    return -1;
}

void TKDatasetToExportList::Delete(int index)
{
    // Accepting -1 lets a caller pass the result of IndexOf straight in.
    if (index >= 0 && index < Count())
        FItems.erase(FItems.begin() + index);
}

QStringList TKDatasetToExportList::Titulos(const QStringList &aLeading) const
{
    QStringList titles;
    for (const QString &title : aLeading)
        if (!Trim(title).isEmpty())
            titles << Trim(title);
    for (const auto &item : FItems)
        titles << item->Titulo();
    return titles;
}

} // namespace kferrox
