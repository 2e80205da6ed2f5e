/*
 * Keeps the named, typed parameters of a command and brings them in line with its text. Values are
 * converted to the parameter's type on the way in, so what is held matches the declared type.
 * ParseSQL removes and adds parameters as the text changes, using the name's prefix as the type of
 * new ones, and TypedValues then hands out name and value pairs. Names match without regard to
 * case throughout.
 */
#include "data/dataset/TParams.h"

#include "core/Errors.h"
#include "data/dataset/FieldValue.h"
#include "data/dataset/SqlText.h"

namespace kferrox {

TParam::TParam(const QString &name, TFieldType dataType, TParamType paramType)
    : FName(name), FDataType(dataType), FParamType(paramType)
{
}

void TParam::SetDataType(TFieldType value)
{
    // The value is converted before the type is stored, so if the conversion throws, the parameter
    // keeps both its old type and its old value.
    FValue = CoerceValue(FValue, value, 0, FName);
    FDataType = value;
}

void TParam::SetValue(const Variant &value)
{
    FValue = CoerceValue(value, FDataType, 0, FName);
}

int TParam::AsInteger() const
{
    return FValue.IsNull() ? 0 : FValue.ToInt();
}

double TParam::AsFloat() const
{
    return FValue.IsNull() ? 0.0 : FValue.ToDouble();
}

TDateTime TParam::AsDateTime() const
{
    return FValue.IsNull() ? TDateTime() : FValue.ToDateTime();
}

bool TParam::AsBoolean() const
{
    return FValue.IsNull() ? false : FValue.ToBool();
}

TParams::TParams(const TParams &other)
{
    *this = other;
}

TParams &TParams::operator=(const TParams &other)
{
    // Without this check, clearing FItems would empty the source as well.
    if (this == &other)
        return *this;
    FItems.clear();
    // Each parameter is copied into a new object, so the lists share nothing. Pointers and
    // references to this list's former parameters are dead after the assignment.
    for (const auto &item : other.FItems)
        FItems.push_back(std::make_unique<TParam>(*item));
    return *this;
}

TParam *TParams::FindParam(const QString &name) const
{
    for (const auto &item : FItems)
        if (item->Name().compare(name, Qt::CaseInsensitive) == 0)
            return item.get();
    return nullptr;
}

TParam &TParams::ParamByName(const QString &name) const
{
    if (TParam *param = FindParam(name))
        return *param;
    throw EDatabaseError(QStringLiteral("Parámetro '%1' no encontrado").arg(name));
}

TParam &TParams::CreateParam(TFieldType dataType, const QString &name, TParamType paramType)
{
    if (FindParam(name))
        throw EDatabaseError(QStringLiteral("El parámetro '%1' ya existe").arg(name));
    FItems.push_back(std::make_unique<TParam>(name, dataType, paramType));
    // The reference survives later additions, because the vector moves the owning pointers and not
    // the parameters.
    return *FItems.back();
}

void TParams::ParseSQL(const QString &sql)
{
    const QStringList names = SqlParamNames(sql);
    auto named = [&](const QString &name) {
        for (const QString &n : names)
            if (n.compare(name, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    // Only undeclared parameters can go. If the text changes from :PIN_ID, :PST_A to :PIN_ID,
    // :PDT_B, PST_A is dropped, PIN_ID keeps its value and PDT_B is added as a date-time.
    std::erase_if(FItems,
                  [&](const std::unique_ptr<TParam> &p) { return !p->Declared() && !named(p->Name()); });
    for (const QString &name : names) {
        // Also covers a name listed twice, for which CreateParam would throw.
        if (FindParam(name))
            continue;
        TParam &param = CreateParam(TypeOfName(name), name);
        // New parameters start as declared; unless cleared here, the next ParseSQL could not drop
        // them.
        param.SetDeclared(false);
    }
}

QList<QPair<QString, Variant>> TParams::TypedValues() const
{
    QList<QPair<QString, Variant>> values;
    values.reserve(qsizetype(FItems.size()));
    for (const auto &item : FItems) {
        Variant value = item->Value();
        // An empty value goes out as Null, so receivers have one form of no value to handle.
        if (value.IsEmpty())
            value = Variant::Null();
        values.append({item->Name(), value});
    }
    return values;
}

TFieldType TParams::TypeOfName(const QString &name)
{
    struct Prefix {
        const char16_t *Text;
        TFieldType Type;
    };
    static const Prefix prefixes[] = {
        {u"PSM_", TFieldType::ftSmallint},
        {u"PIN_", TFieldType::ftInteger},
        {u"PST_", TFieldType::ftString},
        {u"PDT_", TFieldType::ftDateTime},
    };
    // "pin_id" gives ftInteger, while "P_ID" matches no prefix and gives ftUnknown.
    for (const Prefix &p : prefixes)
        if (name.startsWith(QStringView(p.Text), Qt::CaseInsensitive))
            return p.Type;
    return TFieldType::ftUnknown;
}

} // namespace kferrox
