/*
 * Chooses a code page from a name and encodes text in it. The local page goes through Qt's system
 * encoder, while Windows-1252 is mapped here one code point at a time.
 */
#include "importer/TextoAnsi.h"

#include <QList>
#include <QStringEncoder>

namespace kferrox {

using namespace Qt::StringLiterals;

namespace {

// Windows-1252 at 0x80..0x9F; 0 marks the five unassigned positions.
constexpr char16_t kCp1252Alto[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Outside 0x80 to 0x9F the code point equals the byte. The rest is searched in the table, where
// the index gives the byte: U+2122 sits at index 25 and becomes 0x99.
char ByteCp1252(char32_t codigo)
{
    if (codigo < 0x80 || (codigo >= 0xA0 && codigo <= 0xFF))
        return char(codigo);
    for (int i = 0; i < 32; ++i) {
        if (kCp1252Alto[i] != 0 && kCp1252Alto[i] == codigo)
            return char(0x80 + i);
    }
    return '?';
}

} // namespace

TCodigoPagina CodigoPaginaDeNombre(const QString &nombre)
{
    const QString clave = nombre.trimmed().toLower();
    if (clave == u"windows-1252"_s || clave == u"cp1252"_s || clave == u"1252"_s)
        return TCodigoPagina::Windows1252;
    return TCodigoPagina::Local;
}

TCodigoPagina CodigoPaginaConfigurada()
{
    return CodigoPaginaDeNombre(qEnvironmentVariable("KFERROX_CODEPAGE"));
}

QByteArray CodificarTexto(const QString &texto, TCodigoPagina pagina)
{
    if (pagina == TCodigoPagina::Local) {
        QStringEncoder codificador(QStringConverter::System, QStringConverter::Flag::Default);
        return codificador.encode(texto);
    }
    QByteArray bytes;
    bytes.reserve(texto.size());
    // Walking UCS-4 instead of UTF-16 units turns a character stored as a surrogate pair into one
    // "?" rather than two.
    for (const char32_t codigo : texto.toUcs4())
        bytes.append(ByteCp1252(codigo));
    return bytes;
}

} // namespace kferrox
