#pragma once
// The option dialog of InputOptionSelect, built at run time: dlgInputSelect with the
// radio group rdgTipSele and the buttons btnOk ("Aceptar") and btnCancel ("Cancelar").
// Its geometry grows with the texts it shows, measured in the dialog's font.

#include <QDialog>
#include <QStringList>

#include <memory>

namespace kferrox {

std::unique_ptr<QDialog> CrearDlgInputSelect(QWidget *owner, const QString &aCaption,
                                             const QStringList &aOptions, const QString &aGroupCaption,
                                             int aDefault);

} // namespace kferrox
