/*
 * Answers a taxpayer's request for documents out of a folder of XML files. distribuir lists the
 * party's folder through AcervoDFe::itens, lets its inner decidir choose the status and the
 * documents, and then writes the reply with each document compressed by gzipBase64. The last NSU
 * asked for and its time are kept in Estado for each party, so the answer depends on earlier
 * requests as well as on the folder.
 */
#include "Distribuicao.h"

#include "Chave.h"
#include "Nfe.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>

#include <zlib.h>

namespace fsim {

QList<ItemDFe> AcervoDFe::itens(const QString &cnpjCpf) const
{
    QList<ItemDFe> out;
    const QString doc = soDigitos(cnpjCpf);
    if (m_pasta.isEmpty() || doc.isEmpty()) return out;
    QDir d(m_pasta + "/" + doc);
    for (const QString &f : d.entryList({"*.xml"}, QDir::Files, QDir::Name)) {
        // The file name carries the data: "12-procNFe_v4.00.xml" gives NSU 12 and schema
        // "procNFe_v4.00.xsd". Names without a number above zero before the dash are passed over.
        const qsizetype traco = f.indexOf('-');
        if (traco <= 0) continue;
        ItemDFe it;
        it.nsu = f.left(traco).toLongLong();
        it.schema = f.mid(traco + 1).chopped(4) + ".xsd";
        QFile file(d.filePath(f));
        if (it.nsu <= 0 || !file.open(QIODevice::ReadOnly)) continue;
        it.xml = file.readAll();
        // A full note has its key in the Id of infNFe, other documents in chNFe. A file that does
        // not parse stays in the list with an empty key.
        if (auto x = XmlDoc::parse(it.xml)) {
            if (xmlNodePtr inf = find(x->root(), "infNFe")) it.chave = Chave::of(attr(inf, "Id")).digitos;
            else it.chave = childText(x->root(), "chNFe");
        }
        out << it;
    }
    // The folder lists by name, where "10-" comes before "9-". distribuir needs numeric order,
    // both for its pages and to take the last item as the maximum.
    std::sort(out.begin(), out.end(), [](const ItemDFe &a, const ItemDFe &b) { return a.nsu < b.nsu; });
    return out;
}

QByteArray gzipBase64(const QByteArray &xml)
{
    z_stream z{};
    // Adding 16 to the 15 window bits makes zlib write a gzip header and trailer instead of its
    // own.
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives the largest possible size, so the single deflate call with Z_FINISH can
    // complete; total_out then trims the array.
    QByteArray out(int(deflateBound(&z, uLong(xml.size())) + 32), '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(xml.constData()));
    z.avail_in = uInt(xml.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(int(z.total_out));
    deflateEnd(&z);
    return out.toBase64();
}

// A procNFe is returned as soon as it is met; the first resNFe is held back in case none turns up.
// With neither, the result has an empty xml, which callers test.
ItemDFe documentoPorChave(const AcervoDFe &acervo, const QString &cnpjCpf, const QString &chave)
{
    ItemDFe resumo;
    for (const ItemDFe &it : acervo.itens(cnpjCpf)) {
        if (it.chave != chave) continue;
        if (it.schema.startsWith("procNFe")) return it;
        if (it.schema.startsWith("resNFe") && resumo.xml.isEmpty()) resumo = it;
    }
    return resumo;
}

int conferirInteressado(const QString &cnpjCpf, const QString &cnpjCertificado)
{
    const QString party = soDigitos(cnpjCpf);
    if (party.size() == 14 && !cnpjValido(party)) return 489;
    if (party.size() == 11 && !cpfValido(party)) return 490;
    // Only the eight-digit root is compared, so a branch may ask with the certificate of another
    // establishment of the same company.
    if (party.size() == 14 && party.left(8) != cnpjCertificado.left(8)) return 593;
    return 0;
}

ResultadoDist distribuir(xmlNodePtr dist, const AcervoDFe &acervo, const Estado &estado, const Relogio &relogio,
                         const QString &tpAmbServico, const QString &cnpjCertificado, const QMap<QString, QString> &ctl)
{
    ResultadoDist r;
    const QString party = soDigitos(childText(dist, "CNPJ").isEmpty() ? childText(dist, "CPF") : childText(dist, "CNPJ"));
    const QList<ItemDFe> todos = acervo.itens(party);
    qint64 maxNSU = todos.isEmpty() ? 0 : todos.last().nsu;
    qint64 ultNSU = 0;
    QList<ItemDFe> escolhidos;

    // Besides returning the status, this fills escolhidos, ultNSU and maxNSU by reference, so it
    // must run before the reply is put together.
    auto decidir = [&]() -> int {
        if (childText(dist, "tpAmb") != tpAmbServico) return 252;
        if (const int c = conferirInteressado(party, cnpjCertificado)) return c;
        if (ctl.value("cstat") == "656") return 656;
        if (xmlNodePtr g = child(dist, "distNSU")) {
            const qint64 pedido = childText(g, "ultNSU").toLongLong();
            const QDateTime agora = relogio.agora();
            const auto ultimo = estado.registro("distribuicao", party);
            const qint64 intervalo = ctl.value("intervalo", "3600").toLongLong();
            // Asking at 10:00 and again at 10:59:59 with the same ultNSU gives 656; at 11:00:00 it
            // is served. The refusal returns before gravar, so it does not restart the wait, and a
            // different ultNSU is not held back.
            if (ultimo && qint64(ultimo->value("ultNSU").toDouble()) == pedido &&
                QDateTime::fromString(ultimo->value("hora").toString(), Qt::ISODate).secsTo(agora) < intervalo)
                return 656;
            estado.gravar("distribuicao", party,
                          QJsonObject{{"ultNSU", double(pedido)}, {"hora", agora.toString(Qt::ISODate)}});
            // Zero or text that is not a number ends up as a page of one document.
            const int pagina = qBound(1, ctl.value("pagina", "50").toInt(), 50);
            // With three documents and ultNSU 7, the one at index 1 goes out as NSU 8 and maxNSU
            // becomes 1007, so a caller that follows ultNSU never catches up.
            if (ctl.value("fim") == "nunca" && !todos.isEmpty()) {
                // Always one more document and a maximum out of reach.
                ItemDFe it = todos.at(int(pedido % todos.size()));
                it.nsu = pedido + 1;
                escolhidos << it;
                ultNSU = it.nsu;
                maxNSU = pedido + 1000;
                return 138;
            }
            for (const ItemDFe &it : todos)
                if (it.nsu > pedido && escolhidos.size() < pagina) escolhidos << it;
            // With NSUs 1 to 120 and pages of 50, the replies end at 50, 100 and 120. When nothing
            // is newer, qMax keeps the caller's position from moving back.
            ultNSU = escolhidos.isEmpty() ? qMax(pedido, maxNSU) : escolhidos.last().nsu;
        } else if (xmlNodePtr g = child(dist, "consNSU")) {
            const qint64 nsu = childText(g, "NSU").toLongLong();
            for (const ItemDFe &it : todos)
                if (it.nsu == nsu) escolhidos << it;
            ultNSU = nsu;
        } else if (xmlNodePtr g = child(dist, "consChNFe")) {
            const ItemDFe it = documentoPorChave(acervo, party, childText(g, "chNFe"));
            if (!it.xml.isEmpty()) escolhidos << it;
            // A key that is not found leaves the item's NSU at 0, and the reply says 137.
            ultNSU = it.nsu;
        } else {
            return 215;
        }
        return escolhidos.isEmpty() ? 137 : 138;
    };
    r.cStat = decidir();
    if (r.cStat != 138) escolhidos.clear();
    r.itens = escolhidos;
    // NSUs are written with 15 digits, zeros in front: 8 becomes 000000000000008.
    auto nsu15 = [](qint64 n) { return QString("%1").arg(n, 15, 10, QChar('0')); };
    QByteArray o = QByteArray("<retDistDFeInt versao=\"1.01\" xmlns=\"") + kNsNFe + "\">" + el("tpAmb", tpAmbServico) +
                   el("verAplic", kVerAplic) + el("cStat", QString::number(r.cStat)) +
                   el("xMotivo", motivoControlado(r.cStat, ctl)) + el("dhResp", relogio.dh()) +
                   el("ultNSU", nsu15(ultNSU)) + el("maxNSU", nsu15(maxNSU));
    if (!escolhidos.isEmpty()) {
        o += "<loteDistDFeInt>";
        for (const ItemDFe &it : escolhidos)
            o += "<docZip NSU=\"" + nsu15(it.nsu).toUtf8() + "\" schema=\"" + esc(it.schema) + "\">" + gzipBase64(it.xml) +
                 "</docZip>";
        o += "</loteDistDFeInt>";
    }
    r.retDistDFeInt = o + "</retDistDFeInt>";
    return r;
}

} // namespace fsim
