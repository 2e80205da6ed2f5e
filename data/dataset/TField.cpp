/*
 * Gives typed access to one column of a dataset's current record. The field stores no value: each
 * read or write passes FIndex to the dataset, which picks the record or buffer, and the typed
 * getters convert what comes back. Display settings live in the field itself, and changing
 * visibility or label tells the dataset that the layout changed. Two text forms exist, TextOf for
 * plain text and DisplayText for what grids show.
 */
#include "data/dataset/TField.h"

#include "core/TDateTime.h"
#include "data/dataset/TDataSet.h"

namespace kferrox {

// FIndex starts at -1 and the class has no setter for it, so its friend TDataSet must assign it
// before any value is read or written.
TField::TField(TDataSet &dataSet, const QString &fieldName, TFieldType dataType, int size, bool required,
               TFieldKind fieldKind)
    : FDataSet(dataSet), FFieldName(fieldName), FDataType(dataType), FSize(size), FRequired(required),
      FFieldKind(fieldKind)
{
}

void TField::SetVisible(bool value)
{
    // Setting the same value again is not reported, which spares a needless layout change.
    if (FVisible == value)
        return;
    FVisible = value;
    FDataSet.FieldLayoutChanged();
}

void TField::SetDisplayLabel(const QString &value)
{
    if (FDisplayLabel == value)
        return;
    FDisplayLabel = value;
    FDataSet.FieldLayoutChanged();
}

int TField::DisplayWidth() const
{
    if (FDisplayWidth > 0)
        return FDisplayWidth;
    // A text column is at least as wide as its heading: size 5 with an 11-character label gives
    // 11. A width set explicitly wins over this.
    if (IsTextType(FDataType) && FSize > 0)
        return std::max<int>(FSize, int(DisplayLabel().size()));
    if (IsDateTimeType(FDataType))
        return 18;
    return 10;
}

Variant TField::AsVariant() const
{
    return FDataSet.GetFieldValue(FIndex);
}

void TField::SetAsVariant(const Variant &value)
{
    // The dataset checks its state and the field's read-only flag and converts the value, so this
    // throws when any of them refuses.
    FDataSet.SetFieldValue(FIndex, value);
}

QString TField::AsString() const
{
    return TextOf(AsVariant(), FDataType);
}

int TField::AsInteger() const
{
    const Variant v = AsVariant();
    // A stored 0 and Null both read as 0; IsNull tells them apart.
    return v.IsEmptyOrNull() ? 0 : v.ToInt();
}

qint64 TField::AsLargeInt() const
{
    const Variant v = AsVariant();
    return v.IsEmptyOrNull() ? 0 : v.ToInt64();
}

double TField::AsFloat() const
{
    const Variant v = AsVariant();
    return v.IsEmptyOrNull() ? 0.0 : v.ToDouble();
}

TDateTime TField::AsDateTime() const
{
    const Variant v = AsVariant();
    return v.IsEmptyOrNull() ? TDateTime() : v.ToDateTime();
}

bool TField::AsBoolean() const
{
    const Variant v = AsVariant();
    return v.IsEmptyOrNull() ? false : v.ToBool();
}

QByteArray TField::AsBytes() const
{
    return AsVariant().ToBytes();
}

Variant TField::OldValue() const
{
    return FDataSet.GetOldValue(FIndex);
}

Variant TField::NewValue() const
{
    return FDataSet.GetNewValue(FIndex);
}

void TField::SetNewValue(const Variant &value)
{
    FDataSet.SetNewValue(FIndex, value);
}

Variant TField::CurValue() const
{
    return FDataSet.GetCurValue(FIndex);
}

// Words booleans and shows blobs by size, leaving other types to TextOf. A Null boolean gives
// empty text, not "Falso".
QString TField::DisplayText() const
{
    const Variant v = AsVariant();
    if (v.IsEmptyOrNull())
        return QString();
    if (FDataType == TFieldType::ftBoolean)
        return v.ToBool() ? QStringLiteral("Verdadero") : QStringLiteral("Falso");
    if (FDataType == TFieldType::ftBlob)
        return QStringLiteral("(%1 bytes)").arg(v.ToBytes().size());
    return TextOf(v, FDataType);
}

// Static and given the type, so it can format values of any row, not just the current one. Dates
// and times follow the format settings.
QString TField::TextOf(const Variant &value, TFieldType type)
{
    if (value.IsEmptyOrNull())
        return QString();
    switch (type) {
    case TFieldType::ftDate:
        return DateToStr(value.ToDateTime());
    case TFieldType::ftTime:
        return FormatDateTime(FormatSettings().LongTimeFormat, value.ToDateTime());
    case TFieldType::ftDateTime:
        return DateTimeToStr(value.ToDateTime());
    default:
        return value.ToString();
    }
}

} // namespace kferrox
