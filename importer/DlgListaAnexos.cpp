#include "importer/DlgListaAnexos.h"

#include "core/Errors.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace kferrox {

using namespace Qt::StringLiterals;

namespace {

// The red of the refused files in the importer's tree.
const QColor kRojo(0xa8, 0x1d, 0x1d);

QString Estado(const QString &estado)
{
    if (estado == u"duplicado")
        return u"Duplicado"_s;
    if (estado == u"fallido")
        return u"Falló"_s;
    return u"Rechazado"_s;
}

} // namespace

TDlgListaAnexos::TDlgListaAnexos(QWidget *owner, UiServices &ui, const QString &titulo,
                                 const QString &explicacion, const QList<TFilaAnexo> &filas,
                                 const QString &nombreCsv)
    : QDialog(owner), FUi(ui), FFilas(filas), FNombreCsv(nombreCsv)
{
    setObjectName(u"DlgListaAnexos"_s);
    setWindowTitle(titulo);
    setModal(true);

    auto *raiz = new QVBoxLayout(this);
    auto *lblExplicacion = new QLabel(explicacion, this);
    lblExplicacion->setObjectName(u"LblExplicacion"_s);
    lblExplicacion->setWordWrap(true);
    raiz->addWidget(lblExplicacion);

    TblAnexos = new QTableWidget(int(FFilas.size()), 3, this);
    TblAnexos->setObjectName(u"TblAnexos"_s);
    TblAnexos->setHorizontalHeaderLabels({u"Archivo"_s, u"Estado"_s, u"Motivo"_s});
    TblAnexos->verticalHeader()->setVisible(false);
    TblAnexos->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TblAnexos->setSelectionBehavior(QAbstractItemView::SelectRows);
    TblAnexos->setWordWrap(true);
    TblAnexos->setAlternatingRowColors(true);
    TblAnexos->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Interactive);
    TblAnexos->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    TblAnexos->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    TblAnexos->setColumnWidth(0, 240);
    for (int fila = 0; fila < FFilas.size(); ++fila) {
        const TFilaAnexo &anexo = FFilas.at(fila);
        // The name tells the clerk which scan; the folder is in the tip.
        auto *archivo = new QTableWidgetItem(QFileInfo(anexo.Archivo).fileName());
        archivo->setToolTip(QDir::toNativeSeparators(anexo.Archivo));
        auto *estado = new QTableWidgetItem(Estado(anexo.Estado));
        estado->setForeground(kRojo);
        auto *motivo = new QTableWidgetItem(anexo.Motivo);
        motivo->setToolTip(anexo.Motivo);
        TblAnexos->setItem(fila, 0, archivo);
        TblAnexos->setItem(fila, 1, estado);
        TblAnexos->setItem(fila, 2, motivo);
    }
    raiz->addWidget(TblAnexos, 1);

    LblGuardado = new QLabel(this);
    LblGuardado->setObjectName(u"LblGuardado"_s);
    LblGuardado->setWordWrap(true);
    LblGuardado->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto *botones = new QHBoxLayout;
    BtnGuardarCsv = new QPushButton(u"&Guardar CSV…"_s, this);
    BtnGuardarCsv->setObjectName(u"BtnGuardarCsv"_s);
    BtnGuardarCsv->setAutoDefault(false);
    BtnGuardarCsv->setEnabled(!FFilas.isEmpty());
    BtnCerrar = new QPushButton(u"&Cerrar"_s, this);
    BtnCerrar->setObjectName(u"BtnCerrar"_s);
    BtnCerrar->setDefault(true);
    botones->addWidget(LblGuardado, 1);
    botones->addWidget(BtnGuardarCsv);
    botones->addWidget(BtnCerrar);
    raiz->addLayout(botones);

    connect(BtnGuardarCsv, &QPushButton::clicked, this, [this] { runGuarded([this] { GuardarCsv(); }); });
    connect(BtnCerrar, &QPushButton::clicked, this, &QDialog::accept);
    // Each reason wraps within its column: the rows follow the column widths.
    connect(TblAnexos->horizontalHeader(), &QHeaderView::sectionResized, TblAnexos,
            &QTableWidget::resizeRowsToContents);
    resize(900, 420);
}

void TDlgListaAnexos::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    TblAnexos->resizeRowsToContents();
    BtnCerrar->setFocus();
}

void TDlgListaAnexos::GuardarCsv()
{
    FileDialogOptions opciones;
    opciones.Title = u"Guardar la lista como CSV"_s;
    opciones.InitialDir = QDir::homePath();
    opciones.FileName = FNombreCsv;
    opciones.Filter = u"CSV (*.csv)"_s;
    opciones.DefaultExt = u"csv"_s;
    const std::optional<QString> archivo = FUi.SaveFile(opciones);
    if (!archivo)
        return;
    try {
        EscribirInforme(*archivo, FFilas);
    } catch (...) {
        LblGuardado->clear();
        FUi.MessageDlg(MessageOf(std::current_exception()), MsgDlgType::Error, mbOK, windowTitle());
        return;
    }
    LblGuardado->setText(u"Guardada en %1"_s.arg(QDir::toNativeSeparators(*archivo)));
}

} // namespace kferrox
