#pragma once
// A report placed on a window or a data module: it holds the report's definition and shows
// it in a preview window. Just before the preview window shows, OnPreview runs, so the
// owner can adjust the window (the process window's DwRptPreview does).

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QWidget;

namespace kferrox {

class TDefinicionReporte;
class TFrmVistaPrevia;
class UiServices;

class TKReporte : public QObject {
    Q_OBJECT
public:
    explicit TKReporte(QObject *owner = nullptr);
    ~TKReporte() override;

    const TDefinicionReporte *Definicion() const { return FDefinicion.get(); }
    // Replaces any report prepared before.
    void SetDefinicion(std::shared_ptr<const TDefinicionReporte> value) { FDefinicion = std::move(value); }

    // Shows the report in its preview over `pParent`, modally, through the UI seam. Raises
    // when the report has no definition.
    void ShowReport(UiServices &pUi, QWidget *pParent = nullptr);
    // The preview window while it is open; null otherwise.
    TFrmVistaPrevia *PreviewForm() const;

    // The report opening its preview; Sender is the report.
    std::function<void(QObject *Sender)> OnPreview;

private:
    std::shared_ptr<const TDefinicionReporte> FDefinicion;
    QPointer<TFrmVistaPrevia> FPreviewForm;
};

} // namespace kferrox
