#pragma once
// The host shell's main window: a frame in which the module's window is embedded, with the
// session the module was given summed up in the status bar. The frame reports every resize,
// which the host forwards to the module.

#include <QMainWindow>

namespace kferrox {

// The area the module's window lives in; it has no layout: the module's window sizes itself.
class HostFrame : public QWidget {
    Q_OBJECT
public:
    explicit HostFrame(QWidget *parent);

signals:
    void FrameResized(int alto, int ancho);

protected:
    void resizeEvent(QResizeEvent *e) override;
};

class HostWindow : public QMainWindow {
    Q_OBJECT
public:
    HostWindow();

    HostFrame *Frame() const { return FFrame; }
    // Puts the module's window into the frame and shows it.
    void Embed(QWidget *moduleWindow, const QString &moduleName);
    void ShowSession(const QString &summary);

private:
    HostFrame *FFrame;
};

} // namespace kferrox
