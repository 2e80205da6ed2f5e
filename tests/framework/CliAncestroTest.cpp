/*
 * Exercises the helpers of the client base window, together with the component list and the
 * registry of datasets to export. Remote calls run against FakeGeneric, which keeps the requests
 * and gives back a prepared answer, or against a connection with no server behind it. Dialogs are
 * driven by ScriptedUi: a test queues an answer first, then makes the call that opens the dialog,
 * and the queued function inspects and operates it. The export registry is reached through a free
 * function and outlives the window's calls, so its test releases it at the end.
 */
#include "core/Errors.h"
#include "data/dataset/SClientDataSet.h"
#include "data/remote/SDCOMConnection.h"
#include "framework/cliancestro/KDatasetToExport.h"
#include "framework/cliancestro/KListComponents.h"
#include "framework/cliancestro/RemoteFunctions.h"
#include "framework/cliancestro/TRadioGroup.h"
#include "framework/cliancestro/UCliAncestro.h"
#include "tests/framework/Screenshot.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/TestSupport.h"

#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>

#include <gtest/gtest.h>

using namespace kferrox;
using namespace Qt::StringLiterals;

namespace {

// The server's Generic: records the request and answers what the test set.
class FakeGeneric : public IRemoteFunctions {
public:
    int Generic(Variant &request, Variant &response) override
    {
        // Stored before the possible throw, so a call that fails still leaves its request behind.
        // On a throw, response stays untouched.
        Requests.append(request);
        if (Raise)
            throw EDatabaseError(u"tabla bloqueada"_s);
        response = Response;
        return Result;
    }
    QList<Variant> Requests;
    Variant Response;
    int Result = 0;
    bool Raise = false;
};

} // namespace

TEST(CliAncestro, RemoteCallRequestAndResponseShapes)
{
    // The request is an array with the function name first and the inputs after it. In the answer,
    // element 0 is the error text and the rest are the outputs: inputs {1, "x"} send {"FnSaldo",
    // 1, "x"}, and an answer {"", "a", 2.5} gives out {"a", 2.5} with an empty error.
    struct Case {
        const char *What;
        Variant Input;
        Variant Response;
        Variant ExpectedRequest;
        Variant ExpectedOut;
        QString ExpectedError;
    };
    const Variant fn(u"FnSaldo"_s);
    const Case cases[] = {
        {"empty input, one-element answer", Variant(), Variant::Array({Variant(u"sin datos"_s)}),
         Variant::Array({fn}), Variant(VariantArray()), u"sin datos"_s},
        {"a non-array input counts as none", Variant(5), Variant::Array({Variant(u""_s)}),
         Variant::Array({fn}), Variant(VariantArray()), QString()},
        {"inputs follow the name, outputs follow the error", Variant::Array({Variant(1), Variant(u"x"_s)}),
         Variant::Array({Variant(u""_s), Variant(u"a"_s), Variant(2.5)}),
         Variant::Array({fn, Variant(1), Variant(u"x"_s)}), Variant::Array({Variant(u"a"_s), Variant(2.5)}),
         QString()},
        {"an answer that is no array", Variant(VariantArray()), Variant(7), Variant::Array({fn}),
         Variant(VariantArray()), QString()},
    };
    test::ScriptedUi ui;
    TFrmCliAncestro window(ui);
    for (const Case &c : cases) {
        FakeGeneric server;
        server.Response = c.Response;
        // Neither 0 nor the 1 used for failures, so the returned 3 must be the server's own result
        // passed on.
        server.Result = 3;
        // Out and error start with leftovers, so the cases that expect them empty prove that the
        // call resets them.
        Variant out = Variant(u"stale"_s);
        QString error = u"stale"_s;
        EXPECT_EQ(window.ExecRemoteFunction(&server, u"FnSaldo"_s, c.Input, out, error), 3) << c.What;
        // Fatal on failure because the next line reads the first request.
        ASSERT_EQ(server.Requests.size(), 1) << c.What;
        EXPECT_EQ(server.Requests[0], c.ExpectedRequest) << c.What;
        EXPECT_EQ(out, c.ExpectedOut) << c.What;
        EXPECT_EQ(error, c.ExpectedError) << c.What;
    }

    // One variable as input and output.
    FakeGeneric server;
    // Input and output share one variable here, so the request has to be built from it before the
    // output is cleared. Clearing first would send {"Fn"} without the 4.
    server.Response = Variant::Array({Variant(u""_s), Variant(9)});
    Variant both = Variant::Array({Variant(4)});
    QString error;
    TFrmCliAncestro::ExecRemoteFunctionTS(&server, u"Fn"_s, both, both, error);
    EXPECT_EQ(server.Requests[0], Variant::Array({Variant(u"Fn"_s), Variant(4)}));
    EXPECT_EQ(both, Variant::Array({Variant(9)}));
}

TEST(CliAncestro, RemoteCallFailuresNeverRaise)
{
    FakeGeneric server;
    server.Raise = true;
    Variant out;
    QString error;
    // The exception turns into the return value 1 and a text in error. The name is quoted in that
    // text with inner quotes doubled, so Fn'Saldo shows as 'Fn''Saldo'.
    EXPECT_EQ(TFrmCliAncestro::ExecRemoteFunctionTS(&server, u"Fn'Saldo"_s, Variant(), out, error), 1);
    EXPECT_EQ(error, u"Error al llamar la función remota 'Fn''Saldo'\r\nError: tabla bloqueada"_s);

    // The cast gives the null pointer a definite type, since a bare nullptr would not say which
    // kind of server is meant. A missing server has to end like a failed call, not in a crash.
    EXPECT_EQ(TFrmCliAncestro::ExecRemoteFunctionTS(static_cast<IRemoteFunctions *>(nullptr), u"Fn"_s,
                                                    Variant(), out, error),
              1);
    // Only the fixed start is compared; what follows "Error: " depends on how the failure was
    // raised.
    EXPECT_TRUE(error.startsWith(u"Error al llamar la función remota 'Fn'\r\nError: "_s))
        << error.toStdString();

    // The suite's connection to a server that is not there.
    SDCOMConnection connection;
    connection.SetName(u"DCOMCnction"_s);
    connection.SetComputerName(u"127.0.0.1"_s);
    auto registry = std::make_shared<TServerRegistry>();
    // The port was free a moment ago and nothing is started on it, so the name resolves through
    // the registry and the connection attempt itself is what fails.
    registry->Register({u"KFerrox.Ausente"_s, QUuid::createUuid(), test::FreeLoopbackPort(), QString()});
    connection.SetRegistry(registry);
    connection.SetServerName(u"KFerrox.Ausente"_s);
    EXPECT_EQ(TFrmCliAncestro::ExecRemoteFunctionTS(&connection, u"VersionServidor"_s, Variant(), out, error),
              1);
    EXPECT_TRUE(error.startsWith(
        u"Error al llamar la función remota 'VersionServidor'\r\nError: SDCOM DCOMCnction"_s))
        << error.toStdString();
}

TEST(CliAncestro, ValOfVarArray)
{
    // Indexes 0 to 2 exist. Null and empty elements count as having no value, so they give the
    // default just as an index outside the array does.
    const Variant array = Variant::Array({Variant(u"a"_s), Variant::Null(), Variant()});
    struct Case {
        Variant Value;
        int Index;
        Variant Default;
        Variant Expected;
    };
    const Case cases[] = {
        {array, 0, Variant(u"d"_s), Variant(u"a"_s)},
        {array, 1, Variant(u"d"_s), Variant(u"d"_s)}, // null element
        {array, 2, Variant(u"d"_s), Variant(u"d"_s)}, // empty element
        {array, 3, Variant(u"d"_s), Variant(u"d"_s)}, // above the upper bound
        {array, -1, Variant(u"d"_s), Variant(u"d"_s)},
        {array, 3, Variant(), Variant()},
        {array, 3, Variant::Null(), Variant()}, // a null default is no default
        {Variant(u"no array"_s), 0, Variant(4), Variant(4)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TFrmCliAncestro::ValOfVarArray(c.Value, c.Index, c.Default), c.Expected) << c.Index;
}

TEST(CliAncestro, CopyFromTo)
{
    struct Case {
        QString S, A, B;
        bool IncludeAB;
        QString Expected;
    };
    const QString s = u"<p>hola</p>"_s;
    // [BOF] and [EOF] stand for the two ends of S and need not occur in it. Other markers must be
    // found, A first and then B behind it. In "x=1;y=2;" the marker "y=" sits at 4, so the search
    // for ";" begins at 6 and stops at 7, giving "2"; a search from the start would stop at 3,
    // before A. The quote cases need the same rule, because otherwise B would match the very quote
    // that A matched.
    const Case cases[] = {
        {s, u"[BOF]"_s, u"[EOF]"_s, false, s},
        {s, u"[BOF]"_s, u"[EOF]"_s, true, s},
        {s, u"<p>"_s, u"</p>"_s, false, u"hola"_s},
        {s, u"<p>"_s, u"</p>"_s, true, s},
        {s, u"[BOF]"_s, u"</p>"_s, false, u"<p>hola"_s},
        {s, u"<p>"_s, u"[EOF]"_s, false, u"hola</p>"_s},
        {s, u"<b>"_s, u"</p>"_s, false, QString()}, // a marker that is not there gives nothing
        {s, u"<p>"_s, u"</b>"_s, true, QString()},
        {s, QString(), u"</p>"_s, false, QString()},
        {u"]x["_s, u"["_s, u"]"_s, false, QString()}, // B only before A
        // B is looked for after A, not from the start of S.
        {u"x=1;y=2;"_s, u"y="_s, u";"_s, false, u"2"_s},
        {u"x=1;y=2;"_s, u"y="_s, u";"_s, true, u"y=2;"_s},
        {u"'hola'"_s, u"'"_s, u"'"_s, false, u"hola"_s},
        {u"'hola'"_s, u"'"_s, u"'"_s, true, u"'hola'"_s},
        {u"]a[b]"_s, u"["_s, u"]"_s, false, u"b"_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TFrmCliAncestro::CopyFromTo(c.S, c.A, c.B, c.IncludeAB), c.Expected)
            << c.A.toStdString() << " " << c.B.toStdString();
}

TEST(CliAncestro, InputOptionSelect)
{
    test::ScriptedUi ui;
    TFrmCliAncestro window(ui);
    // The blanks around Texto are there to be trimmed: the radio group must show the bare word.
    const QStringList options{u" Texto "_s, u"XML"_s, u"Excel"_s};

    // Default out of range: nothing chosen; confirming without a choice gives -1.
    ui.AnswerModal([&](QObject *window) {
        // Runs while InputOptionSelect has its dialog open, so the controls are looked up by
        // object name in the live window.
        auto *dialog = qobject_cast<QDialog *>(window);
        EXPECT_EQ(dialog->objectName(), u"dlgInputSelect"_s);
        EXPECT_EQ(dialog->windowTitle(), u"Exportar"_s);
        auto *group = dialog->findChild<TRadioGroup *>(u"rdgTipSele"_s);
        EXPECT_EQ(group->title(), u"Seleccione una opción"_s);
        EXPECT_EQ(group->Items(), (QStringList{u"Texto"_s, u"XML"_s, u"Excel"_s}));
        // Index 5 is past the three options, so no button may be preselected.
        EXPECT_EQ(group->ItemIndex(), -1);
        // The height is 28 for each option, 3 * 28 = 84. The buttons start at 8 + 185 + 8 = 201,
        // right of the group with the same gap of 8.
        EXPECT_EQ(group->geometry(), QRect(8, 8, 185, 84));
        auto *ok = dialog->findChild<QPushButton *>(u"btnOk"_s);
        auto *cancel = dialog->findChild<QPushButton *>(u"btnCancel"_s);
        EXPECT_EQ(ok->text(), u"Aceptar"_s);
        EXPECT_TRUE(ok->isDefault());
        EXPECT_EQ(ok->geometry(), QRect(201, 8, 75, 25));
        EXPECT_EQ(cancel->text(), u"Cancelar"_s);
        EXPECT_EQ(cancel->geometry(), QRect(201, 41, 75, 25));
        EXPECT_EQ(dialog->size(), QSize(287, 102));
        EXPECT_EQ(ok->nextInFocusChain(), cancel);
        test::Screenshot(*dialog, u"dlgInputSelect.png"_s);
        ok->click();
        return ModalResult::Ok;
    });
    // The answer was Ok, so the -1 here is the group's empty selection and not a sign of
    // cancelling.
    EXPECT_EQ(window.InputOptionSelect(u" Exportar "_s, options, QString(), 5), -1);

    // The default chosen, then another option clicked.
    ui.AnswerModal([](QObject *window) {
        auto *group = window->findChild<TRadioGroup *>(u"rdgTipSele"_s);
        EXPECT_EQ(group->ItemIndex(), 1);
        // A click moves the choice from the preselected 1 to 2, and the call must return the index
        // the dialog ended with.
        group->Button(2)->click();
        return ModalResult::Ok;
    });
    EXPECT_EQ(window.InputOptionSelect(u"Exportar"_s, options, QString(), 1), 2);

    ui.AnswerModal([](QObject *) { return ModalResult::Cancel; });
    // Option 0 was preselected, yet cancelling must not return it.
    EXPECT_EQ(window.InputOptionSelect(u"Exportar"_s, options, QString(), 0), -1);

    // Long texts widen the group and the dialog.
    const QString longOption = u"Una opción con un texto bastante más largo que el grupo"_s;
    ui.AnswerModal([&](QObject *window) {
        auto *dialog = qobject_cast<QDialog *>(window);
        auto *group = dialog->findChild<TRadioGroup *>(u"rdgTipSele"_s);
        // Text width depends on the font of the machine, so the expected size is computed from the
        // dialog's own font instead of being a constant.
        const QFontMetrics metrics(dialog->font());
        EXPECT_EQ(group->title(), u"Formato"_s);
        EXPECT_EQ(group->width(), metrics.horizontalAdvance(longOption) + 32);
        EXPECT_EQ(group->height(), 28);
        // 75 is the button width. Of the 24 left over, 8 lie before the group and 8 between group
        // and buttons, as in the layout checked above.
        EXPECT_EQ(dialog->width(), group->width() + 75 + 24);
        return ModalResult::Cancel;
    });
    window.InputOptionSelect(u"Exportar"_s, {longOption}, u" Formato "_s, 0);
    // Fails if a queued answer is left over, which would mean that one of the calls opened no
    // dialog.
    EXPECT_TRUE(ui.AllAnswered());
}

TEST(CliAncestro, CenterControl)
{
    // Odd sizes show the rounding: (101 - 21) / 2 = 40 across and (51 - 10) / 2 = 20.5, cut to 20,
    // down. With the last argument false only x changes and y stays at 4.
    QWidget parent;
    parent.resize(101, 51);
    QWidget control(&parent);
    control.setGeometry(3, 4, 21, 10);
    TFrmCliAncestro::CenterControl(&control, &parent, false);
    EXPECT_EQ(control.pos(), QPoint(40, 4));
    TFrmCliAncestro::CenterControl(&control, &parent, true);
    EXPECT_EQ(control.pos(), QPoint(40, 20));
}

TEST(CliAncestro, SetPageControlTab)
{
    // In the calls below, the third argument shows or hides the tab of the chosen page and the
    // fourth hides the tabs of the other pages. The chosen page must stay current even when its
    // tab is hidden.
    QTabWidget tabs;
    for (const char16_t *name : {u"Uno", u"Dos", u"Tres"})
        tabs.addTab(new QWidget, QString::fromUtf16(name));

    // Every tab hidden, the page chosen still shows.
    TFrmCliAncestro::SetPageControlTab(&tabs, 1, false, true);
    EXPECT_EQ(tabs.currentIndex(), 1);
    EXPECT_EQ(tabs.currentWidget(), tabs.widget(1));
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(tabs.isTabVisible(i));
    // The tab widget is not shown in this test, so isVisible() would be false in any case;
    // isHidden() reports only an explicit hide.
    EXPECT_TRUE(tabs.tabBar()->isHidden());

    // Only the active page's tab.
    TFrmCliAncestro::SetPageControlTab(&tabs, 2, true, true);
    EXPECT_EQ(tabs.currentIndex(), 2);
    EXPECT_FALSE(tabs.isTabVisible(0));
    EXPECT_TRUE(tabs.isTabVisible(2));
    EXPECT_FALSE(tabs.tabBar()->isHidden());

    // An index out of range keeps the page; hiding its tab does not move it.
    TFrmCliAncestro::SetPageControlTab(&tabs, 7, true, false);
    // Page 0 becomes current with its tab showing. The call with index 9 then works on that
    // current page and hides its tab, while tab 2, visible since the earlier call, is left alone.
    TFrmCliAncestro::SetPageControlTab(&tabs, 0, true, false);
    TFrmCliAncestro::SetPageControlTab(&tabs, 9, false, false);
    EXPECT_EQ(tabs.currentIndex(), 0);
    EXPECT_FALSE(tabs.isTabVisible(0));
    EXPECT_TRUE(tabs.isTabVisible(2));
}

TEST(CliAncestro, PropagateEnable)
{
    // The panel lives on the stack and owns the other widgets through their parents, so none needs
    // deleting.
    QWidget panel;
    auto *edit = new QLineEdit(&panel);
    auto *label = new QLabel(u"Nombre"_s, &panel);
    auto *group = new QGroupBox(&panel);
    auto *inner = new QLineEdit(group);
    auto *button = new QPushButton(group);
    // Taken before the call, because the platform style decides the colour and the test can only
    // check that it stays the same.
    const QColor buttonColor = button->palette().color(QPalette::Button);

    TFrmCliAncestro::PropagateEnable(&panel, false, Qt::white, Qt::lightGray);
    for (QWidget *w :
         {static_cast<QWidget *>(&panel), static_cast<QWidget *>(edit), static_cast<QWidget *>(label),
          static_cast<QWidget *>(group), static_cast<QWidget *>(inner), static_cast<QWidget *>(button)})
        EXPECT_FALSE(w->isEnabled());
    // With enable false the last colour applies, not the white one. Line edits take it as Base,
    // the role behind their text, and group boxes as Window.
    EXPECT_EQ(edit->palette().color(QPalette::Base), QColor(Qt::lightGray));
    EXPECT_EQ(inner->palette().color(QPalette::Base), QColor(Qt::lightGray));
    EXPECT_EQ(group->palette().color(QPalette::Window), QColor(Qt::lightGray));
    EXPECT_FALSE(label->testAttribute(Qt::WA_SetPalette)); // labels are only disabled
    EXPECT_EQ(button->palette().color(QPalette::Button), buttonColor);

    // "None" keeps the colour.
    TFrmCliAncestro::PropagateEnable(QList<QWidget *>{edit, group}, true, QColor(), Qt::red);
    // The panel itself is still disabled, so isEnabled() would be false for all its children.
    // isEnabledTo(&panel) looks only at what lies below the panel.
    EXPECT_TRUE(edit->isEnabledTo(&panel));
    // Only edit and group were passed, so this shows that the call reaches the group's children.
    // The label was not in the list and stays disabled.
    EXPECT_TRUE(inner->isEnabledTo(&panel));
    EXPECT_TRUE(button->isEnabledTo(&panel));
    EXPECT_FALSE(label->isEnabledTo(&panel));
    EXPECT_EQ(edit->palette().color(QPalette::Base), QColor(Qt::lightGray));
}

TEST(KListComponents, FindsByNameAndOwnsItsEntries)
{
    // Declared outside the block so that it still exists when the list is destroyed and the
    // handlers write to it.
    QStringList released;
    {
        TKListComponents list;
        EXPECT_EQ(list.Add(), 0);
        list.Items(0)->setObjectName(u"Plain"_s);
        auto *group = new TRadioGroup;
        group->setObjectName(u"rdgTipo"_s);
        EXPECT_EQ(list.Add(group), 1);
        // A null entry is accepted and takes an index, so later entries keep counting from there.
        EXPECT_EQ(list.Add(nullptr), 2);
        auto *gone = new QObject;
        gone->setObjectName(u"Gone"_s);
        list.Add(gone);
        // The entry keeps its place but must no longer point at the object, or the list would
        // delete it a second time on destruction.
        delete gone; // released by someone else: the entry turns empty

        // The search ignores letter case and surrounding blanks: " rdgtipo " finds rdgTipo.
        EXPECT_EQ(list.ItemByName(u" rdgtipo "_s), group);
        EXPECT_EQ(list.ItemByName(u"Gone"_s), nullptr);
        EXPECT_TRUE(list.ItemIs(u"RDGTIPO"_s, QGroupBox::staticMetaObject)); // a descendant
        EXPECT_FALSE(list.ItemIs(u"Plain"_s, QWidget::staticMetaObject));
        EXPECT_FALSE(list.ItemIs(2, QObject::staticMetaObject)); // empty entry
        EXPECT_TRUE(list.ItemIs(0, QObject::staticMetaObject));
        EXPECT_FALSE(list.ItemIs(9, QObject::staticMetaObject));
        // Only entries 0 and 1 still hold objects; 2 was added as null and 3 has been deleted.
        for (int i : {0, 1})
            QObject::connect(list.Items(i), &QObject::destroyed,
                             [&released, i] { released << QString::number(i); });
    }
    EXPECT_EQ(released, (QStringList{u"1"_s, u"0"_s})); // last to first
}

TEST(KDatasetToExport, RegistersEachDatasetOnce)
{
    test::ScriptedUi ui;
    TFrmCliAncestro window(ui);
    SClientDataSet empleados;
    // The registry trims this text and keeps it as it was on registration, so the statement set
    // after registering must not show up in SQLInicial.
    empleados.SetCommandText(u"  SELECT * FROM BI_EMPLE \r\n"_s);
    SClientDataSet documentos;

    QObject *notified = nullptr;
    window.ExportarConDetalle_Agregar(&empleados, u" Empleados "_s,
                                      [&notified](QObject *sender) { notified = sender; });
    // The dataset is already registered, so this call changes nothing: the count stays at 2 and
    // the first title remains.
    window.ExportarConDetalle_Agregar(&empleados, u"Otro título"_s);
    window.ExportarConDetalle_Agregar(&documentos, u"Documentos"_s);
    empleados.SetCommandText(u"SELECT COD_EMPL FROM BI_EMPLE"_s);

    TKDatasetToExportList *list = KDatasetToExportList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Count(), 2);
    EXPECT_EQ(list->Items(0).SQLInicial(), u"SELECT * FROM BI_EMPLE"_s);
    // The callback is fired by hand with the entry's own dataset, which proves that the first
    // registration kept both of them.
    list->Items(0).OnBeforeExport()(list->Items(0).DataSet());
    EXPECT_EQ(notified, &empleados);
    // The titles passed in come first, trimmed, and the blank one is dropped; the registered ones
    // follow in the order they were added.
    EXPECT_EQ(list->Titulos({u" Principal "_s, u"  "_s}),
              (QStringList{u"Principal"_s, u"Empleados"_s, u"Documentos"_s}));

    window.ExportarConDetalle_Eliminar(&empleados);
    // Removing a dataset that is no longer registered must do nothing, in particular not remove
    // the remaining one.
    window.ExportarConDetalle_Eliminar(&empleados);
    EXPECT_EQ(list->Titulos(), QStringList{u"Documentos"_s});
    // Released while documentos, still registered, exists. Afterwards the accessor gives null, so
    // a later test in this process does not find these entries.
    LiberarKDatasetToExportList();
    EXPECT_EQ(KDatasetToExportList(), nullptr);
}
