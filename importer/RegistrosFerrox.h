#pragma once
// The records that the importer's tree nodes carry, each extending the previous one, and the
// node kinds. A node's kind is its image index: the commands test it.

#include <QString>

namespace kferrox {

namespace TipoNodo {
constexpr int Modulo = 1; // also the message node of a company without definitions
constexpr int Programa = 2;
constexpr int AnexoValido = 3;
constexpr int Persona = 5;
constexpr int AnexoRechazado = 7;
constexpr int CargaMasiva = 9;
constexpr int TipoDocumento = 11;
} // namespace TipoNodo

// A program of a tree definition.
struct TRecFerrox {
    virtual ~TRecFerrox() = default;
    QString RadTabl; // the program's table, whose ADJ_GUID the transfer writes
    QString ProCodi; // program code
    QString NomProg; // program name
    QString FldBrow; // employee column of RadTabl
    QString TypEmpl; // "I" employees (BI_EMPLE), anything else applicants (RL_EMPLE)
};

// A person under a program.
struct TRecGnInfoX : TRecFerrox {
    double CodEmpl = 0; // the identification; 0 in bulk loads
};

// A document type under a person, or a bulk load.
struct TRecGnDataX : TRecGnInfoX {
    qint32 TipDocu = 0; // -1 in a bulk load by program: each file's name gives the type
};

// A linked file.
struct TRecGnFileX : TRecGnDataX {
    qint32 CodEmpr = 0;
    QString NmbFile; // full path
};

// The person kind of employees; every other value means applicants.
inline bool EsEmpleado(const QString &TypEmpl)
{
    return TypEmpl == QStringLiteral("I");
}

} // namespace kferrox
