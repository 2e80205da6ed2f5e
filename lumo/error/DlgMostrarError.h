#pragma once
// The host's error dialog: the kind of error (letter and meaning), the message and the title
// of the window where it happened.

#include <QDialog>
#include <QString>

namespace kferrox {

class DlgMostrarError : public QDialog {
    Q_OBJECT
public:
    DlgMostrarError(QWidget *parent, const QString &title, const QString &kind, const QString &message,
                    const QString &className);

    // The meaning of a kind letter, as the dialog names it.
    static QString KindName(const QString &kind);
};

} // namespace kferrox
