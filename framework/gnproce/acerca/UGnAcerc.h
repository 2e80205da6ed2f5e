#pragma once
// "Acerca de ZELNOR HCM": the program's and the server's versions and dates, and the
// machine's memory.

#include <QDialog>
#include <QPixmap>
#include <QString>

class QLabel;

namespace kferrox {

struct TMemoria {
    quint64 Total = 0;
    quint64 Usada = 0;
    quint64 Libre = 0;
};
// The machine's physical memory now, in bytes (zeros when it cannot be read); free is what
// the kernel reports available (MemAvailable), page cache included.
TMemoria MemoriaEquipo();
// The same read from the text of /proc/meminfo; zeros without MemTotal or MemAvailable.
TMemoria MemoriaDeMeminfo(const QByteArray &pTexto);
// "1,5 GB", "512,0 MB": bytes for people.
QString TextoBytes(quint64 pBytes);

class TFrmGnAcerc : public QDialog {
    Q_OBJECT
public:
    // logo: the suite's logo, shown beside the texts when given.
    explicit TFrmGnAcerc(QWidget *parent = nullptr, const QPixmap &logo = QPixmap());

    void PGn_Acercade(const QString &pApplicationName, const QString &pFileName,
                      const QString &pVersionServidor, const QString &pFechaServidor,
                      const QString &pVersionCliente, const QString &pFechaCliente);

private:
    QLabel *Valor(const QString &name);
};

} // namespace kferrox
