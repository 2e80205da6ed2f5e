#include "importer/VinculoAnexos.h"

#include "core/Errors.h"
#include "core/TextUtils.h"
#include "docstore/MTOMDBStoreNativeObject.h"
#include "importer/ArbolFerrox.h"
#include "importer/DFerrox.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <limits>

namespace kferrox {

using namespace Qt::StringLiterals;

namespace {

// Accepts decimal digits with an optional sign and gives nothing for all else, the empty string
// included. "007" and "+7" both give 7, while "2147483648" is one past the 32-bit range and gives
// nothing.
std::optional<qint32> NumeroEntero(const QString &pieza)
{
    // The pattern is stricter than toLongLong, which also takes surrounding spaces. Nineteen
    // digits can still exceed 64 bits, so the ok flag below is needed too.
    static const QRegularExpression entero(u"\\A[+-]?[0-9]{1,19}\\z"_s);
    if (!entero.match(pieza).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qlonglong valor = pieza.toLongLong(&ok);
    if (!ok || valor < std::numeric_limits<qint32>::min() || valor > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return qint32(valor);
}

// Rounds up so that a file just over the limit does not show the same size as the limit: with 500
// KB allowed, 512001 bytes give 513024 / 1024 = 501.
QString Kilobytes(qint64 bytes)
{
    return QString::number((bytes + 1023) / 1024);
}

} // namespace

// The last piece keeps its extension. By document type "1020304050.pdf" therefore fails, its only
// piece not being a number, while "1020304050_contrato.pdf" passes. By program "1020304050_3.pdf"
// fails with two pieces, the second being "3.pdf", yet CodEmpl is still returned.
TNombreMasivo LeerNombreMasivo(const QString &pStArchivo, bool pBoPorPrograma)
{
    const QStringList piezas = ExtractFileName(pStArchivo).split(u'_');
    TNombreMasivo nombre;
    nombre.CodEmpl = NumeroEntero(piezas.value(0));
    if (!pBoPorPrograma) {
        nombre.Cumple = nombre.CodEmpl.has_value();
        return nombre;
    }
    if (piezas.size() >= 2)
        nombre.TipDocu = NumeroEntero(piezas.at(1));
    nombre.Cumple = piezas.size() >= 3 && nombre.CodEmpl && nombre.TipDocu;
    return nombre;
}

TVinculoAnexos::TVinculoAnexos(TDtmFerrox &dtmFerrox) : FDtmFerrox(dtmFerrox) {}

qint64 TVinculoAnexos::FileSize(const QString &aFilename)
{
    const QFileInfo info(aFilename);
    // size() gives 0 for a missing file, which could not be told from an empty one, hence the test
    // of exists().
    return info.exists() ? info.size() : -1;
}

qint64 TVinculoAnexos::LimiteBytes() const
{
    SClientDataSet &ajustes = FDtmFerrox.SClntDtSGnPakac();
    if (!ajustes.Active() || ajustes.ViewRowCount() == 0)
        return 0;
    const Variant pesArch = ajustes.RowValue(0, ajustes.FieldByName(u"PES_ARCH"_s).Index());
    // Widened to 64 bits before multiplying: 2097152 KB is 2147483648 bytes, which a 32-bit int
    // cannot hold. A limit of 0 refuses any file with content; it does not mean "no limit".
    return pesArch.IsEmptyOrNull() ? 0 : qint64(pesArch.ToInt()) * 1024;
}

// Stops at the first failure, size before extension, so pStMotivo holds one reason; it is left
// untouched when the file passes.
bool TVinculoAnexos::FBoIsValidAnexo(const QString &aFilename, QString *pStMotivo) const
{
    const qint64 tamano = FileSize(aFilename);
    const qint64 limite = LimiteBytes();
    if (tamano > limite) {
        if (pStMotivo)
            *pStMotivo = u"Rechazado: pesa %1 KB y la empresa acepta anexos de hasta %2 KB; redúzcalo "
                         u"(escanéelo a menor resolución o divídalo en partes)."_s.arg(
                             Kilobytes(tamano), QString::number(limite / 1024));
        return false;
    }
    if (!FDtmFerrox.VerifyFileExtension(aFilename)) {
        if (pStMotivo) {
            const QString nombre = ExtractFileName(aFilename);
            const qsizetype punto = nombre.lastIndexOf(u'.');
            const QString acepta = ExtensionesPermitidas();
            const QString cuales =
                acepta.isEmpty() ? u"la empresa no tiene extensiones permitidas"_s : u"acepta "_s + acepta;
            *pStMotivo = punto < 0 ? u"Rechazado: la empresa no acepta anexos sin extensión; póngale al "
                                     u"nombre la de su formato "
                                     u"(%1)."_s.arg(cuales)
                                   : u"Rechazado: la empresa no acepta anexos \"%1\"; guárdelo en otro "
                                     u"formato (%2) o pida que "
                                     u"se permita esa extensión."_s.arg(LowerCase(nombre.mid(punto)), cuales);
        }
        return false;
    }
    return true;
}

// Names are trimmed before duplicates are dropped, so "pdf" and "pdf " are listed once; the
// comparison is case-sensitive. Here the list only feeds the refusal message, while the verdict
// comes from VerifyFileExtension.
QString TVinculoAnexos::ExtensionesPermitidas() const
{
    SClientDataSet &extensiones = FDtmFerrox.SClntDtSGnDpext();
    if (!extensiones.Active())
        return {};
    QStringList lista;
    const int campo = extensiones.FieldByName(u"NOM_EXTE"_s).Index();
    for (int fila = 0; fila < extensiones.ViewRowCount(); ++fila) {
        const Variant valor = extensiones.RowValue(fila, campo);
        if (!valor.IsEmptyOrNull() && !valor.ToString().trimmed().isEmpty())
            lista.append(valor.ToString().trimmed());
    }
    lista.removeDuplicates();
    return lista.join(u", "_s);
}

// The record is tested along with the type because Vincular dereferences it right after this
// check.
bool TVinculoAnexos::AceptaArchivos(const TNodoFerrox *nodo)
{
    return nodo && (nodo->Tipo() == TipoNodo::TipoDocumento || nodo->Tipo() == TipoNodo::CargaMasiva) &&
           nodo->RegistroComo<TRecGnDataX>();
}

QString TVinculoAnexos::MotivoPersona(const TNodoFerrox &entrada, qint32 pCodEmpr, qint32 pCodEmpl) const
{
    const QString tipo = entrada.Registro()->TypEmpl;
    const QString persona = EsEmpleado(tipo) ? u"el funcionario"_s : u"el aspirante"_s;
    try {
        if (ExistePersona ? ExistePersona(pCodEmpr, pCodEmpl, tipo)
                          : FDtmFerrox.ExistePersona(pCodEmpr, pCodEmpl, tipo))
            return {};
        return u"Rechazado: %1 %2 no existe en la empresa %3; corrija la identificación en el nombre del "
               u"archivo o registre a la persona antes de cargarlo."_s.arg(persona)
                   .arg(pCodEmpl)
                   .arg(pCodEmpr);
    } catch (...) {
        return u"Rechazado: no se pudo verificar %1 %2: %3; vuelva a intentarlo cuando el servidor de "
               u"aplicaciones responda."_s.arg(persona)
                   .arg(pCodEmpl)
                   .arg(MessageOf(std::current_exception()));
    }
}

int TVinculoAnexos::Vincular(TArbolFerrox &arbol, TNodoFerrox *entrada, const QStringList &archivos,
                             qint32 pCodEmpr) const
{
    if (!AceptaArchivos(entrada))
        return 0;
    const auto &datos = *entrada->RegistroComo<TRecGnDataX>();
    const bool masivo = entrada->Tipo() == TipoNodo::CargaMasiva;
    // On a bulk load, a TipDocu of -1 means that each file name must supply the document type;
    // otherwise the entry's type holds for all its files.
    const bool porPrograma = masivo && datos.TipDocu == -1;
    int aceptados = 0;
    for (const QString &archivo : archivos) {
        auto registro = std::make_unique<TRecGnFileX>();
        registro->RadTabl = datos.RadTabl;
        registro->ProCodi = datos.ProCodi;
        registro->FldBrow = datos.FldBrow;
        registro->CodEmpl = datos.CodEmpl;
        registro->TipDocu = datos.TipDocu;
        registro->CodEmpr = pCodEmpr;
        registro->NmbFile = archivo;

        QString motivo;
        bool valido = FBoIsValidAnexo(archivo, &motivo);
        if (masivo) {
            const TNombreMasivo nombre = LeerNombreMasivo(archivo, porPrograma);
            if (nombre.CodEmpl)
                registro->CodEmpl = *nombre.CodEmpl;
            if (porPrograma && nombre.TipDocu)
                registro->TipDocu = *nombre.TipDocu;
            if (!nombre.Cumple) {
                // A reason from the size or extension check is kept; the name pattern is reported
                // only when those passed.
                if (valido)
                    motivo = u"Rechazado: el nombre no sigue el patrón %1 (números enteros separados por "
                             u"\"_\"); renómbrelo, por ejemplo %2."_s.arg(
                                 porPrograma ? u"ID(#)_TIPO(#)_ANEXO.*"_s : u"ID(#)_ANEXO.*"_s,
                                 porPrograma ? u"1020304050_3_contrato.pdf"_s : u"1020304050_contrato.pdf"_s);
                valido = false;
            } else if (valido) {
                // Rejected here, the file never reaches the store for a record that cannot exist.
                motivo = MotivoPersona(*entrada, pCodEmpr, *nombre.CodEmpl);
                valido = motivo.isEmpty();
            }
        }
        // Rejected files are linked too, so the tree keeps them with their reason. The record is
        // handed over to the node here and registro must not be used afterwards.
        TNodoFerrox *nodo = arbol.Agregar(entrada, TipoNodo::AnexoValido, archivo, std::move(registro));
        if (valido)
            ++aceptados;
        else
            arbol.CambiarTipo(nodo, TipoNodo::AnexoRechazado, motivo);
    }
    return aceptados;
}

namespace {

// CodEmpr and NmbFile come from the file, the other record values from entrada, which is the
// document type's record for a person and the file's own for a bulk load.
Variant Entrega(const TRecGnDataX &entrada, const TRecGnFileX &archivo, const QString &NomProg)
{
    Variant arreglo = Variant::ArrayOfSize(10);
    arreglo[0] = entrada.RadTabl;
    arreglo[1] = archivo.CodEmpr;
    arreglo[2] = entrada.CodEmpl;
    arreglo[3] = entrada.ProCodi;
    arreglo[4] = NomProg;
    arreglo[5] = u""_s;
    arreglo[6] = entrada.TipDocu;
    arreglo[7] = archivo.NmbFile;
    arreglo[8] = entrada.FldBrow;
    return arreglo;
}

} // namespace

// A person's files sit two levels down, under its document types; a bulk load's sit directly under
// it. Any other kind of node gives an empty list.
QList<Variant> TVinculoAnexos::Entregas(const TNodoFerrox &entrada)
{
    QList<Variant> entregas;
    auto aceptados = [](const TNodoFerrox &padre, auto &&agregar) {
        for (int i = 0; i < padre.Hijos(); ++i) {
            const TNodoFerrox *hijo = padre.Hijo(i);
            if (hijo->Tipo() == TipoNodo::AnexoValido && hijo->RegistroComo<TRecGnFileX>())
                agregar(*hijo->RegistroComo<TRecGnFileX>());
        }
    };
    if (entrada.Tipo() == TipoNodo::Persona) {
        for (int i = 0; i < entrada.Hijos(); ++i) {
            const auto *tipo = entrada.Hijo(i)->RegistroComo<TRecGnDataX>();
            if (!tipo)
                continue;
            aceptados(*entrada.Hijo(i), [&](const TRecGnFileX &archivo) {
                entregas.append(Entrega(*tipo, archivo, tipo->NomProg));
            });
        }
    } else if (entrada.Tipo() == TipoNodo::CargaMasiva) {
        // Everything from the file's own record, which carries no program name.
        aceptados(entrada,
                  [&](const TRecGnFileX &archivo) { entregas.append(Entrega(archivo, archivo, QString())); });
    }
    return entregas;
}

// The dataset is reused, so it is closed and its SQL cleared before the new text goes in, and the
// parameters are set once the text that names them is there. Nothing is caught: a query error
// reaches the caller.
QString LeerURLServicio(TDtmFerrox &dtmFerrox, qint32 pCodEmpr)
{
    SClientDataSet &webse = dtmFerrox.SClntDtStGnWebse();
    webse.Close();
    webse.SQL().Clear();
    webse.SQL().Add(PadRight(u"Select * from Gn_WEBSE"_s, 59));
    webse.SQL().Add(PadRight(u"where  COD_EMPR = :P_COD_EMPR"_s, 59));
    webse.SQL().Add(PadRight(u"and    TIP_SERV = :P_TIP_SERV"_s, 59));
    webse.Params().ParamByName(u"P_COD_EMPR"_s).SetValue(pCodEmpr);
    webse.Params().ParamByName(u"P_TIP_SERV"_s).SetValue(u"M"_s);
    webse.Open();
    if (webse.IsEmpty())
        return QString();
    webse.First();
    return webse.FieldByName(u"WES_URLU"_s).AsString();
}

TVerificacionServicio VerificarServicio(const QString &pStURL)
{
    TVerificacionServicio verificacion;
    try {
        TMTOMDBStoreNativeObject cliente;
        cliente.SetURL(pStURL);
        cliente.IsServiceOnline();
        // The verdict is read from SALIDA after the call, with exit code 0 as online.
        verificacion.Online = cliente.SALIDA()->CODIGO_SALIDA() == 0;
    } catch (...) {
        verificacion.Online = false;
        verificacion.Error = MessageOf(std::current_exception());
    }
    return verificacion;
}

} // namespace kferrox
