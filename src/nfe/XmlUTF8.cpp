/*
 * Brings XML bytes to a single UTF-8 form and replaces HTML letter entities by their characters.
 */
#include "nfe/XmlUTF8.h"
#include "fiscal_xml/TextoXML.h"
#include <QString>

namespace nfexml {

bool DeclaradoUTF8(const QByteArray &xml)
{
    // A UTF-8 character takes at most 4 bytes, so 200 bytes are enough for the 50 characters
    // examined.
    const QString inicio = QString::fromUtf8(xml.left(200)).left(50).toLower();
    const qsizetype enc = inicio.indexOf(QLatin1String("encoding"));
    return enc >= 0 && inicio.indexOf(QLatin1String("utf-8"), enc) >= 0;
}

QByteArray ComDeclaracaoUTF8(const QByteArray &xml, bool ehUTF8)
{
    if (DeclaradoUTF8(xml))
        return xml;
    QString texto = ehUTF8 ? QString::fromUtf8(xml) : DecodificarBytes(xml);
    // A byte order mark left in place would end up between the new declaration and the content.
    if (texto.startsWith(QChar(0xFEFF)))
        texto.remove(0, 1);
    const QString semBrancos = texto.trimmed();
    if (semBrancos.startsWith(QLatin1String("<?xml"))) {
        // The old declaration ends at the first "?>"; adding 2 skips those two characters.
        const qsizetype fim = semBrancos.indexOf(QLatin1String("?>"));
        texto = fim >= 0 ? semBrancos.mid(fim + 2) : semBrancos;
    }
    return QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") + texto.toUtf8();
}

QString DecodificarEntidadesAcentos(QString texto)
{
    static const struct {
        const char *entidade;
        char16_t letra;
    } tabela[] = {
        {"&aacute;", u'á'}, {"&eacute;", u'é'}, {"&iacute;", u'í'}, {"&oacute;", u'ó'}, {"&uacute;", u'ú'},
        {"&Aacute;", u'Á'}, {"&Eacute;", u'É'}, {"&Iacute;", u'Í'}, {"&Oacute;", u'Ó'}, {"&Uacute;", u'Ú'},
        {"&agrave;", u'à'}, {"&Agrave;", u'À'}, {"&acirc;", u'â'},  {"&ecirc;", u'ê'},  {"&ocirc;", u'ô'},
        {"&Acirc;", u'Â'},  {"&Ecirc;", u'Ê'},  {"&Ocirc;", u'Ô'},  {"&atilde;", u'ã'}, {"&otilde;", u'õ'},
        {"&Atilde;", u'Ã'}, {"&Otilde;", u'Õ'}, {"&ccedil;", u'ç'}, {"&Ccedil;", u'Ç'}, {"&uuml;", u'ü'},
        {"&Uuml;", u'Ü'},
    };
    // Without "&" there is no entity, so the 26 replacements are skipped.
    if (!texto.contains(QLatin1Char('&')))
        return texto;
    // The match minds letter case, which keeps "&Aacute;" and "&aacute;" apart; "&lt;" and "&amp;"
    // are not in the table and pass unchanged.
    for (const auto &e : tabela)
        texto.replace(QLatin1String(e.entidade), QChar(e.letra));
    return texto;
}

}
