#include "tools/import/BatchRecords.h"

#include "core/Errors.h"
#include "core/Variant.h"
#include "data/dataset/SClientDataSet.h"
#include "data/remote/SDCOMConnection.h"
#include "importer/FerroxSql.h"

#include <QPair>

using namespace Qt::StringLiterals;

namespace kferrox::tools {

namespace {

// A statement whose values are placeholders, each value kept in order of first appearance,
// which is how the server binds them.
class Sentencia {
public:
    QString Param(const QString &nombre, const Variant &valor)
    {
        if (!FVistos.contains(nombre)) {
            FVistos.insert(nombre);
            FValores.append({nombre, valor});
        }
        return u':' + nombre;
    }
    QString Texto;
    const QList<QPair<QString, Variant>> &Valores() const { return FValores; }
    VariantArray Datos() const
    {
        VariantArray datos{Variant(Texto)};
        for (const auto &[nombre, valor] : FValores)
            datos.append(valor);
        return datos;
    }

private:
    QSet<QString> FVistos;
    QList<QPair<QString, Variant>> FValores;
};

// The statement as EjecutarSQL takes it: [text, values in order of appearance].
void Ejecutar(SDCOMConnection &connection, const Sentencia &sentencia)
{
    Variant datosIn(sentencia.Datos());
    Variant datosOut(VariantArray{});
    Variant error(QString{});
    const Variant resultado = connection.GetAppServer().Call(u"EjecutarSQL"_s, {&datosIn, &datosOut, &error});
    if (!resultado.IsOrdinal() || resultado.ToInt() != 0)
        throw EDatabaseError(error.ToString());
}

template <typename T> QList<QList<T>> Partes(const QList<T> &lista)
{
    QList<QList<T>> partes;
    for (qsizetype i = 0; i < lista.size(); i += BatchRecords::kPorSentencia)
        partes.append(lista.mid(i, BatchRecords::kPorSentencia));
    return partes;
}

// "(:P_1, :P_2, ...)" for the values, each under its own name.
template <typename T, typename F>
QString Lista(Sentencia &sql, const QString &prefijo, const QList<T> &valores, F variante)
{
    QStringList nombres;
    for (qsizetype i = 0; i < valores.size(); ++i)
        nombres.append(sql.Param(prefijo + QString::number(i), variante(valores[i])));
    return u'(' + nombres.join(u", "_s) + u')';
}

QString Texto(const Variant &valor)
{
    return valor.IsEmptyOrNull() ? QString() : valor.ToString();
}

} // namespace

BatchRecords::BatchRecords(SDCOMConnection &connection)
    : FConnection(connection), FConsulta(std::make_unique<SClientDataSet>())
{
    FConsulta->SetName(u"SClntDtSLoteImport"_s);
    FConsulta->SetProviderName(u"DtsPTemporal"_s);
    FConsulta->SetCompany(0);
    FConsulta->SetSAuditFields(false);
    FConsulta->SetRemoteServer(&FConnection);
}

BatchRecords::~BatchRecords() = default;

QString BatchRecords::ClaveDocumento(double codEmpl, int codDocu)
{
    return FerroxSql::NumeroSql(codEmpl) + u'|' + QString::number(codDocu);
}

// Opens the look-up with its values bound; the caller reads the rows, then closes it.
static void Abrir(SClientDataSet &consulta, const Sentencia &sql)
{
    consulta.Close();
    consulta.SetCommandText(sql.Texto);
    for (const auto &[nombre, valor] : sql.Valores())
        consulta.Params().ParamByName(nombre).SetValue(valor);
    consulta.Open();
}

QSet<qint64> BatchRecords::PersonasExistentes(int empresa, bool empleados, const QList<qint64> &ids)
{
    QSet<qint64> existentes;
    for (const QList<qint64> &parte : Partes(ids)) {
        Sentencia sql;
        sql.Texto = u"Select COD_EMPL from "_s + (empleados ? u"BI_EMPLE"_s : u"RL_EMPLE"_s) +
                    u" Where cod_empr = "_s +
                    sql.Param(u"PSM_COD_EMPR"_s, Variant::SmallInt(qint16(empresa)));
        sql.Texto += u" and cod_empl in "_s +
                     Lista(sql, u"P_EMPL_"_s, parte, [](qint64 id) { return Variant(double(id)); });
        Abrir(*FConsulta, sql);
        for (int fila = 0; fila < FConsulta->ViewRowCount(); ++fila)
            existentes.insert(qint64(FConsulta->RowValue(fila, 0).ToDouble()));
        FConsulta->Close();
    }
    return existentes;
}

QHash<QString, BatchRecords::Fila> BatchRecords::FilasBiEmpdo(int empresa, const QList<Documento> &documentos)
{
    QHash<QString, Fila> filas;
    QSet<QString> buscadas;
    for (const QList<Documento> &parte : Partes(documentos)) {
        QList<double> empleados;
        QList<int> tipos;
        for (const Documento &documento : parte) {
            buscadas.insert(ClaveDocumento(documento.CodEmpl, documento.CodDocu));
            if (!empleados.contains(documento.CodEmpl))
                empleados.append(documento.CodEmpl);
            if (!tipos.contains(documento.CodDocu))
                tipos.append(documento.CodDocu);
        }
        // Every row of those employees and types; the pairs asked for are picked out below.
        Sentencia sql;
        sql.Texto = u"Select COD_EMPL, COD_DOCU, ADJ_GUID from BI_EMPDO Where cod_empr = "_s +
                    sql.Param(u"PSM_COD_EMPR"_s, Variant::SmallInt(qint16(empresa)));
        sql.Texto +=
            u" and COD_EMPL in "_s + Lista(sql, u"P_EMPL_"_s, empleados, [](double e) { return Variant(e); });
        sql.Texto += u" and cod_docu in "_s +
                     Lista(sql, u"PSM_DOCU_"_s, tipos, [](int t) { return Variant::SmallInt(qint16(t)); });
        Abrir(*FConsulta, sql);
        for (int fila = 0; fila < FConsulta->ViewRowCount(); ++fila) {
            const QString clave =
                ClaveDocumento(FConsulta->RowValue(fila, 0).ToDouble(), FConsulta->RowValue(fila, 1).ToInt());
            if (buscadas.contains(clave) && !filas.contains(clave))
                filas.insert(clave, {true, Texto(FConsulta->RowValue(fila, 2))});
        }
        FConsulta->Close();
    }
    return filas;
}

QHash<QString, BatchRecords::Fila> BatchRecords::FilasTabla(int empresa, const QString &tabla,
                                                            const QString &columna,
                                                            const QList<double> &empleados)
{
    QHash<QString, Fila> filas;
    for (const QList<double> &parte : Partes(empleados)) {
        Sentencia sql;
        sql.Texto = u"Select %1, ADJ_GUID from %2 Where cod_empr = "_s.arg(
                        FerroxSql::Identificador(columna, u"columna"_s),
                        FerroxSql::Identificador(tabla, u"tabla"_s)) +
                    sql.Param(u"PSM_COD_EMPR"_s, Variant::SmallInt(qint16(empresa)));
        sql.Texto += u" and %1 in "_s.arg(columna) +
                     Lista(sql, u"P_EMPL_"_s, parte, [](double e) { return Variant(e); });
        Abrir(*FConsulta, sql);
        for (int fila = 0; fila < FConsulta->ViewRowCount(); ++fila) {
            const QString clave = FerroxSql::NumeroSql(FConsulta->RowValue(fila, 0).ToDouble());
            if (!filas.contains(clave))
                filas.insert(clave, {true, Texto(FConsulta->RowValue(fila, 1))});
        }
        FConsulta->Close();
    }
    return filas;
}

QSet<QString> BatchRecords::GuidsRegistrados(int empresa, const QString &tabla, const QList<QString> &guids)
{
    QSet<QString> registrados;
    for (const QList<QString> &parte : Partes(guids)) {
        Sentencia sql;
        sql.Texto =
            u"Select ADJ_GUID from %1 Where cod_empr = "_s.arg(FerroxSql::Identificador(tabla, u"tabla"_s)) +
            sql.Param(u"PSM_COD_EMPR"_s, Variant::SmallInt(qint16(empresa)));
        sql.Texto += u" and ADJ_GUID in "_s +
                     Lista(sql, u"PST_GUID_"_s, parte, [](const QString &guid) { return Variant(guid); });
        Abrir(*FConsulta, sql);
        for (int fila = 0; fila < FConsulta->ViewRowCount(); ++fila)
            registrados.insert(Texto(FConsulta->RowValue(fila, 0)).trimmed().toLower());
        FConsulta->Close();
    }
    return registrados;
}

void BatchRecords::InsertarBiEmpdo(int empresa, const QList<Guid> &guids, const QString &usuario,
                                   TDateTime ahora)
{
    for (const QList<Guid> &parte : Partes(guids)) {
        // The columns and values of the data module's AddRegistroBase, a row per file.
        Sentencia sql;
        sql.Texto = u"INSERT INTO BI_EMPDO (cod_empr,cod_empl,cod_docu,num_docu,act_usua,act_hora,act_esta,"
                    u"EST_DOCU,ADJ_GUID,DAT_VERI,IND_VERM) VALUES "_s;
        for (qsizetype i = 0; i < parte.size(); ++i) {
            const QString n = QString::number(i);
            QStringList valores{sql.Param(u"P_COD_EMPR"_s, Variant(empresa)),
                                sql.Param(u"P_EMPL_"_s + n, Variant(parte[i].CodEmpl)),
                                sql.Param(u"P_DOCU_"_s + n, Variant(parte[i].CodDocu)),
                                sql.Param(u"P_NUM_DOCU"_s, Variant(0)),
                                sql.Param(u"P_ACT_USUA"_s, Variant(usuario)),
                                sql.Param(u"P_ACT_HORA"_s, Variant(ahora)),
                                sql.Param(u"P_ACT_ESTA"_s, Variant(u"A"_s)),
                                sql.Param(u"P_EST_DOCU"_s, Variant(u"V"_s)),
                                sql.Param(u"P_ADJ_GUID_"_s + n, Variant(parte[i].Valor)),
                                sql.Param(u"P_DAT_VERI"_s, Variant(u"N"_s)),
                                sql.Param(u"P_IND_VERM"_s, Variant(u"N"_s))};
            sql.Texto += (i ? u", ("_s : u"("_s) + valores.join(u',') + u')';
        }
        Ejecutar(FConnection, sql);
    }
}

// UPDATE table SET ADJ_GUID = CASE <row> THEN guid ... END, ACT_USUA, ACT_HORA WHERE <any row>,
// the data module's update of each row in one statement.
static Sentencia ActualizacionGuids(const QString &tabla, const QString &columna, bool conTipo, int empresa,
                                    const QList<BatchRecords::Guid> &guids, const QString &usuario,
                                    TDateTime ahora)
{
    Sentencia sql;
    QStringList casos;
    QStringList filas;
    for (qsizetype i = 0; i < guids.size(); ++i) {
        const QString n = QString::number(i);
        QString fila = u"%1 = %2"_s.arg(columna, sql.Param(u"P_EMPL_"_s + n, Variant(guids[i].CodEmpl)));
        if (conTipo)
            fila += u" AND COD_DOCU = "_s + sql.Param(u"P_DOCU_"_s + n, Variant(guids[i].CodDocu));
        casos.append(u"WHEN "_s + fila + u" THEN "_s +
                     sql.Param(u"P_ADJ_GUID_"_s + n, Variant(guids[i].Valor)));
        filas.append(u'(' + fila + u')');
    }
    // Named in the order the text shows them, which is the order the server binds them in.
    const QString usua = sql.Param(u"P_ACT_USUA"_s, Variant(usuario));
    const QString hora = sql.Param(u"P_ACT_HORA"_s, Variant(ahora));
    const QString empr = sql.Param(u"P_COD_EMPR"_s, Variant(empresa));
    sql.Texto =
        u"UPDATE %1 SET ADJ_GUID = CASE %2 END, ACT_USUA = %3, ACT_HORA = %4 WHERE COD_EMPR = %5 AND (%6)"_s
            .arg(tabla, casos.join(u' '), usua, hora, empr, filas.join(u" OR "_s));
    return sql;
}

void BatchRecords::ActualizarBiEmpdo(int empresa, const QList<Guid> &guids, const QString &usuario,
                                     TDateTime ahora)
{
    for (const QList<Guid> &parte : Partes(guids))
        Ejecutar(FConnection,
                 ActualizacionGuids(u"BI_EMPDO"_s, u"COD_EMPL"_s, true, empresa, parte, usuario, ahora));
}

void BatchRecords::ActualizarTabla(int empresa, const QString &tabla, const QString &columna,
                                   const QList<Guid> &guids, const QString &usuario, TDateTime ahora)
{
    const QString nombreTabla = FerroxSql::Identificador(tabla, u"tabla"_s);
    const QString nombreColumna = FerroxSql::Identificador(columna, u"columna"_s);
    for (const QList<Guid> &parte : Partes(guids))
        Ejecutar(FConnection,
                 ActualizacionGuids(nombreTabla, nombreColumna, false, empresa, parte, usuario, ahora));
}

} // namespace kferrox::tools
