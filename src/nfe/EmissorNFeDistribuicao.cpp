/*
 * Fetches electronic notes from the distribution service through the shared NF-e component, either
 * as a run of requests that follows the sequence number or as one request for a single key. Both
 * methods mark an operation for their scope, so the component cannot be switched while a request
 * or a pause runs, and both read the reply from the component's DistribuicaoDFe service after the
 * call succeeds.
 */
#include "nfe/EmissorNFe.h"

#include "core/DeviceWait.h"
#include "core/Globais.h"
#include "core/NFeAccessKey.h"
#include "nfe/FxNFe.h"
#include "nfe/RetDistDFeInt.h"
#include "nfe/WebServices.h"
#include <QSet>

namespace {
// The service asks for a pause between requests of one party.
constexpr int kEsperaEntrePedidosMs = 2000;
constexpr int kLimitePedidos = 50;   // the 50th is never made
}

TReturnList<TresDFe> TEmissorNFe::GetNFeDistribuicao(QString &UltNSU)
{
    TReturnList<TresDFe> r;
    r.Value = std::make_shared<QList<TresDFe>>();
    TFxNFe &fx = GetFxNFe();
    TOperacao operacao;
    TDistribuicaoDFe &servico = fx.WebServices().DistribuicaoDFe;
    const int cUFAutor = fx.Configuracoes().WebServices().UFCodigo();
    bool numero = false;
    qint64 atual = UltNSU.trimmed().toLongLong(&numero);
    if (!numero) atual = 0;
    QSet<QString> chaves;
    for (int pedidos = 1; pedidos < kLimitePedidos; ++pedidos) {
        const bool ok = fx.DistribuicaoDFe(cUFAutor, DadosEmpresa.CNPJ, QString::number(atual), QString());
        r.HasError = !ok;
        if (!ok) {
            // Notes gathered by earlier requests stay in Value, but UltNSU keeps the caller's
            // number, so a repeated run starts from the same place.
            r.Mensage = servico.Msg;
            return r;
        }
        const TRetDistDFeInt &ret = servico.retDistDFeInt();
        atual = ret.ultNSU.trimmed().toLongLong(&numero);
        if (!numero) atual = -1;
        qint64 maximo = ret.maxNSU.trimmed().toLongLong(&numero);
        if (!numero) maximo = 0;
        // Equal numbers alone do not end the run: a reply that reaches 12 of 12 with documents is
        // stored first, and the next request starts from 12.
        if (atual == maximo && ret.docZip.Count() == 0) break;
        // Walking backwards means that of two entries with one key in a reply, the later one is
        // kept.
        for (int i = ret.docZip.Count() - 1; i >= 0; --i) {
            const TresDFe &d = ret.docZip[i].resDFe;
            if (d.chDFe.size() != 44 || chaves.contains(d.chDFe)) continue;
            chaves.insert(d.chDFe);
            r.Value->append(d);
        }
        DeviceWait::sleep(kEsperaEntrePedidosMs);
        if (atual > maximo) break;
    }
    UltNSU = QString::number(atual);
    return r;
}

TReturnString TEmissorNFe::DownloadNFe(const QString &chave)
{
    TReturnString r;
    r.Mensage = QStringLiteral("Erro desconhecido");
    const TReturnBoolean valida = TValidaChaveNFe(chave).GetResultado();
    if (valida.HasError) {
        r.Mensage = valida.Mensage;
        return r;
    }
    TFxNFe &fx = GetFxNFe();
    TOperacao operacao;
    TDistribuicaoDFe &servico = fx.WebServices().DistribuicaoDFe;
    // The key's first two digits are its state code, so a key starting with 35 asks as state 35.
    if (!fx.DistribuicaoDFePorChaveNFe(chave.left(2).toInt(), DadosEmpresa.CNPJ, chave)) {
        r.Mensage = servico.Msg;
        return r;
    }
    const TRetDistDFeInt &ret = servico.retDistDFeInt();
    if (ret.docZip.Count() > 0) {
        r.Value = ret.docZip[0].XML;
        r.HasError = false;
        return r;
    }
    r.Mensage = ret.xMotivo;
    if (ret.cStat == 137) r.Mensage += QStringLiteral(", aguarde a Sefaz liberar o documento para download.");
    return r;
}
