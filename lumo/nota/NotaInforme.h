#pragma once
// What libLumoNota prints: the notes a notes query selects, each with its fields, free text,
// files and linked employees, read through the server the module lends, and laid out as a
// paged document.

#include "lumo/LumoNotaAbi.h"

#include <QList>
#include <QString>
#include <QStringList>

class QTextDocument;

namespace kferrox::lumo {

struct TNotaImpresa {
    QString Forma;
    int Numero = 0;
    QString Tema;
    QString Tipo; // "G" or "U"
    QString Autor;
    QString UsuarioAlterno;
    QString Campo;
    QString Valor;
    QString FechaNota;
    bool Alerta = false;
    QString FechaAlerta;
    QString Prioridad; // "0" Alta, "1" Media, "2" Baja
    bool Cumplida = false;
    bool Correo = false;
    QStringList Lineas; // the five lines, as stored
    QString Texto;
    QList<QPair<QString, QString>> Archivos;  // path, description
    QList<QPair<QString, QString>> Empleados; // identification, name
};

struct TPedidoImpresion {
    QString Usuario;
    QString Forma;
    QString Campo;
    QString Tema;
    QString Alias;
    QString CommandText;
};

// Runs the notes query (its parameters bound from the request by their names) and, for each
// note to print, its files and employees. Throws kferrox::Exception with the server's reason.
QList<TNotaImpresa> LeerNotas(const LumoNotaServidor &servidor, const TPedidoImpresion &pedido);

// The printable document: a title per note, its fields, lines, text, files and employees.
void ComponerInforme(QTextDocument &documento, const QList<TNotaImpresa> &notas,
                     const TPedidoImpresion &pedido);

} // namespace kferrox::lumo
