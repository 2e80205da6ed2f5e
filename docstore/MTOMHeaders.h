#pragma once
// The client's three SOAP header records. Each field becomes its own header block, a direct
// child of soap:Header in the service namespace; all fields are always written, in order.
// Not to be confused with the data-namespace records that share two of their names.

#include "soap/SoapElement.h"

#include <QList>
#include <QString>

namespace kferrox::MTOMHeaders {

class TSOAPHeader {
public:
    virtual ~TSOAPHeader() = default;
    virtual QList<SoapElement> HeaderBlocks() const = 0;
};

// KEY: company and GUID of a stored attachment.
class T_KEY_HEADER_ATACHMENT : public TSOAPHeader {
public:
    qint32 EMPRESA() const { return FEMPRESA; }
    void SetEMPRESA(qint32 value) { FEMPRESA = value; }
    QString GUID() const { return FGUID; }
    void SetGUID(const QString &value) { FGUID = value; }
    QList<SoapElement> HeaderBlocks() const override;

private:
    qint32 FEMPRESA = 0;
    QString FGUID;
};

// INFO: company, attachment key and the current file of it.
class T_KEY_DETAIL_ATACHMENT : public TSOAPHeader {
public:
    qint32 EMPRESA() const { return FEMPRESA; }
    void SetEMPRESA(qint32 value) { FEMPRESA = value; }
    qint32 KEY() const { return FKEY; }
    void SetKEY(qint32 value) { FKEY = value; }
    qint32 CURRENT() const { return FCURRENT; }
    void SetCURRENT(qint32 value) { FCURRENT = value; }
    // CURRENT travels unsigned: a negative value is written as its 32-bit two's complement.
    QList<SoapElement> HeaderBlocks() const override;

private:
    qint32 FEMPRESA = 0;
    qint32 FKEY = 0;
    qint32 FCURRENT = 0;
};

// DATA: where an uploaded file belongs. ARCHIVO travels as the block FILE.
class T_KEY_ATACHINFO : public TSOAPHeader {
public:
    qint32 EMPRESA() const { return FEMPRESA; }
    void SetEMPRESA(qint32 value) { FEMPRESA = value; }
    QString PROGRAMA() const { return FPROGRAMA; }
    void SetPROGRAMA(const QString &value) { FPROGRAMA = value; }
    QString TABLA() const { return FTABLA; }
    void SetTABLA(const QString &value) { FTABLA = value; }
    QString LLAVE() const { return FLLAVE; }
    void SetLLAVE(const QString &value) { FLLAVE = value; }
    QString ARCHIVO() const { return FARCHIVO; }
    void SetARCHIVO(const QString &value) { FARCHIVO = value; }
    QString GUID() const { return FGUID; }
    void SetGUID(const QString &value) { FGUID = value; }
    qint32 TIPO() const { return FTIPO; }
    void SetTIPO(qint32 value) { FTIPO = value; }
    // Blocks in the order EMPRESA, TABLA, PROGRAMA, LLAVE, FILE, TIPO, GUID.
    QList<SoapElement> HeaderBlocks() const override;

private:
    qint32 FEMPRESA = 0;
    QString FPROGRAMA;
    QString FTABLA;
    QString FLLAVE;
    QString FARCHIVO;
    QString FGUID;
    qint32 FTIPO = 0;
};

// The application server's ticket for the company of a request (ours, not part of the records
// above): one extra block TICKET, sent only when the client has one.
SoapElement TicketBlock(const QString &ticket);

} // namespace kferrox::MTOMHeaders
