// The change log sent to the provider, reconcile actions, and the suite dataset's
// automatic apply after post and delete.
#include "data/dataset/SClientDataSet.h"
#include "tests/data/dataset/FakeProvider.h"
#include "tests/support/ScriptedUi.h"

#include <gtest/gtest.h>

using namespace kferrox;
using namespace Qt::StringLiterals;
using test::DeltaValue;

namespace {

// Employee documents as the provider holds them, and the suite dataset over them.
struct BiEmpdo {
    // Open comes last because the fetch uses the server, provider name, command and parameter set
    // before it. The rows share COD_EMPR 1 and differ in COD_EMPL, which the tests use to find a
    // record.
    BiEmpdo()
    {
        // The table is filed under the same name that SetProviderName receives below. Its field
        // list comes first, then the rows with values in that field order.
        provider.Tables[u"SPrvdrBiEmpdo"_s] = {
            {{u"COD_EMPR"_s, TFieldType::ftSmallint, 0, true},
             {u"COD_EMPL"_s, TFieldType::ftFloat, 0, true},
             {u"NOM_DOCU"_s, TFieldType::ftString, 40, false},
             {u"ADJ_GUID"_s, TFieldType::ftString, 36, false}},
            {{Variant::SmallInt(1), Variant(100.0), Variant(u"Contrato"), Variant::Null()},
             {Variant::SmallInt(1), Variant(200.0), Variant(u"Cédula"), Variant(u"G-1")},
             {Variant::SmallInt(1), Variant(300.0), Variant(u"Diploma"), Variant::Null()}}};
        ds.SetName(u"SClntDtSBiEmpdo"_s);
        ds.SetRemoteServer(&provider);
        ds.SetProviderName(u"SPrvdrBiEmpdo"_s);
        ds.SetCommandText(u"SELECT * FROM BI_EMPDO WHERE COD_EMPR = :PSM_COD_EMPR"_s);
        ds.Params().ParamByName(u"PSM_COD_EMPR"_s).SetAsInteger(1);
        ds.Open();
    }

    // Leaves the cursor on the renamed record, which some tests rely on for a following Delete.
    // With automatic apply on, Post also sends the change, so a refusal is handled before this
    // returns.
    void Rename(double employee, const QString &name)
    {
        ASSERT_TRUE(ds.Locate(u"COD_EMPL"_s, Variant(employee)));
        ds.Edit();
        ds.FieldByName(u"NOM_DOCU"_s).SetAsString(name);
        ds.Post();
    }

    // Moves the cursor to the employee's record, so field reads made by the caller afterwards come
    // from that record too.
    QString Name(double employee)
    {
        EXPECT_TRUE(ds.Locate(u"COD_EMPL"_s, Variant(employee)));
        return ds.FieldByName(u"NOM_DOCU"_s).AsString();
    }

    // The server holds employee 100's document as another user left it.
    void RefuseEmployee100()
    {
        // A non-empty result refuses the record and an empty string accepts it. The key is taken
        // from the old values, and from the new ones when there are no old ones, as with an
        // insert.
        provider.Refuse = [](const TDeltaRecord &d, int) {
            const Variant key = DeltaValue(d.Old.isEmpty() ? d.New : d.Old, u"COD_EMPL"_s);
            return key == Variant(100.0) ? u"El registro fue cambiado por otro usuario"_s : QString();
        };
        // The server's row differs from the fetched one in both name and GUID. A test that edits
        // only the name can therefore tell a field changed on both sides from one changed on the
        // server alone.
        provider.CurrentRow = [](const TDeltaRecord &) {
            return std::optional<QHash<QString, Variant>>({{u"COD_EMPR"_s, Variant(1)},
                                                           {u"COD_EMPL"_s, Variant(100.0)},
                                                           {u"NOM_DOCU"_s, Variant(u"Contrato firmado")},
                                                           {u"ADJ_GUID"_s, Variant(u"G-9")}});
        };
    }

    // The dataset holds pointers to the provider and the UI. Declared last, it is built after them
    // and destroyed before them, so keep this order.
    test::FakeProvider provider;
    test::ScriptedUi ui;
    SClientDataSet ds{nullptr, &ui};
};

// The data sits in a plain struct, so a test can also build further independent instances of it,
// as the reconcile action loop does.
class ChangeLogTest : public ::testing::Test, public BiEmpdo {};

TEST_F(ChangeLogTest, ApplySendsChangesInOrderAndEmptiesTheLog)
{
    // With automatic apply left on, each post would be sent at once and the log would never gather
    // three changes.
    ds.SetAutoApply(false);
    ASSERT_EQ(provider.Opens.size(), 1);
    // The parameter was set with SetAsInteger but reaches the provider as SmallInt; since equality
    // includes the kind, Variant(1) would not match here.
    EXPECT_EQ(provider.Opens[0].Params,
              (QList<QPair<QString, Variant>>{{u"PSM_COD_EMPR"_s, Variant::SmallInt(1)}}));

    Rename(100, u"Contrato 2024"_s);
    ASSERT_TRUE(ds.Locate(u"COD_EMPL"_s, Variant(200.0)));
    ds.Delete();
    ds.Append();
    ds.FieldByName(u"COD_EMPR"_s).SetAsInteger(1);
    ds.FieldByName(u"COD_EMPL"_s).SetAsFloat(400);
    ds.FieldByName(u"NOM_DOCU"_s).SetAsString(u"Pasaporte"_s);
    ds.Post();
    Rename(300, u"Diploma"_s); // edited back to what was fetched: nothing to send
    EXPECT_EQ(ds.ChangeCount(), 3);
    EXPECT_TRUE(provider.Applies.isEmpty());

    EXPECT_EQ(ds.ApplyUpdates(-1), 0);
    ASSERT_EQ(provider.Applies.size(), 1);
    const QList<TDeltaRecord> &delta = provider.Applies[0];
    ASSERT_EQ(delta.size(), 3);
    EXPECT_EQ(delta[0].Kind, TUpdateKind::ukModify);
    // Old carries all four fields as fetched, while New lists only the field that changed.
    EXPECT_EQ(delta[0].Old.size(), 4);
    EXPECT_EQ(DeltaValue(delta[0].Old, u"NOM_DOCU"_s), Variant(u"Contrato"));
    EXPECT_EQ(delta[0].New, (QList<QPair<QString, Variant>>{{u"NOM_DOCU"_s, Variant(u"Contrato 2024")}}));
    EXPECT_EQ(delta[1].Kind, TUpdateKind::ukDelete);
    EXPECT_EQ(DeltaValue(delta[1].Old, u"ADJ_GUID"_s), Variant(u"G-1"));
    // A delete is described by its old values alone.
    EXPECT_TRUE(delta[1].New.isEmpty());
    EXPECT_EQ(delta[2].Kind, TUpdateKind::ukInsert);
    EXPECT_EQ(delta[2].New.size(), 3); // the null ADJ_GUID is not sent
    EXPECT_EQ(provider.MaxErrors[0], -1);
    EXPECT_EQ(ds.ChangeCount(), 0);
    // Three rows were fetched, one was deleted and one added, so the count is 3 again.
    EXPECT_EQ(ds.RecordCount(), 3);
    EXPECT_EQ(ds.ApplyUpdates(-1), 0);
    EXPECT_EQ(provider.Applies.size(), 1); // nothing left to send
}

TEST_F(ChangeLogTest, AutoApplySendsEachPostAndDeleteAtOnceAndNothingWithoutChanges)
{
    ds.Edit();
    ds.Post(); // no field changed: ChangeCount stays 0
    EXPECT_TRUE(provider.Applies.isEmpty());

    Rename(100, u"Contrato 2024"_s);
    ASSERT_EQ(provider.Applies.size(), 1);
    EXPECT_EQ(provider.Applies[0].size(), 1);
    EXPECT_EQ(ds.ChangeCount(), 0);

    // Rename left the cursor on employee 100, so that is the record deleted.
    ds.Delete();
    ASSERT_EQ(provider.Applies.size(), 2);
    EXPECT_EQ(provider.Applies[1][0].Kind, TUpdateKind::ukDelete);
    EXPECT_EQ(ds.ChangeCount(), 0);

    ds.SetAutoApply(false);
    Rename(300, u"Diploma 2"_s);
    // The count stays at the two earlier applies, and the change waits in the log instead.
    EXPECT_EQ(provider.Applies.size(), 2);
    EXPECT_EQ(ds.ChangeCount(), 1);
}

TEST_F(ChangeLogTest, AFailingAutoApplyReportsTheDatasetNameAndTheMessage)
{
    ds.SetName(u"QryGnNotas"_s);
    // Stands in for a server that cannot be reached, by throwing when the provider is called.
    provider.FailTransport = [] {
        throw EInOutError(u"Failed to connect to 127.0.0.1 port 8710: Connection refused"_s);
    };
    ds.Edit();
    ds.FieldByName(u"NOM_DOCU"_s).SetAsString(u"Otro"_s);
    // The automatic apply must replace the transport error with one whose message starts with the
    // dataset name. The transport type is caught first so that an unreplaced error is reported as
    // a failure.
    try {
        ds.Post();
        ADD_FAILURE() << "the post did not fail";
    } catch (const EInOutError &) {
        ADD_FAILURE() << "the transport error was not replaced";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), u"QryGnNotas: Failed to connect to 127.0.0.1 port 8710: Connection refused"_s);
    }
    EXPECT_EQ(ds.ChangeCount(), 1); // the change is kept for a later apply

    // The hook has to be cleared, or the next apply would fail in transport before any refusal
    // could happen. The change still in the log is the one to employee 100, which is now refused.
    provider.FailTransport = nullptr;
    RefuseEmployee100();
    // This handler raises the server's message instead of choosing an action. ApplyUpdates is
    // called directly here, and the message arrives without the dataset name that the automatic
    // apply adds.
    ds.OnReconcileError = [this](TClientDataSet &d, const EReconcileError &e, TUpdateKind k,
                                 TReconcileAction &a) { ds.ZelnorReconcileError(d, e, k, a); };
    try {
        ds.ApplyUpdates(-1);
        ADD_FAILURE() << "the refusal did not raise";
    } catch (const EDatabaseError &e) {
        EXPECT_EQ(e.Message(), u"El registro fue cambiado por otro usuario"_s);
    }
}

TEST_F(ChangeLogTest, ReconcileActionsDecideWhatHappensToTheRefusedRecord)
{
    // ChangeCount, Name and Guid are what employee 100 must show after the apply. Skip and abort
    // leave the edit as it was; merge keeps the edited name but takes the server's GUID; correct
    // takes the value set by the handler. Cancel returns to the fetched row and refresh takes the
    // server's row, and both drop the change from the log.
    struct Case {
        TReconcileAction Action;
        int ChangeCount;
        const char16_t *Name;
        Variant Guid;
    } cases[] = {
        {TReconcileAction::raSkip, 1, u"Contrato v2", Variant::Null()},
        {TReconcileAction::raAbort, 1, u"Contrato v2", Variant::Null()},
        {TReconcileAction::raMerge, 1, u"Contrato v2", Variant(u"G-9")},
        {TReconcileAction::raCorrect, 1, u"Corregido", Variant::Null()},
        {TReconcileAction::raCancel, 0, u"Contrato", Variant::Null()},
        {TReconcileAction::raRefresh, 0, u"Contrato firmado", Variant(u"G-9")},
    };
    for (const Case &c : cases) {
        // Each action needs its own provider and dataset because it alters the row and the log.
        // The two references hide the fixture members of the same names, so the rest of the loop
        // works on the new instance.
        BiEmpdo fresh;
        auto &ds = fresh.ds;
        auto &provider = fresh.provider;
        ds.SetAutoApply(false);
        fresh.RefuseEmployee100();
        fresh.Rename(100, u"Contrato v2"_s);
        fresh.Rename(300, u"Diploma 2"_s);
        int calls = 0;
        ds.OnReconcileError = [&](TClientDataSet &d, const EReconcileError &e, TUpdateKind kind,
                                  TReconcileAction &action) {
            ++calls;
            EXPECT_EQ(e.Message(), u"El registro fue cambiado por otro usuario"_s);
            EXPECT_EQ(kind, TUpdateKind::ukModify);
            TField &name = d.FieldByName(u"NOM_DOCU"_s);
            // Inside the handler a field has three values: as fetched, as edited, and as the
            // server holds it now. NewValue is Empty, not Null, for a field the edit did not
            // touch.
            EXPECT_EQ(name.OldValue(), Variant(u"Contrato"));
            EXPECT_EQ(name.NewValue(), Variant(u"Contrato v2"));
            EXPECT_EQ(name.CurValue(), Variant(u"Contrato firmado"));
            EXPECT_TRUE(d.FieldByName(u"ADJ_GUID"_s).NewValue().IsEmpty()); // not changed
            if (c.Action == TReconcileAction::raCorrect)
                name.SetNewValue(Variant(u"Corregido"));
            action = c.Action;
        };
        // The result counts refused records: employee 100 is refused and employee 300 accepted,
        // giving 1.
        EXPECT_EQ(ds.ApplyUpdates(-1), 1);
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(ds.ChangeCount(), c.ChangeCount) << int(c.Action);
        // Name must run before the GUID check, because it places the cursor on the record that the
        // check reads.
        EXPECT_EQ(fresh.Name(100), QString::fromUtf16(c.Name)) << int(c.Action);
        EXPECT_EQ(ds.FieldByName(u"ADJ_GUID"_s).AsVariant(), c.Guid) << int(c.Action);
        EXPECT_EQ(fresh.Name(300), u"Diploma 2"_s); // the accepted change is kept whatever the handler says
        EXPECT_EQ(ds.State(), TDataSetState::dsBrowse);

        if (c.Action == TReconcileAction::raMerge) {
            provider.Refuse = nullptr;
            ds.ApplyUpdates(-1); // sent again, now against the server's values
            // After a merge the server's values become the old values, so the second send carries
            // "Contrato firmado" where the first carried "Contrato".
            EXPECT_EQ(DeltaValue(provider.Applies.last()[0].Old, u"NOM_DOCU"_s),
                      Variant(u"Contrato firmado"));
            EXPECT_EQ(ds.ChangeCount(), 0);
        }
    }
}

TEST_F(ChangeLogTest, AbortStopsAtTheFirstRefusalAndTooManyRefusalsKeepEverything)
{
    ds.SetAutoApply(false);
    // Of the three records sent, those with index 0 and 1 are refused and the last one is
    // accepted.
    provider.Refuse = [](const TDeltaRecord &, int index) { return index < 2 ? u"rechazado"_s : QString(); };
    Rename(100, u"a"_s);
    Rename(200, u"b"_s);
    Rename(300, u"c"_s);
    int calls = 0;
    ds.OnReconcileError = [&](TClientDataSet &, const EReconcileError &, TUpdateKind,
                              TReconcileAction &action) {
        ++calls;
        action = TReconcileAction::raAbort;
    };
    EXPECT_EQ(ds.ApplyUpdates(1), 2); // two refusals, one allowed: the server applied nothing
    // Two records were refused, but abort ends the reconciling after the first, so the handler
    // runs once.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(provider.MaxErrors.last(), 1);
    // Even the acceptable third record stays in the log, since two refusals exceed the limit of
    // one.
    EXPECT_EQ(ds.ChangeCount(), 3);

    // With -1 there is no limit, so the same three records go out again and the third is applied:
    // the log drops from 3 to 2.
    EXPECT_EQ(ds.ApplyUpdates(-1), 2);
    EXPECT_EQ(ds.ChangeCount(), 2); // only the accepted record left the log
}

TEST_F(ChangeLogTest, CancellingARefusedInsertOrDeleteRestoresTheRows)
{
    ds.SetAutoApply(false);
    provider.Refuse = [](const TDeltaRecord &, int) { return u"rechazado"_s; };
    ds.OnReconcileError = [](TClientDataSet &, const EReconcileError &, TUpdateKind,
                             TReconcileAction &action) { action = TReconcileAction::raCancel; };
    // One delete and one insert are logged and both refused, so the cancel action has to undo a
    // change of each type.
    ASSERT_TRUE(ds.Locate(u"COD_EMPL"_s, Variant(200.0)));
    ds.Delete();
    ds.Append();
    ds.FieldByName(u"COD_EMPR"_s).SetAsInteger(1);
    ds.FieldByName(u"COD_EMPL"_s).SetAsFloat(400);
    ds.Post();
    EXPECT_EQ(ds.ApplyUpdates(-1), 2);
    EXPECT_EQ(ds.ChangeCount(), 0);
    QList<double> employees;
    for (ds.First(); !ds.Eof(); ds.Next())
        employees << ds.FieldByName(u"COD_EMPL"_s).AsFloat();
    // The order matters as well as the content: 200 must return between 100 and 300, and the
    // inserted 400 must be gone.
    EXPECT_EQ(employees, (QList<double>{100, 200, 300}));
}

TEST_F(ChangeLogTest, ARecordTheServerRefusesTwiceIsReconciledOnce)
{
    // A server that names one record in two errors: the handler sees the record once, and a
    // cancelled insert, gone after the first answer, is not touched again.
    struct Repeating : test::FakeProvider {
        // The base class decides the refusals, then its error list is appended to itself, so one
        // refused record comes back as two errors.
        TApplyResult ApplyProvider(const TProviderRequest &request, const QList<TDeltaRecord> &delta,
                                   int maxErrors) override
        {
            TApplyResult result = FakeProvider::ApplyProvider(request, delta, maxErrors);
            result.Errors.append(result.Errors);
            return result;
        }
    } repeating;
    repeating.Tables = provider.Tables;
    repeating.Refuse = [](const TDeltaRecord &, int) { return u"rechazado"_s; };
    // The dataset is closed before the server is switched and then opened again, so its rows come
    // from the new provider, which was given a copy of the same tables.
    ds.Close();
    ds.SetRemoteServer(&repeating);
    ds.Open();
    ds.SetAutoApply(false);
    ds.Append();
    ds.FieldByName(u"COD_EMPR"_s).SetAsInteger(1);
    ds.FieldByName(u"COD_EMPL"_s).SetAsFloat(400);
    ds.Post();
    int calls = 0;
    ds.OnReconcileError = [&](TClientDataSet &, const EReconcileError &, TUpdateKind,
                              TReconcileAction &action) {
        ++calls;
        action = TReconcileAction::raCancel;
    };
    // The result is 1 although two errors came back, because it counts records and not errors.
    EXPECT_EQ(ds.ApplyUpdates(-1), 1);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(ds.ChangeCount(), 0);
    EXPECT_EQ(ds.RecordCount(), 3);
}

TEST_F(ChangeLogTest, TheDefaultHandlerAsksAndEditsTheRecordUnlessCancelled)
{
    RefuseEmployee100();
    // No OnReconcileError is set, so the dataset's own handler asks through the UI. The answer
    // must be queued first, because the automatic apply and its question happen inside the Post
    // made by Rename.
    ui.AnswerReconcile(TReconcileAction::raAbort); // what the dialog's Cancel button answers
    Rename(100, u"Contrato v2"_s);
    // After abort the dataset is back in edit state on the refused record, with the typed text and
    // the logged change both kept.
    EXPECT_EQ(ds.State(), TDataSetState::dsEdit);
    EXPECT_EQ(ds.FieldByName(u"COD_EMPL"_s).AsFloat(), 100);
    EXPECT_EQ(ds.FieldByName(u"NOM_DOCU"_s).AsString(), u"Contrato v2"_s);
    EXPECT_EQ(ds.ChangeCount(), 1);

    const ReconcileErrorInfo &asked = ui.LastReconcile();
    EXPECT_EQ(asked.DataSetName, u"SClntDtSBiEmpdo"_s);
    EXPECT_EQ(asked.UpdateKind, TUpdateKind::ukModify);
    EXPECT_EQ(asked.Message, u"El registro fue cambiado por otro usuario"_s);
    // All four fields are listed in dataset order, so index 2 is NOM_DOCU. It is in conflict
    // because the server's "Contrato firmado" differs from the fetched "Contrato". COD_EMPR is
    // not, although the server's row gives it as Integer and the fetched one as SmallInt.
    ASSERT_EQ(asked.Fields.size(), 4);
    EXPECT_EQ(asked.Fields[2].FieldName, u"NOM_DOCU"_s);
    EXPECT_TRUE(asked.Fields[2].Changed);
    EXPECT_EQ(asked.Fields[2].Modified, u"Contrato v2"_s);
    EXPECT_EQ(asked.Fields[2].Original, u"Contrato"_s);
    EXPECT_TRUE(asked.Fields[2].InConflict);
    EXPECT_EQ(asked.Fields[2].Conflicting, u"Contrato firmado"_s);
    EXPECT_FALSE(asked.Fields[0].Changed);
    EXPECT_FALSE(asked.Fields[0].InConflict);

    // The record is still being edited, so the next change needs no call to Edit. Cancelling then
    // drops both "Contrato v2" and "Contrato v3" and returns to the fetched name.
    ui.AnswerReconcile(TReconcileAction::raCancel); // the Cancel action
    ds.FieldByName(u"NOM_DOCU"_s).SetAsString(u"Contrato v3"_s);
    ds.Post();
    EXPECT_EQ(ds.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(ds.FieldByName(u"NOM_DOCU"_s).AsString(), u"Contrato"_s);
    EXPECT_EQ(ds.ChangeCount(), 0);
    EXPECT_TRUE(ui.AllAnswered());
}

TEST_F(ChangeLogTest, CancelUpdatesAndExecute)
{
    ds.SetAutoApply(false);
    Rename(100, u"x"_s);
    // The cursor is still on employee 100, so one row is both edited and deleted, and
    // CancelUpdates must undo both steps.
    ds.Delete();
    ds.CancelUpdates();
    EXPECT_EQ(ds.ChangeCount(), 0);
    EXPECT_EQ(ds.RecordCount(), 3);
    EXPECT_EQ(Name(100), u"Contrato"_s);

    // Execute sends the current command text and parameters to the provider; as with Open, a value
    // set with SetAsInteger arrives as SmallInt.
    ds.SetCommandText(u"UPDATE GN_CONSE SET NUM_CONS = NUM_CONS + 1 WHERE COD_EMPR = :PSM_COD_EMPR"_s);
    ds.Params().ParamByName(u"PSM_COD_EMPR"_s).SetAsInteger(3);
    ds.Execute();
    ASSERT_EQ(provider.Executes.size(), 1);
    EXPECT_EQ(provider.Executes[0].CommandText, ds.CommandText());
    EXPECT_EQ(provider.Executes[0].Params[0].second, Variant::SmallInt(3));
}

} // namespace
