#pragma once
// The data-aware code combo box: it shows Items and stores the parallel Codigos in its field.
// The field's value selects the item whose code equals it (none when no code does); choosing
// an item writes its code, never its text.

#include "data/dataset/SDataSource.h"
#include "data/dataset/TDataSet.h"
#include <QComboBox>

#include <QPointer>
#include <QStringList>

namespace kferrox {

class TField;

enum class TComboBoxStyle { csDropDown, csSimple, csDropDownList };

class TDBCmbCodigoBox : public QComboBox {
    Q_OBJECT
public:
    explicit TDBCmbCodigoBox(QWidget *owner = nullptr);
    ~TDBCmbCodigoBox() override;

    SDataSource *DataSource() const { return FDataSource; }
    void SetDataSource(SDataSource *value);
    const QString &DataField() const { return FDataField; }
    void SetDataField(const QString &value);
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool value) { FReadOnly = value; }
    QStringList Items() const;
    void SetItems(const QStringList &value);
    const QStringList &Codigos() const { return FCodigos; }
    void SetCodigos(const QStringList &value);
    TComboBoxStyle Style() const { return FStyle; }
    // The simple (edit-only) style cannot be replicated: refused with "Valor no asignado"
    // while a grid that repeats the control per record has fixed its data source.
    void SetStyle(TComboBoxStyle value);
    bool DataSourceFixed() const { return FDataSourceFixed; }
    void SetDataSourceFixed(bool value) { FDataSourceFixed = value; }
    TField *Field() const; // the bound field, or nullptr

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void Enlazar();
    void MostrarCampo(bool forzar = false);
    void UsuarioEligio(int index);
    bool PuedeEditar() const;
    bool Editar();
    bool AceptaCaracter(QChar c) const;
    void EscribirCampo();
    void SoltarDataSet();

    QPointer<SDataSource> FDataSource;
    QPointer<TDataSet> FDataSet;
    QString FDataField;
    QStringList FCodigos;
    bool FReadOnly = false;
    TComboBoxStyle FStyle = TComboBoxStyle::csDropDown;
    bool FMostrando = false;
    bool FModificado = false;
    bool FDataSourceFixed = false;
    QList<QMetaObject::Connection> FConexiones;
    int FEscritor = 0; // the record writer registered with FDataSet
};

} // namespace kferrox
