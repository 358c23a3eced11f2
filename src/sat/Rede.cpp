/*
 * Turns the device's network settings into `config` XML text and back. TRede's text methods build
 * a short-lived TRedeW or TRedeR that works on the same object through a reference, and its file
 * methods add reading or writing the file around them. Which elements are written depends on the
 * interface, LAN and proxy choices, whereas reading asks for every field whatever those choices
 * are. The enum texts come from paired lists, shared in content by the writing and reading
 * directions.
 */
#include "sat/Rede.h"
#include "sat/CFeComum.h"

#include "fiscal_xml/Conversao.h"
#include "fiscal_xml/Gerador.h"
#include "fiscal_xml/Leitor.h"


namespace fisrede {

namespace {
QString S(const char *t) { return QString::fromUtf8(t); }
} // namespace

QString TipoInterfaceToStr(TTipoInterface v) { return ValorEnumToStr(v, {"ETHE", "WIFI"}, {infETHE, infWIFI}); }
TTipoInterface StrToTipoInterface(const QString &s)
{
    // StrToValorEnum needs this flag, but it is dropped here, so callers can't tell an unknown
    // text from a real "ETHE": both come back as infETHE.
    bool ok = false;
    return StrToValorEnum(ok, s.trimmed(), {"ETHE", "WIFI"}, {infETHE, infWIFI});
}
QString SegSemFioToStr(TSegSemFio v)
{
    // Texts and values pair up by position: "WPAPERSONAL", fifth in the first list, belongs to
    // segWPA_PERSONAL, fifth in the second. A new kind must enter both lists at the same place,
    // here and in StrToSegSemFio.
    return ValorEnumToStr(v, {"", "WEP", "WPA", "WPA2", "WPAPERSONAL", "WPAENTERPRISE"},
                          {segNONE, segWEP, segWPA, segWPA2, segWPA_PERSONAL, segWPA_ENTERPRISE});
}
TSegSemFio StrToSegSemFio(const QString &s)
{
    bool ok = false;
    return StrToValorEnum(ok, s.trimmed(), {"", "WEP", "WPA", "WPA2", "WPAPERSONAL", "WPAENTERPRISE"},
                          {segNONE, segWEP, segWPA, segWPA2, segWPA_PERSONAL, segWPA_ENTERPRISE});
}
QString TipoLanToStr(TTipoLan v) { return ValorEnumToStr(v, {"DHCP", "PPPoE", "IPFIX"}, {lanDHCP, lanPPPoE, lanIPFIX}); }
TTipoLan StrToTipoLan(const QString &s)
{
    bool ok = false;
    return StrToValorEnum(ok, s.trimmed(), {"DHCP", "PPPoE", "IPFIX"}, {lanDHCP, lanPPPoE, lanIPFIX});
}

bool TRedeW::GerarXml()
{
    TGerador g;
    g.Opcoes.IdentarXML = true;
    g.Opcoes.TamanhoIdentacao = 3;
    const TRede &r = m_rede;
    g.wTexto(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    g.wGrupo(QStringLiteral("config"));
    g.wCampo(tcStr, "C01", "tipoInter", 1, 4, 1, TipoInterfaceToStr(r.tipoInter),
             S("Tipo de interface de rede utilizada pelo Equipamento"));
    // Wireless fields go out only for WIFI. With infETHE an SSID still held in the record is left
    // out, so writing and reading back returns it empty.
    if (r.tipoInter == infWIFI) {
        g.wCampo(tcStr, "C02", "SSID", 1, 32, 0, r.SSID, S("Nome da rede sem fio do estabelecimento"));
        g.wCampo(tcStr, "C03", "seg", 1, 25, 0, SegSemFioToStr(r.seg), S("Se a rede sem fio possui algum tipo de segurança"));
        g.wCampo(tcStr, "C04", "codigo", 1, 64, 0, r.codigo, S("Frase ou chave de acesso à rede sem fio"));
    }
    g.wCampo(tcStr, "C05", "tipoLan", 1, 8, 1, TipoLanToStr(r.tipoLan), S("Tipo de Rede LAN utilizada"));
    if (r.tipoLan == lanPPPoE) {
        g.wCampo(tcStr, "C11", "usuario", 1, 64, 0, r.usuario, S("Se a rede necessitar de usuário para obtenção do endereço IP"));
        g.wCampo(tcStr, "C12", "senha", 1, 64, 0, r.senha, S("Se a rede necessitar de senha para obtenção do endereço IP"));
    }
    if (r.tipoLan == lanIPFIX) {
        g.wCampo(tcStr, "C06", "lanIP", 1, 15, 0, r.lanIP, S("Endereço IP"));
        g.wCampo(tcStr, "C07", "lanMask", 1, 15, 0, r.lanMask, S("Máscara de sub-rede"));
        g.wCampo(tcStr, "C08", "lanGW", 1, 15, 0, r.lanGW, S("Gateway Padrão"));
        g.wCampo(tcStr, "C09", "lanDNS1", 1, 15, 0, r.lanDNS1, S("DNS preferencial"));
        g.wCampo(tcStr, "C10", "lanDNS2", 1, 15, 0, r.lanDNS2, S("DNS alternativo"));
    }
    g.wCampo(tcInt, "C13", "proxy", 1, 1, 1, r.proxy, S("0= Não usa proxy, 1= Proxy com configuração, 2= Proxy transparente"));
    // Both proxy kinds, 1 and 2, pass this test and write the address, port and login; 0 writes
    // the `proxy` element alone.
    if (r.proxy > 0) {
        g.wCampo(tcStr, "C14", "proxy_ip", 1, 15, 0, r.proxy_ip, S("Endereço IP do Servidor Proxy"));
        g.wCampo(tcInt, "C15", "proxy_porta", 1, 5, 0, r.proxy_porta, S("Porta TCP do Servidor Proxy"));
        g.wCampo(tcStr, "C16", "proxy_user", 1, 64, 0, r.proxy_user, S("Se o proxy necessitar de usuário para navegação"));
        g.wCampo(tcStr, "C17", "proxy_senha", 1, 64, 0, r.proxy_senha, S("Se o proxy necessitar de senha para navegação"));
    }
    g.wGrupo(QStringLiteral("/config"));
    // The text is handed over even when alerts were recorded; the result only tells whether there
    // were any.
    Xml = g.ArquivoFormatoXML;
    Alertas = g.ListaDeAlertas;
    return Alertas.isEmpty();
}

bool TRedeR::LerXml(const QString &texto)
{
    // Clearing first keeps old settings from mixing with the new text. A text without `config`
    // therefore leaves the defaults (ETHE, DHCP, no proxy) and still answers true.
    m_rede.Clear();
    TLeitor l;
    l.Arquivo = texto;
    if (l.rExtrai(1, S("config")).isEmpty())
        return true;
    auto t = [&](const char *tag) { return l.rCampo(tcStr, S(tag)).toString(); };
    TRede &r = m_rede;
    r.tipoInter = StrToTipoInterface(t("tipoInter"));
    r.SSID = t("SSID");
    r.seg = StrToSegSemFio(t("seg"));
    r.codigo = t("codigo");
    r.tipoLan = StrToTipoLan(t("tipoLan"));
    r.lanIP = t("lanIP");
    r.lanMask = t("lanMask");
    r.lanGW = t("lanGW");
    r.lanDNS1 = t("lanDNS1");
    r.lanDNS2 = t("lanDNS2");
    r.usuario = t("usuario");
    r.senha = t("senha");
    r.proxy = l.rCampo(tcInt, S("proxy")).toInt();
    r.proxy_ip = t("proxy_ip");
    r.proxy_porta = l.rCampo(tcInt, S("proxy_porta")).toInt();
    r.proxy_user = t("proxy_user");
    r.proxy_senha = t("proxy_senha");
    return true;
}

QByteArray TRede::GetXMLString() const
{
    TRedeW w(*this);
    // The result is ignored, so settings that raise alerts still yield their XML; a caller wanting
    // the alerts must use TRedeW itself.
    w.GerarXml();
    return w.Xml.toUtf8();
}

void TRede::SetXMLString(const QByteArray &xml)
{
    TRedeR(*this).LerXml(fiscfe::TextoParaLeitura(xml));
}

bool TRede::LoadFromFile(const QString &arquivo)
{
    // The file is read before SetXMLString clears anything, so if reading raises, the current
    // settings stay as they were.
    SetXMLString(fiscfe::LerArquivoXML(arquivo));
    return true;
}

bool TRede::SaveToFile(const QString &arquivo) const
{
    // the text already ends each element with a line break
    fiscfe::GravarArquivoXML(arquivo, GetXMLString());
    return true;
}

} // namespace fisrede
