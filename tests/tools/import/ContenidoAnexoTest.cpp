#include "importer/ContenidoAnexo.h"

#include <gtest/gtest.h>

using namespace kferrox;
using namespace Qt::StringLiterals;

namespace {

const QByteArray kPdf = "%PDF-1.4\n";
const QByteArray kFinPdf = "trailer\n<<>>\n%%EOF\n";
// The length is given because the zero bytes inside would otherwise end the array early.
const QByteArray kTiffIntel("II*\0\x08\0\0\0", 8);
const QByteArray kTiffMotorola("MM\0*\0\0\0\x08", 8);
const QByteArray kJpeg = "\xFF\xD8\xFF\xE0\0\x10JFIF";
const QByteArray kPng = "\x89PNG\r\n\x1A\n\0\0\0\rIHDR";

} // namespace

TEST(ContenidoAnexo, TheBytesMustBeWhatTheExtensionSays)
{
    const struct {
        const char16_t *Archivo;
        QByteArray Inicio;
        QByteArray Cola;
        const char16_t *Motivo; // empty: accepted
    } casos[] = {
        {u"a.pdf", kPdf, kFinPdf, u""},
        {u"a.PDF", kPdf, kFinPdf, u""},
        {u"a.tif", kTiffIntel, {}, u""},
        {u"a.tiff", kTiffMotorola, {}, u""},
        {u"a.jpg", kJpeg, {}, u""},
        {u"a.jpeg", kJpeg, {}, u""},
        {u"a.png", kPng, {}, u""},
        // Kinds the check does not know are left to the company's extensions.
        {u"a.docx", "PK\x03\x04", {}, u""},
        {u"a.pdf", kPdf, "trailer\n<<>>\n", u"le falta su marca de fin"},
        {u"a.png", kPdf, kFinPdf, u"el contenido es PDF"},
        {u"a.jpg", kPng, {}, u"el contenido es PNG"},
        {u"a.pdf", kJpeg, {}, u"el contenido es JPEG"},
        {u"a.tif", "hola mundo", {}, u"no es TIFF"},
        {u"a.pdf", "hola", {}, u"no es PDF"},
        {u"a.pdf", {}, {}, u"el archivo está vacío"},
        {u"a.docx", {}, {}, u"el archivo está vacío"},
    };
    for (const auto &caso : casos) {
        const QString motivo = MotivoContenido(QString::fromUtf16(caso.Archivo), caso.Inicio, caso.Cola);
        const QString esperado = QString::fromUtf16(caso.Motivo);
        if (esperado.isEmpty()) {
            EXPECT_TRUE(motivo.isEmpty()) << motivo.toStdString();
        } else {
            EXPECT_TRUE(motivo.contains(esperado)) << "got: " << motivo.toStdString();
        }
    }
}
