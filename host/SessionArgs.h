#pragma once
// How the load entry point reads two of its arguments: the host's filter and the client
// version with its date. Pure functions, so the rules can be checked case by case.

#include <QString>

namespace kferrox {

// The filter as the session keeps it: a blank filter (spaces and control characters only)
// is kept as passed; any other is cut into tokens and reduced to the first token that begins
// with "AND" in any case (empty when there is none). A clause between double quotes is one
// token, kept without its quotes. See docs/host-abi.md for the exact scan.
QString ReducirFiltro(const QString &pStFiltro);

struct TVersionFecha {
    QString Version;
    QString Fecha;
};

// Splits "version;date" at ";" into at most two fields; a missing field is empty and text
// after a second ";" is dropped.
TVersionFecha SepararVersionFecha(const QString &pStArgumento);

} // namespace kferrox
