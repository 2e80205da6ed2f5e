// The e-mail of a saved note, against a real SMTP server on loopback (python3-aiosmtpd) that
// requires STARTTLS with a self-signed certificate and a login.

#include "components/notas/NotaNavegador.h"
#include "core/TDateTime.h"
#include "tests/components/notas/NotasFixture.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

using namespace kferrox;
using namespace kferrox::test;
using namespace Qt::StringLiterals;

namespace {

// Runs both the mail server script and the script that reads a received message; SetUp ends the
// test at once if it is absent.
const QString kPython = u"/usr/bin/python3"_s;
// The accented letter takes two bytes in UTF-8. SetUp gives the server those bytes, and the first
// test searches the raw message for the same ones.
const QString kClave = u"s3creta-del-buzón"_s;

QString Script(const QString &nombre)
{
    return QDir(SourceDir()).filePath(u"tests/components/notas/"_s + nombre);
}

// True only when the file opens and every byte is accepted. WriteOnly truncates, so a test can
// write the settings again over those of SetUp.
bool Escribir(const QString &ruta, const QByteArray &bytes)
{
    QFile file(ruta);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A file that is absent reads as empty, so a lost envelope shows up as failed comparisons on empty
// JSON.
QByteArray Leer(const QString &ruta)
{
    QFile file(ruta);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class NotasCorreoTest : public NotasTest {
protected:
    void SetUp() override
    {
        NotasTest::SetUp();
        // A fatal assertion only returns from the function it is in. Without this check SetUp
        // would go on after the base fixture had failed.
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(QFileInfo::exists(kPython)) << "python3-aiosmtpd is installed by scripts/install-deps.sh";
        QProcess openssl;
        StopWithTest(openssl);
        // Error output joins the standard output, so the readAll below can show why no certificate
        // was made.
        openssl.setProcessChannelMode(QProcess::MergedChannels);
        openssl.start(u"openssl"_s,
                      {u"req"_s, u"-x509"_s, u"-newkey"_s, u"rsa:2048"_s, u"-nodes"_s, u"-days"_s, u"1"_s,
                       u"-subj"_s, u"/CN=127.0.0.1"_s, u"-addext"_s, u"subjectAltName=IP:127.0.0.1"_s,
                       u"-keyout"_s, Ruta(u"clave.pem"_s), u"-out"_s, Ruta(u"certificado.pem"_s)});
        // waitForFinished is also false when the program cannot start or takes more than 60
        // seconds; the exit code is looked at only after a normal wait.
        ASSERT_TRUE(openssl.waitForFinished(60000) && openssl.exitCode() == 0)
            << openssl.readAll().toStdString();
        ASSERT_TRUE(QDir().mkpath(Ruta(u"recibidos"_s)));
        // The server's arguments carry the path of this file, not the password.
        ASSERT_TRUE(Escribir(Ruta(u"clave-smtp.txt"_s), kClave.toUtf8()));
        IniciarSmtp(u"starttls"_s);
        if (HasFatalFailure())
            return;

        // Kept before the next line overwrites it, because TearDown puts it back for the tests
        // that run later in this process.
        FHomeAnterior = qgetenv("ZELNOR_HOME");
        qputenv("ZELNOR_HOME", QFile::encodeName(Ruta(u"zelnor"_s)));
        // Comes after IniciarSmtp, which chooses FPuerto; before that the port is still 0.
        ConfigurarCorreo(FPuerto);
        // ADMIN sends, so it needs an account and a password. MGOMEZ only receives: the empty
        // password on the next line is stored as NULL.
        Buzon(u"ADMIN"_s, u"admin@zelnor.test"_s, kClave);
        Buzon(u"MGOMEZ"_s, u"mgomez@zelnor.test"_s, QString());
    }
    void TearDown() override
    {
        // The folder goes away with the fixture object, after TearDown, so the server ends while
        // its files still exist.
        FSmtp.Stop();
        qputenv("ZELNOR_HOME", FHomeAnterior);
        // Empty strings become NULL here. The row would otherwise outlive the test and leave ADMIN
        // with a mailbox for whoever saves a note next.
        Buzon(u"ADMIN"_s, QString(), QString());
    }

    QString Ruta(const QString &nombre) const { return FCarpeta.filePath(nombre); }
    void IniciarSmtp(const QString &modo)
    {
        FSmtp.Stop();
        ASSERT_TRUE(FSmtp.StartOnFreePort(
            kPython, {Script(u"smtp_prueba.py"_s), u"--cert"_s, Ruta(u"certificado.pem"_s), u"--key"_s,
                      Ruta(u"clave.pem"_s), u"--user"_s, u"admin@zelnor.test"_s, u"--password-file"_s,
                      Ruta(u"clave-smtp.txt"_s), u"--out"_s, Ruta(u"recibidos"_s), u"--mode"_s, modo}))
            << "the test mail server did not start: " << FSmtp.Output().toStdString();
        FPuerto = FSmtp.Port();
    }
    void ConfigurarCorreo(quint16 puerto, const QString &modos = u"USEASSL=N\r\nUSETLS=S\r\nUSEAEXCHANGE=N"_s)
    {
        ASSERT_TRUE(QDir().mkpath(Ruta(u"zelnor/Version"_s)));
        ASSERT_TRUE(Escribir(Ruta(u"zelnor/Version/Textos.ini"_s),
                             // Section and keys in any case, as Windows reads them.
                             u"[Formato]\r\nFECHA=dd/mm/yyyy\r\n[correo]\r\nServidor=127.0.0.1\r\nPORT=%1\r\n"
                             "%3\r\nUSAGMAIL=N\r\nCAFILE=%2\r\n"_s.arg(puerto)
                                 .arg(Ruta(u"certificado.pem"_s), modos)
                                 .toUtf8()));
    }
    void Buzon(const QString &usuario, const QString &cuenta, const QString &clave)
    {
        FServidores->Ejecutar(u"UPDATE GN_USUAR SET USU_MBOX = ?, PAS_MBOX = ? WHERE COD_USUA = ?"_s,
                              {cuenta.isEmpty() ? QVariant() : QVariant(cuenta),
                               clave.isEmpty() ? QVariant() : QVariant(clave), usuario});
    }
    QStringList Recibidos() const { return QDir(Ruta(u"recibidos"_s)).entryList({u"*.eml"_s}, QDir::Files); }
    QJsonObject Mensaje(const QString &eml)
    {
        QProcess leer;
        StopWithTest(leer);
        leer.start(kPython, {Script(u"leer_correo.py"_s), Ruta(u"recibidos/"_s + eml)});
        EXPECT_TRUE(leer.waitForFinished(30000)) << leer.readAllStandardError().toStdString();
        return QJsonDocument::fromJson(leer.readAllStandardOutput()).object();
    }
    // An alert of ADMIN for MGOMEZ marked for e-mail, saved through the window; `antes` may
    // add rows (files) to the saved note before the mail goes.
    void GuardarAlerta(const QString &forma, const std::function<void(TFrmNotas &)> &antes = {})
    {
        ConNotas(u"ADMIN"_s, forma, [&](TFrmNotas &notas) {
            TDataSet &nota = notas.QryGnNotas();
            nota.Insert();
            nota.FieldByName(u"TEM_NOTA"_s).SetAsString(u"Revisión del contrato de María"_s);
            nota.FieldByName(u"DES_NOT1"_s).SetAsString(u"Llamar a la empleada"_s);
            nota.FieldByName(u"DES_NOT3"_s).SetAsString(u"Pedir la cédula"_s);
            nota.FieldByName(u"LIT_NOTA"_s).SetAsString(u"Texto libre.\nSegunda línea."_s);
            nota.FieldByName(u"USU_ALTE"_s).SetAsString(u"MGOMEZ"_s);
            nota.Post();
            if (antes)
                antes(notas);
            nota.Edit();
            nota.FieldByName(u"ALE_NOTA"_s).SetAsString(u"S"_s);
            nota.FieldByName(u"FEC_ALER"_s).SetAsDateTime(Ahora());
            nota.FieldByName(u"PRI_ALER"_s).SetAsString(u"0"_s);
            nota.FieldByName(u"COR_ALER"_s).SetAsString(u"S"_s);
            nota.Post();
        });
    }

    QTemporaryDir FCarpeta;
    ServerProcess FSmtp;
    quint16 FPuerto = 0;
    QByteArray FHomeAnterior;
};

TEST_F(NotasCorreoTest, ASavedAlertGoesOverStartTlsWithLoginAndItsFilesAttached)
{
    const QString forma = FormaNueva();
    const QString informe = FServidores->CrearArchivo(u"informe médico.pdf"_s, 70000);
    const QString foto = FServidores->CrearArchivo(u"foto.jpg"_s, 1234);
    // Runs between the two posts of GuardarAlerta, so both file rows exist when the message is
    // built. Their insertion order is the order expected later in the body and in the attachments.
    GuardarAlerta(forma, [&](TFrmNotas &notas) {
        TDataSet &archivos = notas.QryGnNfile();
        for (const auto &[ruta, descripcion] :
             {std::pair{informe, u"Incapacidad de marzo"_s}, std::pair{foto, u"Foto de la cédula"_s}}) {
            archivos.Insert();
            archivos.FieldByName(u"RUT_FILE"_s).SetAsString(ruta);
            archivos.FieldByName(u"DES_FILE"_s).SetAsString(descripcion);
            archivos.Post();
        }
        ASSERT_EQ(archivos.RecordCount(), 2);
    });
    // The window itself is in the history as ShowModal; a MessageDlg would be the report of a
    // failed mail.
    for (const auto &asked : FSesion.Ui.History())
        EXPECT_NE(asked.Kind, u"MessageDlg"_s) << asked.Text.toStdString();

    // Exactly one message, although the note was posted twice: the first Post was not marked for
    // mail.
    ASSERT_EQ(Recibidos(), QStringList{u"1.eml"_s}) << FSmtp.Output().toStdString();
    // The envelope holds the addresses given in the SMTP dialogue, which are separate from the
    // From header checked below.
    const QJsonObject sobre = QJsonDocument::fromJson(Leer(Ruta(u"recibidos/1.json"_s))).object();
    EXPECT_EQ(sobre[u"from"_s].toString(), u"admin@zelnor.test"_s);
    EXPECT_EQ(sobre[u"to"_s].toArray(), QJsonArray{u"mgomez@zelnor.test"_s});

    const QJsonObject mensaje = Mensaje(u"1.eml"_s);
    EXPECT_EQ(mensaje[u"subject"_s].toString(), u"Revisión del contrato de María"_s);
    EXPECT_EQ(mensaje[u"from"_s].toString(), u"Administrador del Sistema <admin@zelnor.test>"_s);
    QStringList cuerpo = mensaje[u"body"_s].toString().split(u'\n');
    // Splitting at LF leaves the CR of each CR LF at the end of the line; it is cut so that the
    // lines compare as plain text.
    for (QString &linea : cuerpo)
        if (linea.endsWith(u'\r'))
            linea.chop(1);
    // DES_NOT2 was left empty, so its line is missing and the next one keeps its number: 1, then
    // 3. Priority 0 reads Alta. The last empty string is what split leaves after the final line
    // break.
    const QStringList esperado{u"Fecha: "_s + DateTimeToStr(Ahora()),
                               u"Prioridad: Alta"_s,
                               QString(),
                               u"1: Llamar a la empleada"_s,
                               u"3: Pedir la cédula"_s,
                               u"Texto: "_s,
                               u"Texto libre."_s,
                               u"Segunda línea."_s,
                               u"Archivo: informe médico.pdf"_s,
                               u"Incapacidad de marzo"_s,
                               u"Archivo: foto.jpg"_s,
                               u"Foto de la cédula"_s,
                               QString()};
    EXPECT_EQ(cuerpo, esperado);

    const QJsonArray adjuntos = mensaje[u"attachments"_s].toArray();
    // Fatal, because the lines below index both attachments.
    ASSERT_EQ(adjuntos.size(), 2);
    EXPECT_EQ(adjuntos[0][u"name"_s].toString(), u"informe médico.pdf"_s);
    // JSON cannot hold raw bytes, so the script gives them in Base64; decoded, they must equal the
    // file on disk, all 70000 bytes of it.
    EXPECT_EQ(QByteArray::fromBase64(adjuntos[0][u"bytes"_s].toString().toLatin1()), Leer(informe));
    EXPECT_EQ(adjuntos[1][u"name"_s].toString(), u"foto.jpg"_s);
    EXPECT_EQ(QByteArray::fromBase64(adjuntos[1][u"bytes"_s].toString().toLatin1()), Leer(foto));

    // On the wire every line ends with CR LF, and the password is nowhere in the message.
    const QByteArray crudo = Leer(Ruta(u"recibidos/1.eml"_s));
    // The bounds are tested first in both checks, so an LF as the first byte or a CR as the last
    // one fails without reading outside the array.
    for (qsizetype i = 0; i < crudo.size(); ++i) {
        if (crudo[i] == '\n')
            ASSERT_TRUE(i > 0 && crudo[i - 1] == '\r') << "bare LF at " << i;
        if (crudo[i] == '\r')
            ASSERT_TRUE(i + 1 < crudo.size() && crudo[i + 1] == '\n') << "bare CR at " << i;
    }
    EXPECT_FALSE(crudo.contains(kClave.toUtf8()));
    // M because the mail went with an edit of a note already saved; a note that was only inserted
    // carries A.
    EXPECT_EQ(FServidores->Valor(u"SELECT ACT_ESTA FROM GN_NOTAS WHERE FOR_NOTA = ?"_s, {forma}).toString(),
              u"M"_s);
}

TEST_F(NotasCorreoTest, AMailThatFailsShowsWhyAndTheNoteStaysSaved)
{
    // Preparar spoils one thing just before the note is saved; Inicio is the fixed start of the
    // message the user must then see.
    struct Caso {
        const char *Nombre;
        std::function<void()> Preparar;
        QString Inicio;
    };
    // The order matters, because no case undoes its preparation. The wrong password does not
    // disturb the second case, which fails before any login; the other way round, the dead port
    // would hide the refused login.
    const Caso casos[] = {
        {"login refused", [&] { Buzon(u"ADMIN"_s, u"admin@zelnor.test"_s, u"otra-clave-errada"_s); },
         u"Error enviando correo electrónico. \r\nESmtpAutenticacion: "_s},
        {"nobody listening", [&] { ConfigurarCorreo(FreeLoopbackPort()); },
         u"Imposible conectar con el servidor \"127.0.0.1\"\r"_s},
    };
    for (const Caso &caso : casos) {
        SCOPED_TRACE(caso.Nombre);
        caso.Preparar();
        // The history keeps growing through both cases, so this marks where the messages of the
        // current one begin.
        const int antes = FSesion.Ui.History().size();
        FSesion.Ui.AnswerMessage(ModalResult::Ok);
        const QString forma = FormaNueva();
        GuardarAlerta(forma);
        QStringList mensajes;
        // The ShowModal entry of the notes window is skipped; only what was said to the user is
        // counted.
        for (qsizetype i = antes; i < FSesion.Ui.History().size(); ++i)
            if (FSesion.Ui.History()[i].Kind != u"ShowModal"_s)
                mensajes << FSesion.Ui.History()[i].Text;
        ASSERT_EQ(mensajes.size(), 1) << mensajes.join(u'\n').toStdString();
        EXPECT_TRUE(mensajes[0].startsWith(caso.Inicio)) << mensajes[0].toStdString();
        // A message made of the prefix alone would pass startsWith, so its length is checked as
        // well.
        EXPECT_GT(mensajes[0].size(), caso.Inicio.size()) << "the failure's own text follows";
        EXPECT_FALSE(mensajes[0].contains(u"otra-clave-errada"_s));
        EXPECT_FALSE(mensajes[0].contains(kClave));
        // The row still has COR_ALER = S: a failed mail does not undo the Post that caused it.
        EXPECT_EQ(
            FServidores->Valor(u"SELECT COR_ALER FROM GN_NOTAS WHERE FOR_NOTA = ?"_s, {forma}).toString(),
            u"S"_s);
        EXPECT_TRUE(Recibidos().isEmpty());
    }
}

TEST_F(NotasCorreoTest, TlsFromTheFirstByteAndARelayWithoutLoginAlsoCarryTheMail)
{
    struct Caso {
        const char *Nombre;
        QString Servidor;
        QString Modos;
    };
    // The two halves of a case must agree: Servidor is the mode the script runs in and Modos are
    // the lines for Textos.ini.
    const Caso casos[] = {
        {"ssl", u"ssl"_s, u"USEASSL=S\r\nUSETLS=N\r\nUSEAEXCHANGE=N"_s},
        {"exchange", u"open"_s, u"USEASSL=N\r\nUSETLS=N\r\nUSEAEXCHANGE=S"_s},
    };
    for (const Caso &caso : casos) {
        SCOPED_TRACE(caso.Nombre);
        // Replaces the server started by SetUp and takes another port, so the settings are
        // rewritten only after this has succeeded.
        IniciarSmtp(caso.Servidor);
        ASSERT_FALSE(HasFatalFailure());
        ConfigurarCorreo(FPuerto, caso.Modos);
        GuardarAlerta(FormaNueva());
        for (const auto &asked : FSesion.Ui.History())
            EXPECT_NE(asked.Kind, u"MessageDlg"_s) << asked.Text.toStdString();
        ASSERT_EQ(Recibidos(), QStringList{u"1.eml"_s}) << FSmtp.Output().toStdString();
        EXPECT_EQ(Mensaje(u"1.eml"_s)[u"subject"_s].toString(), u"Revisión del contrato de María"_s);
        // The next case expects 1.eml again as the only message, so the folder is emptied between
        // cases.
        QFile::remove(Ruta(u"recibidos/1.eml"_s));
        QFile::remove(Ruta(u"recibidos/1.json"_s));
    }
}

} // namespace
