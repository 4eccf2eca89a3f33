// Results model and cell delegate of the EQE page.
#include "eqe/eqeitemdelegate.h"
#include "eqe/eqetableview.h"

#include <QMouseEvent>
#include <QSignalSpy>
#include <QStyleOptionViewItem>
#include <QtTest>

// Each test builds its own EQETableView, so no rows or header overrides carry over between tests.
class TestEqeTable : public QObject
{
    Q_OBJECT
private slots:
    void emptyModel();
    void headers_data();
    void headers();
    void headerOverrides();
    void cellsAndRoles();
    void clearingKeepsHeaders();
    void editorEvent_data();
    void editorEvent();
    void sizeHintIsTextWidth();
};

// The model always reports nine columns, even before any row is appended.
void TestEqeTable::emptyModel()
{
    EQETableView model;
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.columnCount(), 9);
    // On an empty model this index is not valid, so the row count asked of it and the data read
    // through it both come back empty.
    const QModelIndex any = model.index(0, 0);
    QCOMPARE(model.rowCount(any), 0);
    QVERIFY(!model.data(model.index(0, 0), Qt::DisplayRole).isValid());
}

void TestEqeTable::headers_data()
{
    QTest::addColumn<int>("section");
    QTest::addColumn<QVariant>("text");
    // A default QVariant is invalid, which is what headerData returns for a section with no header
    // text.
    const QVariant none;
    QTest::newRow("0") << 0 << QVariant(QStringLiteral("Volt(V)"));
    QTest::newRow("1") << 1 << QVariant(QStringLiteral("Curr(mA)"));
    QTest::newRow("2") << 2 << QVariant(QString::fromUtf8("J(mA/cm\u00b2)"));
    QTest::newRow("3") << 3 << QVariant(QString::fromUtf8("L(cd/m\u00b2)"));
    QTest::newRow("4") << 4 << QVariant(QString::fromUtf8("I(W/m\u00b2)"));
    QTest::newRow("5") << 5 << QVariant(QStringLiteral("EQE(%)"));
    QTest::newRow("6") << 6 << QVariant(QStringLiteral("x"));
    QTest::newRow("7") << 7 << QVariant(QStringLiteral("y"));
    QTest::newRow("8") << 8 << QVariant(QStringLiteral("CWL(nm)"));
    // Section 9 still has a header text although columnCount is 9, so the header list runs one
    // entry past the columns.
    QTest::newRow("9 without a column") << 9 << QVariant(QStringLiteral("Peak(nm)"));
    QTest::newRow("10") << 10 << none;
    QTest::newRow("-1") << -1 << none;
}

void TestEqeTable::headers()
{
    QFETCH(int, section);
    QFETCH(QVariant, text);
    EQETableView model;
    QCOMPARE(model.headerData(section, Qt::Horizontal, Qt::DisplayRole), text);
    // Only horizontal display headers are answered; the vertical orientation and other roles such
    // as tooltips give an invalid QVariant.
    QVERIFY(!model.headerData(section, Qt::Vertical, Qt::DisplayRole).isValid());
    QVERIFY(!model.headerData(section, Qt::Horizontal, Qt::ToolTipRole).isValid());
}

void TestEqeTable::headerOverrides()
{
    EQETableView model;
    // headerDataChanged carries the orientation, the first section and the last section, so
    // arguments 1 and 2 both hold 0 for a single-section change.
    QSignalSpy changed(&model, &QAbstractItemModel::headerDataChanged);
    QVERIFY(model.setHeaderData(0, Qt::Horizontal, QStringLiteral("Curr(mA)"), Qt::DisplayRole));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(1).toInt(), 0);
    QCOMPARE(changed.at(0).at(2).toInt(), 0);
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Curr(mA)"));
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Curr(mA)"));
    QCOMPARE(model.headerData(9, Qt::Horizontal).toString(), QStringLiteral("Peak(nm)"));

    // Refusals change nothing.
    QVERIFY(!model.setHeaderData(1, Qt::Vertical, QStringLiteral("a"), Qt::DisplayRole));
    QVERIFY(!model.setHeaderData(1, Qt::Horizontal, QStringLiteral("a"), Qt::EditRole));
    QVERIFY(!model.setHeaderData(-1, Qt::Horizontal, QStringLiteral("a"), Qt::DisplayRole));
    // Section 9 has a default header text, yet it cannot be overridden because it lies outside the
    // nine columns.
    QVERIFY(!model.setHeaderData(9, Qt::Horizontal, QStringLiteral("a"), Qt::DisplayRole));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Curr(mA)"));

    // An empty text brings the default back.
    QVERIFY(model.setHeaderData(0, Qt::Horizontal, QString(), Qt::DisplayRole));
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Volt(V)"));
}

// Cells take values only through EditRole, show them through DisplayRole, and report column
// tooltips, a black foreground and non-editable flags.
void TestEqeTable::cellsAndRoles()
{
    EQETableView model;
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QVERIFY(!model.setData(model.index(0, 0), QStringLiteral("1"), Qt::EditRole)); // no row yet
    model.appendRow(new EQEResultRow);
    const QModelIndex cell = model.index(0, 3);
    // A value offered under DisplayRole is refused: the cell stays empty and dataChanged is not
    // emitted.
    QVERIFY(!model.setData(cell, QStringLiteral("12.5"), Qt::DisplayRole));
    QCOMPARE(model.data(cell).toString(), QString());
    QCOMPARE(changed.count(), 0);
    // Stored, announced, and still answered false.
    QVERIFY(!model.setData(cell, 12.5, Qt::EditRole));
    QCOMPARE(model.data(cell).toString(), QStringLiteral("12.5"));
    QCOMPARE(changed.count(), 1);
    // The third dataChanged argument lists the roles that changed, and here that is only EditRole.
    QCOMPARE(changed.at(0).at(2).value<QVector<int>>(), QVector<int>{Qt::EditRole});
    QVERIFY(!model.data(cell, Qt::EditRole).isValid());
    QCOMPARE(model.data(cell, Qt::ToolTipRole).toString(), QStringLiteral("亮度"));
    QCOMPARE(model.data(model.index(0, 5), Qt::ToolTipRole).toString(), QStringLiteral("外部量子产率"));
    QCOMPARE(model.data(cell, Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::black));
    // ItemIsEditable is absent, so views do not open an editor on these cells.
    QCOMPARE(model.flags(cell), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    QVERIFY(!model.data(model.index(0, 9), Qt::DisplayRole).isValid());
}

void TestEqeTable::clearingKeepsHeaders()
{
    EQETableView model;
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    model.setHeaderData(0, Qt::Horizontal, QStringLiteral("Curr(mA)"), Qt::DisplayRole);
    model.appendRow(new EQEResultRow);
    model.appendRow(new EQEResultRow);
    QCOMPARE(model.rowCount(), 2);
    model.clearRows();
    QCOMPARE(model.rowCount(), 0);
    // The count of 3 is one reset for each of the two appendRow calls plus one for clearRows.
    QCOMPARE(reset.count(), 3);
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Curr(mA)"));
}

void TestEqeTable::editorEvent_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<bool>("consumed");
    // Cell at (100, 50); the square covers (115..134, 55..74).
    const QPoint inside(120, 60), outside(160, 60), corner(115, 55), past(135, 75);
    QTest::newRow("press inside") << int(QEvent::MouseButtonPress) << inside << false;
    QTest::newRow("release inside") << int(QEvent::MouseButtonRelease) << inside << true;
    QTest::newRow("move inside") << int(QEvent::MouseMove) << inside << true;
    // The square's edges are inclusive at its top-left, so the point (115, 55) still counts as
    // inside.
    QTest::newRow("release at the corner") << int(QEvent::MouseButtonRelease) << corner << true;
    // At (135, 75) the point is one pixel past the 20-pixel square, so the release is not
    // consumed.
    QTest::newRow("release just past") << int(QEvent::MouseButtonRelease) << past << false;
    QTest::newRow("release outside") << int(QEvent::MouseButtonRelease) << outside << false;
    QTest::newRow("move outside") << int(QEvent::MouseMove) << outside << false;
}

// A release or a move inside the square is consumed, but a press is not. The delegate stores the
// event position whether or not it consumes the event.
void TestEqeTable::editorEvent()
{
    QFETCH(int, type);
    QFETCH(QPoint, pos);
    QFETCH(bool, consumed);
    EQETableView model;
    model.appendRow(new EQEResultRow);
    EQEItemDelegate delegate;
    QStyleOptionViewItem option;
    // With this rect, the square starts 15 pixels right of and 5 pixels below the cell's top-left
    // corner at (100, 50).
    option.rect = QRect(100, 50, 80, 30);
    // A move event carries no button, while a press or release carries the left button both as the
    // trigger and in the held-buttons set.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(QEvent::Type(type), pos, button, button, Qt::NoModifier);
    QCOMPARE(delegate.editorEvent(&event, &model, option, model.index(0, 0)), consumed);
    // Even the rows whose event is not consumed still update lastMousePosition.
    QCOMPARE(delegate.lastMousePosition(), pos);
}

void TestEqeTable::sizeHintIsTextWidth()
{
    EQETableView model;
    model.appendRow(new EQEResultRow);
    model.setData(model.index(0, 2), QStringLiteral("123.456789012"), Qt::EditRole);
    EQEItemDelegate delegate;
    QStyleOptionViewItem option;
    QFont font;
    font.setPointSize(20);
    option.font = font;
    // The width is the advance of the cell text in the option's font plus 10; the 20-point font
    // keeps that text width well above the padding.
    const int expected = QFontMetrics(font).horizontalAdvance(QStringLiteral("123.456789012")) + 10;
    QCOMPARE(delegate.sizeHint(option, model.index(0, 2)).width(), expected);
    // Column 0 was never set, so its empty text gives an advance of 0 and the width is the
    // 10-pixel padding alone.
    QCOMPARE(delegate.sizeHint(option, model.index(0, 0)).width(), 10);
}

QTEST_MAIN(TestEqeTable)
#include "tst_eqetable.moc"
