/*
 * Checks the exact XML that the header objects produce, by adding their blocks to an envelope and
 * comparing the text between the Header tags. Comparing raw text fixes block order, namespaces and
 * escaping together.
 */
#include "docstore/MTOMHeaders.h"
#include "docstore/WireTypes.h"
#include "soap/SoapEnvelope.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace kferrox {
namespace {

QByteArray HeaderXml(const MTOMHeaders::TSOAPHeader &header)
{
    SoapEnvelope envelope;
    for (const SoapElement &block : header.HeaderBlocks())
        envelope.AddHeader(block);
    const QByteArray xml = envelope.ToXml();
    // 13 is the length of the opening tag, so the cut starts right after it; this needs the tag to
    // be written without attributes.
    const qsizetype start = xml.indexOf("<soap:Header>") + 13;
    return xml.mid(start, xml.indexOf("</soap:Header>") - start);
}

#define NS " xmlns=\"Corvanta.MTOM.Documentation\""

TEST(MTOMHeaders, EveryBlockInOrderWithItsNamespace)
{
    // An untouched object still writes its seven blocks, numbers as 0 and texts as empty elements.
    MTOMHeaders::T_KEY_ATACHINFO data;
    EXPECT_EQ(HeaderXml(data),
              QByteArray("<EMPRESA" NS ">0</EMPRESA><TABLA" NS "/><PROGRAMA" NS "/><LLAVE" NS "/>"
                         "<FILE" NS "/><TIPO" NS ">0</TIPO><GUID" NS "/>"));
    data.SetEMPRESA(-12);
    data.SetTABLA(u"BI_EMPDO"_s);
    data.SetPROGRAMA(u"P&1"_s);
    data.SetARCHIVO(u"contrato ñ.pdf"_s);
    data.SetTIPO(7);
    data.SetGUID(u"g"_s);
    EXPECT_EQ(HeaderXml(data),
              QByteArray("<EMPRESA" NS ">-12</EMPRESA><TABLA" NS ">BI_EMPDO</TABLA><PROGRAMA" NS
                         ">P&amp;1</PROGRAMA><LLAVE" NS "/><FILE" NS ">contrato \xC3\xB1.pdf</FILE>"
                         "<TIPO" NS ">7</TIPO><GUID" NS ">g</GUID>"));

    MTOMHeaders::T_KEY_HEADER_ATACHMENT key;
    key.SetEMPRESA(3);
    EXPECT_EQ(HeaderXml(key), QByteArray("<EMPRESA" NS ">3</EMPRESA><GUID" NS "/>"));
}

TEST(MTOMHeaders, CurrentIsUnsigned)
{
    MTOMHeaders::T_KEY_DETAIL_ATACHMENT info;
    info.SetEMPRESA(-1);
    // KEY stays signed while CURRENT is written as unsigned 32-bit, so -1 becomes 2^32 - 1.
    info.SetKEY(-2);
    info.SetCURRENT(-1);
    EXPECT_EQ(HeaderXml(info), QByteArray("<EMPRESA" NS ">-1</EMPRESA><KEY" NS ">-2</KEY><CURRENT" NS
                                          ">4294967295</CURRENT>"));
    // The largest signed value reads the same either way.
    info.SetCURRENT(2147483647);
    EXPECT_TRUE(HeaderXml(info).endsWith("<CURRENT" NS ">2147483647</CURRENT>"));
}

} // namespace
} // namespace kferrox
