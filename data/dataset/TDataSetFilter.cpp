// Filters, locate and lookup of TDataSet: which rows the cursor sees and finding rows.
#include "core/Errors.h"
#include "data/dataset/FieldValue.h"
#include "data/dataset/FilterExpression.h"
#include "data/dataset/TDataSet.h"

#include <algorithm>

namespace kferrox {

// Decides which rows make up the view and finds rows in it. Accepts tests a row against the parsed
// expression and then OnFilterRecord; RebuildView collects the accepted rows in FView, and
// ResyncTo places the cursor and announces the change. An expression must be bound to field
// indexes before Accepts evaluates it. Locate and Lookup scan FView with the same key helpers, so
// they miss rows the filter hides; Locate moves the cursor, Lookup does not.
void TDataSet::SetFilter(const QString &value)
{
    // Parsed before any member changes, so malformed text leaves the old filter in place. Blank
    // text keeps this null, which removes the expression.
    std::unique_ptr<TFilterExpression> parsed;
    if (!value.trimmed().isEmpty())
        parsed = TFilterExpression::Parse(value);
    const bool applies = Active() && FFiltered;
    if (applies) {
        CheckBrowseMode();
        // Bound before it replaces the active one: an unknown field leaves that one in force.
        if (parsed)
            BindExpression(*parsed);
    }
    FFilterText = value;
    FFilter = std::move(parsed);
    if (applies)
        Resync();
}

void TDataSet::SetFiltered(bool value)
{
    if (FFiltered == value)
        return;
    if (Active())
        CheckBrowseMode();
    // Set before BindFilter, which does nothing while FFiltered is false.
    FFiltered = value;
    if (Active()) {
        try {
            BindFilter();
        } catch (...) {
            // Only switching the filter on can throw here, so false is the previous value.
            FFiltered = false;
            throw;
        }
        Resync();
    }
}

void TDataSet::SetFilterOptions(TFilterOptions value)
{
    if (FFilterOptions == value)
        return;
    FFilterOptions = value;
    if (Active() && FFiltered) {
        CheckBrowseMode();
        Resync();
    }
}

void TDataSet::BindFilter()
{
    if (FFiltered && FFilter)
        BindExpression(*FFilter);
}

void TDataSet::BindExpression(TFilterExpression &expression) const
{
    expression.Bind([this](const QString &name) {
        const TField *field = FindField(name);
        return field ? field->Index() : -1;
    });
}

bool TDataSet::Accepts(TDataRow &row)
{
    if (!FFiltered)
        return true;
    // The expression goes first, so the handler runs only for rows that pass it; a row needs both.
    if (FFilter && !FFilter->Evaluate(row.Values, FFilterOptions))
        return false;
    if (OnFilterRecord) {
        // The handler reads fields through the dataset, so they are pointed at this row,
        // read-only. The earlier focus is put back on both exits, or later field reads would still
        // see this row.
        VariantArray *savedFocus = FFocusValues;
        const bool savedWritable = FFocusWritable;
        FocusValues(&row.Values, false);
        bool accepted = false;
        try {
            accepted = OnFilterRecord(*this);
        } catch (...) {
            FocusValues(savedFocus, savedWritable);
            throw;
        }
        FocusValues(savedFocus, savedWritable);
        return accepted;
    }
    return true;
}

// FView borrows pointers owned by FRows and keeps their order. The cursor is not adjusted here.
void TDataSet::RebuildView()
{
    FView.clear();
    FView.reserve(FRows.size());
    for (auto &row : FRows)
        if (Accepts(*row))
            FView.push_back(row.get());
}

void TDataSet::ResyncTo(TBookmark bookmark, int fallbackRow)
{
    RebuildView();
    // With 3 visible rows a fallback of 7 gives row 2; an empty view gives -1. A bookmark found
    // below overrides it, while one the filter now hides leaves it standing.
    int cursor = FView.empty() ? -1 : std::clamp(fallbackRow, 0, int(FView.size()) - 1);
    if (bookmark != 0)
        for (size_t i = 0; i < FView.size(); ++i)
            if (FView[i]->Id == bookmark)
                cursor = int(i);
    FCursor = cursor;
    FBof = cursor <= 0;
    FEof = FView.empty();
    Emit(&TDataSet::DataSetChanged);
    NotifyRow(&TDataSet::CurrentChanged, FCursor);
    DoAfterScroll();
}

namespace {

struct KeyMatch {
    QList<int> Fields;
    VariantArray Values;
};

KeyMatch PrepareKeys(const TDataSet &dataSet, const QString &keyFields, const Variant &keyValues)
{
    KeyMatch keys;
    for (const QString &name : keyFields.split(u';', Qt::SkipEmptyParts))
        keys.Fields.append(dataSet.FieldByName(name.trimmed()).Index());
    if (keys.Fields.isEmpty())
        throw EDatabaseError(QStringLiteral("%1: no se indicaron campos de búsqueda").arg(dataSet.Name()));
    // A single field takes a plain value or a one-element array; several fields need an array of
    // exactly that length.
    if (keys.Fields.size() == 1 && !keyValues.IsArray()) {
        keys.Values.append(keyValues);
    } else {
        if (!keyValues.IsArray() || keyValues.ArrayCount() != keys.Fields.size())
            throw EDatabaseError(QStringLiteral("%1: se esperaban %2 valores para buscar por %3")
                                     .arg(dataSet.Name())
                                     .arg(keys.Fields.size())
                                     .arg(keyFields));
        keys.Values = keyValues.ToArray();
    }
    return keys;
}

bool KeyEquals(const Variant &value, const Variant &key, TFieldType type, TLocateOptions options)
{
    const bool ci = options & loCaseInsensitive;
    // Null and empty match only each other. Without this, an empty key would be a prefix of every
    // text under loPartialKey.
    if (key.IsEmptyOrNull() || value.IsEmptyOrNull())
        return key.IsEmptyOrNull() && value.IsEmptyOrNull();
    // Key "Mad" finds "Madrid"; fields that are not text still need the whole value to be equal.
    if ((options & loPartialKey) && IsTextType(type))
        return value.ToString().startsWith(key.ToString(), ci ? Qt::CaseInsensitive : Qt::CaseSensitive);
    return CompareValues(value, key, ci) == 0;
}

} // namespace

bool TDataSet::Locate(const QString &keyFields, const Variant &keyValues, TLocateOptions options)
{
    CheckActive();
    CheckBrowseMode();
    const KeyMatch keys = PrepareKeys(*this, keyFields, keyValues);
    for (size_t r = 0; r < FView.size(); ++r) {
        const VariantArray &values = FView[r]->Values;
        bool match = true;
        for (qsizetype k = 0; k < keys.Fields.size() && match; ++k) {
            const int f = keys.Fields.at(k);
            match = KeyEquals(values.at(f), keys.Values.at(k), Fields(f).DataType(), options);
        }
        if (match) {
            MoveTo(int(r));
            // A found record counts as neither edge, even at row 0.
            FBof = FEof = false;
            return true;
        }
    }
    return false;
}

// Compares stored row values, not FBuffer, and leaves an edit in progress alone, so unposted
// changes are not seen.
Variant TDataSet::Lookup(const QString &keyFields, const Variant &keyValues, const QString &resultFields)
{
    CheckActive();
    const KeyMatch keys = PrepareKeys(*this, keyFields, keyValues);
    QList<int> results;
    for (const QString &name : resultFields.split(u';', Qt::SkipEmptyParts))
        results.append(FieldByName(name.trimmed()).Index());
    for (const TDataRow *row : FView) {
        bool match = true;
        for (qsizetype k = 0; k < keys.Fields.size() && match; ++k) {
            const int f = keys.Fields.at(k);
            match = KeyEquals(row->Values.at(f), keys.Values.at(k), Fields(f).DataType(), 0);
        }
        if (!match)
            continue;
        // One result field gives its bare value; otherwise the values come as an array in the
        // order requested.
        if (results.size() == 1)
            return row->Values.at(results.first());
        VariantArray values;
        for (int f : std::as_const(results))
            values.append(row->Values.at(f));
        return Variant(values);
    }
    return Variant::Null();
}

} // namespace kferrox
