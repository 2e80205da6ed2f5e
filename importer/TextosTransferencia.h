#pragma once
// The texts of the bulk transfer's log, shared by the transfer window's runs and the
// command-line import, so both tell the same thing in the same words.

#include <QString>

namespace kferrox::TextosTransferencia {

using namespace Qt::StringLiterals;

inline const QString kProcesando = u"Procesando.."_s;
inline const QString kVerificando = u"Verificando Registro Base.."_s;
inline const QString kProblemaVerificando = u"Problemas verificando Registro Base.."_s;
inline const QString kNoExisteRegistroBase = u"No existe Registro Base...."_s;
inline const QString kTipoInvalido = u"Tipo de Documento invalido.."_s;
inline const QString kExtrayendo = u"Extrayendo.."_s;
inline const QString kTransfiriendo = u"Transfiriendo.."_s;
inline const QString kTransferenciaOk = u"Transferencia OK.."_s;
inline const QString kProblemaTransferencia = u"Problemas Transferencia.."_s;
inline const QString kProblemaTransfiriendo = u"Problemas transfiriendo anexo.."_s;
inline const QString kProblemaRegistroBase = u"Problemas generando Registro Base.."_s;
inline const QString kProblemaRegistrandoGuid = u"Problemas registrando GUID en "_s; // + table + ".."
inline const QString kAnexoRetirado = u"Anexo retirado del almacén de documentos.."_s;
inline const QString kProblemaRetirando = u"Problemas retirando anexo del almacén de documentos..GUID "_s;
// A call whose answer was lost: what the store or the record holds is looked at before anything
// is sent again or taken out.
inline const QString kVerificandoAlmacen = u"Verificando en el almacén de documentos.."_s;
inline const QString kYaEnAlmacen =
    u"El almacén de documentos ya tiene el archivo (se perdió su respuesta); no se envía de nuevo.."_s;
inline const QString kRegistroConfirmado =
    u"El registro ya tiene el GUID: se escribió aunque se perdió su respuesta.."_s;
inline const QString kSinComprobarRegistro = u"; no se pudo comprobar si el registro quedó escrito: "_s;
inline const QString kAnexoSeConserva = u"; el anexo se deja en el almacén de documentos.."_s;

} // namespace kferrox::TextosTransferencia
