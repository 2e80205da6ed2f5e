#include "framework/comandos/ComandoAyuda.h"

#include "core/ZelnorHome.h"
#include "ui/UiServices.h"

#include <QFile>
#include <QFileInfo>

namespace kferrox {

using namespace Qt::StringLiterals;

namespace {

// The value of `clave` in `seccion` of a sectioned settings file, both matched without
// regard to case. Read by hand: the suite writes Windows paths with single backslashes,
// which QSettings would take as escapes.
QString LeerValor(const QString &archivo, const QString &seccion, const QString &clave)
{
    QFile ini(archivo);
    if (!ini.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    bool enSeccion = false;
    while (!ini.atEnd()) {
        const QString linea = QString::fromLocal8Bit(ini.readLine()).trimmed();
        if (linea.startsWith(u'[') && linea.endsWith(u']')) {
            enSeccion = linea.mid(1, linea.size() - 2).trimmed().compare(seccion, Qt::CaseInsensitive) == 0;
            continue;
        }
        const qsizetype igual = linea.indexOf(u'=');
        if (enSeccion && igual > 0 && linea.left(igual).trimmed().compare(clave, Qt::CaseInsensitive) == 0)
            return linea.mid(igual + 1).trimmed();
    }
    return QString();
}

} // namespace

QString TComandoAyuda::CodigoModulo(const QString &pStPrograma)
{
    return pStPrograma.mid(1, 2).toUpper();
}

void TComandoAyuda::Abrir(UiServices &pUi, const QString &pStPrograma)
{
    const QString ini = ZelnorPath(u"c:\\Zelnor\\Version\\help.ini"_s);
    if (!QFileInfo::exists(ini)) {
        pUi.MessageDlg(u"Archivo "_s + ini + u"\rNo Existe en el Disco Duro!!"_s, MsgDlgType::Information,
                       mbOK);
        return;
    }
    const QString modulo = CodigoModulo(pStPrograma);
    QString archivo = modulo.isEmpty() ? QString() : LeerValor(ini, u"AYUDAS"_s, modulo);
    if (modulo.isEmpty() || archivo.isEmpty()) {
        pUi.MessageDlg(u"No Existe Seccion en Archivo "_s + ini + u"\rPara Modulo "_s + modulo,
                       MsgDlgType::Information, mbOK);
        return;
    }
    // A help file written the suite's way lives under the settings root.
    if (archivo.startsWith(u"c:\\zelnor"_s, Qt::CaseInsensitive))
        archivo = ZelnorPath(archivo);
    if (!pUi.OpenDocument(archivo))
        pUi.MessageDlg(u"No se pudo abrir el archivo de ayuda "_s + archivo +
                           u"\rRevise que exista y que haya un programa para abrirlo."_s,
                       MsgDlgType::Warning, mbOK);
}

} // namespace kferrox
