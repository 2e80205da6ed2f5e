#pragma once
// The notes button placed on every process window: its picture tells whether notes exist, a
// click opens the notes of the window (or of the bound field's current value). Bound to a
// dataset, it refreshes the picture after every scroll and post.

#include "data/dataset/SClientDataSet.h"
#include "data/remote/SDCOMConnection.h"
#include "ui/UiServices.h"

#include <QPointer>
#include <QString>
#include <QToolButton>

namespace kferrox {

class TFrmNotas;

class TKNotas : public QToolButton {
    Q_OBJECT
public:
    TKNotas(QWidget *owner, UiServices &ui);
    ~TKNotas() override;

    SClientDataSet *DataSet() const { return FDataSet; }
    // Keeps the dataset's own after-scroll and after-post handlers and runs them first.
    void SetDataSet(SClientDataSet *value);
    QString TituloForma() const { return FTituloForma; }
    void SetTituloForma(const QString &value) { FTituloForma = value; }
    QString Forma() const { return FForma; }
    void SetForma(const QString &value) { FForma = value; }
    QString Campo() const { return FCampo; }
    void SetCampo(const QString &value) { FCampo = value; }
    QString Usuario() const { return FUsuario; }
    void SetUsuario(const QString &value) { FUsuario = value; }
    SDCOMConnection *Servidor() const { return FSERVIDOR; }
    void SetServidor(SDCOMConnection *value) { FSERVIDOR = value; }

    // Whether window-level notes exist for Forma and Usuario; also sets the picture.
    bool ExistenNotas();
    // Opens the notes window; errors are raised to the caller.
    void Click();

    // The picture's resource name: "NOTASB" when notes exist, else "NOTAS".
    QString Glyph() const { return FGlyph; }

private:
    void SetGlyph(const QString &resourceName);
    // The theme of the bound field's current value; null fields give an empty theme.
    QString TemaCampo() const;
    void ActualizarGlyph(const QString &campo, const QString &tema);
    void DataSetAfterScroll(TDataSet &dataSet);
    void DataSetAfterPost(TDataSet &dataSet);
    void SoltarDataSet();

    QPointer<SDCOMConnection> FSERVIDOR;
    QString FTituloForma;
    QString FForma;
    QString FCampo;
    QString FUsuario;
    QPointer<SClientDataSet> FDataSet;
    std::function<void(TDataSet &)> FDataSetAfterScroll;
    std::function<void(TDataSet &)> FDataSetAfterPost;
    QString FGlyph;
    UiServices &FUi;
};

} // namespace kferrox
