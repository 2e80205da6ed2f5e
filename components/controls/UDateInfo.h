#pragma once
// The calendar window of the date picker: borderless, with rounded corners, a month calendar,
// a close button and "Aceptar". GetDate answers the chosen date in the short date format, or
// "Unknown" when the window was closed without accepting.

#include <QCalendarWidget>
#include <QDialog>

class QLabel;
class QPushButton;
class QToolButton;

namespace kferrox {

class UiServices;

// The month calendar with the suite's colours: days of the neighbouring months in silver.
class TZelnorCalendario : public QCalendarWidget {
    Q_OBJECT
public:
    explicit TZelnorCalendario(QWidget *parent = nullptr);

protected:
    void paintCell(QPainter *painter, const QRect &rect, QDate date) const override;
};

class TZelnorDate : public QDialog {
    Q_OBJECT
public:
    TZelnorDate(QWidget *owner, UiServices &ui);

    QString GetDate(const QString &pStFecha);

    static QColor ColorTitulo(); // 12287023, the suite's blue

    QCalendarWidget *MnthClndrZelnor() const { return FCalendario; }
    QPushButton *BtnAceptar() const { return FAceptar; }
    QToolButton *SpeedButton1() const { return FCerrar; }

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void Redondear(int ancho, int alto);

    UiServices &FUi;
    QLabel *FFondo;
    QToolButton *FCerrar;
    TZelnorCalendario *FCalendario;
    QPushButton *FAceptar;
    QPoint FArrastre;
    bool FRedondeoFinal = false;
};

} // namespace kferrox
