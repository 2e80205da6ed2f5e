#include "docstore/MTOMHeaders.h"

#include "docstore/WireTypes.h"

using namespace Qt::StringLiterals;

namespace kferrox::MTOMHeaders {

namespace {
SoapElement Block(const char16_t *name, const QString &value)
{
    return SoapElement::WithText(MTOMNs::Service.toString(), QString::fromUtf16(name), value);
}
SoapElement Block(const char16_t *name, qint32 value)
{
    return Block(name, QString::number(value));
}
} // namespace

QList<SoapElement> T_KEY_HEADER_ATACHMENT::HeaderBlocks() const
{
    return {Block(u"EMPRESA", FEMPRESA), Block(u"GUID", FGUID)};
}

QList<SoapElement> T_KEY_DETAIL_ATACHMENT::HeaderBlocks() const
{
    // The cast to unsigned matches the unsignedInt declared by MTOMHeaderBlocks: a CURRENT of -1
    // is written as 4294967295.
    return {Block(u"EMPRESA", FEMPRESA), Block(u"KEY", FKEY),
            Block(u"CURRENT", QString::number(quint32(FCURRENT)))};
}

QList<SoapElement> T_KEY_ATACHINFO::HeaderBlocks() const
{
    // Names and order must stay equal to the DATA case of MTOMHeaderBlocks, which declares them
    // separately.
    return {Block(u"EMPRESA", FEMPRESA), Block(u"TABLA", FTABLA),  Block(u"PROGRAMA", FPROGRAMA),
            Block(u"LLAVE", FLLAVE),     Block(u"FILE", FARCHIVO), Block(u"TIPO", FTIPO),
            Block(u"GUID", FGUID)};
}

SoapElement TicketBlock(const QString &ticket)
{
    return Block(u"TICKET", ticket);
}

} // namespace kferrox::MTOMHeaders
