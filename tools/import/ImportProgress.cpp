/*
 * Shows the progress of a phase on standard error, in one of two ways fixed at construction: a
 * line redrawn in place on a terminal, or a plain line per file elsewhere. Start resets the count
 * and the clock, Step advances them, and Finish closes the phase. FLineaVisible records whether a
 * progress line is on screen, so other text first wipes it and nothing is wiped twice.
 */
#include "tools/import/ImportProgress.h"

#include "core/Console.h"

#include <cstdio>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace kferrox::tools {

namespace {

// 125 seconds give "2:05" and 3725 give "1 h 02 min"; from an hour on the seconds are dropped.
QString Duracion(qint64 segundos)
{
    if (segundos >= 3600)
        return u"%1 h %2 min"_s.arg(segundos / 3600).arg((segundos % 3600) / 60, 2, 10, QLatin1Char('0'));
    return u"%1:%2"_s.arg(segundos / 60).arg(segundos % 60, 2, 10, QLatin1Char('0'));
}

QString Texto(const ImportRow &fila)
{
    // The reason already starts with the outcome ("Rechazado: ...", "Duplicado: ...").
    return u"%1: %2"_s.arg(fila.Archivo, fila.Motivo.isEmpty() ? fila.Estado : fila.Motivo);
}

} // namespace

ImportProgress::ImportProgress(bool terminal) : FTerminal(terminal) {}

ImportProgress::~ImportProgress()
{
    // If an exception ends the run in mid-phase, the half-done line is wiped and the error message
    // starts on a clean one.
    Clear();
}

bool ImportProgress::StandardErrorIsTerminal()
{
    return isatty(fileno(stderr)) == 1;
}

void ImportProgress::Start(const QString &fase, int total)
{
    Clear();
    FFase = fase;
    FTotal = total;
    FHechos = 0;
    FReloj.start();
    FUltimoDibujo = -1;
    Draw(true);
}

void ImportProgress::Step(const ImportRow &fila, bool contar)
{
    if (contar)
        ++FHechos;
    const bool atencion = fila.Estado != u"aceptado" && fila.Estado != u"importado";
    if (!FTerminal) {
        PrintLine(stderr, contar ? u"[%1/%2] %3"_s.arg(FHechos).arg(FTotal).arg(Texto(fila)) : Texto(fila));
        return;
    }
    if (atencion)
        Message(Texto(fila));
    // The last file forces the drawing; otherwise the 200 ms limit could leave the line at 49/50.
    Draw(FHechos == FTotal);
}

void ImportProgress::Message(const QString &texto)
{
    Clear();
    PrintLine(stderr, texto);
    Draw(true);
}

void ImportProgress::Finish()
{
    Draw(true);
    // The line break keeps the final count on screen, and clearing the flag stops a later Clear
    // from wiping it.
    if (FTerminal && FLineaVisible) {
        std::fputs("\n", stderr);
        FLineaVisible = false;
    }
}

void ImportProgress::Draw(bool forzar)
{
    if (!FTerminal || FFase.isEmpty())
        return;
    const qint64 ahora = FReloj.elapsed();
    // At most five unforced drawings a second, however fast the files go by.
    if (!forzar && FUltimoDibujo >= 0 && ahora - FUltimoDibujo < 200)
        return;
    FUltimoDibujo = ahora;
    const double porSegundo = ahora > 0 ? FHechos * 1000.0 / double(ahora) : 0;
    QString linea = u"%1: %2/%3 archivos"_s.arg(FFase).arg(FHechos).arg(FTotal);
    if (FHechos > 0 && ahora > 0) {
        linea += u", %1 por segundo"_s.arg(porSegundo, 0, 'f', porSegundo < 10 ? 1 : 0);
        // With 40 of 100 files done in 8000 ms the rate is 5.0 a second, and 60 / 5 + 1 = 13 shows
        // as "0:13". The added second keeps the estimate from reading 0:00 while files remain.
        if (FHechos < FTotal && porSegundo > 0)
            linea += u", faltan %1"_s.arg(Duracion(qint64((FTotal - FHechos) / porSegundo) + 1));
    }
    // Back to the line's start and clear it: the line is drawn again in place.
    std::fputs("\r\x1b[K", stderr);
    std::fputs(linea.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
    FLineaVisible = true;
}

void ImportProgress::Clear()
{
    if (FTerminal && FLineaVisible) {
        std::fputs("\r\x1b[K", stderr);
        std::fflush(stderr);
        FLineaVisible = false;
    }
}

} // namespace kferrox::tools
