/*
 * Registers the address of an external web service in GN_WEBSE, for one company or for all of
 * them. SetService checks the type and address before it touches the database, then finds the
 * companies and updates or inserts a row for each within a single transaction. Its result is one
 * line of text per company for the operator. The table in Kinds decides which types are accepted
 * and supplies the values a new row needs.
 */
#include "servers/appserver/ServiceTool.h"

#include "core/Errors.h"
#include "servers/appserver/SqlErrors.h"

#include <QDateTime>
#include <QSqlQuery>
#include <QUrl>

namespace kferrox::appserver {

using namespace Qt::StringLiterals;

namespace {

struct ServiceKind {
    QString Type;
    QString Servicio; // WES_SERV of a new row
    QString Punto;    // WES_PEUR of a new row
};

// SetService keeps an iterator into this list, so every call must return the same object and not a
// copy.
const QList<ServiceKind> &Kinds()
{
    static const QList<ServiceKind> kinds = {
        {u"M"_s, u"MTOMServiceManager"_s, u"SMTOMServiceManager.svc"_s},
        {u"EML"_s, u"SKWsAesml"_s, u"SKWsAesml.svc/soap"_s},
    };
    return kinds;
}

// Where the service's description is, as the demo rows write it for each kind.
QString WsdlOf(const QString &type, const QString &url)
{
    if (type == u"EML"_s)
        return (url.endsWith(u"/soap"_s) ? url.chopped(5) : url) + u"?wsdl"_s;
    return url + u"?singleWsdl"_s;
}

void Exec(QSqlQuery &query)
{
    if (!query.exec())
        throw EDatabaseError(SqlErrorText(query.lastError()));
}

} // namespace

QStringList ServiceTypes()
{
    QStringList types;
    for (const ServiceKind &kind : Kinds())
        types.append(kind.Type);
    return types;
}

QStringList SetService(Database &database, const QString &type, const QString &url,
                       std::optional<int> empresa, const QString &operatorName)
{
    const QString tipo = type.trimmed().toUpper();
    const auto kind =
        std::find_if(Kinds().begin(), Kinds().end(), [&](const ServiceKind &k) { return k.Type == tipo; });
    if (kind == Kinds().end())
        throw Exception(u"el tipo de servicio «%1» no existe: use M (almacén de documentos) o EML "
                        u"(traducción)"_s.arg(type));
    const QUrl address(url.trimmed(), QUrl::StrictMode);
    // A path of one character is just "/", so an address naming only the host is refused. A query
    // is refused because WsdlOf appends its own.
    if (!address.isValid() || (address.scheme() != u"http"_s && address.scheme() != u"https"_s) ||
        address.host().isEmpty() || address.path().size() <= 1 || address.hasQuery())
        throw Exception(
            u"«%1» no es la dirección de un servicio: use http://equipo:puerto/ruta (o https)"_s.arg(url));
    const QString urlu = address.toString();
    if (urlu.size() > 255)
        throw Exception(u"la dirección tiene %1 caracteres; GN_WEBSE admite 255"_s.arg(urlu.size()));

    QSqlDatabase db = database.Connection();
    WriteTransaction transaction(database, db);
    QSqlQuery query(db);
    QList<int> empresas;
    // A given company is looked up too, so an unknown number ends in an error and not in a row for
    // a company that does not exist.
    if (empresa) {
        query.prepare(u"SELECT COD_EMPR FROM GN_EMPRE WHERE COD_EMPR = ?"_s);
        query.addBindValue(*empresa);
    } else {
        query.prepare(u"SELECT COD_EMPR FROM GN_EMPRE ORDER BY COD_EMPR"_s);
    }
    Exec(query);
    while (query.next())
        empresas.append(query.value(0).toInt());
    query.finish();
    if (empresas.isEmpty())
        throw Exception(empresa ? u"no existe la empresa %1 en GN_EMPRE"_s.arg(*empresa)
                                : u"GN_EMPRE no tiene empresas"_s);

    // Cut to 8 characters: "administrador" is stored as "ADMINIST".
    const QString usuario = operatorName.trimmed().toUpper().left(8);
    // Taken once, so all rows changed in one run share the same time.
    const QString ahora = QDateTime::currentDateTime().toString(u"yyyy-MM-dd hh:mm:ss.zzz"_s);
    const QString wsdl = WsdlOf(tipo, urlu);
    QStringList changed;
    for (const int codigo : empresas) {
        // The update leaves WES_SERV and WES_PEUR alone, so values already set for a company
        // survive a change of address.
        query.prepare(u"UPDATE GN_WEBSE SET WES_URLU = ?, WES_WSDL = ?, ACT_USUA = ?, ACT_HORA = ?, "
                      u"ACT_ESTA = 'M' WHERE COD_EMPR = ? AND TIP_SERV = ?"_s);
        for (const QVariant &value : QVariantList{urlu, wsdl.left(100), usuario, ahora, codigo, tipo})
            query.addBindValue(value);
        Exec(query);
        // Must be read before `query` is prepared again. Both engines count matched rows even when
        // the values are unchanged, so repeating a command does not insert a second row.
        const bool updated = query.numRowsAffected() > 0;
        if (!updated) {
            query.prepare(
                u"INSERT INTO GN_WEBSE (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, TIP_SERV, WES_WSDL, "
                u"WES_URLU, WES_SERV, WES_PEUR, MAN_CONT, MAN_PROX) "
                u"VALUES (?, ?, 'A', ?, ?, ?, ?, ?, ?, 'N', 'N')"_s);
            for (const QVariant &value : QVariantList{usuario, ahora, codigo, tipo, wsdl.left(100), urlu,
                                                      kind->Servicio, kind->Punto})
                query.addBindValue(value);
            Exec(query);
        }
        // The last three texts are substituted in a single arg call, so a sequence such as "%2F"
        // inside the address is not mistaken for a placeholder.
        changed.append(u"empresa %1, servicio %2: %3 (%4)"_s.arg(codigo).arg(
            tipo, urlu, updated ? u"cambiada"_s : u"nueva"_s));
    }
    // Any exception before this point leaves every company's row as it was.
    transaction.Commit();
    return changed;
}

} // namespace kferrox::appserver
