// DBGnLibre, the data module's own database connection, configured from a settings file;
// no connection value is built in.

#include "core/Errors.h"
#include "core/ZelnorHome.h"
#include "data/dataset/SDatabase.h"
#include "data/gnlibre/UGnLibre.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace kferrox {

using namespace Qt::StringLiterals;

// Opens the module's own database connection from the settings file named here. AsegurarDBGnLibre
// is the way in for code that needs the connection and connects when it finds it down;
// ConectarDBGnLibre reads and checks the keys before it touches FDBGnLibre. DBGnLibreAfterConnect
// sets the session's date format for two of the engines.
QString TDtmGnLibre::ArchivoConexion()
{
    return ZelnorPath(u"c:\\Zelnor\\Version\\GnLibre.ini"_s);
}

void TDtmGnLibre::ConectarDBGnLibre()
{
    const QString archivo = ArchivoConexion();
    if (!QFileInfo::exists(archivo))
        throw EDatabaseError(
            u"DBGnLibre: no existe el archivo de conexión %1; créelo con la sección "
            u"[DBGnLibre] y las claves Driver, Server, Database, User y Password."_s.arg(archivo));
    QSettings ajustes(archivo, QSettings::IniFormat);
    ajustes.beginGroup(u"DBGnLibre"_s);
    // A required key that is missing or blank stops the connection, with the key's name in the
    // message.
    auto leer = [&](const QString &clave, bool requerida) {
        const QString valor = ajustes.value(clave).toString().trimmed();
        if (requerida && valor.isEmpty())
            throw EDatabaseError(u"DBGnLibre: al archivo de conexión %1 le falta la clave %2 de la sección "
                                 u"[DBGnLibre]."_s.arg(archivo, clave));
        return valor;
    };
    const QString driver = leer(u"Driver"_s, true);
    const bool sqlite = driver.compare(u"SQLite"_s, Qt::CaseInsensitive) == 0;
    // SQLite works on a plain file, so server and user are optional for it.
    const QString server = leer(u"Server"_s, !sqlite);
    const QString database = leer(u"Database"_s, true);
    const QString user = leer(u"User"_s, !sqlite);
    const QString port = leer(u"Port"_s, false);
    // The password is passed on and forgotten: never read back, logged or shown.
    const QString password = ajustes.value(u"Password"_s).toString();

    SDatabase &db = *FDBGnLibre;
    db.Close();
    db.SetDriverName(driver);
    db.SetServer(server);
    // For SQLite a relative path is taken from the folder of the settings file, not from the
    // working directory; an absolute path stays as it is.
    db.SetDatabaseName(sqlite ? QFileInfo(QFileInfo(archivo).dir(), database).filePath() : database);
    db.SetUserName(user);
    if (!port.isEmpty())
        db.SetPort(port.toInt());
    db.SetPassword(password);
    db.Open();
}

void TDtmGnLibre::AsegurarDBGnLibre()
{
    if (!FDBGnLibre->Connected())
        ConectarDBGnLibre();
}

void TDtmGnLibre::DBGnLibreAfterConnect(SDatabase &Sender)
{
    const QString motor = Sender.DriverName().toUpper();
    if (motor == u"MSSQL"_s) {
        Sender.ExecSQL(u"SET NOCOUNT OFF"_s);
        // With dmy, 05/03/2024 is read as 5 March. The setting belongs to the session, so it has
        // to be repeated on a new connection.
        Sender.ExecSQL(u"SET DATEFORMAT dmy"_s);
    } else if (motor == u"ORA"_s) {
        Sender.ExecSQL(u"ALTER SESSION SET NLS_DATE_FORMAT = 'DD/MM/YYYY'"_s);
    }
}

} // namespace kferrox
