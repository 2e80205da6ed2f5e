/*
 * Checks the error dialog, built directly and opened through PGnMostrarError in libLumoError.so.
 * The direct tests read the labels by object name without showing anything. The library call
 * blocks while its dialog is open, so that test first queues a zero timer whose lambda runs inside
 * the dialog's event loop, copies out what is needed and closes it; the copies are compared once
 * the call has returned.
 */
#include "lumo/error/DlgMostrarError.h"

#include "lumo/LumoErrorAbi.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <dlfcn.h>
#include <gtest/gtest.h>

using namespace kferrox;
using namespace Qt::StringLiterals;

namespace {

// A missing label gives a text with its name, so a failed comparison tells which one is absent
// instead of crashing on null.
QString LabelText(QWidget *dialog, const QString &name)
{
    auto *label = dialog->findChild<QLabel *>(name);
    return label ? label->text() : u"<missing %1>"_s.arg(name);
}

TEST(DlgMostrarErrorTest, ShowsKindLetterMessageAndWindowTitle)
{
    DlgMostrarError dialog(nullptr, u"Importación de Anexos"_s, u"C"_s,
                           u"'6x' is not a valid integer value"_s, u"EConvertError"_s);
    EXPECT_EQ(dialog.windowTitle(), u"Importación de Anexos"_s);
    const QString tipo = LabelText(&dialog, u"LblTipo"_s);
    EXPECT_TRUE(tipo.contains(u"tipo C"_s)) << tipo.toStdString();
    EXPECT_TRUE(tipo.contains(u"Error de conversión de datos"_s));
    EXPECT_TRUE(tipo.contains(u"Importación de Anexos"_s));
    EXPECT_EQ(LabelText(&dialog, u"LblMensaje"_s), u"'6x' is not a valid integer value"_s);
    EXPECT_EQ(LabelText(&dialog, u"LblClase"_s), u"EConvertError"_s);
}

TEST(DlgMostrarErrorTest, EveryKindLetterHasItsOwnName)
{
    QStringList names;
    for (const QString &kind : {u"R"_s, u"D"_s, u"C"_s, u"X"_s, u"G"_s})
        names.append(DlgMostrarError::KindName(kind));
    // Two letters sharing a name would shrink the list below five.
    names.removeDuplicates();
    EXPECT_EQ(names.size(), 5);
}

TEST(DlgMostrarErrorTest, MarkupInTheMessageIsShownAsText)
{
    DlgMostrarError dialog(nullptr, u"<b>T</b>"_s, u"D"_s, u"<i>fallo</i>"_s, QString());
    // The two labels treat markup differently: LblMensaje is plain text and shows its tags as they
    // are, while LblTipo holds the title already escaped, which text() returns in source form.
    EXPECT_EQ(dialog.findChild<QLabel *>(u"LblMensaje"_s)->textFormat(), Qt::PlainText);
    EXPECT_TRUE(LabelText(&dialog, u"LblTipo"_s).contains(u"&lt;b&gt;"_s));
}

TEST(LumoErrorLibraryTest, PGnMostrarErrorShowsAModalDialogParentedToTheWindow)
{
    void *library =
        dlopen(QFile::encodeName(test::BinPath(u"libLumoError.so"_s)).constData(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto mostrar = reinterpret_cast<LumoMostrarErrorFn>(dlsym(library, "PGnMostrarError"));
    ASSERT_NE(mostrar, nullptr);

    QWidget window;
    window.show();
    QString title, tipo, mensaje;
    QWidget *parent = nullptr;
    // Must be queued before mostrar, which does not return until someone closes the dialog.
    QTimer::singleShot(0, [&] {
        QWidget *dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        title = dialog->windowTitle();
        tipo = LabelText(dialog, u"LblTipo"_s);
        mensaje = LabelText(dialog, u"LblMensaje"_s);
        parent = dialog->parentWidget();
        dialog->findChild<QPushButton *>(u"BtnAceptar"_s)->click();
    });
    // The first field carries the caller's object size, which tells the library how far it may
    // read.
    const LumoErrorObject error{sizeof(LumoErrorObject), u"EDatabaseError",
                                u"SClntDtSBiEmple: tabla bloqueada"};
    mostrar(LumoWindowHandle(window.winId()), u"KFerrox", u"D", &error, 0);

    EXPECT_EQ(title, u"KFerrox"_s);
    EXPECT_TRUE(tipo.contains(u"tipo D"_s)) << tipo.toStdString();
    EXPECT_EQ(mensaje, u"SClntDtSBiEmple: tabla bloqueada"_s);
    // The numeric window handle has to lead back to the same QWidget.
    EXPECT_EQ(parent, &window);

    // An older caller's smaller object: fields it does not have read as empty.
    QTimer::singleShot(0, [&] {
        QWidget *dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        mensaje = LabelText(dialog, u"LblMensaje"_s);
        static_cast<QDialog *>(dialog)->accept();
    });
    // The declared size ends just where message begins, so the text set there must stay unread.
    // This call also passes no window and a null title.
    const LumoErrorObject older{uint32_t(offsetof(LumoErrorObject, message)), u"X", u"no debe leerse"};
    mostrar(0, nullptr, u"G", &older, 0);
    EXPECT_FALSE(mensaje.contains(u"no debe leerse"_s));
}

} // namespace
