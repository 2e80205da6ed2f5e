#pragma once
// The print command of the notes window: loads the host's note library (libLumoNota.so), lends
// it the notes dataset's server for the call and releases the library afterwards.

#include <QString>

class QWidget;

namespace kferrox {

class TCustomRemoteServer;

struct TNotaAImprimir {
    QString Usuario;
    QString Forma;
    QString Campo;
    QString Tema;
    QString Alias;
    QString CommandText;
    int RmtNota = 0;
};

// False when the library cannot be loaded or has no PImprimirNota (the reason goes to the log).
bool ImprimirNota(QWidget *window, TCustomRemoteServer *servidor, const TNotaAImprimir &nota);

} // namespace kferrox
