#pragma once
// The statements of the notes, as the suite writes them: lines joined with a carriage return
// and a line feed. Parameters are bound by the caller; no value is ever written into the text.

#include <QString>

namespace kferrox::notas {

// The notes of a window (conCampo false) or of one value of one field, for the user and every
// general note of the same window, field and value. Parameters PST_FOR_NOTA, PST_USU_NOTA,
// PST_CAM_NOTA and PST_CON_CAMP (with a field) and PST_TIP_ALER.
QString SqlListaNotas(bool conCampo);
// COUNT(FOR_NOTA) AS EXISTE with the same conditions; parameters P_FOR_NOTA, P_USU_NOTA and,
// with a field, P_CAM_NOTA and P_CON_CAMP.
QString SqlExistenNotas(bool conCampo);
// One note of the user: P_FOR_NOTA, P_USU_NOTA, P_RMT_NOTA.
QString SqlNotaUnica();
// One note by form and number: FOR_NOTA, RMT_NOTA.
QString SqlVerNota();
// The highest number of a form over every user: P_FOR_NOTA.
QString SqlUltimaNota();
// The files of a note: PST_FOR_NOTA (upper case), PIN_RMT_NOTA.
QString SqlArchivosNota();
// The employees linked to a note: FOR_NOTA, RMT_NOTA.
QString SqlEmpleadosNota();
// An employee with a contract: P_COD_EMPL.
QString SqlValidarEmpleado();
// The users of the alternate-user picker.
QString SqlUsuarios();
// The sender of a note's e-mail (name, account, password): P_COD_USUA.
QString SqlBuzonRemitente();
// The recipient's account: P_COD_USUA.
QString SqlBuzonDestinatario();

} // namespace kferrox::notas
