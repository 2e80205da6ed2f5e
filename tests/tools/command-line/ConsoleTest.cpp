/*
 * Checks how text is prepared for a terminal: carriage returns become line feeds, output is UTF-8,
 * and system error messages are given in Spanish. The tests call the functions directly and use a
 * temporary file in place of the console.
 */
#include "core/Console.h"

#include <QFile>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <cstdio>

using namespace kferrox;
using namespace Qt::StringLiterals;

namespace {

TEST(Console, CarriageReturnBreaksBecomeLineBreaks)
{
    // "\r\n" counts as one break and a lone "\r" as one each, so "a\r\rb\r" gives two breaks and
    // then one.
    const struct {
        QString In;
        QString Out;
    } cases[] = {
        {u"Servidor!ComputerName: 127.0.0.1\rServer Name: demo"_s,
         u"Servidor!ComputerName: 127.0.0.1\nServer Name: demo"_s},
        {u"a\r\nb"_s, u"a\nb"_s},
        {u"a\r\rb\r"_s, u"a\n\nb\n"_s},
        {u"a\n\nb"_s, u"a\n\nb"_s},
        {u"sin saltos"_s, u"sin saltos"_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ForTerminal(c.In), c.Out) << c.In.toStdString();
}

TEST(Console, PrintLineWritesUtf8WithOneLineFeedPerBreak)
{
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    FILE *stream = std::fopen(QFile::encodeName(file.fileName()).constData(), "wb");
    ASSERT_NE(stream, nullptr);
    PrintLine(stream, u"Línea uno\rlínea dos"_s);
    // Closing flushes the stream; the text is then read back through the other handle.
    std::fclose(stream);
    EXPECT_EQ(file.readAll(), QByteArray("L\xc3\xadnea uno\nl\xc3\xadnea dos\n"));
}

TEST(Console, SystemErrorsReachTheUserInSpanish)
{
    QFile missing(u"/no/existe/archivo.txt"_s);
    ASSERT_FALSE(missing.open(QIODevice::ReadOnly));
    const QString text =
        SpanishSystemErrors(u"No se pudo abrir %1: %2"_s.arg(missing.fileName(), missing.errorString()));
    EXPECT_EQ(text, u"No se pudo abrir /no/existe/archivo.txt: No existe el archivo o la carpeta"_s);
    // Text that holds no system message comes back unchanged.
    EXPECT_EQ(SpanishSystemErrors(u"texto propio"_s), u"texto propio"_s);
}

} // namespace
