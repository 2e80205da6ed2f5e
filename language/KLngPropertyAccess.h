#pragma once
// How the language component reads and writes the texts it translates on arbitrary
// objects. This base knows only what a component publishes under the platform's own
// property names (Q_PROPERTY Caption, Hint, Items, Titulos, ItemIndex, DataSet,
// DataSource, DataField, FocusControl) and the report classes; KLngWidgetAccess adds
// Qt's own widgets. docs/language.md lists the whole mapping.

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace kferrox {

// The fields of a dataset as the language component sees them.
class TKLngFields {
public:
    virtual ~TKLngFields() = default;
    virtual int Count() const = 0;
    virtual QString FieldName(int index) const = 0;
    // The field name when no label was set.
    virtual QString DisplayLabel(int index) const = 0;
    virtual void SetDisplayLabel(int index, const QString &value) = 0;
};

class TKLngPropertyAccess {
public:
    virtual ~TKLngPropertyAccess() = default;

    // The published properties only; stateless, shared.
    static const TKLngPropertyAccess &Published();

    // std::nullopt: the object has no such property.
    virtual std::optional<QString> Caption(const QObject *x) const;
    virtual void SetCaption(QObject *x, const QString &value) const;
    virtual std::optional<QString> Hint(const QObject *x) const;
    virtual void SetHint(QObject *x, const QString &value) const;

    // The string list translated line by line: Items, else Titulos.
    virtual std::optional<QStringList> ItemList(const QObject *x) const;
    virtual void SetItemLine(QObject *x, int line, const QString &value) const;
    virtual std::optional<int> ItemIndex(const QObject *x) const;
    virtual void SetItemIndex(QObject *x, int value) const;

    // The text memos of a report component; empty for anything that is not a report.
    virtual QList<QObject *> ReportMemos(const QObject *x) const;
    virtual QString MemoText(const QObject *memo) const;
    virtual void SetMemoText(QObject *memo, const QString &value) const;

    // Providers carry a DataSet too, but their fields are the server's business.
    virtual bool IsDataSetProvider(const QObject *x) const;
    // DataSet when the object has that property (null when it is empty), else the
    // DataSet of its DataSource.
    virtual QObject *DataSetOf(const QObject *x) const;
    virtual std::unique_ptr<TKLngFields> FieldsOf(QObject *dataSet) const;

    // The focus control when the object is a label, else null.
    virtual QObject *LabelFocusControl(const QObject *x) const;
    virtual std::optional<QString> DataField(const QObject *control) const;

protected:
    static std::optional<QString> PublishedText(const QObject *x, const char *name);
    static bool WritePublished(QObject *x, const char *name, const QVariant &value);
    static QObject *PublishedObject(const QObject *x, const char *name, bool *exists = nullptr);
};

} // namespace kferrox
