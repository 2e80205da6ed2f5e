/*
 * Gives client windows remote calls, language loading and translation, an option prompt, and the
 * registration of datasets for export. The remote-call overloads all end in the static one that
 * takes an IRemoteFunctions, which packs the request, unpacks the answer and turns exceptions into
 * a result. InicLanguage loads texts into the language components and Traducir asks those same
 * components to translate, so loading comes first. The shared component is looked up in the
 * module's list by a fixed name, the window's own ones among its children.
 */
#include "framework/cliancestro/UCliAncestro.h"

#include "core/Errors.h"
#include "core/TextUtils.h"
#include "data/dataset/SClientDataSet.h"
#include "data/remote/SDCOMConnection.h"
#include "framework/cliancestro/DlgInputSelect.h"
#include "framework/cliancestro/KListComponents.h"
#include "framework/cliancestro/RemoteFunctions.h"
#include "framework/cliancestro/TRadioGroup.h"
#include "language/AESMLClientLibrary.h"
#include "language/UKLngDefi.h"
#include "ui/TraduccionQt.h"
#include "ui/UiServices.h"

using namespace Qt::StringLiterals;

namespace kferrox {

namespace {

const QString kLngDefiZelnor = u"KLngDefiZelnor"_s;

// Null when the module has no list, or when the entry is absent or of another class; callers have
// to test for it.
TKLngDefi *LngDefiZelnor()
{
    TKListComponents *list = KListComponents();
    return list ? list->ItemByNameAs<TKLngDefi>(kLngDefiZelnor) : nullptr;
}

// The language number of the user: COD_LANG of the first row, 0 when there is none.
qint16 IdiomaDelUsuario(SClientDataSet &dataSet, const QString &user)
{
    // The dataset is borrowed for several queries in turn, so each helper closes it before
    // changing the command and again once it has its value.
    dataSet.Close();
    dataSet.SetCommandText(u"SELECT COD_LANG\r\nFROM GN_USUAR\r\nWHERE UPPER(COD_USUA) = :PST_COD_USUA"_s);
    // Only the column is put in upper case, so in a case-sensitive comparison the user has to
    // arrive in upper case already.
    dataSet.Params().ParamByName(u"PST_COD_USUA"_s).SetAsString(user);
    dataSet.Open();
    const qint16 language =
        dataSet.IsEmpty() ? 0 : static_cast<qint16>(dataSet.FieldByName(u"COD_LANG"_s).AsInteger());
    dataSet.Close();
    return language;
}

// The first address of the translation service that is not blank.
QString DireccionTraductor(SClientDataSet &dataSet)
{
    dataSet.Close();
    dataSet.SetCommandText(u"SELECT WES_URLU\r\nFROM GN_WEBSE\r\nWHERE UPPER(TIP_SERV) = :PST_TIP_SERV"_s);
    dataSet.Params().ParamByName(u"PST_TIP_SERV"_s).SetAsString(u"EML"_s);
    dataSet.Open();
    QString url;
    // The loop ends at the first usable address; when every row is blank, or there are none, the
    // result is empty.
    for (dataSet.First(); !dataSet.Eof() && url.isEmpty(); dataSet.Next())
        url = Trim(dataSet.FieldByName(u"WES_URLU"_s).AsString());
    dataSet.Close();
    return url;
}

} // namespace

// The services are kept by reference and must outlive the window.
TFrmCliAncestro::TFrmCliAncestro(UiServices &ui, QWidget *parent) : QWidget(parent), FUi(ui) {}

int TKAppServerFunctions::Generic(Variant &request, Variant &response)
{
    return FConnection.GetAppServer().Call(u"Generic"_s, {&request, &response}).ToInt();
}

int TFrmCliAncestro::ExecRemoteFunction(SDCOMConnection *DCOMConn, const QString &FunctionName,
                                        const Variant &pDataIn, Variant &pDataOut, QString &pStError)
{
    const Variant input = pDataIn;
    pDataOut = Variant();
    pStError.clear();
    return ExecRemoteFunctionTS(DCOMConn, FunctionName, input, pDataOut, pStError);
}

int TFrmCliAncestro::ExecRemoteFunctionTS(SDCOMConnection *DCOMConn, const QString &FunctionName,
                                          const Variant &pDataIn, Variant &pDataOut, QString &pStError)
{
    // The cast selects the other overload, so a missing connection is reported by the same error
    // path as a failed call instead of being dereferenced below.
    if (!DCOMConn)
        return ExecRemoteFunctionTS(static_cast<IRemoteFunctions *>(nullptr), FunctionName, pDataIn, pDataOut,
                                    pStError);
    TKAppServerFunctions functions(*DCOMConn);
    return ExecRemoteFunctionTS(&functions, FunctionName, pDataIn, pDataOut, pStError);
}

int TFrmCliAncestro::ExecRemoteFunction(IRemoteFunctions *DCOMConn, const QString &FunctionName,
                                        const Variant &pDataIn, Variant &pDataOut, QString &pStError)
{
    const Variant input = pDataIn; // the caller may pass one variable as input and output
    pDataOut = Variant();
    pStError.clear();
    return ExecRemoteFunctionTS(DCOMConn, FunctionName, input, pDataOut, pStError);
}

int TFrmCliAncestro::ExecRemoteFunctionTS(IRemoteFunctions *DCOMConn, const QString &FunctionName,
                                          const Variant &pDataIn, Variant &pDataOut, QString &pStError)
{
    // Copied before the output is cleared: if both arguments are one variable, the inputs would
    // otherwise be lost here.
    const Variant input = pDataIn;
    pDataOut = Variant();
    pStError.clear();
    try {
        if (!DCOMConn)
            throw Exception(u"La ventana no tiene conexión con el servidor de aplicaciones"_s);
        // An input that is not an array counts as no inputs, and only the function name is sent.
        // An array of two values makes a request of three elements.
        const qsizetype count = input.IsArray() ? input.ArrayHighBound() + 1 : 0;
        Variant request = Variant::ArrayOfSize(count + 1);
        request[0] = Variant(FunctionName);
        for (qsizetype i = 0; i < count; ++i)
            request[i + 1] = input[i];
        Variant response;
        const int result = DCOMConn->Generic(request, response);

        // From here on, an answer without outputs yields an empty array, while a call that raised
        // before this point leaves the output Empty.
        pDataOut = Variant(VariantArray());
        if (response.IsArray() && response.ArrayCount() > 0) {
            // An answer of ["", 5, 7] gives an empty error text and the outputs [5, 7]. The result
            // is returned unchanged, so the error text does not alter it.
            pStError = response[0].ToString();
            const VariantArray &answer = response.ToArray();
            if (answer.size() > 1)
                pDataOut = Variant(answer.mid(1));
        }
        return result;
    } catch (...) {
        // Error text already received from the server is kept; a message is composed only when
        // there is none.
        if (Trim(pStError).isEmpty())
            pStError = u"Error al llamar la función remota "_s + QuotedStr(FunctionName) + u"\r\nError: "_s +
                       MessageOf(std::current_exception());
        return 1;
    }
}

QList<TKLngDefi *> TFrmCliAncestro::LngComponentes() const
{
    QList<TKLngDefi *> own;
    // The search goes through the whole child tree and also returns classes derived from
    // TKLngDefi. Comparing meta-object addresses drops those.
    const QList<TKLngDefi *> found = findChildren<TKLngDefi *>();
    for (TKLngDefi *component : found)
        if (component->metaObject() == &TKLngDefi::staticMetaObject)
            own.append(component);
    return own;
}

void TFrmCliAncestro::InicLanguage(SClientDataSet *pCdsTemporal, const QString &gStCodiUsua,
                                   const QString &gStNombProg)
{
    if (!pCdsTemporal)
        return;
    // Both queries run outside the try block, so a database error reaches the caller, whereas
    // errors from the service are swallowed.
    const qint16 language = IdiomaDelUsuario(*pCdsTemporal, gStCodiUsua);
    const QString url = DireccionTraductor(*pCdsTemporal);
    // Without a language or a service the window keeps its built-in texts.
    if (language <= 0 || url.isEmpty())
        return;
    try {
        TKLngDefi *zelnor = LngDefiZelnor();
        TAESMLClientObject client;
        client.SetURL(url);
        Variant definition;
        QString error;
        // A nonzero result means there is no definition to use; leaving here keeps the components'
        // present texts.
        if (client.Especificacion(Variant::Array({Variant::SmallInt(language), Variant(gStNombProg)}),
                                  definition, error) != 0)
            return;
        const QString json = definition[0].ToString();
        // Qt's own dialogs follow the window into the user's language (English translates nothing:
        // Qt's built-in texts); a language Qt has no code for keeps them as they are.
        if (const QString idiomaQt = IdiomaQt(language); !idiomaQt.isEmpty() && !json.trimmed().isEmpty())
            InstalarTraduccionQt(idiomaQt);
        // The shared component may be missing; the window's own components are still loaded.
        if (zelnor)
            zelnor->SetJsonText(json);
        const QList<TKLngDefi *> own = LngComponentes();
        for (TKLngDefi *component : own)
            component->SetJsonText(json);
    } catch (...) {
        // An unreachable or failing service leaves the window as it is.
    }
}

void TFrmCliAncestro::Traducir(QObject *aFormOrDataModule)
{
    TKLngDefi *zelnor = LngDefiZelnor();
    if (zelnor)
        zelnor->Translate(aFormOrDataModule);
    // The shared component can also be a child of this window and then appears in this list;
    // skipping it avoids translating the target twice.
    const QList<TKLngDefi *> own = LngComponentes();
    for (TKLngDefi *component : own)
        if (component != zelnor)
            component->Translate(aFormOrDataModule);
}

int TFrmCliAncestro::InputOptionSelect(const QString &aCaption, const QStringList &aOptions,
                                       const QString &aGroupCaption, int aDefault)
{
    const std::unique_ptr<QDialog> dialog =
        CrearDlgInputSelect(this, aCaption, aOptions, aGroupCaption, aDefault);
    const ModalResult result = FUi.ShowModal(dialog.get());
    // The dialog is closed by now but still alive, held by the unique_ptr until this method
    // returns, so its group can be read.
    const auto *group = dialog->findChild<TRadioGroup *>(u"rdgTipSele"_s);
    // Cancelling gives -1 even if an option was checked; accepting with nothing checked gives -1
    // too, through ItemIndex.
    return result == ModalResult::Ok && group ? group->ItemIndex() : -1;
}

void TFrmCliAncestro::ExportarConDetalle_Agregar(SClientDataSet *aDataSet, const QString &aTitulo,
                                                 TKBeforeExportEvent aOnBeforeExport)
{
    // Testing first means a null dataset neither creates the module's list nor adds an entry to
    // it.
    if (aDataSet)
        KDatasetToExportListCreated().Add(aDataSet, aTitulo, std::move(aOnBeforeExport));
}

void TFrmCliAncestro::ExportarConDetalle_Eliminar(SClientDataSet *aDataSet)
{
    // Uses the accessor that does not create the list. A dataset that was not registered gives
    // index -1, which Delete ignores.
    if (TKDatasetToExportList *list = KDatasetToExportList())
        list->Delete(list->IndexOf(aDataSet));
}

} // namespace kferrox
