// The application server over its wire, against SQLite and against PostgreSQL: login and
// sessions, every provider's columns for the demo data, EjecutarSQL, the other late-bound
// methods, and what a provider query may not do.

#include "tests/servers/appserver/AppServerFixture.h"

#include <QJsonDocument>

#include <utility>

using namespace kferrox;
using namespace kferrox::test;
using namespace Qt::StringLiterals;

namespace {

QString Digits(double id)
{
    return QString::number(qint64(id));
}

// ---------------------------------------------------------------------------------------

TEST_P(AppServerTest, LoginRefusesWrongCredentialsWithAClearText)
{
    struct Case {
        const char16_t *user, *password, *program, *error;
    };
    const Case cases[] = {
        {u"MGOMEZ", u"wrong", u"KFerrox", u"Usuario o clave incorrectos."},
        {u"NADIE", u"Gomez.2024", u"KFerrox", u"Usuario o clave incorrectos."},
        {u"", u"", u"KFerrox", u"No se recibió el usuario"},
        {u"CPEREZ", u"Perez.2024", u"KFerrox", u"inactivo"},
        {u"MGOMEZ", u"Gomez.2024", u"OTROPROG", u"no está registrado"},
    };
    for (const Case &c : cases) {
        WireClient client = NewClient();
        const WireAnswer answer = client.Login(QString::fromUtf16(c.user), QString::fromUtf16(c.password), 1,
                                               QString::fromUtf16(c.program));
        SCOPED_TRACE(QString::fromUtf16(c.user).toStdString());
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(answer.Result().ToInt(), 1);
        EXPECT_TRUE(answer.Arg(2).ToString().contains(QString::fromUtf16(c.error)))
            << answer.Arg(2).ToString().toStdString();
        EXPECT_FALSE(answer.body.contains(u"session"_s));
    }
}

TEST_P(AppServerTest, LoginAnswersTheSessionLayout)
{
    struct Case {
        const char16_t *user, *password;
        int company;
        const char16_t *permissions;
        bool hasCompanies;
        const char16_t *codes;
    };
    const Case cases[] = {
        {u"mgomez", u"Gomez.2024", 1, u"1CSS", true, u"1,2"},
        {u"JRUIZ", u"Ruiz.2024", 1, u"1CSN", true, u"1"},
        {u"AUDITOR", u"Auditor.2024", 3, u"3ANN", true, u"1,2,3"},
        {u"ADMIN", u"Admin.2024", 2, u"2DSS", true, u"1,2,3"},
        {u"JRUIZ", u"Ruiz.2024", 2, u"2C", true, u"1"}, // no rights in the company asked for
        {u"LVARGAS", u"Vargas.2024", 1, u"1C", false, u""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.user).toStdString());
        WireClient client = NewClient();
        const WireAnswer answer =
            client.Login(QString::fromUtf16(c.user), QString::fromUtf16(c.password), c.company);
        ASSERT_EQ(answer.Result().ToInt(), 0) << answer.Arg(2).ToString().toStdString();
        EXPECT_EQ(client.session.size(), 32);
        const Variant response = answer.Arg(1);
        ASSERT_EQ(response.ArrayCount(), 16);
        EXPECT_EQ(response[0].ToString(), GetParam() == Engine::SQLite ? u"SQLITE"_s : u"PG"_s);
        // The embedded database lives with the server: its server is the address the client
        // reached, not a machine name the client cannot tell from its own.
        if (GetParam() == Engine::SQLite)
            EXPECT_EQ(response[2].ToString(), u"127.0.0.1:%1"_s.arg(FServer.Port()));
        EXPECT_FALSE(response[4].ToBool());
        EXPECT_EQ(response[6].ToBool(), c.hasCompanies);
        EXPECT_EQ(response[7].ToString(), QString::fromUtf16(c.codes));
        EXPECT_EQ(response[8].ToString().split(u',').size(), response[7].ToString().split(u',').size());
        EXPECT_FALSE(response[9].ToString().isEmpty());
        EXPECT_EQ(response[11].ToString(), QString::fromUtf16(c.permissions));
        EXPECT_EQ(response[13].ToString(), u"dd/mm/yyyy"_s);
        EXPECT_EQ(response[14].kind(), Variant::Kind::SmallInt);
        EXPECT_EQ(response[15].kind(), Variant::Kind::Bool);
    }
    WireClient clerk = NewClient();
    const Variant names = clerk.Login(u"MGOMEZ"_s, u"Gomez.2024"_s).Arg(1)[8];
    EXPECT_EQ(names.ToString(), u"INDUSTRIAS ANDINAS S.A.,COMERCIALIZADORA DEL CARIBE LTDA."_s);
}

TEST_P(AppServerTest, CallsWithoutAValidSessionAreRefused)
{
    WireClient client = NewClient();
    for (const QString &token : {QString(), u"00112233445566778899aabbccddeeff"_s}) {
        client.session = token;
        const WireAnswer answers[] = {
            client.Execute(u"DELETE FROM GN_CORMT"_s),
            client.Call(u"BuscarFechaServidor"_s, {}),
            client.Open(u"SPrvdrBiEmple"_s),
            client.Apply(u"SPrvdrBiEmpdo"_s, QJsonArray()),
        };
        for (const WireAnswer &answer : answers) {
            EXPECT_EQ(answer.status, 401);
            EXPECT_EQ(answer.ErrorKind(), u"session"_s);
            EXPECT_FALSE(answer.ErrorMessage().isEmpty());
        }
    }
    // The program leaving ends its session.
    EXPECT_EQ(FClient->Open(u"SPrvdrBiEmple"_s).status, 200);
    EXPECT_EQ(FClient->Call(u"ActualizarSalidas"_s, {Variant(u"KFerrox"_s)}).status, 200);
    EXPECT_EQ(FClient->Open(u"SPrvdrBiEmple"_s).status, 401);
}

TEST_P(AppServerTest, EveryProviderReturnsItsColumns)
{
    using Params = QList<QPair<QString, Variant>>;
    struct Case {
        const char16_t *provider;
        QString commandText;
        Params params;
        QStringList fields;
        int rows;
        int packetRecords = -1;
    };
    const QStringList webse = {u"ACT_USUA"_s, u"ACT_HORA"_s, u"ACT_ESTA"_s, u"COD_EMPR"_s, u"TIP_SERV"_s,
                               u"WES_WSDL"_s, u"WES_URLU"_s, u"WES_SERV"_s, u"WES_PEUR"_s, u"BDE_SERV"_s,
                               u"BDE_NOBD"_s, u"BDE_USER"_s, u"BDE_PASS"_s, u"BDE_MOTO"_s, u"CAS_CONT"_s,
                               u"EMP_CODA"_s, u"MAN_CONT"_s, u"MAN_PROX"_s, u"RUT_CONT"_s, u"DIR_PROX"_s};
    const QStringList empdo = {u"COD_EMPR"_s, u"COD_EMPL"_s, u"COD_DOCU"_s, u"NUM_DOCU"_s, u"FEC_EXPE"_s,
                               u"PAI_EXPE"_s, u"DTO_EXPE"_s, u"MPI_EXPE"_s, u"FEC_VENC"_s, u"OBS_ERVA"_s,
                               u"ACT_USUA"_s, u"ACT_HORA"_s, u"ACT_ESTA"_s, u"RMT_IMAG"_s, u"IND_ENTR"_s,
                               u"LOC_EXPE"_s, u"EST_DOCU"_s, u"FOL_INIC"_s, u"FOL_FINA"_s, u"ADJ_GUID"_s};
    const QStringList person = {u"COD_EMPR"_s, u"COD_EMPL"_s, u"NOM_EMPL"_s, u"APE_EMPL"_s};
    const QStringList document = {u"COD_DOCU"_s, u"NOM_DOCU"_s};
    const Case cases[] = {
        {u"DtsGnEmpre",
         {},
         {{u"PSM_COD_EMPR"_s, Variant::SmallInt(1)}},
         {u"COD_EMPR"_s, u"INI_EMPR"_s, u"NOM_EMPR"_s, u"BMP_REPO"_s, u"NIT_EMPR"_s, u"PAI_EMPR"_s},
         1},
        {u"DtsPGnUempr", {}, {}, {u"COD_USUA"_s, u"COD_EMPR"_s, u"TIP_USUA"_s, u"PER_USUA"_s}, 2},
        {u"SPrvdrInfoEmpty",
         Lines({u"Select  cod_empr, cod_empl"_s, u"from    bi_emple"_s, u"where 1 = 0"_s}),
         {},
         {u"COD_EMPR"_s, u"COD_EMPL"_s},
         0},
        {u"SPrvdrBiEmple", {}, {}, person, 180},
        {u"SPrvdrRlEmple", {}, {}, person, 40},
        {u"SPrvdrBoDocum", {}, {}, document, 12},
        {u"SPrvdrBiDocum", {}, {{u"P_COD_EMPR"_s, Variant::SmallInt(2)}}, document, 6},
        {u"DtsPAGnPakac",
         {},
         {{u"PSM_COD_EMPR"_s, Variant::SmallInt(1)}},
         {u"ACT_USUA"_s, u"ACT_HORA"_s, u"ACT_ESTA"_s, u"COD_EMPR"_s, u"USA_RFTP"_s, u"FTP_RUTA"_s,
          u"FTP_USUA"_s, u"FTP_PASS"_s, u"ARC_PHAT"_s, u"PES_ARCH"_s, u"FTP_PUER"_s, u"FTP_HOST"_s,
          u"USA_BASD"_s},
         1},
        {u"SPrvdrGnDpext", {}, {{u"P_COD_EMPR"_s, Variant::SmallInt(1)}}, {u"RMT_EXTE"_s, u"NOM_EXTE"_s}, 6},
        {u"SPrvdrGnPafex",
         {},
         {},
         {u"COD_EMPR"_s, u"IDE_FEXD"_s, u"NOM_FEXD"_s, u"URL_FEXD"_s, u"DAT_FEXD"_s, u"COD_SERV"_s},
         2},
        {u"SPrvdrGnWebse",
         Lines({u"Select * from Gn_WEBSE"_s, u"where  COD_EMPR = :P_COD_EMPR"_s,
                u"and    TIP_SERV = :P_TIP_SERV"_s},
               59),
         {{u"P_COD_EMPR"_s, Variant::SmallInt(1)}, {u"P_TIP_SERV"_s, Variant(u"M"_s)}},
         webse,
         1},
        {u"SPrvdrBiEmpdo", {}, {}, empdo, 0, 0},
        {u"DtsPGnNotas", NotesQuery(), NotesParams(), {}, 2},
        {u"DtsPGnNfile",
         Lines({u" SELECT ACT_USUA, ACT_HORA, ACT_ESTA, "_s, u" FOR_NOTA, RMT_NOTA, RUT_FILE, "_s,
                u" DES_FILE "_s, u" FROM GN_NFILE "_s, u" WHERE UPPER(RTRIM(FOR_NOTA)) = :PST_FOR_NOTA "_s,
                u"   AND RMT_NOTA = :PIN_RMT_NOTA "_s}),
         {{u"PST_FOR_NOTA"_s, Variant(u"FRMFERROX"_s)}, {u"PIN_RMT_NOTA"_s, Variant(1)}},
         {u"ACT_USUA"_s, u"ACT_HORA"_s, u"ACT_ESTA"_s, u"FOR_NOTA"_s, u"RMT_NOTA"_s, u"RUT_FILE"_s,
          u"DES_FILE"_s},
         0},
        {u"DtsPGnConot",
         {},
         {{u"FOR_NOTA"_s, Variant(u"FrmFerrox"_s)}, {u"RMT_NOTA"_s, Variant(1)}},
         {u"ACT_USUA"_s, u"ACT_HORA"_s, u"ACT_ESTA"_s, u"FOR_NOTA"_s, u"RMT_NOTA"_s, u"COD_EMPR"_s,
          u"COD_EMPL"_s},
         0},
        {u"DtsPExiste",
         Lines({u" SELECT COUNT(FOR_NOTA) AS EXISTE "_s, u" FROM GN_NOTAS "_s,
                u" WHERE (UPPER(FOR_NOTA) LIKE :P_FOR_NOTA "_s,
                u"   AND  UPPER(USU_NOTA) LIKE :P_USU_NOTA "_s, u"  AND CAM_NOTA IS NULL) "_s,
                u"  OR (TIP_ALER LIKE 'G' "_s, u"      AND UPPER(FOR_NOTA) LIKE :P_FOR_NOTA "_s,
                u"      AND CAM_NOTA IS NULL) "_s}),
         {{u"P_FOR_NOTA"_s, Variant(u"FRMFERROX"_s)}, {u"P_USU_NOTA"_s, Variant(u"MGOMEZ"_s)}},
         {u"EXISTE"_s},
         1},
        {u"DtsPGnUsuar", {}, {}, {u"COD_USUA"_s, u"NOM_USUA"_s}, 6},
        {u"DtsPGnDloge",
         {},
         {{u"PSM_COD_EMPR"_s, Variant::SmallInt(1)},
          {u"PIN_RMT_LOGP"_s, Variant(7)},
          {u"PST_COD_PROG"_s, Variant::Null()}},
         {u"COD_EMPR"_s, u"RMT_LOGP"_s, u"COD_USUA"_s, u"COD_PROG"_s, u"FEC_PROC"_s, u"RMT_ERRO"_s,
          u"TXT_ERRO"_s},
         0},
        {u"DtsPTemporal",
         Lines({u"SELECT COD_LANG"_s, u"FROM GN_USUAR"_s, u"WHERE UPPER(COD_USUA) = :PST_COD_USUA"_s}),
         {{u"PST_COD_USUA"_s, Variant(u"MGOMEZ"_s)}},
         {u"COD_LANG"_s},
         1},
    };
    for (const Case &c : cases) {
        const QString provider = QString::fromUtf16(c.provider);
        SCOPED_TRACE(provider.toStdString());
        const WireAnswer answer = FClient->Open(provider, c.commandText, c.params, c.packetRecords);
        ASSERT_EQ(answer.status, 200) << answer.ErrorMessage().toStdString();
        if (!c.fields.isEmpty()) {
            EXPECT_EQ(answer.FieldNames(), c.fields);
        }
        EXPECT_EQ(answer.Rows().size(), c.rows);
    }

    // Types, sizes and values the module relies on.
    const WireAnswer company =
        FClient->Open(u"DtsGnEmpre"_s, {}, {{u"PSM_COD_EMPR"_s, Variant::SmallInt(1)}});
    const QJsonArray fields = company.Fields();
    EXPECT_EQ(fields[0].toObject().value(u"type"_s).toString(), u"smallint"_s);
    EXPECT_EQ(fields[2].toObject().value(u"size"_s).toInt(), 80);
    EXPECT_EQ(fields[3].toObject().value(u"type"_s).toString(), u"blob"_s);
    EXPECT_EQ(fields[4].toObject().value(u"type"_s).toString(), u"float"_s);
    // Fixed text reads blank-padded on both engines.
    EXPECT_EQ(company.Value(0, u"NOM_EMPR"_s).toString(),
              u"INDUSTRIAS ANDINAS S.A."_s.leftJustified(80, u' '));

    const WireAnswer extensions =
        FClient->Open(u"SPrvdrGnDpext"_s, {}, {{u"P_COD_EMPR"_s, Variant::SmallInt(1)}});
    for (int row = 0; row < extensions.Rows().size(); ++row) {
        const QString extension = extensions.Value(row, u"NOM_EXTE"_s).toString();
        EXPECT_TRUE(extension.startsWith(u'.') && extension == extension.toLower() && extension.size() <= 5);
    }
    const WireAnswer settings =
        FClient->Open(u"DtsPAGnPakac"_s, {}, {{u"PSM_COD_EMPR"_s, Variant::SmallInt(1)}});
    EXPECT_EQ(settings.Value(0, u"PES_ARCH"_s).toInt(), 10240);
    const WireAnswer definitions = FClient->Open(u"SPrvdrGnPafex"_s);
    for (int row = 0; row < definitions.Rows().size(); ++row) {
        const QJsonObject tree =
            QJsonDocument::fromJson(definitions.Value(row, u"DAT_FEXD"_s).toString().toUtf8()).object();
        ASSERT_TRUE(tree.value(u"Modulos"_s).isArray());
        const QString module = tree.value(u"Modulos"_s).toArray()[0].toObject().value(u"nombre"_s).toString();
        EXPECT_TRUE(tree.value(module).isArray()) << module.toStdString();
    }
    const WireAnswer store =
        FClient->Open(u"SPrvdrGnWebse"_s, {},
                      {{u"P_COD_EMPR"_s, Variant::SmallInt(1)}, {u"P_TIP_SERV"_s, Variant(u"M"_s)}});
    EXPECT_TRUE(store.Value(0, u"WES_URLU"_s).toString().startsWith(u"http://127.0.0.1:8720/"_s));
    const WireAnswer translation = FClient->Open(
        u"DtsPTemporal"_s,
        Lines({u"SELECT WES_URLU"_s, u"FROM GN_WEBSE"_s, u"WHERE UPPER(TIP_SERV) = :PST_TIP_SERV"_s}),
        {{u"PST_TIP_SERV"_s, Variant(u"EML"_s)}});
    ASSERT_EQ(translation.Rows().size(), 1);
    EXPECT_TRUE(translation.Value(0, u"WES_URLU"_s).toString().startsWith(u"http://127.0.0.1:8730/"_s));
}

TEST_P(AppServerTest, ConsecutiveNumberingStatementsRunAsWritten)
{
    // The union of the reading, with its constants between double quotes.
    const QString reading = Lines({
        u" select gn_conse.num_cons as num_cons, 0 as max_cons from gn_docum, gn_conse "_s,
        u" where gn_docum.cod_empr = :cod_empr and gn_conse.cod_empr = :cod_empr and gn_docum.cod_docu = :cod_docu "_s,
        u" and gn_docum.con_line = \"S\" and gn_docum.cod_cons = gn_conse.cod_cons and gn_conse.per_cons = \"P\" "_s,
        u" union "_s,
        u" select p.num_cons as num_cons, p.max_cons as max_cons from gn_docum d, gn_conse c, gn_perco p "_s,
        u" where d.cod_empr = :cod_empr and c.cod_empr = :cod_empr and p.cod_empr = :cod_empr "_s,
        u" and d.cod_docu = :cod_docu and d.con_line = \"S\" and d.cod_cons = c.cod_cons and c.cod_cons = p.cod_cons "_s,
        u" and c.per_cons = \"A\" and p.ano_peri = :ano_peri and p.mes_peri = 0 "_s,
        u" union "_s,
        u" select p.num_cons as num_cons, p.max_cons as max_cons from gn_docum d, gn_conse c, gn_perco p "_s,
        u" where d.cod_empr = :cod_empr and c.cod_empr = :cod_empr and p.cod_empr = :cod_empr "_s,
        u" and d.cod_docu = :cod_docu and d.con_line = \"S\" and d.cod_cons = c.cod_cons and c.cod_cons = p.cod_cons "_s,
        u" and c.per_cons = \"M\" and p.ano_peri = :ano_peri and p.mes_peri = :mes_peri "_s,
    });
    auto read = [&](int document, int year, int month) {
        const WireAnswer answer = FClient->Open(u"DtsPTemporal"_s, reading,
                                                {{u"COD_EMPR"_s, Variant::SmallInt(1)},
                                                 {u"COD_DOCU"_s, Variant::SmallInt(qint16(document))},
                                                 {u"ANO_PERI"_s, Variant::SmallInt(qint16(year))},
                                                 {u"MES_PERI"_s, Variant::SmallInt(qint16(month))}});
        EXPECT_EQ(answer.status, 200) << answer.ErrorMessage().toStdString();
        return answer.Rows().isEmpty() ? -3 : answer.Value(0, u"NUM_CONS"_s).toInt();
    };
    EXPECT_EQ(read(10, 2024, 3), 41); // permanent
    EXPECT_EQ(read(11, 2024, 3), 5);  // annual
    EXPECT_EQ(read(12, 2024, 3), 7);  // monthly
    EXPECT_EQ(read(12, 2024, 4), -3); // no period row

    // The advance's outer join keeps a document type whose consecutive is missing.
    auto advanceQuery = [](int document) {
        return u" select d.con_line,d.cod_cons,c.per_cons  from   gn_docum d,gn_conse c  where  d.cod_empr = "
               u"1 and "
               "        d.cod_docu = %1 and         d.cod_empr *= c.cod_empr and         d.cod_cons *= c.cod_cons     "_s
                   .arg(document);
    };
    const WireAnswer orphan = FClient->Open(u"DtsPTemporal"_s, advanceQuery(14));
    ASSERT_EQ(orphan.status, 200) << orphan.ErrorMessage().toStdString();
    ASSERT_EQ(orphan.Rows().size(), 1);
    EXPECT_TRUE(orphan.Value(0, u"PER_CONS"_s).isNull());
    EXPECT_EQ(FClient->Open(u"DtsPTemporal"_s, advanceQuery(10)).Value(0, u"PER_CONS"_s).toString(), u"P"_s);

    const WireAnswer advanced = FClient->Execute(
        u" update gn_conse  set    num_cons = num_cons + 1  where  cod_empr = 1 and         cod_cons = 1"_s);
    EXPECT_EQ(advanced.Result().ToInt(), 0) << advanced.Arg(2).ToString().toStdString();
    EXPECT_EQ(read(10, 2024, 3), 42);
}

// A change with thousands of values binds each of them as a short one does (on SQLite a long one
// is compiled apart, see SqliteDirectChange.h), and is refused as a short one is.
TEST_P(AppServerTest, AChangeWithThousandsOfValuesBindsEachOfThem)
{
    const WireAnswer base = FClient->Open(
        u"DtsPTemporal"_s,
        u"SELECT COD_EMPL FROM BI_EMPDO WHERE COD_EMPR = 1 AND COD_DOCU = 0 ORDER BY COD_EMPL"_s);
    ASSERT_GE(base.Rows().size(), 2) << base.ErrorMessage().toStdString();
    const double first = base.Value(0, u"COD_EMPL"_s).toDouble();
    const double second = base.Value(1, u"COD_EMPL"_s).toDouble();
    const TDateTime when = TDateTime::Now();
    const QString text = u"Revisión ñ € %1"_s.arg(GetParam() == Engine::SQLite ? 1 : 2);

    QString update = u"UPDATE BI_EMPDO SET OBS_ERVA = :TEXTO, ACT_HORA = :HORA, DAT_VERI = "
                     "COALESCE(:NADA, DAT_VERI) WHERE COD_EMPR = 1 AND COD_DOCU = 0 AND COD_EMPL IN ("_s;
    VariantArray values{Variant(text), Variant(when), Variant()};
    const int codes = 3000;
    for (int i = 0; i < codes; ++i) {
        update += (i ? u", :E%1"_s : u":E%1"_s).arg(i);
        // Two real employees, one as a whole number and one as a double, among codes nobody has.
        values.append(i == 1000        ? Variant(qint64(first))
                      : i == codes - 1 ? Variant(second)
                                       : Variant(-1.0 - i));
    }
    update += u')';
    const WireAnswer answer = FClient->Execute(update, values);
    ASSERT_EQ(answer.Result().ToInt(), 0) << answer.Arg(2).ToString().toStdString();
    EXPECT_EQ(answer.Arg(1).ToInt(), 2);

    const WireAnswer stored = FClient->Open(
        u"DtsPTemporal"_s,
        u"SELECT COD_EMPL, ACT_HORA, DAT_VERI FROM BI_EMPDO WHERE COD_EMPR = 1 AND OBS_ERVA = :T ORDER BY COD_EMPL"_s,
        {{u"T"_s, Variant(text)}});
    ASSERT_EQ(stored.Rows().size(), 2) << stored.ErrorMessage().toStdString();
    EXPECT_EQ(stored.Value(0, u"COD_EMPL"_s).toDouble(), first);
    EXPECT_EQ(stored.Value(1, u"COD_EMPL"_s).toDouble(), second);
    EXPECT_NEAR(stored.Value(0, u"ACT_HORA"_s).toDouble(), when.Value(), 2.0 / 86400000.0);
    EXPECT_FALSE(stored.Value(0, u"DAT_VERI"_s).toString().isEmpty()) << "a null value overwrote the column";

    // A table the module never writes: the same refusal for one value as for three hundred.
    const auto usersUpdate = [](int count) {
        QString sql = u"UPDATE GN_USUAR SET NOM_USUA = 'x' WHERE COD_USUA IN ("_s;
        VariantArray users;
        for (int i = 0; i < count; ++i) {
            sql += (i ? u", :U%1"_s : u":U%1"_s).arg(i);
            users.append(Variant(i ? u"NADIE%1"_s.arg(i) : u"MGOMEZ"_s));
        }
        sql += u')';
        return std::make_pair(sql, users);
    };
    const auto [shortSql, shortValues] = usersUpdate(1);
    const auto [longSql, longValues] = usersUpdate(300);
    const WireAnswer shortRefusal = FClient->Execute(shortSql, shortValues);
    const WireAnswer longRefusal = FClient->Execute(longSql, longValues);
    EXPECT_EQ(shortRefusal.Result().ToInt(), 1);
    EXPECT_EQ(longRefusal.Result().ToInt(), 1);
    EXPECT_FALSE(longRefusal.Arg(2).ToString().isEmpty());
    EXPECT_EQ(longRefusal.Arg(2).ToString(), shortRefusal.Arg(2).ToString());
}

TEST_P(AppServerTest, EjecutarSqlBindsValuesInOrderOfFirstAppearance)
{
    const WireAnswer free = FClient->Open(
        u"DtsPTemporal"_s,
        u"SELECT e.COD_EMPL FROM BI_EMPLE e WHERE e.COD_EMPR = 1 AND NOT EXISTS (SELECT 1 FROM "
        "BI_EMPDO d WHERE d.COD_EMPR = e.COD_EMPR AND d.COD_EMPL = e.COD_EMPL) ORDER BY e.COD_EMPL"_s);
    ASSERT_GT(free.Rows().size(), 0) << free.ErrorMessage().toStdString();
    const double employee = free.Value(0, u"COD_EMPL"_s).toDouble();
    const TDateTime now = TDateTime::Now();

    const QString baseRow = Lines(
        {u"INSERT INTO BI_EMPDO"_s,
         u"  (cod_empr,cod_empl,cod_docu,num_docu,act_usua,act_hora,act_esta,EST_DOCU,DAT_VERI,IND_VERM)"_s,
         u"VALUES"_s,
         u"  (:cod_empr,:cod_empl,:cod_docu,:num_docu,:act_usua,:act_hora,:act_esta,:EST_DOCU,:DAT_VERI,:IND_VERM)"_s},
        104);
    const VariantArray baseValues = {
        Variant(1),   Variant(employee), Variant(0),      Variant(0),      Variant(u"MGOMEZ"_s),
        Variant(now), Variant(u"A"_s),   Variant(u"V"_s), Variant(u"N"_s), Variant(u"N"_s)};
    WireAnswer answer = FClient->Execute(baseRow, baseValues);
    ASSERT_EQ(answer.Result().ToInt(), 0) << answer.Arg(2).ToString().toStdString();
    EXPECT_EQ(answer.Arg(2).ToString(), QString());

    const QString documentRow = Lines(
        {u"INSERT INTO BI_EMPDO"_s,
         u"  (cod_empr,cod_empl,cod_docu,num_docu,act_usua,act_hora,act_esta,EST_DOCU,ADJ_GUID,DAT_VERI,IND_VERM)"_s,
         u"VALUES"_s,
         u"  (:cod_empr,:cod_empl,:cod_docu,:num_docu,:act_usua,:act_hora,:act_esta,:EST_DOCU,:ADJ_GUID,:DAT_VERI,:IND_VERM)"_s},
        114);
    const QString guid = u"5f0c6a8e-3d1b-4c2a-9e7f-1a2b3c4d5e6f"_s;
    answer =
        FClient->Execute(documentRow, {Variant(1), Variant(employee), Variant(3), Variant(0),
                                       Variant(u"MGOMEZ"_s), Variant(now), Variant(u"A"_s), Variant(u"V"_s),
                                       Variant(guid), Variant(u"N"_s), Variant(u"N"_s)});
    ASSERT_EQ(answer.Result().ToInt(), 0) << answer.Arg(2).ToString().toStdString();
    const WireAnswer stored = FClient->Open(
        u"DtsPTemporal"_s,
        u"Select ADJ_GUID, ACT_HORA from BI_EMPDO Where cod_empr = 1 and COD_EMPL = %1 and cod_docu = 3"_s
            .arg(Digits(employee)));
    ASSERT_EQ(stored.Rows().size(), 1);
    EXPECT_EQ(stored.Value(0, u"ADJ_GUID"_s).toString(), guid);
    // Date-times come back as written (to the millisecond), whatever the engine's time zone.
    EXPECT_NEAR(stored.Value(0, u"ACT_HORA"_s).toDouble(), now.Value(), 2.0 / 86400000.0);

    // The GUID update of a program's own table, with its padded lines.
    const WireAnswer contract = FClient->Open(
        u"DtsPTemporal"_s, u"SELECT COD_EMPL FROM NM_CONTR WHERE COD_EMPR = 1 ORDER BY COD_EMPL"_s);
    const double contracted = contract.Value(0, u"COD_EMPL"_s).toDouble();
    const QString update =
        u"UPDATE NM_CONTR SET ADJ_GUID = :P_ADJ_GUID, ACT_USUA = :P_ACT_USUA, ACT_HORA = :P_ACT_HORA \r\n"_s +
        u" where COD_EMPR = :P_COD_EMPR"_s.leftJustified(58, u' ') + u"\r\n"_s +
        u" and  %s = :P_COD_EMPL"_s.leftJustified(36, u' ').replace(u"%s"_s, u"COD_EMPL"_s) + u"\r\n"_s;
    answer = FClient->Execute(
        update, {Variant(guid), Variant(u"MGOMEZ"_s), Variant(now), Variant(1), Variant(contracted)});
    ASSERT_EQ(answer.Result().ToInt(), 0) << answer.Arg(2).ToString().toStdString();
    EXPECT_EQ(FClient
                  ->Open(u"DtsPTemporal"_s,
                         u"Select ADJ_GUID from NM_CONTR Where cod_empr = 1 and COD_EMPL = %1"_s.arg(
                             Digits(contracted)))
                  .Value(0, u"ADJ_GUID"_s)
                  .toString(),
              guid);

    // The log clean-up statement, parameters repeated inside functions.
    answer = FClient->Execute(
        u" DELETE FROM GN_DLOGE  WHERE (COD_EMPR = :PSM_COD_EMPR)    AND (RMT_LOGP = :PIN_RMT_LOGP)    AND "
        "(UPPER(RTRIM(COD_USUA)) = UPPER(RTRIM(:PST_COD_USUA)))    AND (UPPER(RTRIM(COD_PROG)) = UPPER(RTRIM(:PST_COD_PROG))) "_s,
        {Variant::SmallInt(1), Variant(7), Variant(u"MGOMEZ"_s), Variant(u"KFERROX"_s)});
    EXPECT_EQ(answer.Result().ToInt(), 0) << answer.Arg(2).ToString().toStdString();

    // Failures answer 1 with a text, and the server goes on.
    struct Failure {
        QString statement;
        VariantArray values;
        const char16_t *fragment; // nullptr: the database's own text, whatever it says
    };
    const Failure failures[] = {
        {baseRow, baseValues, nullptr},
        {u"SELECT COD_EMPR FROM GN_EMPRE"_s, {}, u"solo ejecuta"},
        {u"DROP TABLE BI_EMPLE"_s, {}, u"solo ejecuta"},
        {u"DELETE FROM GN_CORMT; DELETE FROM GN_DLOGF"_s, {}, u"una sentencia"},
        {u"DELETE FROM GN_CORMT WHERE COD_EMPR = :A AND NOM_TABL = :B"_s, {Variant(1)}, u"parámetro"},
        {u"DELETE FROM GN_CLAVE"_s, {}, u"GN_CLAVE"},
        {u"DELETE FROM NO_EXISTE WHERE 1 = 1"_s, {}, nullptr},
        {u"DELETE FROM GN_CORMT WHERE COD_EMPR = :A"_s, {Variant(VariantArray{Variant(1)})}, u"arreglo"},
    };
    for (const Failure &f : failures) {
        SCOPED_TRACE(f.statement.toStdString());
        answer = FClient->Execute(f.statement, f.values);
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(answer.Result().ToInt(), 1);
        const QString error = answer.Arg(2).ToString();
        EXPECT_FALSE(error.trimmed().isEmpty());
        if (f.fragment) {
            EXPECT_TRUE(error.contains(QString::fromUtf16(f.fragment))) << error.toStdString();
        }
    }
    EXPECT_EQ(FClient->Open(u"SPrvdrBiEmple"_s).Rows().size(), 180);
}

TEST_P(AppServerTest, LateBoundMethodsAnswerWhatTheModuleReads)
{
    WireAnswer answer =
        FClient->Call(u"Generic"_s, {Variant(VariantArray{Variant(u"VersionServidor"_s)}), Variant()});
    EXPECT_EQ(answer.Result().ToInt(), 0);
    ASSERT_EQ(answer.Arg(1).ArrayCount(), 2);
    EXPECT_EQ(answer.Arg(1)[0].ToString(), QString());
    EXPECT_FALSE(answer.Arg(1)[1].ToString().isEmpty());

    answer = FClient->Call(u"Generic"_s, {Variant(VariantArray{Variant(u"FechaServidor"_s)}), Variant()});
    EXPECT_NEAR(answer.Arg(1)[1].ToDateTime().Value(), TDateTime::Now().Value(), 60.0 / 86400);
    answer =
        FClient->Call(u"Generic"_s, {Variant(VariantArray{Variant(u"NoExiste"_s), Variant(1)}), Variant()});
    EXPECT_EQ(answer.Result().ToInt(), 1);
    EXPECT_TRUE(answer.Arg(1)[0].ToString().contains(u"NoExiste"_s));

    answer = FClient->Call(u"BuscarFechaServidor"_s, {});
    EXPECT_EQ(answer.Result().kind(), Variant::Kind::DateTime);
    EXPECT_NEAR(answer.Result().ToDateTime().Value(), TDateTime::Now().Value(), 60.0 / 86400);

    struct Place {
        VariantArray codes;
        QStringList names;
    };
    const Place places[] = {
        {{Variant(1), Variant(11), Variant(1), Variant(2)},
         {u"COLOMBIA"_s, u"BOGOTA D.C."_s, u"BOGOTA"_s, u"CHAPINERO"_s}},
        {{Variant(1), Variant(5), Variant(999), Variant(0)},
         {u"COLOMBIA"_s, u"ANTIOQUIA"_s, u"NO EXISTE"_s, QString()}},
        {{Variant(7)}, {u"NO EXISTE"_s}},
    };
    for (const Place &place : places) {
        answer = FClient->Call(u"DiviPol"_s, {Variant(place.codes), Variant(), Variant(QString())});
        ASSERT_EQ(answer.Result().ToInt(), 0) << answer.Arg(2).ToString().toStdString();
        // Held by name: iterating the array of a temporary would read freed memory.
        const Variant found = answer.Arg(1);
        QStringList names;
        for (const Variant &name : found.ToArray())
            names.append(name.ToString());
        EXPECT_EQ(names, place.names);
    }
    EXPECT_EQ(FClient->Call(u"DiviPol"_s, {Variant(u"1"_s), Variant(), Variant(QString())}).Result().ToInt(),
              1);

    // The company follows AsignaEmpresa, within the user's rights.
    EXPECT_EQ(FClient->Call(u"AsignaEmpresa"_s, {Variant(VariantArray{Variant(2)})}).status, 200);
    EXPECT_EQ(FClient->Open(u"SPrvdrBiEmple"_s).Rows().size(), 120);
    answer = FClient->Call(u"AsignaEmpresa"_s, {Variant(VariantArray{Variant(3)})});
    EXPECT_EQ(answer.status, 403);
    EXPECT_EQ(answer.ErrorKind(), u"forbidden"_s);
    EXPECT_EQ(FClient->Open(u"SPrvdrBiEmple"_s).Rows().size(), 120);

    EXPECT_EQ(FClient->Call(u"Set_Appserver"_s, {Variant(u"DCOM"_s), Variant(u"localhost"_s)}).status, 200);
    answer = FClient->Call(u"MetodoInventado"_s, {});
    EXPECT_EQ(answer.status, 404);
    EXPECT_EQ(answer.ErrorKind(), u"unknown"_s);
}

TEST_P(AppServerTest, ProviderQueriesCannotWriteNorReadCredentials)
{
    const QString attempts[] = {
        u"DELETE FROM BI_EMPLE"_s,
        u"UPDATE BI_EMPLE SET NOM_EMPL = 'X'"_s,
        u"SELECT 1 FROM GN_EMPRE; DELETE FROM BI_EMPLE"_s,
        u"WITH borrados AS (DELETE FROM BI_EMPLE RETURNING COD_EMPL) SELECT COUNT(*) FROM borrados"_s,
        u"SELECT * FROM GN_CLAVE"_s,
        u"SELECT * FROM [gn_clave]"_s,
        u"SELECT COD_USUA FROM GN_USUAR WHERE COD_USUA IN (SELECT COD_USUA FROM Gn_Clave)"_s,
        u"SELECT query_to_xml('select * from gn_cl' || 'ave', true, false, '')"_s,
    };
    for (const QString &attempt : attempts) {
        SCOPED_TRACE(attempt.toStdString());
        const WireAnswer answer = FClient->Open(u"DtsPTemporal"_s, attempt);
        EXPECT_EQ(answer.status, 422);
        EXPECT_EQ(answer.ErrorKind(), u"database"_s);
        EXPECT_FALSE(answer.ErrorMessage().isEmpty());
    }
    const WireAnswer employees = FClient->Open(u"SPrvdrBiEmple"_s);
    EXPECT_EQ(employees.Rows().size(), 180);
    EXPECT_NE(employees.Value(0, u"NOM_EMPL"_s).toString(), u"X"_s);
}

INSTANTIATE_TEST_SUITE_P(Engines, AppServerTest, ::testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         EngineName);

} // namespace
