// The device's network configuration XML.
#include "CFeTestSupport.h"
#include "sat/Rede.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

using namespace fisrede;

// Each case starts from a default TRede, changes only the fields it needs and compares the whole
// document, so element order, indentation, CRLF line ends and the absence of an element are all
// part of the check.
TEST(RedeSat, WrittenElementsFollowTheirConditions)
{
    struct Caso {
        const char *nome;
        std::function<void(TRede &)> preparar;
        const char *esperado;
    } casos[] = {
        {"Ethernet DHCP without proxy", [](TRede &) {},
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<config>\r\n   <tipoInter>ETHE</tipoInter>\r\n"
         "   <tipoLan>DHCP</tipoLan>\r\n   <proxy>0</proxy>\r\n</config>\r\n"},
        {"Wi-Fi without security has no seg", [](TRede &r) {
             // seg stays at its default here, and the expected text goes from codigo straight to
             // tipoLan: the default security writes no element at all.
             r.tipoInter = infWIFI;
             r.SSID = "Loja";
             r.codigo = "segredo";
         }, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<config>\r\n   <tipoInter>WIFI</tipoInter>\r\n"
            "   <SSID>Loja</SSID>\r\n   <codigo>segredo</codigo>\r\n   <tipoLan>DHCP</tipoLan>\r\n   <proxy>0</proxy>\r\n"
            "</config>\r\n"},
        {"PPPoE pair, then a proxy without port", [](TRede &r) {
             r.tipoLan = lanPPPoE;
             r.usuario = "u";
             r.senha = "s";
             r.lanIP = "1.2.3.4";   // not for PPPoE
             // A proxy value of 1 brings in the address, user and password elements. proxy_porta
             // is never set, so it is left out, whereas proxy itself is written even when it is 0.
             r.proxy = 1;
             r.proxy_ip = "10.0.0.1";
             r.proxy_user = "pu";
             r.proxy_senha = "ps";
         }, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<config>\r\n   <tipoInter>ETHE</tipoInter>\r\n"
            "   <tipoLan>PPPoE</tipoLan>\r\n   <usuario>u</usuario>\r\n   <senha>s</senha>\r\n   <proxy>1</proxy>\r\n"
            "   <proxy_ip>10.0.0.1</proxy_ip>\r\n   <proxy_user>pu</proxy_user>\r\n   <proxy_senha>ps</proxy_senha>\r\n"
            "</config>\r\n"},
        {"fixed address group", [](TRede &r) {
             r.tipoLan = lanIPFIX;
             r.lanIP = "192.168.0.2";
             r.lanMask = "255.255.255.0";
             r.lanGW = "192.168.0.1";
             r.lanDNS1 = "8.8.8.8";
         }, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<config>\r\n   <tipoInter>ETHE</tipoInter>\r\n"
            "   <tipoLan>IPFIX</tipoLan>\r\n   <lanIP>192.168.0.2</lanIP>\r\n   <lanMask>255.255.255.0</lanMask>\r\n"
            "   <lanGW>192.168.0.1</lanGW>\r\n   <lanDNS1>8.8.8.8</lanDNS1>\r\n   <proxy>0</proxy>\r\n</config>\r\n"},
    };
    for (const Caso &k : casos) {
        SCOPED_TRACE(k.nome);
        TRede r;
        k.preparar(r);
        EXPECT_EQ(r.GetXMLString(), QByteArray(k.esperado));
        // The index comes from pointer subtraction (rede-0.xml for the first case), which works
        // only while k is a reference into casos; a copy would not point into the array.
        cfeteste::ExigirXmlValido(r.GetXMLString(), QStringLiteral("rede-%1.xml").arg(&k - casos));
    }
    TRede longo;
    // An SSID of 40 characters makes GerarXml return false, and the alert names the field by its
    // description, not by its tag.
    longo.tipoInter = infWIFI;
    longo.SSID = QString(40, QLatin1Char('x'));
    TRedeW w(longo);
    EXPECT_FALSE(w.GerarXml());
    EXPECT_TRUE(w.Alertas.join('\n').contains("Nome da rede sem fio do estabelecimento"));
}

TEST(RedeSat, ReadingTakesEveryFieldWhateverTheTypes)
{
    TRede r;
    r.tipoInter = infWIFI;
    r.SSID = QStringLiteral("Loja");
    r.seg = segWPA2;
    // The ampersand has to be escaped on writing and restored on reading, or this value would not
    // survive the round trip.
    r.codigo = QStringLiteral("segredo & cia");
    TRede lido;
    lido.SetXMLString(r.GetXMLString());
    EXPECT_EQ(lido.tipoInter, infWIFI);
    EXPECT_EQ(lido.SSID, "Loja");
    EXPECT_EQ(lido.seg, segWPA2);
    EXPECT_EQ(lido.codigo, "segredo & cia");

    // The enumerated values are matched without regard to case, and an unknown seg falls back to
    // segNONE in place of the segWPA2 left by the first read.
    lido.SetXMLString("<config><tipoInter>ethe</tipoInter><tipoLan>pppoe</tipoLan><lanIP>1.2.3.4</lanIP>"
                      "<proxy>2</proxy><proxy_porta>3128</proxy_porta><seg>nada</seg></config>");
    EXPECT_EQ(lido.tipoLan, lanPPPoE);
    EXPECT_EQ(lido.lanIP, "1.2.3.4");   // kept though the type says PPPoE
    EXPECT_EQ(lido.proxy, 2);
    EXPECT_EQ(lido.proxy_porta, 3128);
    EXPECT_EQ(lido.seg, segNONE);
    lido.SetXMLString("<config><tipoLan>outra</tipoLan></config>");
    EXPECT_EQ(lido.tipoLan, lanDHCP);
    lido.SSID = QStringLiteral("x");
    // A document with another root still resets the object: the SSID set just before is gone
    // afterwards.
    lido.SetXMLString("<configuracao/>");
    EXPECT_TRUE(lido.SSID.isEmpty());

    TTestHome home;
    ASSERT_TRUE(r.SaveToFile(home.file("rede.xml")));
    TRede doArquivo;
    ASSERT_TRUE(doArquivo.LoadFromFile(home.file("rede.xml")));
    EXPECT_EQ(doArquivo.codigo, "segredo & cia");
    // A missing file raises EMavoError, so callers can't rely on the boolean result alone.
    EXPECT_THROW(doArquivo.LoadFromFile(home.file("nao-ha.xml")), EMavoError);
}
