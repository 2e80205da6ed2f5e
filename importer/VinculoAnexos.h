#pragma once
// Linking files to the tree and handing them to the transfer, without the window: the size
// and extension checks, the file-name rule of bulk loads, the hand-over arrays, and where the
// document store is and whether it answers. The importer window's "Vincular Anexos", "Cargar
// Anexos" and file drops are thin calls into it.

#include "core/Variant.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace kferrox {

class TArbolFerrox;
class TDtmFerrox;
class TNodoFerrox;

// What the name of a bulk-load file gives. Values that were read are kept even when another
// piece breaks the rule.
struct TNombreMasivo {
    bool Cumple = false;
    std::optional<qint32> CodEmpl;
    std::optional<qint32> TipDocu;
};

// The name part of the path split at every "_": by program "ID(#)_TIPO(#)_ANEXO.*" (at least
// three pieces, the first two whole numbers), by document type "ID(#)_ANEXO.*" (at least one
// piece, the first a whole number). Whole numbers fit a 32-bit signed integer.
TNombreMasivo LeerNombreMasivo(const QString &pStArchivo, bool pBoPorPrograma);

class TVinculoAnexos {
public:
    explicit TVinculoAnexos(TDtmFerrox &dtmFerrox);

    // The file's size in bytes, all 64 bits; -1 when its attributes cannot be read.
    static qint64 FileSize(const QString &aFilename);
    // The company's largest attachment (PES_ARCH, in KB; empty or no settings: 0), in bytes.
    qint64 LimiteBytes() const;
    // Size within the limit (a size of -1 passes) and an allowed extension. pStMotivo gets
    // why the file is refused.
    bool FBoIsValidAnexo(const QString &aFilename, QString *pStMotivo = nullptr) const;

    // The company's allowed extensions, "" when it has none.
    QString ExtensionesPermitidas() const;

    // Only document types and bulk loads take files.
    static bool AceptaArchivos(const TNodoFerrox *nodo);
    // Links the files, in order, as the last children of the entry: accepted (3) or rejected
    // (7, with the reason). A bulk-load file must follow its name rule and name a person who
    // exists in the company. Returns how many were accepted; nothing for another kind.
    int Vincular(TArbolFerrox &arbol, TNodoFerrox *entrada, const QStringList &archivos,
                 qint32 pCodEmpr) const;

    // The hand-over arrays of the accepted files of a person (5) or a bulk load (9), ten
    // elements each: RadTabl, CodEmpr, CodEmpl, ProCodi, NomProg, "", TipDocu, NmbFile,
    // FldBrow, unassigned.
    static QList<Variant> Entregas(const TNodoFerrox &entrada);

    // Whether a bulk-load file's person exists; unset, the data module asks the server for each
    // file (the window). A caller that looked many up at once answers from what it found.
    std::function<bool(qint32 pCodEmpr, qint32 pCodEmpl, const QString &pTypEmpl)> ExistePersona;

private:
    QString MotivoPersona(const TNodoFerrox &entrada, qint32 pCodEmpr, qint32 pCodEmpl) const;

    TDtmFerrox &FDtmFerrox;
};

// WES_URLU of the company's document-store entry of GN_WEBSE (TIP_SERV "M"); "" when there is
// none, so the client addresses its default endpoint.
QString LeerURLServicio(TDtmFerrox &dtmFerrox, qint32 pCodEmpr);

struct TVerificacionServicio {
    bool Online = false;
    QString Error; // the error the check raised; an unreachable store only answers Online false
};
TVerificacionServicio VerificarServicio(const QString &pStURL);

} // namespace kferrox
