#include "data/dataset/SClientDataSet.h"
#include "data/dataset/SDataSource.h"
#include "data/dataset/TDataSetTableModel.h"
#include "language/KLngWidgetAccess.h"
#include "language/UKLngDefi.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QWidget>

#include <gtest/gtest.h>

using namespace kferrox;
using namespace Qt::StringLiterals;

namespace {

using Pairs = QList<std::pair<QString, QString>>;

QJsonObject Section(const Pairs &pairs)
{
    QJsonArray list;
    for (const auto &[original, traducido] : pairs)
        list.append(QJsonObject{{u"original"_s, original}, {u"traducido"_s, traducido}});
    return QJsonObject{{u"traducciones"_s, list}};
}

QString Definition(const Pairs &texto, const Pairs &etiqueta = {}, const Pairs &campo = {})
{
    QJsonObject root;
    // An empty list leaves its section out of the JSON entirely instead of writing an empty one,
    // so tests can cover a missing section.
    if (!texto.isEmpty())
        root[u"texto"_s] = Section(texto);
    if (!etiqueta.isEmpty())
        root[u"etiqueta"_s] = Section(etiqueta);
    if (!campo.isEmpty())
        root[u"campo"_s] = Section(campo);
    return QString::fromUtf8(QJsonDocument(root).toJson());
}

// The name is set because Translate passes over unnamed widgets on a form; the parent owns the
// result, so tests do not delete it.
template <typename T> T *Named(QWidget *parent, const QString &name)
{
    auto *w = new T(parent);
    w->setObjectName(name);
    return w;
}

// A list that forgets its selection whenever its lines are rewritten.
class ForgetfulRadioGroup : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QStringList Items READ Items WRITE SetItems)
    Q_PROPERTY(int ItemIndex READ ItemIndex WRITE SetItemIndex)
public:
    using QWidget::QWidget;
    QStringList Items() const { return FItems; }
    void SetItems(const QStringList &value)
    {
        FItems = value;
        FIndex = -1;
    }
    int ItemIndex() const { return FIndex; }
    void SetItemIndex(int value) { FIndex = value; }

private:
    QStringList FItems;
    int FIndex = -1;
};

// A data-aware edit, as the form controls publish their binding.
class FakeDBEdit : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(kferrox::SDataSource *DataSource MEMBER FDataSource)
    Q_PROPERTY(QString DataField MEMBER FDataField)
public:
    using QLineEdit::QLineEdit;
    SDataSource *FDataSource = nullptr;
    QString FDataField;
};

// Report engine stand-ins, matched by their exact class names.
class TfrxMemoView : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Text MEMBER FText)
public:
    QString FText;
};
class TfrxReport : public QObject {
    Q_OBJECT
};

} // namespace

TEST(LngDictionary, KeysAreTrimmedWithAsciiLettersUpperCased)
{
    // Four pairs leave two entries: the two for "aceptar" share the key ACEPTAR and the blank
    // original is dropped. "  Código " is trimmed and only a-z are raised, giving CóDIGO. Lookups
    // must build their keys the same way or miss.
    TKLngDictionary d;
    const auto definition = QJsonDocument::fromJson(Definition({{u"  Código "_s, u"Code"_s},
                                                                {u"aceptar"_s, u" Accept "_s},
                                                                {u"aceptar"_s, u"OK"_s},
                                                                {u"   "_s, u"nothing"_s}})
                                                        .toUtf8())
                                .object();
    TKLngDefi::CargarDiccionario(definition, u'T', d);
    EXPECT_EQ(d.size(), 2);
    ASSERT_TRUE(d.contains(u"CóDIGO"_s)); // "ó" is not ASCII and stays lower case
    EXPECT_EQ(d.value(u"CóDIGO"_s).TRA_DUCC, u"Code"_s);
    EXPECT_EQ(d.value(u"ACEPTAR"_s).TRA_DUCC, u"OK"_s); // the later pair wins
    EXPECT_EQ(d.value(u"ACEPTAR"_s).ToJson(), (QJsonObject{{u"TRA_DUCC"_s, u"OK"_s}}));

    TKLngDictionary untouched;
    TKLngDefi::CargarDiccionario(definition, u'E', untouched); // no "etiqueta" section
    EXPECT_TRUE(untouched.isEmpty());
}

TEST(LngDefi, TranslatesPlainTextsOfWidgets)
{
    QWidget form;
    auto *codigo = Named<QLabel>(&form, u"LblCodigo"_s);
    // The trailing blank is trimmed for the lookup, so it matches the key without one; the
    // translation replaces the whole text and the blank is gone.
    codigo->setText(u"Código "_s);
    auto *aceptar = Named<QPushButton>(&form, u"BitBtnAceptar"_s);
    aceptar->setText(u"Aceptar"_s);
    aceptar->setToolTip(u"Aceptar"_s);
    auto *grupo = Named<QGroupBox>(&form, u"GrpDatos"_s);
    grupo->setTitle(u"Datos"_s);
    // A child of the group box, not of the form, so the walk has to go below the first level.
    auto *check = Named<QCheckBox>(grupo, u"ChkActivo"_s);
    check->setText(u"Activo"_s);
    auto *tabs = Named<QTabWidget>(&form, u"PageControl3"_s);
    auto *page = Named<QWidget>(tabs, u"TbShtLog"_s);
    tabs->addTab(page, u"Log"_s);
    auto *menu = Named<QMenu>(&form, u"MnuParametros"_s);
    menu->setTitle(u"&Parámetros"_s);
    auto *action = menu->addAction(u"Librerías Vinculadas"_s);
    action->setObjectName(u"MnuParametrosDependInfo"_s);
    auto *unnamed = new QPushButton(u"Aceptar"_s, &form);

    TKLngDefi lng(nullptr, LngWidgetAccess());
    // Ampersands count: the menu's key is "&Parámetros" and the translation brings its own
    // mnemonic. Letter case does not: "aceptar" finds "Aceptar".
    lng.SetJsonText(Definition({{u"Código"_s, u"Code"_s},
                                {u"aceptar"_s, u"Accept "_s},
                                {u"Datos"_s, u"Data"_s},
                                {u"Activo"_s, u"Active"_s},
                                {u"Log"_s, u"Log file"_s},
                                {u"&Parámetros"_s, u"&Settings"_s},
                                {u"Librerías Vinculadas"_s, u"Linked libraries"_s}}));
    lng.Translate(&form);

    EXPECT_EQ(codigo->text(), u"Code"_s);
    EXPECT_EQ(aceptar->text(), u"Accept"_s); // the translation's trailing blank is trimmed
    EXPECT_EQ(aceptar->toolTip(), u"Accept"_s);
    EXPECT_EQ(grupo->title(), u"Data"_s);
    EXPECT_EQ(check->text(), u"Active"_s);
    EXPECT_EQ(tabs->tabText(0), u"Log file"_s);
    EXPECT_EQ(menu->title(), u"&Settings"_s);
    EXPECT_EQ(action->text(), u"Linked libraries"_s);
    EXPECT_EQ(unnamed->text(), u"Aceptar"_s); // only the window's named components
}

TEST(LngDefi, ItemListsKeepTheirSelection)
{
    QWidget form;
    // With this widget the final index of 1 can only come from the translator: SetItems puts it to
    // -1, so the index must be saved before the lines are rewritten and set again afterwards.
    auto *radio = Named<ForgetfulRadioGroup>(&form, u"rdgTipo"_s);
    radio->SetItems({u"Uno"_s, u"Dos"_s, u"Tres"_s});
    radio->SetItemIndex(1);
    auto *combo = Named<QComboBox>(&form, u"CmbCampos"_s);
    combo->addItems({u"Nombre"_s, u"Sin traducción"_s});
    combo->setCurrentIndex(1);

    TKLngDefi lng(nullptr, LngWidgetAccess());
    lng.SetJsonText(Definition(
        {{u"uno"_s, u"One"_s}, {u"DOS"_s, u"Two"_s}, {u"Tres"_s, u"Three"_s}, {u"Nombre"_s, u"Name"_s}}));
    lng.Translate(&form);

    EXPECT_EQ(radio->Items(), (QStringList{u"One"_s, u"Two"_s, u"Three"_s}));
    EXPECT_EQ(radio->ItemIndex(), 1);
    EXPECT_EQ(combo->itemText(0), u"Name"_s);
    EXPECT_EQ(combo->itemText(1), u"Sin traducción"_s);
    EXPECT_EQ(combo->currentIndex(), 1);
}

TEST(LngDefi, RegisteredControlsUseTheirLabelKeys)
{
    QWidget form;
    auto *guardar = Named<QPushButton>(&form, u"SpdBttnSave"_s);
    guardar->setText(u"Guardar"_s);
    guardar->setToolTip(u"Guarda el registro"_s);
    auto *salir = Named<QPushButton>(&form, u"BitBtn3"_s);
    salir->setText(u"&Salir"_s);
    salir->setToolTip(u"Cierra"_s);
    auto *edit = Named<QLineEdit>(&form, u"edtValor"_s);
    edit->setToolTip(u"Valor"_s);
    auto *registered = Named<QComboBox>(&form, u"CmbPrioridad"_s);
    registered->addItems({u"Alta"_s, u"Baja"_s});
    auto *loose = Named<QComboBox>(&form, u"CmbOtro"_s);
    loose->addItems({u"PRIORIDAD_ALTA"_s, u"Baja"_s});

    TKLngDefi lng(nullptr, LngWidgetAccess());
    // A registered control is translated by its key from "etiqueta"; its current text plays no
    // part.
    lng.Controles().Add()->SetControl(guardar);
    lng.Controles().GetItem(0)->SetEtiqueta(u"btn_guardar"_s);
    auto *missing = lng.Controles().Add();
    missing->SetEtiqueta(u"NO_EXISTE"_s);
    missing->SetControl(salir);
    // With no key given, Etiqueta falls back to the control's name: "edtValor" is folded to
    // EDTVALOR and finds "Value to look for".
    lng.Controles().Add()->SetControl(edit); // key: the control's name
    auto *list = lng.Controles().Add();
    list->SetControl(registered);
    list->SetStrings({u"PRIORIDAD_ALTA"_s, u"PRIORIDAD_BAJA"_s});
    EXPECT_EQ(lng.Controles().GetItem(2)->Etiqueta(), u"edtValor"_s);

    lng.SetJsonText(Definition({}, {{u"BTN_GUARDAR"_s, u"Save"_s},
                                    {u"EDTVALOR"_s, u"Value to look for"_s},
                                    {u"prioridad_alta"_s, u"High"_s},
                                    {u"PRIORIDAD_BAJA"_s, u"Low"_s}}));
    lng.Translate(&form);

    EXPECT_EQ(guardar->text(), u"Save"_s);
    EXPECT_EQ(guardar->toolTip(), u"Guarda el registro"_s); // the key went to the caption only
    EXPECT_EQ(salir->text(), u"&Salir"_s);
    EXPECT_EQ(salir->toolTip(), u"Cierra"_s);
    EXPECT_EQ(edit->toolTip(), u"Value to look for"_s); // no caption: the key reaches the hint
    EXPECT_EQ(registered->itemText(0), u"High"_s);
    EXPECT_EQ(registered->itemText(1), u"Low"_s);
    // Its text equals a label key, but the combo is not registered and there is no "texto"
    // section, so it stays.
    EXPECT_EQ(loose->itemText(0), u"PRIORIDAD_ALTA"_s);

    // Inactive registrations are left out.
    lng.Controles().GetItem(0)->SetActivo(false);
    EXPECT_EQ(lng.Controles().CountActivos(), 3);
}

TEST(LngDefi, FieldKeysTranslateFieldsAndTheirLabels)
{
    QWidget form;
    SClientDataSet dataSet;
    dataSet.AddField(u"COD_EMPL"_s, TFieldType::ftInteger);
    dataSet.AddField(u"nom_empl"_s, TFieldType::ftString, 40).SetDisplayLabel(u"Nombre"_s);
    // No field key and no plain text match this field, so its label stays the field name, which is
    // the default.
    dataSet.AddField(u"APE_EMPL"_s, TFieldType::ftString, 40);
    dataSet.CreateDataSet();
    auto *source = new SDataSource(&form);
    source->SetName(u"DtsEmple"_s);
    source->SetDataSet(&dataSet);
    auto *edit = Named<FakeDBEdit>(&form, u"DBEdtCodEmpl"_s);
    edit->FDataSource = source;
    // The binding carries a leading blank and lower case; it has to be folded to COD_EMPL before
    // the lookup, or the label would stay untranslated.
    edit->FDataField = u" cod_empl"_s;
    auto *label = Named<QLabel>(&form, u"LblCodEmpl"_s);
    label->setText(u"Identificación"_s);
    // The buddy is the link from label to field: label to edit, edit to DataField, DataField to
    // key. LblOtro has none and keeps its text.
    label->setBuddy(edit);
    auto *other = Named<QLabel>(&form, u"LblOtro"_s);
    other->setText(u"Otro"_s);

    TKLngDefi lng(nullptr, LngWidgetAccess());
    lng.SetJsonText(Definition({{u"nombre"_s, u"Given name"_s}}, {},
                               {{u"COD_EMPL"_s, u"Employee ID"_s}, {u"NOM_EMPL"_s, u"First name"_s}}));
    lng.Translate(&form);

    EXPECT_EQ(dataSet.Fields(0).DisplayLabel(), u"Employee ID"_s);
    EXPECT_EQ(label->text(), u"Employee ID"_s);
    EXPECT_EQ(other->text(), u"Otro"_s);
    // The plain-text pass went first ("Nombre" became "Given name"); the field key then wins.
    EXPECT_EQ(dataSet.Fields(1).DisplayLabel(), u"First name"_s);
    EXPECT_EQ(dataSet.Fields(2).DisplayLabel(), u"APE_EMPL"_s);
}

TEST(LngDefi, GridsShowTheirDatasetsFields)
{
    QWidget form;
    SClientDataSet dataSet;
    dataSet.AddField(u"NOM_DOCU"_s, TFieldType::ftString, 40);
    dataSet.CreateDataSet();
    TDataSetTableModel model;
    model.SetDataSet(&dataSet);
    auto *grid = Named<QTableView>(&form, u"DBGrid1"_s);
    // The dataset is not a child of the form, so the translator can reach its fields only through
    // the grid's model.
    grid->setModel(&model);

    TKLngDefi lng(nullptr, LngWidgetAccess());
    lng.SetJsonText(Definition({{u"NOM_DOCU"_s, u"Document"_s}}));
    lng.Translate(&form);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), u"Document"_s);
}

TEST(LngDefi, ReportMemosTakePlainTexts)
{
    QObject module;
    auto *report = new TfrxReport;
    report->setParent(&module);
    report->setObjectName(u"RptErrores"_s);
    auto *memo = new TfrxMemoView;
    memo->setParent(report);
    // The memo has no object name and is still translated, reached through its named report,
    // unlike an unnamed widget on a form.
    memo->FText = u"Errores del proceso"_s;

    TKLngDefi lng;
    lng.SetJsonText(Definition({{u"Errores del proceso"_s, u"Process errors"_s}}));
    lng.Translate(&module);
    EXPECT_EQ(memo->FText, u"Process errors"_s);
}

TEST(LngDefi, DictionariesAreBuiltOnce)
{
    QWidget first;
    auto *label = Named<QLabel>(&first, u"Label3"_s);
    label->setText(u"Campo"_s);

    TKLngDefi lng(nullptr, LngWidgetAccess());
    // A blank definition must not count as built, or the real one set afterwards would be ignored.
    lng.Translate(&first); // blank definition: nothing is built
    EXPECT_FALSE(lng.DiccionariosConstruidos());
    lng.SetJsonText(Definition({{u"Campo"_s, u"Field"_s}}));
    lng.Translate(&first);
    EXPECT_EQ(label->text(), u"Field"_s);

    QWidget second;
    auto *again = Named<QLabel>(&second, u"Label3"_s);
    again->setText(u"Campo"_s);
    // The new definition arrives after the dictionaries were built, so "Campo" still gives "Field"
    // and not "Column".
    lng.SetJsonText(Definition({{u"Campo"_s, u"Column"_s}}));
    lng.Translate(&second);
    EXPECT_EQ(again->text(), u"Field"_s);

    TKLngDefi broken;
    // Text that is not JSON still counts as built, with an empty plain-text dictionary, and
    // Translate does not throw.
    broken.SetJsonText(u"{ not json"_s);
    broken.Translate(&second);
    EXPECT_TRUE(broken.DiccionariosConstruidos());
    EXPECT_TRUE(broken.TextoPlano().isEmpty());
}

TEST(LngControles, AssigningAListCopiesWholeRegistrations)
{
    QWidget form;
    auto *button = Named<QPushButton>(&form, u"btnOk"_s);
    TKLngDefi source;
    auto *item = source.Controles().Add();
    // Without a key or control the name comes from the index; with both it becomes the key
    // followed by the control's name, as in "BTN_OK (btnOk)".
    EXPECT_EQ(item->DisplayName(), u"Control 0"_s);
    item->SetControl(button);
    EXPECT_EQ(item->Owner(), &form);
    item->SetEtiqueta(u"BTN_OK"_s);
    item->SetStrings({u"A"_s});
    item->SetActivo(false);
    EXPECT_EQ(item->DisplayName(), u"BTN_OK (btnOk)"_s);

    TKLngDefi target;
    // Two items exist beforehand, so a count of 1 after the assignment shows that the list is
    // replaced; appending would give 3.
    target.Controles().Add();
    target.Controles().Add();
    target.SetControles(source.Controles());
    ASSERT_EQ(target.Controles().Count(), 1);
    const TKLngGdControlItem *copy = target.Controles().GetItem(0);
    // Only the pointer is copied: both registrations refer to the same button, which the form
    // owns.
    EXPECT_EQ(copy->Control(), button);
    EXPECT_EQ(copy->Etiqueta(), u"BTN_OK"_s);
    EXPECT_EQ(copy->Strings(), QStringList{u"A"_s});
    EXPECT_FALSE(copy->Activo());
    EXPECT_EQ(copy->Index(), 0);
    // With one item the only valid index is 0; index 1 throws instead of returning null.
    EXPECT_ANY_THROW(target.Controles().GetItem(1));

    target.Controles().Insert(0)->SetEtiqueta(u"FIRST"_s);
    EXPECT_EQ(target.Controles().GetItem(1)->Etiqueta(), u"BTN_OK"_s);
}

#include "LngDefiTest.moc"
