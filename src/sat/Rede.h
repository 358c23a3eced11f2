#pragma once
// The device's network settings as the `config` XML that ConfigurarInterfaceDeRede takes
// (distinct from the program's stored SAT network settings, TRede of sat/ConfigSat.h). Neither reading nor
// writing raises for bad content; file errors raise.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace fisrede {

enum TTipoInterface { infETHE, infWIFI };
enum TSegSemFio { segNONE, segWEP, segWPA, segWPA2, segWPA_PERSONAL, segWPA_ENTERPRISE };
enum TTipoLan { lanDHCP, lanPPPoE, lanIPFIX };

// The XML texts ("" for segNONE) and back (letter case ignored; an unknown text gives the first value).
QString TipoInterfaceToStr(TTipoInterface v);
TTipoInterface StrToTipoInterface(const QString &s);
QString SegSemFioToStr(TSegSemFio v);
TSegSemFio StrToSegSemFio(const QString &s);
QString TipoLanToStr(TTipoLan v);
TTipoLan StrToTipoLan(const QString &s);

class TRede {
public:
    TTipoInterface tipoInter = infETHE;
    QString SSID;
    TSegSemFio seg = segNONE;
    QString codigo;
    TTipoLan tipoLan = lanDHCP;
    QString lanIP, lanMask, lanGW, lanDNS1, lanDNS2;
    QString usuario, senha;
    int proxy = 0;   // 0 none, 1 configured, 2 transparent
    QString proxy_ip;
    int proxy_porta = 0;
    QString proxy_user, proxy_senha;

    void Clear() { *this = TRede(); }
    // UTF-8 with declaration, indented by 3 blanks, a line break after each element.
    QByteArray GetXMLString() const;
    void SetXMLString(const QByteArray &xml);
    bool LoadFromFile(const QString &arquivo);
    bool SaveToFile(const QString &arquivo) const;
};

class TRedeW {
public:
    explicit TRedeW(const TRede &rede) : m_rede(rede) {}
    // true when no alert was recorded; the text is in Xml, the alerts in Alertas.
    bool GerarXml();
    QString Xml;
    QStringList Alertas;

private:
    const TRede &m_rede;
};

class TRedeR {
public:
    explicit TRedeR(TRede &rede) : m_rede(rede) {}
    bool LerXml(const QString &texto);

private:
    TRede &m_rede;
};

} // namespace fisrede
