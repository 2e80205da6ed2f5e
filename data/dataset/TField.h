#pragma once
// One column of a dataset. A field reads and writes the dataset's current record (the
// edit buffer while editing); it holds its definition and display settings itself.

#include "core/Variant.h"
#include "data/dataset/DBTypes.h"

#include <QString>

#include <functional>

namespace kferrox {

class TDataSet;

class TField {
public:
    TField(TDataSet &dataSet, const QString &fieldName, TFieldType dataType, int size, bool required,
           TFieldKind fieldKind);

    TDataSet &DataSet() const { return FDataSet; }
    const QString &FieldName() const { return FFieldName; }
    TFieldType DataType() const { return FDataType; }
    int Size() const { return FSize; }
    TFieldKind FieldKind() const { return FFieldKind; }
    bool Calculated() const { return FFieldKind == TFieldKind::fkCalculated; }
    int Index() const { return FIndex; }

    bool Required() const { return FRequired; }
    void SetRequired(bool value) { FRequired = value; }
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool value) { FReadOnly = value; }
    bool Visible() const { return FVisible; }
    void SetVisible(bool value);
    // The heading grids show; the field name until set.
    QString DisplayLabel() const { return FDisplayLabel.isEmpty() ? FFieldName : FDisplayLabel; }
    void SetDisplayLabel(const QString &value);
    int DisplayWidth() const;
    void SetDisplayWidth(int value) { FDisplayWidth = value; }

    // The current value: Null when the field has none (or the dataset has no record).
    Variant AsVariant() const;
    Variant Value() const { return AsVariant(); }
    void SetAsVariant(const Variant &value);
    void SetValue(const Variant &value) { SetAsVariant(value); }
    bool IsNull() const { return AsVariant().IsEmptyOrNull(); }
    void Clear() { SetAsVariant(Variant::Null()); }

    // Null reads as "", 0, false or date 0. Writes convert to the field's type and raise
    // EConvertError for a value that is not of it.
    QString AsString() const;
    void SetAsString(const QString &value) { SetAsVariant(Variant(value)); }
    int AsInteger() const;
    void SetAsInteger(int value) { SetAsVariant(Variant(value)); }
    qint64 AsLargeInt() const;
    void SetAsLargeInt(qint64 value) { SetAsVariant(Variant(value)); }
    double AsFloat() const;
    void SetAsFloat(double value) { SetAsVariant(Variant(value)); }
    TDateTime AsDateTime() const;
    void SetAsDateTime(TDateTime value) { SetAsVariant(Variant(value)); }
    bool AsBoolean() const;
    void SetAsBoolean(bool value) { SetAsVariant(Variant(value)); }
    QByteArray AsBytes() const;
    void SetAsBytes(const QByteArray &value) { SetAsVariant(Variant(value)); }

    // The change log's view of the current record: the value as fetched, the value being
    // sent, and (while reconciling) the server's current value. NewValue may be set while
    // reconciling to correct the record before the action is applied.
    Variant OldValue() const;
    Variant NewValue() const;
    void SetNewValue(const Variant &value);
    Variant CurValue() const;

    // The text grids show: AsString, with booleans as "Verdadero"/"Falso" and blobs
    // shown by size.
    QString DisplayText() const;
    static QString TextOf(const Variant &value, TFieldType type);

    // Called after the field's value changed through a write.
    std::function<void(TField &)> OnChange;

private:
    friend class TDataSet;
    TDataSet &FDataSet;
    QString FFieldName;
    TFieldType FDataType;
    int FSize;
    bool FRequired;
    TFieldKind FFieldKind;
    int FIndex = -1;
    bool FReadOnly = false;
    bool FVisible = true;
    QString FDisplayLabel;
    int FDisplayWidth = 0;
};

} // namespace kferrox
