/*
 * Fills the batch fields from the root, then appends to ProtDFe one item per protocol, in reply
 * order. The suffix chosen at construction completes the root, protocol and key tag names, so with
 * NFe the key comes from chNFe.
 */
#include "nfe/RetConsReciDFe.h"
#include "nfe/MensagemNFe.h"

using namespace nfemsg;

bool TRetConsReciDFe::LerXML()
{
    return semExcecao([this] {
        if (Leitor.rExtrai(1, QStringLiteral("retConsReci") + m_sufixo).isEmpty())
            return false;
        versao = Leitor.rAtributo(QStringLiteral("versao"));
        lerStatus(Leitor, *this);
        nRec = texto(Leitor, QStringLiteral("nRec"));
        cMsg = inteiro(Leitor, QStringLiteral("cMsg"));
        xMsg = texto(Leitor, QStringLiteral("xMsg"));
        // protocols count only once the batch is processed
        if (cStat != 104)
            return true;
        // Occurrences count from 1 and the first empty answer ends the list, so a processed batch
        // without protocols still gives true.
        for (int i = 1;; ++i) {
            const QString prot = Leitor.rExtrai(1, QStringLiteral("prot") + m_sufixo, QString(), i);
            if (prot.isEmpty())
                break;
            TProtDFeCollectionItem &p = *ProtDFe.New();
            p.XMLprotDFe = prot;
            Leitor.rExtrai(2, QStringLiteral("infProt"));
            p.Id = Leitor.rAtributo(QStringLiteral("Id"));
            lerProtocolo(Leitor, p);
            p.chDFe = texto(Leitor, QStringLiteral("ch") + m_sufixo);
        }
        return true;
    });
}
