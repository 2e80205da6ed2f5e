#pragma once
// What kferrox-import tells on standard error while it works. On a terminal: one line kept up
// to date (files done, files a second, time left) with the files that need attention above it;
// otherwise, for logs, one line per file.

#include "tools/import/PreFlight.h"

#include <QElapsedTimer>
#include <QString>

namespace kferrox::tools {

class ImportProgress {
public:
    explicit ImportProgress(bool terminal);
    ~ImportProgress();

    // A new phase ("revisión", "transferencia") of `total` files.
    void Start(const QString &fase, int total);
    // One file of the phase is done; `contar` false tells a file without counting it.
    void Step(const ImportRow &fila, bool contar = true);
    // Any other message, kept clear of the progress line.
    void Message(const QString &texto);
    void Finish();

    static bool StandardErrorIsTerminal();

private:
    void Draw(bool forzar);
    void Clear();

    bool FTerminal;
    QString FFase;
    int FTotal = 0;
    int FHechos = 0;
    QElapsedTimer FReloj;
    qint64 FUltimoDibujo = -1;
    bool FLineaVisible = false;
};

} // namespace kferrox::tools
