#pragma once
// The link between a dataset and the controls that show it (the platform's data source),
// with the suite's reference to the window's record navigator. Controls listen to the
// data source, so pointing it at another dataset re-binds them all at once.

#include <QObject>
#include <QPointer>

namespace kferrox {

class TDataSet;

class SDataSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    QString Name() const { return objectName(); }
    void SetName(const QString &value) { setObjectName(value); }

    TDataSet *DataSet() const { return FDataSet; }
    void SetDataSet(TDataSet *value);
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool value);
    // Whether controls may put the dataset in edit mode when the user changes a value.
    bool AutoEdit() const { return FAutoEdit; }
    void SetAutoEdit(bool value) { FAutoEdit = value; }

    // The navigator control bound to this source (a widget, held as QObject so the data
    // layer stays free of Widgets); may be empty.
    QObject *SNavigator() const { return FSNavigator; }
    void SetSNavigator(QObject *value) { FSNavigator = value; }

signals:
    void DataSetChanged(TDataSet *dataSet);
    void EnabledChanged(bool enabled);

private:
    QPointer<TDataSet> FDataSet;
    QPointer<QObject> FSNavigator;
    bool FEnabled = true;
    bool FAutoEdit = true;
};

} // namespace kferrox
