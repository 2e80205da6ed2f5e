#pragma once
// The SQL texts of the importer's data module. The look-ups are single lines with the values
// written in; the writes are statements sent to EjecutarSQL with their parameter values, in
// order of appearance, as one array: [statement, value 1, value 2, ...].
//
// Table and column names come from the program definitions stored in the database and are
// written into the text, so they must be plain identifiers; anything else is refused.

#include "core/TDateTime.h"
#include "core/Variant.h"

#include <QString>
#include <QStringList>

namespace kferrox::FerroxSql {

// Letters, digits and "_", not starting with a digit, optionally "schema.name".
bool EsIdentificadorSimple(const QString &nombre);
// Returns the name unchanged, or raises EDatabaseError naming the role ("tabla", "columna").
QString Identificador(const QString &nombre, const QString &papel);

// The platform's default text of a number: plain digits for whole numbers, a "." for the
// decimal point whatever the locale (the text goes into SQL).
QString NumeroSql(double valor);

// The statement lines as one text, every line followed by CR LF.
QString TextoSentencia(const QStringList &lineas);

// Look-ups (one line each).
QString SqlExisteRegistroBase(int pCodEmpr, const QString &pStField, const QString &pStTable,
                              double pCodEmpl);
QString SqlRegistroBaseDocumento(int pCodEmpr, int pCodDocu, double pCodEmpl);
// The person's row in BI_EMPLE (employees) or RL_EMPLE (applicants).
QString SqlExistePersona(int pCodEmpr, double pCodEmpl, bool pBoEmpleado);

// The always-empty selection with the employee key columns.
QString SqlInfoEmpty();
QStringList LineasInfoEmptyIniciales();
// The base of the window's selection: the company's employees, with their names.
QString SqlSeleccionEmpleados();

// Writes: statement lines, and the whole array for EjecutarSQL.
QStringList LineasAddRegistroBase();
QStringList LineasAddRegistroBaseDocumento();
QStringList LineasUpdateStatusGuid(const QString &pStTable, const QString &pStField);
QStringList LineasUpdateGuidDocumento();

VariantArray DatosAddRegistroBase(int pCodEmpr, double pCodEmpl, const QString &pStUsuario,
                                  TDateTime pDtAhora);
VariantArray DatosAddRegistroBaseDocumento(int pCodEmpr, int pCodDocu, double pCodEmpl,
                                           const QString &pAdjGUID, const QString &pStUsuario,
                                           TDateTime pDtAhora);
VariantArray DatosUpdateStatusGuid(int pCodEmpr, const QString &pStField, const QString &pStTable,
                                   double pCodEmpl, const QString &pGuid, const QString &pStUsuario,
                                   TDateTime pDtAhora);

VariantArray DatosUpdateGuidDocumento(int pCodEmpr, int pCodDocu, double pCodEmpl, const QString &pGuid,
                                      const QString &pStUsuario, TDateTime pDtAhora);

} // namespace kferrox::FerroxSql
