#pragma once
// The notes against the reference application server with the demo data: the window driven
// through the scripted UI seam, rows checked in the server's database.

#include "components/notas/UNotas.h"
#include "data/dataset/SClientDataSet.h"
#include "tests/importer/FerroxServidores.h"

#include <QStringList>

#include <functional>

namespace kferrox::test {

class NotasTest : public FerroxServidoresTest {
protected:
    // Opens the notes of `forma` (window level, or of `campo` = `tema`) as `usuario` and runs
    // `mientras` while the window is up.
    void ConNotas(const QString &usuario, const QString &forma,
                  const std::function<void(TFrmNotas &)> &mientras, const QString &campo = QString(),
                  const QString &tema = QString());
    // A new note saved through the window; answers its number.
    int NuevaNota(const QString &usuario, const QString &forma, const QString &tema,
                  const QString &tipo = QStringLiteral("U"),
                  const std::function<void(TDataSet &)> &completar = {});
    // The subjects the user sees for the window, in the list's order.
    QStringList Temas(const QString &usuario, const QString &forma);
    // A form name no other test uses.
    QString FormaNueva();

    static QString Texto(TDataSet &dataSet, const QString &campo);
    // Ends the modal run without a result.
    static ModalResult Cerrar() { return ModalResult::Cancel; }

private:
    static inline int FFormas = 0;
};

} // namespace kferrox::test
