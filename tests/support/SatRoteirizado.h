#pragma once
#include "sat/Sat.h"
#include "sat/SatDto.h"

#include <QStringList>

// A SAT/MF-e interface answering from a script. EnviarVenda takes the next answer of `vendas`
// (authorised with the next number when the list is empty): an authorised sale gets its
// number, key, date and serial written back (and may still answer false, `falhaDepois`), a
// refused one leaves its code and message in GetResposta. It records every sale sent, every
// CF-e printed and every fiscal answer ("id|key|nsu|approval|brand|acquirer|print|number"). Cancelar answers `cancelamento`, leaving
// its code and message in GetResposta, and records the file; the other operations do nothing.
// An authorised sale whose reply lacks the number and key stays noted as the back-end's unresolved
// sale; asking for it (ConsultarVendaSemResposta) answers `consulta`, writing number and key back
// when Feito, and counts in `consultas`.
class TSatRoteirizado : public ISat {
public:
    struct Venda {
        bool autorizada = true;
        bool completa = true;      // the reply carries the number and key
        int codigo = 6000;
        QString mensagem = QStringLiteral("Emitido com sucesso");
        bool falhaDepois = false;   // authorised and written back, then answered false (an error after the device issued)
    };
    QList<Venda> vendas;
    int enviadas = 0;
    QList<Currency> totais;   // the total of every sale sent
    QStringList impressos, respostasFiscais, cancelados, impressosCancelados;
    bool respostaFiscalOk = true;
    Venda cancelamento{true, true, 7000, QStringLiteral("Cupom cancelado com sucesso")};

    bool EnviarVenda(TSATDto *venda) override
    {
        ++enviadas;
        totais << venda->GetTotal();
        const Venda v = vendas.isEmpty() ? Venda{} : vendas.takeFirst();
        m_resposta = {};
        m_resposta.CodigoDeRetorno = v.codigo;
        m_resposta.MensagemRetorno = v.mensagem;
        if (!v.autorizada) return false;
        if (v.completa) autorizar(*venda, enviadas);
        else semResposta = venda->IdVenda;
        return !v.falhaDepois;
    }
    qint64 semResposta = 0;
    TDesfecho consulta = TDesfecho::Feito;
    int consultas = 0;
    qint64 VendaSemResposta() override { return semResposta; }
    TDesfecho ConsultarVendaSemResposta(qint64 idVenda, TSATDto &venda) override
    {
        if (idVenda <= 0 || idVenda != semResposta) return TDesfecho::Recusado;
        ++consultas;
        if (consulta == TDesfecho::Desconhecido) return consulta;
        semResposta = 0;
        if (consulta == TDesfecho::Feito) autorizar(venda, enviadas);
        return consulta;
    }
    void EncerrarVendaSemResposta(qint64 idVenda) override
    {
        if (idVenda == semResposta) semResposta = 0;
    }
    // The number and key of the n-th sale sent, written back as the device's answer.
    static void autorizar(TSATDto &venda, int n)
    {
        venda.NumCFe = 100 + n;
        venda.Chave = QStringLiteral("3526031111111100019159000900123") + QStringLiteral("%1").arg(venda.NumCFe, 6, 10, QLatin1Char('0')) +
                      QStringLiteral("1234567");
        venda.NumSerie = 900123456;
        venda.Data = QDate(2026, 3, 10);
        venda.Hora = QTime(9, 0);
    }
    TResposta GetResposta() override { return m_resposta; }
    void ImprimirCFe(const QString &arquivo) override { impressos << arquivo; }
    bool RespostaFiscal(const QString &id, const QString &chave, const QString &nsu, const QString &aprovacao,
                        const QString &bandeira, const QString &adquirente, const QString &impressao,
                        const QString &numero, QString &msg) override
    {
        respostasFiscais << QStringList{id, chave, nsu, aprovacao, bandeira, adquirente, impressao, numero}.join(QLatin1Char('|'));
        msg = respostaFiscalOk ? QStringLiteral("Resposta fiscal registrada") : QStringLiteral("Erro resposta fiscal.");
        return respostaFiscalOk;
    }

    bool Ativo() override { return true; }
    QString AtualizarSoftwareSAT() override { return {}; }
    bool Cancelar(const QString &arquivo) override
    {
        cancelados << arquivo;
        m_resposta = {};
        m_resposta.CodigoDeRetorno = cancelamento.codigo;
        m_resposta.MensagemRetorno = cancelamento.mensagem;
        if (cancelamento.autorizada) m_canceladas << arquivo;
        else m_canceladas.removeAll(arquivo);
        return cancelamento.autorizada;
    }
    // It keeps no notes: a CF-e stands cancelled exactly when a Cancelar of its file was authorised
    // (since the test last cleared `cancelados`, which starts a new case).
    TDesfecho ConsultarCancelamentoSemResposta(const QString &chave) override
    {
        for (const QString &a : m_canceladas)
            if (!chave.isEmpty() && a.contains(chave) && cancelados.contains(a)) return TDesfecho::Feito;
        return TDesfecho::Recusado;
    }
    QString ConsultarNumeroSessao(int) override { return {}; }
    QString ConsultarSat() override { return {}; }
    std::unique_ptr<TConfigImpressao> GetConfigImpressao() override { return nullptr; }
    std::unique_ptr<TConfigRede> GetConfigRede() override { return nullptr; }
    std::unique_ptr<TConfigSat> GetConfigSat() override { return nullptr; }
    TSatStatus GetStatusOperacional() override { return {}; }
    bool Iniciar() override { return true; }
    bool TesteFimAFim() override { return false; }
    bool TrocarCodigoAtivacao(TSatTipoCodigo, const QString &, const QString &) override { return false; }
    bool Parar() override { return true; }
    bool EnviarPagamento(const QString &, const QString &, const QString &, double, double, QString &) override { return false; }
    bool VerificarStatusValidador(const QString &, QString &) override { return false; }
    bool EnviarStatusValidador(const QString &, const QString &, const QString &, const QString &, const QString &,
                               const QString &, const QString &, const QString &, double, const QString &, const QString &,
                               QString &) override
    {
        return false;
    }
    TRespVPFE &GetRespVPFE() override { return m_respVPFE; }
    TReturnList<QString> GetXMLsPeriodo(const QDate &, const QDate &) override { return {}; }
    TReturnString GetXML() override { return {}; }
    TReturnBoolean EnviarEmail(const QString &, const QString &) override { return {}; }
    void AssociarAssinatura(const QString &, const QString &, const QString &) override {}
    void Ativar(const QString &, int) override {}
    void BloquearSat() override {}
    void DesbloquearSat() override {}
    void ComunicarSertificado(const QString &) override {}
    void ExtrairLogs(const QString &) override {}
    void GerarXMLInterfaceRede(const QString &) override {}
    void LerXMLInterfaceRede(const QString &) override {}
    void ImprimirCFeCancelado(const QString &arquivo) override { impressosCancelados << arquivo; }
    void SetConfigImpressao(const TConfigImpressao *) override {}
    void SetConfigRede(const TConfigRede *) override {}
    void SetConfigSat(const TConfigSat *) override {}

private:
    QStringList m_canceladas;   // the files a Cancelar cancelled
    TResposta m_resposta;
    TRespVPFE m_respVPFE;
};
