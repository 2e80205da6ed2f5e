#pragma once
// The date picker button: a click opens the calendar window from the field's date (or Fecha,
// or today) and puts the chosen date into Fecha and, when bound, into the field.

#include "data/dataset/SDataSource.h"
#include "data/dataset/TDataSet.h"

#include <QPointer>
#include <QToolButton>

#include <functional>

namespace kferrox {

class TField;
class UiServices;

class TKsFecha : public QToolButton {
    Q_OBJECT
public:
    TKsFecha(QWidget *owner, UiServices &ui);

    // The last date chosen, as text; "Unknown" after a cancelled choice.
    const QString &Fecha() const { return FFecha; }
    void SetFecha(const QString &value) { FFecha = value; }
    const QString &DatField() const { return FDatField; }
    void SetDatField(const QString &value) { FDatField = value; }
    SDataSource *DataSource() const { return FDataSource; }
    void SetDataSource(SDataSource *value) { FDataSource = value; }

    // The click event of the button, run after the date was taken.
    std::function<void()> OnClick;

    // What a click does; the button's clicks run it under the application's error guard.
    void Click();

private:
    TField *Campo() const;

    UiServices &FUi;
    QString FFecha;
    QString FDatField;
    QPointer<SDataSource> FDataSource;
};

} // namespace kferrox
