#pragma once
#include "tef/TEF.h"

#include <QList>
#include <QMap>
#include <QStringList>

// A card client answering from a script: vouchers per control number, the last operation's
// voucher for an empty one, and counts of what was asked. FinalizaTransacao undoes what is
// unconfirmed, as a real client does: those transactions leave its list.
// Payments: each EfetuaTransacao takes the next answer of `respostas` (approved when the list is
// empty), records the request, and an approved one becomes an unconfirmed done transaction with
// the next control number.
class TTEFRoteirizado : public ATEF {
public:
    struct Resposta {
        bool aprovada = true;
        Currency desconto;       // the acquirer's
        TDadosNFCe dados;
        bool aguardandoPinpad = false;   // the PIN pad waits when the dialog asks
    };
    QMap<QString, QStringList> comprovantes;
    bool reimpressaoOk = true, cancelamentoOk = true;
    int finalizaTransacao = 0, reimpressoes = 0, cancelamentos = 0;
    QStringList pedidos;
    QStringList desfeitas;   // control numbers undone by FinalizaTransacao
    QList<Resposta> respostas;
    QList<TTransacao> transacoes;   // every payment asked
    QList<Currency> valores;        // every SetValor
    int cancelarOperacao = 0;
    bool pinpadAguardando = false;

    // A done transaction of the current sale, confirmed or not.
    void efetuada(const QString &numeroControle, bool confirmada)
    {
        auto t = std::make_unique<TTransacaoEfetuada>();
        t->NumeroControle = numeroControle;
        t->ImpressoCCD = confirmada;
        fTransacoesEfetuadas.Add(std::move(t));
    }
    // Control numbers of the done transactions neither confirmed nor undone.
    QStringList pendentes() const
    {
        QStringList out;
        for (int i = 0; i < fTransacoesEfetuadas.Count(); ++i)
            if (!fTransacoesEfetuadas[i]->ImpressoCCD && !desfeitas.contains(fTransacoesEfetuadas[i]->NumeroControle))
                out << fTransacoesEfetuadas[i]->NumeroControle;
        return out;
    }

    int inicializaDia = 0, identificacoes = 0, resumos = 0, consultasParcelas = 0;
    bool InicializaDia() override { ++inicializaDia; return true; }
    bool FinalizaDia() override { return true; }
    bool IdentificacaoAutomacaoComercial(const QString &, const QString &) override { ++identificacoes; return true; }
    bool TransacaoResumoVendas(const QString &) override { ++resumos; return true; }
    bool ConsultaParcelas(const QString &) override { ++consultasParcelas; return true; }
    QStringList GetImpressao(const QString &n) override
    {
        pedidos << n;
        return comprovantes.value(n);
    }
    bool ReimpressaoCupom() override { ++reimpressoes; return reimpressaoOk; }
    bool CancelamentoPagamento(const QString &) override { ++cancelamentos; return cancelamentoOk; }
    bool FinalizaTransacao() override
    {
        ++finalizaTransacao;
        for (int i = 0; i < fTransacoesEfetuadas.Count(); ++i)
            if (!fTransacoesEfetuadas[i]->ImpressoCCD) desfeitas << fTransacoesEfetuadas[i]->NumeroControle;
        return true;
    }

    void SetValor(Currency v) override { valores << v; }
    bool EfetuaTransacao(const TTransacao &t) override
    {
        transacoes << t;
        m_ultima = respostas.isEmpty() ? Resposta{} : respostas.takeFirst();
        if (!m_ultima.aprovada) return false;
        m_controle = QStringLiteral("%1").arg(++m_numero, 6, 10, QLatin1Char('0'));
        auto feita = std::make_unique<TTransacaoEfetuada>();
        feita->NumeroControle = m_controle;
        feita->ValorOperacao = t.Valor - m_ultima.desconto;
        feita->QtdeParcelas = t.NumeroParcelas;
        feita->Tipo = t.Tipo;
        fTransacoesEfetuadas.Add(std::move(feita));
        return true;
    }
    Currency GetDesconto() override { return m_ultima.desconto; }
    TDadosNFCe GetDadosNFCe() override { return m_ultima.dados; }
    QString NumControle() override { return m_controle; }
    bool Confirmacao(const QString &, const QString &) override { return true; }
    bool TransacaoResgatePremio(const QString &, const QString &) override { return true; }
    bool AguardandoPinpad() override { return pinpadAguardando; }
    bool CancelarOperacao() override
    {
        ++cancelarOperacao;
        pinpadAguardando = false;
        return true;
    }

protected:
    QString GetComprovante() override { return comprovantes.value(m_controle).join(QLatin1Char('\n')); }

private:
    Resposta m_ultima;
    QString m_controle;
    int m_numero = 0;
};
