// Change logs sent back by a dataset: applied record by record in one transaction, each
// failing record reported with the row as it stands, maxErrors honoured.

#include "tests/servers/appserver/AppServerFixture.h"

using namespace kferrox;
using namespace kferrox::test;
using namespace Qt::StringLiterals;

namespace {

// Sends one batch of inserts, modifies and deletes to the notes dataset, checks the count and
// error list that come back, then reads the rows again to see what was stored. The lambdas build
// the wire records, and subjectOf reopens the dataset on each call, so it sees the state after the
// latest Apply. Order matters: the stored subject is fetched before the batch because one record
// sends it as its old value. The limit cases then use note numbers above 10, clear of the first
// batch's rows.
class AppServerApply : public AppServerTest {};

TEST_P(AppServerApply, KeepsGoodRecordsAndReportsEachBadOne)
{
    const TDateTime now = TDateTime::Now();
    // DTFCALCULADO has no column behind it, yet the inserts built here are expected to succeed, so
    // a calculated field in a record must not make it fail.
    auto note = [&](int number, const QString &subject) {
        return QJsonObject{{u"FOR_NOTA"_s, u"FrmFerrox"_s},
                           {u"RMT_NOTA"_s, number},
                           {u"TIP_ALER"_s, u"U"_s},
                           {u"TEM_NOTA"_s, subject},
                           {u"USU_NOTA"_s, u"MGOMEZ"_s},
                           {u"ALE_NOTA"_s, u"N"_s},
                           {u"FEC_NOTA"_s, now.Value()},
                           {u"ACT_USUA"_s, u"MGOMEZ"_s},
                           {u"ACT_HORA"_s, now.Value()},
                           {u"ACT_ESTA"_s, u"A"_s},
                           {u"DTFCALCULADO"_s, u"no es columna"_s}};
    };
    // Values passed in more travel as old values beside the two key fields, so a record can also
    // state what it believes the row holds.
    auto key = [](int number, QJsonObject more = {}) {
        more.insert(u"FOR_NOTA"_s, u"FrmFerrox"_s);
        more.insert(u"RMT_NOTA"_s, number);
        return more;
    };
    auto record = [](const char16_t *kind, const QJsonObject &oldValues, const QJsonObject &newValues) {
        QJsonObject r{{u"kind"_s, QString::fromUtf16(kind)}};
        // An empty side is left out altogether: an insert carries no "old" and a delete no "new".
        if (!oldValues.isEmpty())
            r.insert(u"old"_s, oldValues);
        if (!newValues.isEmpty())
            r.insert(u"new"_s, newValues);
        return r;
    };
    auto subjectOf = [&](int number) {
        const WireAnswer notes = FClient->Open(u"DtsPGnNotas"_s, NotesQuery(), NotesParams());
        for (int row = 0; row < notes.Rows().size(); ++row)
            if (notes.Value(row, u"RMT_NOTA"_s).toInt() == number)
                return notes.Value(row, u"TEM_NOTA"_s).toString();
        return QString();
    };
    const QString fetched = subjectOf(2); // blank-padded, as the dataset holds it
    ASSERT_EQ(fetched.trimmed(), u"Cargar contratos de enero"_s);

    // Records 0 and 4 succeed. Record 1 repeats an existing number, 2 gives an old subject the row
    // no longer has, and 3 names a missing row. Record 4 changes the same row as 2, so it also
    // shows that a failure does not stop the records after it.
    const QJsonArray delta = {
        record(u"insert", {}, note(3, u"Nota nueva"_s)),
        record(u"insert", {}, note(1, u"Repetida"_s)),
        record(u"modify", key(2, {{u"TEM_NOTA"_s, u"Tema que ya no es"_s}}),
               {{u"TEM_NOTA"_s, u"Cambio perdido"_s}}),
        record(u"delete", key(99), {}),
        record(u"modify", key(2, {{u"TEM_NOTA"_s, fetched}}),
               {{u"TEM_NOTA"_s, u"Contratos de enero cargados"_s}, {u"ACT_ESTA"_s, u"M"_s}}),
    };
    const WireAnswer applied = FClient->Apply(u"DtsPGnNotas"_s, delta);
    ASSERT_EQ(applied.status, 200) << applied.ErrorMessage().toStdString();
    EXPECT_EQ(applied.body.value(u"applied"_s).toInt(), 2);
    const QJsonArray errors = applied.body.value(u"errors"_s).toArray();
    ASSERT_EQ(errors.size(), 3);
    EXPECT_EQ(errors[0].toObject().value(u"index"_s).toInt(), 1);
    // The row reported is the stored note 1, not the "Repetida" that was sent.
    EXPECT_EQ(errors[0].toObject().value(u"current"_s).toObject().value(u"TEM_NOTA"_s).toString().trimmed(),
              u"Nombres de archivo de la carga masiva"_s);
    EXPECT_EQ(errors[1].toObject().value(u"index"_s).toInt(), 2);
    EXPECT_EQ(errors[1].toObject().value(u"message"_s).toString(),
              u"Registro no encontrado o modificado por otro usuario."_s);
    EXPECT_EQ(errors[1].toObject().value(u"current"_s).toObject().value(u"TEM_NOTA"_s).toString().trimmed(),
              u"Cargar contratos de enero"_s);
    EXPECT_EQ(errors[2].toObject().value(u"index"_s).toInt(), 3);
    // There is no row 99 to show. The member must still be present as null, since isNull() is
    // false for a missing one.
    EXPECT_TRUE(errors[2].toObject().value(u"current"_s).isNull());
    for (const QJsonValue &error : errors)
        EXPECT_FALSE(error.toObject().value(u"message"_s).toString().isEmpty());
    EXPECT_EQ(subjectOf(3).trimmed(), u"Nota nueva"_s);
    EXPECT_EQ(subjectOf(2).trimmed(), u"Contratos de enero cargados"_s);

    // Past maxErrors failures nothing stays.
    struct Limit {
        int maxErrors;
        int bad;
        int applied;
        bool kept;
    };
    int number = 10;
    // One failure against a limit of 0, or two against 1, undoes the good insert as well; one
    // against 1 keeps it. The failure that crosses the limit is still listed, hence two errors in
    // the second case.
    for (const Limit &limit : {Limit{0, 1, 0, false}, Limit{1, 2, 0, false}, Limit{1, 1, 1, true}}) {
        SCOPED_TRACE(limit.maxErrors);
        QJsonArray records = {record(u"insert", {}, note(++number, u"Con límite"_s))};
        for (int b = 0; b < limit.bad; ++b)
            records.append(record(u"delete", key(900 + b), {}));
        const WireAnswer answer = FClient->Apply(u"DtsPGnNotas"_s, records, limit.maxErrors);
        EXPECT_EQ(answer.body.value(u"applied"_s).toInt(), limit.applied);
        EXPECT_EQ(answer.body.value(u"errors"_s).toArray().size(), limit.bad);
        // subjectOf gives an empty string when no row has the number, so emptiness stands for an
        // insert that was undone.
        EXPECT_EQ(!subjectOf(number).isEmpty(), limit.kept);
    }

    const WireAnswer readOnly = FClient->Apply(u"SPrvdrBiEmple"_s, {record(u"delete", key(1), {})});
    EXPECT_EQ(readOnly.status, 404);
    // An unknown kind fails the whole request by status, unlike a failing record, which is listed
    // inside a 200 answer.
    EXPECT_EQ(FClient->Apply(u"DtsPGnNotas"_s, {QJsonObject{{u"kind"_s, u"upsert"_s}}}).status, 400);
}

INSTANTIATE_TEST_SUITE_P(Engines, AppServerApply, ::testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         EngineName);

} // namespace
