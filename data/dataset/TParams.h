#pragma once
// Named parameters of a dataset's command. A parameter's type is declared, or taken from
// the naming habit of its name (PSM_ small integer, PIN_ integer, PST_ string, PDT_
// date-time; P_ and anything else unspecified); values are converted to it when set.

#include "core/Variant.h"
#include "data/dataset/DBTypes.h"

#include <QList>
#include <QString>

#include <memory>
#include <vector>

namespace kferrox {

class TParam {
public:
    TParam(const QString &name, TFieldType dataType, TParamType paramType = TParamType::ptInput);

    const QString &Name() const { return FName; }
    TFieldType DataType() const { return FDataType; }
    // Changing the type converts the value held.
    void SetDataType(TFieldType value);
    TParamType ParamType() const { return FParamType; }
    void SetParamType(TParamType value) { FParamType = value; }

    const Variant &Value() const { return FValue; }
    void SetValue(const Variant &value);
    bool IsNull() const { return FValue.IsEmptyOrNull(); }
    void Clear() { FValue = Variant::Null(); }

    QString AsString() const { return FValue.ToString(); }
    void SetAsString(const QString &value) { SetValue(Variant(value)); }
    int AsInteger() const;
    void SetAsInteger(int value) { SetValue(Variant(value)); }
    void SetAsSmallInt(qint16 value) { SetValue(Variant::SmallInt(value)); }
    double AsFloat() const;
    void SetAsFloat(double value) { SetValue(Variant(value)); }
    TDateTime AsDateTime() const;
    void SetAsDateTime(TDateTime value) { SetValue(Variant(value)); }
    bool AsBoolean() const;
    void SetAsBoolean(bool value) { SetValue(Variant(value)); }

    // True for parameters declared by the owner (kept when the command text changes);
    // false for those found in the command text.
    bool Declared() const { return FDeclared; }
    void SetDeclared(bool value) { FDeclared = value; }

private:
    QString FName;
    TFieldType FDataType;
    TParamType FParamType;
    Variant FValue = Variant::Null();
    bool FDeclared = true;
};

class TParams {
public:
    TParams() = default;
    TParams(const TParams &other);
    TParams &operator=(const TParams &other);

    int Count() const { return int(FItems.size()); }
    TParam &Items(int index) const { return *FItems.at(index); }
    // Names compare without regard to case. ParamByName raises EDatabaseError for a name
    // that is not there.
    TParam *FindParam(const QString &name) const;
    TParam &ParamByName(const QString &name) const;
    TParam &CreateParam(TFieldType dataType, const QString &name, TParamType paramType = TParamType::ptInput);
    // A parameter typed by the naming habit of its name.
    TParam &CreateParam(const QString &name) { return CreateParam(TypeOfName(name), name); }
    void Clear() { FItems.clear(); }

    // Brings the parameters in line with a new command text: adds one for every new
    // ":NAME" (typed by its name), drops those the text no longer names unless declared,
    // and keeps the values of the rest.
    void ParseSQL(const QString &sql);

    // The declared value of every parameter, typed, by name.
    QList<QPair<QString, Variant>> TypedValues() const;

    static TFieldType TypeOfName(const QString &name);

private:
    std::vector<std::unique_ptr<TParam>> FItems;
};

} // namespace kferrox
