// The grid model over a dataset, checked by Qt's model tester through every kind of change.
#include "data/dataset/TDataSetTableModel.h"
#include "tests/data/dataset/DataSetFixtures.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace kferrox;
using namespace Qt::StringLiterals;

namespace {

QString Cell(const QAbstractItemModel &model, int row, int column)
{
    return model.data(model.index(row, column)).toString();
}

TEST(TableModel, FollowsTheDatasetThroughEveryChange)
{
    TClientDataSet ds;
    test::MakeCountries(ds);
    ds.FieldByName(u"fec_alta"_s).SetVisible(false);
    ds.FieldByName(u"nom_pais"_s).SetDisplayLabel(u"País"_s);
    TDataSetTableModel model;
    // The tester is attached while the model is still empty, so the switch to the dataset in
    // SetDataSet is checked too. In Fatal mode the first inconsistent signal or index aborts the
    // whole run instead of failing one expectation.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.SetDataSet(&ds);

    ASSERT_EQ(model.rowCount(), 6);
    // The field hidden above takes no column, and the later columns close up over it.
    ASSERT_EQ(model.columnCount(), 4);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), u"País"_s);
    EXPECT_EQ(Cell(model, 1, 1), u"Colombia"_s);
    EXPECT_EQ(model.data(model.index(1, 0), Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight,
              Qt::AlignRight);

    // RecNo counts from 1 and model rows from 0, so the insert happens at row 1, where Colombia
    // stands. The pending record takes that row and Colombia moves to row 2.
    ds.SetRecNo(2);
    ds.Insert(); // the new record shows at its place while it is being filled
    EXPECT_EQ(model.rowCount(), 7);
    ds.FieldByName(u"cod_pais"_s).SetAsInteger(52);
    ds.FieldByName(u"nom_pais"_s).SetAsString(u"México"_s);
    EXPECT_EQ(Cell(model, 1, 1), u"México"_s);
    ds.Post();
    EXPECT_EQ(model.rowCount(), 7);
    EXPECT_EQ(Cell(model, 2, 1), u"Colombia"_s);

    ds.Append();
    EXPECT_EQ(model.rowCount(), 8);
    ds.Cancel();
    EXPECT_EQ(model.rowCount(), 7);

    ds.SetFilter(u"cod_pais > 52"_s);
    ds.SetFiltered(true);
    EXPECT_EQ(model.rowCount(), 3);
    ds.First();
    ds.Delete();
    EXPECT_EQ(model.rowCount(), 2);
    // Two rows pass the filter here. Posting 5 breaks the condition cod_pais > 52, so one of them
    // disappears at Post and not while it is being typed.
    ds.Edit();
    ds.FieldByName(u"cod_pais"_s).SetAsInteger(5); // leaves the filter when posted
    ds.Post();
    EXPECT_EQ(model.rowCount(), 1);

    ds.DisableControls();
    ds.SetFiltered(false);
    EXPECT_EQ(model.rowCount(), 1); // frozen until EnableControls
    ds.EnableControls();
    EXPECT_EQ(model.rowCount(), 6);

    // The spy is created only now, so it counts the move made by Last alone. The last of 6 records
    // is row 5.
    QSignalSpy current(&model, &TDataSetTableModel::CurrentRowChanged);
    ds.Last();
    EXPECT_EQ(current.count(), 1);
    EXPECT_EQ(current.at(0).at(0).toInt(), 5);

    ds.Close();
    EXPECT_EQ(model.rowCount(), 0);
}

TEST(TableModel, EditsGoThroughTheDataset)
{
    TClientDataSet ds;
    test::MakeCountries(ds);
    TDataSetTableModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.SetDataSet(&ds);
    int posts = 0;
    ds.AfterPost = [&](TDataSet &) { ++posts; };

    EXPECT_TRUE(model.flags(model.index(2, 1)) & Qt::ItemIsEditable);
    EXPECT_TRUE(model.setData(model.index(2, 1), u"Venezuela (R. B.)"_s));
    EXPECT_EQ(ds.State(), TDataSetState::dsEdit);
    EXPECT_EQ(ds.RecNo(), 3);
    // Writing to a row makes it the dataset's current record, and leaving a record that is being
    // edited posts it. The edit of row 3 itself stays open, so only one post is counted.
    EXPECT_TRUE(model.setData(model.index(3, 3), u"7"_s)); // another row: the first edit is posted
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(Cell(model, 2, 1), u"Venezuela (R. B.)"_s);

    bool reported = false;
    SetApplicationErrorHandler([&](std::exception_ptr) { reported = true; });
    // Column 0 holds a number, so the text cannot be converted. The error goes to the
    // application's handler and setData answers false; nothing is thrown into the caller.
    EXPECT_FALSE(model.setData(model.index(3, 0), u"no es número"_s));
    EXPECT_TRUE(reported);
    // The handler captures a local variable by reference, so it must be removed before the test
    // returns.
    SetApplicationErrorHandler(nullptr);

    ds.FieldByName(u"abr_pais"_s).SetReadOnly(true);
    EXPECT_FALSE(model.flags(model.index(0, 2)) & Qt::ItemIsEditable);
}

} // namespace
