#pragma once
// Binds the notes window's editors to the fields of a dataset, as the platform's data-aware
// controls do: each editor shows the current record's value, follows the cursor and the
// state, and an edit by the user puts the dataset in edit mode and writes the field.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLineEdit;
class QPlainTextEdit;
class QWidget;

namespace kferrox {

class TDataSet;
class TField;

class TNotaEnlaces : public QObject {
    Q_OBJECT
public:
    explicit TNotaEnlaces(TDataSet &dataSet, QObject *parent = nullptr);

    // A text field; fixed text shows without its trailing blanks.
    void Texto(QLineEdit *editor, const QString &field);
    void Memo(QPlainTextEdit *editor, const QString &field);
    // "S" when checked, "N" when not.
    void Marca(QCheckBox *editor, const QString &field);
    // The option (button id = index into values) whose value the field holds; none for any
    // other value.
    void Opciones(QWidget *box, QButtonGroup *group, const QString &field, const QStringList &values);
    // A list whose items carry the stored value as their data; no item for any other value.
    void Lista(QComboBox *editor, const QString &field);
    // A date-time that may be empty: the editor's minimum stands for no value.
    void Fecha(QDateTimeEdit *editor, const QString &field);

    // Editors that take input only while the dataset has a record or is inserting.
    void Refrescar();

    // An editor kept disabled whatever the record (the alert's dependent controls).
    void SetHabilitado(QWidget *editor, bool value);

private:
    struct Enlace {
        QPointer<QWidget> Editor;
        QString Campo;
        std::function<void(TField *)> Mostrar;
        bool Habilitado = true;
    };
    void Agregar(QWidget *editor, const QString &field, std::function<void(TField *)> mostrar);
    // Writes a value the user gave: edit mode first, then the field. False when there is no
    // record to write to.
    bool Escribir(const QString &field, const std::function<void(TField &)> &write);
    TField *Campo(const QString &field) const;
    bool Editable() const;

    TDataSet &FDataSet;
    QList<Enlace> FEnlaces;
    bool FMostrando = false;
};

} // namespace kferrox
