#include "framework/gnproce/acerca/UGnAcerc.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include <sys/sysinfo.h>

namespace kferrox {

using namespace Qt::StringLiterals;

TMemoria MemoriaDeMeminfo(const QByteArray &pTexto)
{
    // "MemTotal:       24641536 kB": the values are in KiB.
    const auto valor = [&pTexto](const char *clave, bool &hay) -> quint64 {
        hay = false;
        for (const QByteArray &linea : pTexto.split('\n')) {
            if (!linea.startsWith(clave))
                continue;
            const QList<QByteArray> partes = linea.mid(qstrlen(clave)).simplified().split(' ');
            const quint64 kib = partes.value(0).toULongLong(&hay);
            return hay ? kib * 1024 : 0;
        }
        return 0;
    };
    bool hayTotal = false;
    bool hayDisponible = false;
    TMemoria memoria;
    memoria.Total = valor("MemTotal:", hayTotal);
    memoria.Libre = valor("MemAvailable:", hayDisponible);
    if (!hayTotal || !hayDisponible)
        return {};
    memoria.Usada = memoria.Total > memoria.Libre ? memoria.Total - memoria.Libre : 0;
    return memoria;
}

TMemoria MemoriaEquipo()
{
    // What the kernel says is available counts the page cache it can drop as free; free plus
    // buffers alone made a machine using 1 GB look almost full.
    QFile meminfo(u"/proc/meminfo"_s);
    if (meminfo.open(QIODevice::ReadOnly)) {
        const TMemoria memoria = MemoriaDeMeminfo(meminfo.readAll());
        if (memoria.Total > 0)
            return memoria;
    }
    struct sysinfo info {};
    if (sysinfo(&info) != 0)
        return {};
    const quint64 unidad = info.mem_unit ? info.mem_unit : 1;
    TMemoria memoria;
    memoria.Total = quint64(info.totalram) * unidad;
    memoria.Libre = quint64(info.freeram + info.bufferram) * unidad;
    memoria.Usada = memoria.Total > memoria.Libre ? memoria.Total - memoria.Libre : 0;
    return memoria;
}

QString TextoBytes(quint64 pBytes)
{
    const QLocale local(QLocale::Spanish, QLocale::Colombia);
    const double gib = 1024.0 * 1024.0 * 1024.0;
    // Units are powers of 1024 and change at exactly 1 GiB: 2684354560 bytes reads "2,5 GB" and
    // 786432000 reads "750,0 MB".
    if (pBytes >= quint64(gib))
        return local.toString(double(pBytes) / gib, 'f', 1) + u" GB"_s;
    return local.toString(double(pBytes) / (1024.0 * 1024.0), 'f', 1) + u" MB"_s;
}

TFrmGnAcerc::TFrmGnAcerc(QWidget *parent, const QPixmap &logo) : QDialog(parent)
{
    setObjectName(u"FrmGnAcerc"_s);
    setWindowTitle(u"Acerca de ZELNOR HCM"_s);

    auto *ImgLogo = new QLabel(this);
    ImgLogo->setObjectName(u"ImgLogo"_s);
    // A hidden label takes no room in the layout, so without a logo the texts use the full width.
    ImgLogo->setVisible(!logo.isNull());
    ImgLogo->setPixmap(logo);

    auto *datos = new QFormLayout;
    datos->setLabelAlignment(Qt::AlignRight);
    datos->setHorizontalSpacing(12);
    const std::pair<const char16_t *, const char16_t *> filas[] = {
        {u"Título:", u"LblTitulo"},
        {u"Nombre del Archivo:", u"LblArchivo"},
        {u"Versión Servidor:", u"LblVersionServidor"},
        {u"Fecha Archivo Servidor:", u"LblFechaServidor"},
        {u"Versión Cliente:", u"LblVersionCliente"},
        {u"Fecha Archivo Cliente:", u"LblFechaCliente"},
    };
    for (const auto &[rotulo, nombre] : filas) {
        auto *valor = new QLabel(this);
        valor->setObjectName(QString::fromUtf16(nombre));
        valor->setTextInteractionFlags(Qt::TextSelectableByMouse);
        datos->addRow(QString::fromUtf16(rotulo), valor);
    }

    auto *linea = new QFrame(this);
    linea->setFrameShape(QFrame::HLine);
    linea->setFrameShadow(QFrame::Sunken);

    const TMemoria memoria = MemoriaEquipo();
    auto *LblMemoria =
        new QLabel(u"Memoria:  total %1,  usada %2,  libre %3"_s.arg(
                       TextoBytes(memoria.Total), TextoBytes(memoria.Usada), TextoBytes(memoria.Libre)),
                   this);
    LblMemoria->setObjectName(u"LblMemoria"_s);

    auto *botones = new QDialogButtonBox(this);
    QPushButton *BtnCerrar = botones->addButton(u"&Cerrar"_s, QDialogButtonBox::AcceptRole);
    BtnCerrar->setObjectName(u"BtnCerrar"_s);
    BtnCerrar->setDefault(true);
    connect(BtnCerrar, &QPushButton::clicked, this, &QDialog::accept);

    auto *cuerpo = new QHBoxLayout;
    cuerpo->setSpacing(16);
    cuerpo->addWidget(ImgLogo, 0, Qt::AlignTop);
    cuerpo->addLayout(datos, 1);
    auto *raiz = new QVBoxLayout(this);
    raiz->addLayout(cuerpo);
    raiz->addWidget(linea);
    raiz->addWidget(LblMemoria);
    raiz->addWidget(botones);
    // The window keeps the size its layout asks for, so it grows with long texts set later and the
    // user cannot resize it.
    raiz->setSizeConstraint(QLayout::SetFixedSize);
}

// Answers null for a name that no label has.
QLabel *TFrmGnAcerc::Valor(const QString &name)
{
    return findChild<QLabel *>(name);
}

void TFrmGnAcerc::PGn_Acercade(const QString &pApplicationName, const QString &pFileName,
                               const QString &pVersionServidor, const QString &pFechaServidor,
                               const QString &pVersionCliente, const QString &pFechaCliente)
{
    Valor(u"LblTitulo"_s)->setText(pApplicationName);
    Valor(u"LblArchivo"_s)->setText(pFileName);
    Valor(u"LblVersionServidor"_s)->setText(pVersionServidor);
    Valor(u"LblFechaServidor"_s)->setText(pFechaServidor);
    Valor(u"LblVersionCliente"_s)->setText(pVersionCliente);
    Valor(u"LblFechaCliente"_s)->setText(pFechaCliente);
}

} // namespace kferrox
