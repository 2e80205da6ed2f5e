/*
 * Reads and writes properties of any QObject by name through Qt's meta-object system, so callers
 * need not know the control classes. Most accessors rest on FindProperty: a missing property reads
 * as nullopt, null or an empty result, and writes to it do nothing. DataSetOf leads from a control
 * or data source to its dataset, and FieldsOf wraps that dataset so its field labels can be read
 * and changed. Published hands out one shared const instance.
 */
#include "language/KLngPropertyAccess.h"

#include "data/dataset/SDataSource.h"
#include "data/dataset/TDataSet.h"

#include <QMetaProperty>
#include <QVariant>

#include <cstring>

namespace kferrox {

namespace {

// A null object and an unknown name both give an invalid property, so callers need no null check
// of their own.
QMetaProperty FindProperty(const QObject *x, const char *name)
{
    if (!x)
        return {};
    const QMetaObject *meta = x->metaObject();
    const int index = meta->indexOfProperty(name);
    return index < 0 ? QMetaProperty() : meta->property(index);
}

// Items and Titulos count only when declared as a plain string list, as the platform
// takes only properties declared as its abstract string list.
QMetaProperty StringListProperty(const QObject *x)
{
    // Items is tried first and wins if both are string lists; an Items of another type is passed
    // over and Titulos still gets its turn.
    for (const char *name : {"Items", "Titulos"}) {
        const QMetaProperty property = FindProperty(x, name);
        if (property.isValid() && property.metaType().id() == QMetaType::QStringList)
            return property;
    }
    return {};
}

// Presents a TDataSet through the TKLngFields interface. It holds a reference, so it must not
// outlive the dataset.
class TDataSetFields : public TKLngFields {
public:
    explicit TDataSetFields(TDataSet &dataSet) : FDataSet(dataSet) {}
    int Count() const override { return FDataSet.FieldCount(); }
    QString FieldName(int index) const override { return FDataSet.Fields(index).FieldName(); }
    QString DisplayLabel(int index) const override { return FDataSet.Fields(index).DisplayLabel(); }
    void SetDisplayLabel(int index, const QString &value) override
    {
        FDataSet.Fields(index).SetDisplayLabel(value);
    }

private:
    TDataSet &FDataSet;
};

// The dataset a data source points at: the suite's own, or one publishing DataSet.
QObject *DataSetOfSource(const QObject *source)
{
    if (const auto *own = qobject_cast<const SDataSource *>(source))
        return own->DataSet();
    return nullptr;
}

// Compares the object's own class name, so a subclass does not match, as it would with inherits().
bool IsExactly(const QObject *x, const char *className)
{
    return x && std::strcmp(x->metaObject()->className(), className) == 0;
}

} // namespace

const TKLngPropertyAccess &TKLngPropertyAccess::Published()
{
    static const TKLngPropertyAccess access;
    return access;
}

// nullopt means there is no such readable property; an empty string means it is there but has no
// text, or a value that QVariant cannot turn into text.
std::optional<QString> TKLngPropertyAccess::PublishedText(const QObject *x, const char *name)
{
    const QMetaProperty property = FindProperty(x, name);
    if (!property.isValid() || !property.isReadable())
        return std::nullopt;
    return property.read(x).toString();
}

bool TKLngPropertyAccess::WritePublished(QObject *x, const char *name, const QVariant &value)
{
    const QMetaProperty property = FindProperty(x, name);
    return property.isValid() && property.isWritable() && property.write(x, value);
}

// exists tells a property that holds null from one that is absent or not an object pointer; the
// return value is null in both cases.
QObject *TKLngPropertyAccess::PublishedObject(const QObject *x, const char *name, bool *exists)
{
    const QMetaProperty property = FindProperty(x, name);
    const bool isObject = property.isValid() && property.isReadable() &&
                          (property.metaType().flags() & QMetaType::PointerToQObject);
    if (exists)
        *exists = isObject;
    return isObject ? property.read(x).value<QObject *>() : nullptr;
}

std::optional<QString> TKLngPropertyAccess::Caption(const QObject *x) const
{
    return PublishedText(x, "Caption");
}

void TKLngPropertyAccess::SetCaption(QObject *x, const QString &value) const
{
    WritePublished(x, "Caption", value);
}

std::optional<QString> TKLngPropertyAccess::Hint(const QObject *x) const
{
    return PublishedText(x, "Hint");
}

void TKLngPropertyAccess::SetHint(QObject *x, const QString &value) const
{
    WritePublished(x, "Hint", value);
}

std::optional<QStringList> TKLngPropertyAccess::ItemList(const QObject *x) const
{
    const QMetaProperty property = StringListProperty(x);
    if (!property.isValid())
        return std::nullopt;
    return property.read(x).toStringList();
}

void TKLngPropertyAccess::SetItemLine(QObject *x, int line, const QString &value) const
{
    const QMetaProperty property = StringListProperty(x);
    if (!property.isValid())
        return;
    // Reading gives a copy of the list, so one line is changed by writing the whole list back. A
    // line number outside the list is ignored and nothing is written.
    QStringList lines = property.read(x).toStringList();
    if (line < 0 || line >= lines.size())
        return;
    lines[line] = value;
    property.write(x, lines);
}

std::optional<int> TKLngPropertyAccess::ItemIndex(const QObject *x) const
{
    const QMetaProperty property = FindProperty(x, "ItemIndex");
    if (!property.isValid() || !property.isReadable())
        return std::nullopt;
    return property.read(x).toInt();
}

void TKLngPropertyAccess::SetItemIndex(QObject *x, int value) const
{
    WritePublished(x, "ItemIndex", value);
}

// The report engine's classes are matched exactly, as the platform does.
QList<QObject *> TKLngPropertyAccess::ReportMemos(const QObject *x) const
{
    QList<QObject *> memos;
    if (!IsExactly(x, "TfrxReport"))
        return memos;
    // The search is recursive, so memos nested inside other parts of the report are found too.
    const QList<QObject *> parts = x->findChildren<QObject *>();
    for (QObject *part : parts)
        if (IsExactly(part, "TfrxMemoView"))
            memos.append(part);
    return memos;
}

QString TKLngPropertyAccess::MemoText(const QObject *memo) const
{
    return PublishedText(memo, "Text").value_or(QString());
}

void TKLngPropertyAccess::SetMemoText(QObject *memo, const QString &value) const
{
    WritePublished(memo, "Text", value);
}

bool TKLngPropertyAccess::IsDataSetProvider(const QObject *x) const
{
    return IsExactly(x, "TDataSetProvider");
}

// A data source is itself a component with a DataSet.
QObject *TKLngPropertyAccess::DataSetOf(const QObject *x) const
{
    bool hasDataSet = false;
    QObject *dataSet = PublishedObject(x, "DataSet", &hasDataSet);
    // The object's own DataSet property decides even when it holds null: DataSource is not tried
    // then.
    if (hasDataSet)
        return dataSet;
    if (qobject_cast<const SDataSource *>(x))
        return DataSetOfSource(x);
    if (QObject *dataSource = PublishedObject(x, "DataSource")) {
        if (qobject_cast<const SDataSource *>(dataSource))
            return DataSetOfSource(dataSource);
        // A source of another class counts if it publishes a DataSet property itself.
        return PublishedObject(dataSource, "DataSet");
    }
    return nullptr;
}

// The caller owns the adapter; anything other than a TDataSet, null included, gives null.
std::unique_ptr<TKLngFields> TKLngPropertyAccess::FieldsOf(QObject *dataSet) const
{
    if (auto *fields = qobject_cast<TDataSet *>(dataSet))
        return std::make_unique<TDataSetFields>(*fields);
    return nullptr;
}

QObject *TKLngPropertyAccess::LabelFocusControl(const QObject *x) const
{
    return PublishedObject(x, "FocusControl");
}

std::optional<QString> TKLngPropertyAccess::DataField(const QObject *control) const
{
    return PublishedText(control, "DataField");
}

} // namespace kferrox
