/*
 * Lays out an error dialog from plain texts: an icon, a heading with the kind of error and the
 * window's title, the message, the class name and one button. The constructor does the work and
 * replaces missing texts, asking KindName for the wording of the kind letter. The child widgets
 * belong to the dialog, which deletes them with itself.
 */
#include "lumo/error/DlgMostrarError.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

namespace kferrox {

using namespace Qt::StringLiterals;

QString DlgMostrarError::KindName(const QString &kind)
{
    if (kind == u"R")
        return u"Recursos del sistema agotados"_s;
    if (kind == u"D")
        return u"Error de base de datos"_s;
    if (kind == u"C")
        return u"Error de conversión de datos"_s;
    if (kind == u"G")
        return u"Error general"_s;
    // X, lower-case letters and unknown kinds end here, because the comparisons are exact.
    return u"Error"_s;
}

DlgMostrarError::DlgMostrarError(QWidget *parent, const QString &title, const QString &kind,
                                 const QString &message, const QString &className)
    : QDialog(parent)
{
    setObjectName(u"DlgMostrarError"_s);
    // A blank title is replaced, but any other is kept untrimmed.
    const QString ventana = title.trimmed().isEmpty() ? u"ZelnoR"_s : title;
    setWindowTitle(ventana);

    auto *icono = new QLabel(this);
    icono->setObjectName(u"ImgIcono"_s);
    const int lado = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icono->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical, nullptr, this).pixmap(lado, lado));
    icono->setAlignment(Qt::AlignTop);

    // An empty kind becomes X, so the heading starts "Error (tipo X)". The label is rich text,
    // hence the escaping: a title such as "A<B" could otherwise be read as markup.
    const QString letra = kind.isEmpty() ? u"X"_s : kind;
    auto *LblTipo =
        new QLabel(u"<b>%1</b> (tipo %2) en «%3»"_s.arg(KindName(letra).toHtmlEscaped(),
                                                        letra.toHtmlEscaped(), ventana.toHtmlEscaped()),
                   this);
    LblTipo->setObjectName(u"LblTipo"_s);
    LblTipo->setTextFormat(Qt::RichText);

    auto *LblMensaje =
        new QLabel(message.isEmpty() ? u"Se produjo un error sin descripción."_s : message, this);
    LblMensaje->setObjectName(u"LblMensaje"_s);
    // Keeps a message that contains tags from being rendered as HTML.
    LblMensaje->setTextFormat(Qt::PlainText);
    LblMensaje->setWordWrap(true);
    LblMensaje->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    LblMensaje->setMinimumWidth(360);

    auto *LblClase = new QLabel(className, this);
    LblClase->setObjectName(u"LblClase"_s);
    LblClase->setTextFormat(Qt::PlainText);
    LblClase->setEnabled(false);
    LblClase->setVisible(!className.isEmpty());

    auto *botones = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    QPushButton *BtnAceptar = botones->button(QDialogButtonBox::Ok);
    BtnAceptar->setObjectName(u"BtnAceptar"_s);
    BtnAceptar->setText(u"&Aceptar"_s);
    connect(botones, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto *raiz = new QGridLayout(this);
    raiz->setHorizontalSpacing(16);
    raiz->addWidget(icono, 0, 0, 3, 1);
    raiz->addWidget(LblTipo, 0, 1);
    raiz->addWidget(LblMensaje, 1, 1);
    raiz->addWidget(LblClase, 2, 1);
    raiz->addWidget(botones, 3, 0, 1, 2);
    // The dialog follows its size hint, growing with a long message, and the user cannot resize
    // it.
    raiz->setSizeConstraint(QLayout::SetFixedSize);
}

} // namespace kferrox
