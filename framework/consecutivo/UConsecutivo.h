#pragma once
// Document consecutive numbering on a process window's work dataset: reading the number
// that applies to a company's document type on a date, and advancing it. Counters run
// forever ("P"), restart every year ("A") or every month ("M"), with an optional limit per
// period. The statements run on the application server through the dataset's connection.

#include "core/TDateTime.h"

#include <QString>

namespace kferrox {

class SClientDataSet;

class TConsecutivo {
public:
    // Codes of Leer_Consecutivo besides the counter itself.
    static constexpr int kNoExiste = -1;    // no such document type, or an error
    static constexpr int kSinNumerar = 0;   // the document type is not numbered
    static constexpr int kLleno = -2;       // the period's counter passed its limit
    static constexpr int kSinContador = -3; // no consecutive or no period row for the date

    explicit TConsecutivo(SClientDataSet &pCdsTemporal) : FCdsTemporal(pCdsTemporal) {}

    // The counter's current value, or one of the codes above. Never raises.
    int Leer_Consecutivo(quint16 Empresa, quint16 Documento, TDateTime Fecha);
    // True when the type needs no numbering or its counter moved on by one; false when the
    // type does not exist, has no counter for the date, the counter is full, or on error.
    // Never raises.
    bool Actualizar_Consecutivo(quint16 Empresa, quint16 Documento, TDateTime Fecha);
    // Reads the counter and advances it only if nobody advanced it in between, so that two
    // sessions taking numbers at once never get the same one. Answers the number taken or
    // a code of Leer_Consecutivo (0 for a type that is not numbered). Never raises.
    int Tomar_Consecutivo(quint16 Empresa, quint16 Documento, TDateTime Fecha);

    // The counter query of Leer_Consecutivo, for the documentation and the tests.
    static QString SentenciaContador();

private:
    enum class TAvance { Avanzo, SinCambio, Error };
    struct TTipoDocumento {
        bool Existe = false;
        bool Numerado = false;
        quint16 Consecutivo = 0;
        QChar Periodo;
    };
    TTipoDocumento LeerTipo(quint16 Empresa, quint16 Documento);
    // Runs an update on the server; with rows reported, SinCambio when it touched none.
    TAvance Ejecutar(const QString &pStSentencia);
    static QString SentenciaAvance(quint16 Empresa, const TTipoDocumento &pTipo, TDateTime Fecha,
                                   const QString &pStCondicion);

    SClientDataSet &FCdsTemporal;
};

} // namespace kferrox
