#pragma once
// The saved queries of the query-by-example dialog: one settings file "<name>.kqb" per query
// in the folder Consultas/<window class> under the settings root. Section [SQL] holds a key per
// field row with an expression (CAMPO = expression), section [ORDER] the ordering list ("0",
// "1", ... = "CAMPO - ASC" / "CAMPO - DESC"). A file that cannot be read or is not in that form
// is refused with a message naming it; the others still load.

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace kferrox {

struct TFilaQbe;

using TValoresKqb = QList<QPair<QString, QString>>; // key = value, in file order

// The two sections of a saved query, as written.
struct TArchivoKqb {
    TValoresKqb Sql;
    QStringList Orden;

    // Reads `ruta`; false with the reason in `error` for a file that cannot be read or whose
    // lines are not of the form.
    static bool Leer(const QString &ruta, TArchivoKqb &archivo, QString &error);
    bool Escribir(const QString &ruta, QString &error) const;
    // The expression stored for a column, or an empty text (keys compare without regard to case).
    QString Valor(const QString &campo) const;
};

// What loading a query gives the dialog: one expression per field row, and the ordering.
struct TConsultaCargada {
    QStringList Expresiones;
    QStringList Orden;
    bool Reescrita = false; // the file was brought up to date (date format, line breaks)
};

class TConsultasQbe {
public:
    // `pStClaseVentana`: the class of the window whose queries these are.
    explicit TConsultasQbe(const QString &pStClaseVentana);

    QString Carpeta() const;
    QString Ruta(const QString &pStNombre) const; // the file of a query, by its list caption

    struct TListado {
        QStringList Nombres;  // readable queries, by name
        QStringList Rechazos; // one message per refused file
    };
    TListado Listar() const; // a missing folder lists nothing

    // "SQL" and a three-digit number from pInConsultas + 1 up, the first whose file is free.
    QString NombreNuevo(int pInConsultas) const;

    // Each raises EInOutError with a message that names the file.
    void Guardar(const QString &pStNombre, const TValoresKqb &pSql, const QStringList &pOrden) const;
    // Reads a query for the given rows. A date row whose saved value still holds an unfilled
    // date format other than the current one gets the current format, and values with line
    // breaks get spaces; the file is rewritten with what changed.
    TConsultaCargada Cargar(const QString &pStNombre, const QList<TFilaQbe> &pFilas,
                            const QString &pStFormatoFecha, QChar pChSeparador) const;
    bool Borrar(const QString &pStNombre) const;
    void Renombrar(const QString &pStNombre, const QString &pStNuevo) const;

    // A caption that can name a file of the folder: not empty, no folder separators.
    static bool NombreValido(const QString &pStNombre);

private:
    QString FClase;
};

} // namespace kferrox
