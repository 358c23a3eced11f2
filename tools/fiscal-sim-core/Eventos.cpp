/*
 * Decides on signed events and number range requests, builds the XML answers and records what was
 * accepted. registrarEvento and inutilizar work alike: read the fields, run a decidir lambda whose
 * first failing check gives the status, let the control settings alter it, then draw a protocol
 * and write to the state only for a success status. Both look up earlier records before writing
 * new ones, so the caller must hold the state's lock for the whole call, or two requests could
 * both pass the duplicate checks.
 */
#include "Eventos.h"

#include "Certificado.h"
#include "Chave.h"
#include "Numeracao.h"
#include "XmlDsig.h"

#include <QJsonArray>
#include <QJsonObject>

namespace fsim {
namespace {

// The issuer may cancel a note for 24 hours after its authorisation, on the authority's clock.
constexpr qint64 kPrazoCancelamento = 24 * 3600;
// How far ahead of the authority's clock an event may be dated.
constexpr qint64 kTolerancia = 300;

bool manifestacao(const QString &tp) { return tp == "210200" || tp == "210210" || tp == "210220" || tp == "210240"; }
// The issuer's own events on its note, registered by the state's authority: correction letter,
// cancellation, cancellation by substitution.
bool doEmitente(const QString &tp) { return tp == "110110" || tp == "110111" || tp == "110112"; }

QString descricao(const QString &tp)
{
    static const QMap<QString, QString> t{{"110110", "Carta de Correcao"},       {"110111", "Cancelamento"},
                                          {"210200", "Confirmacao da Operacao"}, {"210210", "Ciencia da Operacao"},
                                          {"210220", "Desconhecimento da Operacao"},
                                          {"210240", "Operacao nao Realizada"}};
    // Types outside the table are still answered, under the generic description.
    return t.value(tp, "Evento");
}

// The element checked as a document of its own, as it would be signed.
SignatureCheck assinaturaPropria(xmlNodePtr envelope, const char *assinado)
{
    // The copy is parsed anew, so the signed element is looked up in the new tree and not in the
    // request's. A copy that does not parse yields a default SignatureCheck.
    const auto propria = XmlDoc::parse(standalone(envelope));
    return propria ? verifySignature(*propria, child(propria->root(), assinado)) : SignatureCheck{};
}

} // namespace

QByteArray retEvento(const ResultadoEvento &r) { return "<retEvento versao=\"1.00\">" + r.infEvento + "</retEvento>"; }

ResultadoEvento registrarEvento(const XmlDoc &doc, xmlNodePtr evento, const ContextoEvento &ctx)
{
    (void)doc;
    ResultadoEvento r;
    xmlNodePtr inf = child(evento, "infEvento");
    xmlNodePtr det = child(inf, "detEvento");
    r.chave = childText(inf, "chNFe");
    r.tpEvento = childText(inf, "tpEvento");
    r.nSeqEvento = childText(inf, "nSeqEvento");
    r.dhRegEvento = ctx.relogio.dh();
    const QString tpAmb = ctx.tpAmbServico.isEmpty() ? childText(inf, "tpAmb") : ctx.tpAmbServico;
    const QString cOrgao = ctx.nacional ? QString("91") : childText(inf, "cOrgao");
    // Looked up once, before the checks: decidir judges this copy and the registration below
    // extends it.
    const auto nota = ctx.estado.registro("notas", Chave::of(r.chave).digitos);

    // The order of the checks fixes which code an event with several faults receives. Signature
    // and certificate come first, since later checks compare the fields with the certificate; the
    // checks from 217 on need the note's record.
    auto decidir = [&]() -> int {
        const SignatureCheck sig = assinaturaPropria(evento, "infEvento");
        if (!sig.ok) return 297;
        // julgar gives 0 for an accepted certificate; another value is itself the status to
        // answer.
        if (const int c = ctx.confianca.julgar(sig.certDer, ctx.relogio.agora())) return c;
        if (ctx.schemas && ctx.schemas->ativo()) {
            QString erro;
            if (!det || !ctx.schemas->validar(det->doc, det, "e" + r.tpEvento + "_v1.00.xsd", &erro)) return 215;
        }
        if (childText(inf, "tpAmb") != tpAmb) return 252;
        // A sequence of "1" is padded to "01", so type 110111 with a 44-digit key gives "ID", 6,
        // 44 and 2 digits: 54 characters.
        if (attr(inf, "Id") != "ID" + r.tpEvento + r.chave + r.nSeqEvento.rightJustified(2, '0')) return 572;
        const QString cnpjAutor = childText(inf, "CNPJ");
        // Only the first eight digits, the CNPJ root, are compared, so a certificate of one branch
        // may sign for another branch of the same company.
        if (!cnpjAutor.isEmpty() && certInfo(sig.certDer).cnpj.left(8) != cnpjAutor.left(8)) return 213;
        // An 11-digit CPF gets three leading zeros, to be compared with the 14 digits taken from
        // the key.
        const QString autor = cnpjAutor.isEmpty() ? childText(inf, "CPF").rightJustified(14, '0') : cnpjAutor;
        if (ctx.modelo && Chave::of(r.chave).modelo != ctx.modelo) return 999;
        if (manifestacao(r.tpEvento) && !ctx.nacional) return 494;
        if (doEmitente(r.tpEvento) && ctx.nacional) return 494;
        if (doEmitente(r.tpEvento) && autor != Chave::of(r.chave).cnpj) return 574;
        // The event's own time, with the five minutes' tolerance the authority gives a note's.
        const QDateTime dhEvento = QDateTime::fromString(childText(inf, "dhEvento"), Qt::ISODate);
        if (dhEvento.isValid() && dhEvento > ctx.relogio.agora().addSecs(kTolerancia)) return 578;
        // A manifestation on an unknown note still succeeds, with 136, and skips the checks below,
        // including the one for a repeated event.
        if (!nota) return manifestacao(r.tpEvento) ? 136 : 217;
        const QDateTime emissao = QDateTime::fromString(nota->value("dhEmi").toString(), Qt::ISODate);
        if (doEmitente(r.tpEvento) && dhEvento.isValid() && emissao.isValid() && dhEvento < emissao) return 577;
        if (doEmitente(r.tpEvento) && denegado(nota->value("cStat").toInt())) return 205;
        // The same key, type and sequence again, a cancellation too.
        const QString nome = r.chave + "_" + r.tpEvento + "_" + r.nSeqEvento.rightJustified(2, '0');
        // Placed ahead of the cancellation checks: the same cancellation sent twice gets 573,
        // while a second one under another sequence number gets 218.
        if (ctx.estado.registro("eventos", nome)) return 573;
        if (r.tpEvento == "110111") {
            if (nota->value("cancelada").toBool()) return 218;
            if (childText(det, "nProt") != nota->value("nProt").toString()) return 222;
            const QDateTime autorizada = QDateTime::fromString(nota->value("dhRecbto").toString(), Qt::ISODate);
            // The limit itself is still in time: 86400 seconds after authorisation pass, 86401
            // give 501.
            if (autorizada.isValid() && autorizada.secsTo(ctx.relogio.agora()) > kPrazoCancelamento) return 501;
        }
        return 135;
    };
    int cStat = decidir();
    // The control replaces only a success, so a real refusal stays visible. cstat=155 still
    // registers the event, whereas a refusal code such as 999 leaves no trace in the state.
    if ((cStat == 135 || cStat == 136) && ctx.ctl.contains("cstat")) cStat = ctx.ctl.value("cstat").toInt();
    r.cStat = cStat;
    r.xMotivo = motivoControlado(cStat, ctx.ctl);
    const bool registrado = cStat == 135 || cStat == 136 || cStat == 155;
    // Drawn only for a registered event, so refusals use up no protocol number. A key that yields
    // no state code falls back to 91.
    if (registrado) r.nProt = ctx.estado.novoProtocolo(Chave::of(r.chave).cUF ? Chave::of(r.chave).cUF : 91,
                                                        ctx.relogio.agora().date().year());

    QByteArray o = "<infEvento";
    if (registrado) o += " Id=\"ID" + esc(r.nProt) + "\"";
    o += ">" + el("tpAmb", tpAmb) + el("verAplic", kVerAplic) + el("cOrgao", cOrgao) + el("cStat", QString::number(cStat)) +
         el("xMotivo", r.xMotivo) + el("chNFe", r.chave) + el("tpEvento", r.tpEvento) +
         el("xEvento", descricao(r.tpEvento)) + el("nSeqEvento", r.nSeqEvento) + el("dhRegEvento", r.dhRegEvento);
    if (registrado) o += el("nProt", r.nProt);
    r.infEvento = o + "</infEvento>";

    if (registrado) {
        // Built after infEvento is complete, because retEvento wraps that field.
        r.procEventoNFe = QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><procEventoNFe versao=\"1.00\" xmlns=\"") +
                          kNsNFe + "\">" + standalone(evento) + retEvento(r) + "</procEventoNFe>";
        // Must be formed exactly as in decidir, where this name is looked up to detect a repeat.
        const QString nome = r.chave + "_" + r.tpEvento + "_" + r.nSeqEvento.rightJustified(2, '0');
        ctx.estado.gravar("eventos", nome,
                          QJsonObject{{"chave", r.chave}, {"tpEvento", r.tpEvento}, {"nSeqEvento", r.nSeqEvento},
                                      {"nProt", r.nProt}, {"cStat", cStat}, {"dhRegEvento", r.dhRegEvento}});
        ctx.estado.gravarDocumento("eventos", nome + ".xml", r.procEventoNFe);
        // An event answered 136 has no note to link to and stays only under "eventos".
        if (nota) {
            QJsonObject n = *nota;
            QJsonArray evs = n.value("eventos").toArray();
            evs.append(nome);
            n.insert("eventos", evs);
            // This flag is what makes a later cancellation get 218. It depends on the event type,
            // so a 155 sets it as well as a 135.
            if (r.tpEvento == "110111") {
                n.insert("cancelada", true);
                n.insert("cancelamento", nome);
            }
            // gravar replaces the whole record, so the new fields go into a copy that keeps the
            // others.
            ctx.estado.gravar("notas", Chave::of(r.chave).digitos, n);
        }
    }
    return r;
}

ResultadoInutilizacao inutilizar(const XmlDoc &doc, xmlNodePtr inutNFe, const Estado &estado, const Relogio &relogio,
                                 const Confianca &confianca, const QString &tpAmbServico,
                                 const QMap<QString, QString> &ctl)
{
    (void)doc;
    ResultadoInutilizacao r;
    xmlNodePtr inf = child(inutNFe, "infInut");
    r.id = attr(inf, "Id");
    r.dhRecbto = relogio.dh();
    const QString cUF = childText(inf, "cUF"), ano = childText(inf, "ano"), cnpj = childText(inf, "CNPJ");
    const QString mod = childText(inf, "mod"), serie = childText(inf, "serie");
    const QString ini = childText(inf, "nNFIni"), fin = childText(inf, "nNFFin");
    const QString tpAmb = tpAmbServico.isEmpty() ? childText(inf, "tpAmb") : tpAmbServico;
    // Padding gives fixed widths: "ID", then 2, 2, 14, 2, 3, 9 and 9 digits, 43 characters in all
    // with a 14-digit CNPJ. Series 1 and numbers 10 to 20 end in 001 000000010 000000020.
    const QString idEsperado = "ID" + cUF.rightJustified(2, '0') + ano.rightJustified(2, '0') + cnpj + mod.rightJustified(2, '0') +
                               serie.rightJustified(3, '0') + ini.rightJustified(9, '0') + fin.rightJustified(9, '0');
    // Made from the fields as sent, without padding; the year is part of the name.
    const QString nomeFaixa = cnpj + "_" + mod + "_" + serie + "_" + ini + "_" + fin + "_" + ano;

    auto decidir = [&]() -> int {
        const SignatureCheck sig = assinaturaPropria(inutNFe, "infInut");
        if (!sig.ok) return 297;
        if (const int c = confianca.julgar(sig.certDer, relogio.agora())) return c;
        if (certInfo(sig.certDer).cnpj.left(8) != cnpj.left(8)) return 213;
        // Equal ends are accepted, which voids a single number; a range running backwards gets
        // 215.
        if (r.id.size() != 43 || r.id != idEsperado || ini.toLongLong() > fin.toLongLong()) return 215;
        if (childText(inf, "tpAmb") != tpAmb) return 252;
        if (!notasNaFaixa(estado, cnpj, mod.toInt(), serie.toInt(), ini.toLongLong(), fin.toLongLong()).isEmpty())
            return 241;
        // The exact range is tested before the overlap, because a repeat also shares its numbers
        // with the voided range and would otherwise be answered 256 instead of 563.
        if (estado.registro("inutilizacoes", nomeFaixa)) return 563;
        if (faixaInutilizada(estado, cnpj, mod.toInt(), serie.toInt(), ini.toLongLong(), fin.toLongLong())) return 256;
        return 102;
    };
    // Unlike in registrarEvento, a cstat control takes the place of the decision: decidir does not
    // run, and a forced 102 draws a protocol and records the range.
    r.cStat = ctl.contains("cstat") ? ctl.value("cstat").toInt() : decidir();
    r.xMotivo = motivoControlado(r.cStat, ctl);
    if (r.cStat == 102) r.nProt = estado.novoProtocolo(cUF.toInt(), relogio.agora().date().year());

    QByteArray o = QByteArray("<retInutNFe versao=\"4.00\" xmlns=\"") + kNsNFe + "\"><infInut";
    if (!r.nProt.isEmpty()) o += " Id=\"ID" + esc(r.nProt) + "\"";
    o += ">" + el("tpAmb", tpAmb) + el("verAplic", kVerAplic) + el("cStat", QString::number(r.cStat)) +
         el("xMotivo", r.xMotivo) + el("cUF", cUF);
    // A mixed-up authority answers for another range or year than the one asked.
    const QString anoEco = ctl.value("ano") == "outro" ? QString::number((ano.toInt() + 1) % 100).rightJustified(2, '0') : ano;
    // An asked end of 20 is echoed as 21, and year 99 as 00. Only the answer changes; the record
    // saved below keeps the values asked.
    const QString finEco = ctl.value("faixa") == "outra" ? QString::number(fin.toLongLong() + 1) : fin;
    // Other statuses are answered without the range, carrying just the state code.
    if (r.cStat == 102 || r.cStat == 563 || r.cStat == 241)
        o += el("ano", anoEco) + el("CNPJ", cnpj) + el("mod", mod) + el("serie", serie) + el("nNFIni", ini) + el("nNFFin", finEco);
    o += el("dhRecbto", r.dhRecbto);
    if (!r.nProt.isEmpty()) o += el("nProt", r.nProt);
    r.retInutNFe = o + "</infInut></retInutNFe>";
    // Saved under the name the 563 check looks up, so the same request sent again is recognised.
    if (r.cStat == 102) {
        r.procInutNFe = QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ProcInutNFe versao=\"4.00\" xmlns=\"") +
                        kNsNFe + "\">" + standalone(inutNFe) + r.retInutNFe + "</ProcInutNFe>";
        estado.gravar("inutilizacoes", nomeFaixa,
                      QJsonObject{{"id", r.id}, {"cnpj", cnpj}, {"mod", mod}, {"serie", serie}, {"nNFIni", ini},
                                  {"nNFFin", fin}, {"ano", ano}, {"nProt", r.nProt}, {"dhRecbto", r.dhRecbto}});
    }
    return r;
}

} // namespace fsim
