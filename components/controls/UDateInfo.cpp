/*
 * Runs a small modal calendar window that takes a starting date as text and gives the choice back
 * as text. GetDate parses the start, places the window and waits in ShowModal until the accept
 * button or an activated day accepts, or the close button rejects. The window has no system frame,
 * so TZelnorDate draws its own title, masks its own corners and handles its own dragging.
 * TZelnorCalendario restyles Qt's calendar around the same ColorTitulo.
 */
#include "components/controls/UDateInfo.h"

#include "core/TDateTime.h"
#include "ui/UiServices.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QTextCharFormat>
#include <QToolButton>

namespace kferrox {

using namespace Qt::StringLiterals;

namespace {

// The platform's colour values are 0x00BBGGRR.
QColor ColorDePlataforma(quint32 valor)
{
    return QColor(int(valor & 0xff), int((valor >> 8) & 0xff), int((valor >> 16) & 0xff));
}

QPixmap Fondo(QSize tamano, const QColor &titulo)
{
    QPixmap pixmap(tamano);
    QPainter p(&pixmap);
    QLinearGradient degradado(0, 0, 0, tamano.height());
    degradado.setColorAt(0, titulo.lighter(115));
    degradado.setColorAt(0.13, titulo);
    // Two stops this close make a hard edge instead of a blend. At a height of 228 they fall at
    // about 29.6 and 29.9, just above the calendar, which starts at 30.
    degradado.setColorAt(0.131, QColor(0xf4, 0xf7, 0xfb));
    degradado.setColorAt(1, QColor(0xdc, 0xe6, 0xf1));
    p.fillRect(pixmap.rect(), degradado);
    p.setPen(Qt::white);
    QFont fuente = p.font();
    fuente.setBold(true);
    fuente.setPointSize(9);
    p.setFont(fuente);
    // At a width of 220 the text ends at 12 + 180 = 192, short of the close button at 196.
    p.drawText(QRect(12, 0, tamano.width() - 40, 26), Qt::AlignVCenter | Qt::AlignLeft,
               u"Zelnor Calendario"_s);
    return pixmap;
}

} // namespace

TZelnorCalendario::TZelnorCalendario(QWidget *parent) : QCalendarWidget(parent)
{
    setObjectName(u"MnthClndrZelnor"_s);
    setGridVisible(false);
    setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    setLocale(QLocale(QLocale::Spanish, QLocale::Colombia));
    setHorizontalHeaderFormat(QCalendarWidget::SingleLetterDayNames);
    setFirstDayOfWeek(Qt::Monday);
    QFont negrita = font();
    negrita.setBold(true);
    setFont(negrita);
    const QColor titulo = TZelnorDate::ColorTitulo();
    // Title background the suite's blue with white text, month background white.
    setStyleSheet(u"QWidget#qt_calendar_navigationbar { background-color: %1; }"
                  u"QToolButton { color: white; font-weight: bold; background: transparent; border: none; }"
                  u"QToolButton:hover { background-color: %2; border-radius: 3px; }"
                  u"QAbstractItemView { background-color: white; color: palette(window-text);"
                  u" selection-background-color: %1; selection-color: white; }"_s.arg(
                      titulo.name(), titulo.lighter(125).name()));
    QTextCharFormat encabezado;
    encabezado.setForeground(titulo);
    encabezado.setFontWeight(QFont::Bold);
    setHeaderTextFormat(encabezado);
    QTextCharFormat finDeSemana;
    finDeSemana.setForeground(QColor(0xb0, 0x30, 0x30));
    setWeekdayTextFormat(Qt::Saturday, finDeSemana);
    setWeekdayTextFormat(Qt::Sunday, finDeSemana);
}

// Days of the shown month go to the base class, which applies the selection and weekend colours.
// The others are drawn here in plain grey, so a neighbouring month's Sunday is not red.
void TZelnorCalendario::paintCell(QPainter *painter, const QRect &rect, QDate date) const
{
    const QDate mostrado(yearShown(), monthShown(), 1);
    if (date.month() == mostrado.month() && date.year() == mostrado.year()) {
        QCalendarWidget::paintCell(painter, rect, date);
        if (date == QDate::currentDate() && date != selectedDate()) {
            painter->save();
            painter->setPen(QPen(TZelnorDate::ColorTitulo(), 1));
            // drawRect covers one pixel more than the given width and height. A cell 29 wide
            // becomes 26 and is drawn 27 wide, leaving one pixel free on each side.
            painter->drawRect(rect.adjusted(1, 1, -2, -2));
            painter->restore();
        }
        return;
    }
    painter->save();
    painter->fillRect(rect, Qt::white);
    painter->setPen(QColor(Qt::lightGray).darker(105)); // the platform's silver
    painter->drawText(rect, Qt::AlignCenter, QString::number(date.day()));
    painter->restore();
}

QColor TZelnorDate::ColorTitulo()
{
    // The lowest byte is red, so this value gives red 47, green 124 and blue 187.
    return ColorDePlataforma(12287023);
}

TZelnorDate::TZelnorDate(QWidget *owner, UiServices &ui) : QDialog(owner), FUi(ui)
{
    setObjectName(u"ZelnorDate"_s);
    setWindowTitle(u"Zelnor Calendario"_s);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setFixedSize(220, 228);

    // Created before the other children so that it lies beneath them; a later sibling is stacked
    // on top.
    FFondo = new QLabel(this);
    FFondo->setObjectName(u"Image2"_s);
    FFondo->setGeometry(rect());
    FFondo->setPixmap(Fondo(size(), ColorTitulo()));

    FCerrar = new QToolButton(this);
    FCerrar->setObjectName(u"SpeedButton1"_s);
    FCerrar->setText(u"X"_s);
    FCerrar->setAutoRaise(true);
    FCerrar->setGeometry(196, 5, 17, 17);
    FCerrar->setStyleSheet(u"QToolButton { color: white; font-weight: bold; border: none; }"
                           u"QToolButton:hover { background-color: #c83a32; border-radius: 3px; }"_s);
    connect(FCerrar, &QToolButton::clicked, this, &QDialog::reject);

    FCalendario = new TZelnorCalendario(this);
    FCalendario->setGeometry(8, 30, 204, 158);
    connect(FCalendario, &QCalendarWidget::activated, this, &QDialog::accept); // double click

    FAceptar = new QPushButton(u"&Aceptar"_s, this);
    FAceptar->setObjectName(u"BtnAceptar"_s);
    FAceptar->setGeometry(72, 196, 75, 25);
    FAceptar->setDefault(true);
    connect(FAceptar, &QPushButton::clicked, this, &QDialog::accept);

    // First shape: corners of a tenth of the size; showing gives them their final 17 pixels.
    Redondear(width() / 10, height() / 10);
}

// Takes the full width and height of the corner ellipse and halves them into radii, so 17 gives
// 8.5. The mask cuts the window itself, so it must be set again for a new shape.
void TZelnorDate::Redondear(int ancho, int alto)
{
    QPainterPath forma;
    forma.addRoundedRect(QRectF(rect()), ancho / 2.0, alto / 2.0);
    setMask(QRegion(forma.toFillPolygon().toPolygon()));
}

QString TZelnorDate::GetDate(const QString &pStFecha)
{
    TDateTime fecha;
    // Text that does not parse in the short date format, an empty one included, starts the
    // calendar at today.
    const QDate inicial = TryStrToDateTime(pStFecha, fecha, FormatSettings().ShortDateFormat)
                              ? fecha.ToQDate()
                              : QDate::currentDate();
    FCalendario->setSelectedDate(inicial);
    FCalendario->setCurrentPage(inicial.year(), inicial.month());
    if (const QScreen *pantalla = QGuiApplication::primaryScreen())
        move(pantalla->availableGeometry().center() - rect().center());
    // A cancelled choice is an ordinary string, so callers must compare it before using the result
    // as a date.
    if (FUi.ShowModal(this) != ModalResult::Ok)
        return u"Unknown"_s;
    // Written in the same format that was used for parsing, so the result can serve as the next
    // starting date.
    return FormatDateTime(FormatSettings().ShortDateFormat,
                          TDateTime::FromQDate(FCalendario->selectedDate()));
}

void TZelnorDate::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The flag limits this to the first showing; later ones keep the mask.
    if (!FRedondeoFinal) {
        Redondear(17, 17);
        FRedondeoFinal = true;
    }
}

void TZelnorDate::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    if (FFondo)
        FFondo->setGeometry(rect());
}

// Without a title bar the window is moved by dragging its background.
void TZelnorDate::mousePressEvent(QMouseEvent *event)
{
    // Keeps the distance from the window's corner to the pointer. Pressed at (510, 310) with the
    // window at (400, 300), it is (110, 10); moving the pointer to (530, 310) then puts the window
    // at (420, 300).
    FArrastre = event->globalPosition().toPoint() - frameGeometry().topLeft();
    QDialog::mousePressEvent(event);
}

void TZelnorDate::mouseMoveEvent(QMouseEvent *event)
{
    // Move events report held buttons in buttons(); button() names none for them.
    if (event->buttons() & Qt::LeftButton)
        move(event->globalPosition().toPoint() - FArrastre);
    QDialog::mouseMoveEvent(event);
}

} // namespace kferrox
