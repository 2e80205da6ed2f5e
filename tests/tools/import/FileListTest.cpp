// The files of a run as kferrox-import goes through them: listed into a scratch database and
// read back a part at a time in QDir::Name's order, and the contents seen there for the
// duplicates within a run.

#include "tools/import/FileList.h"
#include "core/CommandLine.h"
#include "tools/import/ImportCommand.h"
#include "tools/import/SeenContents.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

using namespace kferrox::tools;
using namespace Qt::StringLiterals;

namespace {

void Crear(const QString &ruta)
{
    QFile archivo(ruta);
    ASSERT_TRUE(archivo.open(QIODevice::WriteOnly)) << ruta.toStdString();
}

QStringList Todas(FileList &lista, qsizetype parte)
{
    QStringList todas;
    for (QStringList trozo = lista.Next(parte); !trozo.isEmpty(); trozo = lista.Next(parte)) {
        EXPECT_LE(trozo.size(), parte);
        todas += trozo;
    }
    return todas;
}

// SQLite's temporary files still open in this process, deleted from their folder.
int TemporalesAbiertos()
{
    int abiertos = 0;
    for (const QFileInfo &fd : QDir(u"/proc/self/fd"_s).entryInfoList(QDir::System | QDir::Files)) {
        const QString destino = fd.symLinkTarget();
        if (destino.contains(u"/etilqs_"_s) && destino.endsWith(u" (deleted)"_s))
            ++abiertos;
    }
    return abiertos;
}

TEST(FileList, EachFolderInNameOrderComparedAsTheNamesAreWithTheFilesNamedWhereTheyAreGiven)
{
    QTemporaryDir raiz;
    ASSERT_TRUE(raiz.isValid());
    const QString uno = raiz.filePath(u"uno"_s);
    const QString dos = raiz.filePath(u"dos"_s);
    ASSERT_TRUE(QDir().mkpath(uno + u"/subcarpeta"_s));
    ASSERT_TRUE(QDir().mkpath(dos));
    // Case, hidden files, digits, and characters beyond U+FFFF (UTF-16 surrogates sort before
    // U+FF21, their UTF-8 bytes after it).
    const QStringList nombres = {u"b.pdf"_s,      u"B.pdf"_s,          u"a.pdf"_s,      u".oculto"_s,
                                 u"_x.pdf"_s,     u"10.pdf"_s,         u"9.pdf"_s,      u"ä.pdf"_s,
                                 u"\uFF21.pdf"_s, u"\U0001F600.pdf"_s, u"\uE000.pdf"_s, u"a.pdf.bak"_s};
    for (const QString &nombre : nombres)
        Crear(uno + u'/' + nombre);
    Crear(dos + u"/z.pdf"_s);
    const QString suelto = raiz.filePath(u"suelto.pdf"_s);
    Crear(suelto);

    QStringList esperados;
    const QStringList enOrden = QDir(uno).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    ASSERT_EQ(enOrden.size(), nombres.size());
    for (const QString &nombre : enOrden)
        esperados.append(uno + u'/' + nombre);
    const QStringList literal = {u".oculto"_s, u"10.pdf"_s,         u"9.pdf"_s,      u"B.pdf"_s,
                                 u"_x.pdf"_s,  u"a.pdf"_s,          u"a.pdf.bak"_s,  u"b.pdf"_s,
                                 u"ä.pdf"_s,   u"\U0001F600.pdf"_s, u"\uE000.pdf"_s, u"\uFF21.pdf"_s};
    for (qsizetype i = 0; i < literal.size(); ++i)
        EXPECT_EQ(enOrden.value(i), literal.at(i)) << "QDir::Name's order, position " << i;

    // A folder given twice is listed twice, as before: the second time its files are duplicates.
    FileList lista({dos, uno, suelto, dos});
    const QStringList todas = Todas(lista, 5);
    EXPECT_EQ(lista.Count(), todas.size());
    const QStringList enLaLista =
        QStringList{dos + u"/z.pdf"_s} + esperados + QStringList{suelto, dos + u"/z.pdf"_s};
    EXPECT_EQ(todas, enLaLista);
    EXPECT_TRUE(lista.Next(5).isEmpty()) << "nothing after the end";
    EXPECT_EQ(FilesOf({dos, uno, suelto, dos}), todas);
}

TEST(FileList, PartsOfAnySizeGiveTheSameFilesInTheSameOrder)
{
    QTemporaryDir raiz;
    ASSERT_TRUE(raiz.isValid());
    // Names of many lengths, written in an order that is not theirs.
    QStringList esperados;
    for (int i = 0; i < 1300; ++i) {
        const QString nombre = u"%1_%2.pdf"_s.arg((i * 7919) % 1300).arg(QString(i % 37, u'x'));
        Crear(raiz.filePath(nombre));
        esperados.append(raiz.filePath(nombre));
    }
    std::sort(esperados.begin(), esperados.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseSensitive) < 0; });
    for (const qsizetype parte :
         {qsizetype(1), qsizetype(512), qsizetype(1299), qsizetype(1300), qsizetype(4096)}) {
        FileList lista({raiz.path()});
        EXPECT_EQ(lista.Count(), 1300);
        EXPECT_EQ(Todas(lista, parte), esperados) << "parts of " << parte;
    }
}

TEST(FileList, APathThatIsNeitherAFolderNorAFileIsRefused)
{
    QTemporaryDir raiz;
    ASSERT_TRUE(raiz.isValid());
    try {
        FileList lista({raiz.path(), raiz.filePath(u"no-existe"_s)});
        FAIL() << "a missing folder was listed";
    } catch (const kferrox::cli::EUsageError &error) {
        EXPECT_EQ(error.Message(), u"No existe la carpeta o el archivo "_s + raiz.filePath(u"no-existe"_s));
    }
}

TEST(FileList, NamesBeyondTheCacheWaitInATemporaryFileThatIsGoneFromItsFolderAndClosedAtTheEnd)
{
    QTemporaryDir raiz;
    ASSERT_TRUE(raiz.isValid());
    const QString largo(120, u'n');
    for (int i = 0; i < 3000; ++i)
        Crear(raiz.filePath(u"%1_%2.pdf"_s.arg(i).arg(largo)));
    const int antes = TemporalesAbiertos();
    {
        FileList lista({raiz.path()});
        EXPECT_EQ(TemporalesAbiertos(), antes + 1) << "the names did not go to a temporary file";
        EXPECT_EQ(Todas(lista, 512).size(), 3000);
    }
    EXPECT_EQ(TemporalesAbiertos(), antes) << "the temporary file stays open after the list";
}

TEST(SeenContents, TheFirstFileOfAContentIsTheOneNamedLaterHoweverManyCameBetween)
{
    const auto huella = [](int i) {
        return QCryptographicHash::hash(QByteArray::number(i), QCryptographicHash::Sha256);
    };
    SeenContents vistos;
    // More than the cache holds, so the first ones are read back from the file.
    for (int i = 0; i < 20000; ++i)
        ASSERT_EQ(vistos.SeenOrAdd(huella(i), u"/anexos/%1.pdf"_s.arg(i)), std::nullopt) << i;
    EXPECT_EQ(vistos.SeenOrAdd(huella(0), u"/anexos/otra.pdf"_s), u"/anexos/0.pdf"_s);
    EXPECT_EQ(vistos.SeenOrAdd(huella(19999), u"/anexos/otra.pdf"_s), u"/anexos/19999.pdf"_s);
    EXPECT_EQ(vistos.SeenOrAdd(huella(0), u"/anexos/tercera.pdf"_s), u"/anexos/0.pdf"_s)
        << "a duplicate does not replace the first";
    EXPECT_EQ(vistos.SeenOrAdd(huella(20000), u"/anexos/nueva.pdf"_s), std::nullopt);
}

} // namespace
