/*
 * Each setter ignores an unchanged value and stores a new one before emitting, so slots read the
 * current state.
 */
#include "data/dataset/SDataSource.h"

#include "data/dataset/TDataSet.h"

namespace kferrox {

void SDataSource::SetDataSet(TDataSet *value)
{
    if (FDataSet == value)
        return;
    FDataSet = value;
    emit DataSetChanged(value);
}

void SDataSource::SetEnabled(bool value)
{
    if (FEnabled == value)
        return;
    FEnabled = value;
    emit EnabledChanged(value);
}

} // namespace kferrox
