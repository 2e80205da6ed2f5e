// Numbered and random file names, the in-use test, the engine version setting, and the
// five stopwatches of a process run.

#include "core/Errors.h"
#include "core/TextUtils.h"
#include "core/ZelnorHome.h"
#include "data/gnlibre/UGnLibre.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSettings>

#include <array>
#include <cmath>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace kferrox {

using namespace Qt::StringLiterals;

namespace {

// Offers file names that can be written to, tests whether a file is in use, reads one version
// setting and times stretches of a process. The numbered-name search relies on the in-use test
// when existing files may be reused. The stopwatches share this array across the whole process,
// not per module object; starting and reading both go through Cronometro, which finds the slot
// with Ranura.
std::array<TDateTime, 5> gCronometros{};

TDateTime &Ranura(int numero)
{
    // Numbers 1 to 5 map to indexes 0 to 4; without the check, 0 would turn into a huge unsigned
    // index.
    if (numero < 1 || numero > int(gCronometros.size()))
        throw Exception(u"Cronómetro %1 inválido: hay cinco, numerados de 1 a 5."_s.arg(numero));
    return gCronometros[size_t(numero - 1)];
}

} // namespace

QString TDtmGnLibre::GenerarSecuenciaArchivo(const QString &pStFileName, bool pBoUseExist)
{
    const QFileInfo info(pStFileName);
    const QString nombre = info.fileName();
    const QString extension = info.suffix().isEmpty() ? QString() : u"."_s + info.suffix();
    const QString base = extension.isEmpty() ? nombre : nombre.left(nombre.indexOf(extension));
    const QString carpeta = pStFileName.left(pStFileName.size() - nombre.size());
    for (int numero = 1;; ++numero) {
        // For datos.txt the first candidate is datos_001.txt, then datos_002.txt. No file is
        // created here, so the same name comes back until the caller creates it.
        const QString candidato = carpeta + base + u"_"_s + Format(u"%.3d"_s, {Variant(numero)}) + extension;
        if (!QFileInfo::exists(candidato))
            return candidato;
        if (pBoUseExist && !ArchivoenUso(candidato))
            return candidato;
    }
}

void TDtmGnLibre::GenerarSecuenciaArchivo(const QString &pStFileName, const QString &pStFileExt,
                                          QString &pStArchivoError)
{
    for (;;) {
        const QString candidato = pStFileName +
                                  FormatFloat(u"00#"_s, QRandomGenerator::global()->bounded(100)) + u"."_s +
                                  pStFileExt;
        QFile archivo(candidato);
        // ReadWrite does not truncate, so an existing file that can be opened is accepted with its
        // content intact.
        if (!archivo.exists() || archivo.open(QIODevice::ReadWrite)) {
            pStArchivoError = candidato;
            return;
        }
    }
}

bool TDtmGnLibre::ArchivoenUso(const QString &pStFileName)
{
    if (!QFileInfo::exists(pStFileName))
        return false;
    // Linux has no share modes: a file is in use when it cannot be opened for reading and
    // writing, or another process holds a lock on it.
    const int fd = ::open(QFile::encodeName(pStFileName).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return true;
    // LOCK_NB makes a held lock fail at once instead of waiting. A lock won here ends with the
    // close, so the answer holds for this moment.
    const bool enUso = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return enUso;
}

int TDtmGnLibre::VersionMSSQL()
{
    QSettings textos(ZelnorPath(u"c:\\zelnor\\version\\textos.ini"_s), QSettings::IniFormat);
    // A missing key and a text that is not a number both end as 65.
    return StrToIntDef(textos.value(u"VERSION/MSSQL"_s, u"65"_s).toString(), 65);
}

TDateTime TDtmGnLibre::Cronometro(int pByCronometro, QChar pChAccion)
{
    TDateTime &ranura = Ranura(pByCronometro);
    if (pChAccion == u'I') {
        ranura = TDateTime::Now();
        return ranura;
    }
    if (pChAccion == u'R')
        return TDateTime(TDateTime::Now() - ranura);
    throw Exception(u"Accion inválida para la función Cronometro"_s);
}

void TDtmGnLibre::IniciarCronometro(int pByCronometro)
{
    Cronometro(pByCronometro, u'I');
}

TDateTime TDtmGnLibre::GetTiempoCronometro(int pByCronometro)
{
    return Cronometro(pByCronometro, u'R');
}

QString TDtmGnLibre::TimeEllapsed(TDateTime pDtHorInic, TDateTime pDtHorFina)
{
    // Rounded to the millisecond first: two stamps a whole second apart differ by a double a
    // hair under it, which a cut would count one second short.
    qint64 ms = std::llround((pDtHorFina - pDtHorInic) * 86400000.0);
    const qint64 dias = ms / 86400000;
    ms %= 86400000;
    const qint64 horas = ms / 3600000;
    ms %= 3600000;
    const qint64 minutos = ms / 60000;
    ms %= 60000;
    const qint64 segundos = ms / 1000;
    return u"%1D:%2H:%3M:%4S."_s.arg(dias).arg(horas).arg(minutos).arg(segundos);
}

} // namespace kferrox
