#pragma once
#include "tef/TEF.h"

#include <QList>
#include <QMap>
#include <QStringList>

// A card client answering from a script: vouchers per control number, the last operation's
// voucher for an empty one, and counts of what was asked.
// Payments: each EfetuaTransacao takes the next answer of `respostas` (approved when the list is
// empty), records the request, and an approved one becomes an unconfirmed done transaction with
// the next control number.
// Like the acquirer, it keeps its own account of every charge: `diario` journals each charge
// ("cobranca N"), confirmation ("confirmacao KIND N") and undo ("desfeita N"). FinalizaTransacao
// undoes every charge that got no confirmation, whatever the program's list says; a confirmation
// of a charge undone (or never made), or of one in `recusarConfirmacao` (the acquirer refusing a
// live charge), is refused and journalled as "confirmacao recusada KIND N".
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
    QStringList diario;
    QStringList desfeitas;   // control numbers undone by FinalizaTransacao
    QStringList recusarConfirmacao;   // control numbers of live charges whose confirmation is refused
    QList<Resposta> respostas;
    QList<TTransacao> transacoes;   // every payment asked
    QList<Currency> valores;        // every SetValor
    int cancelarOperacao = 0;
    bool pinpadAguardando = false;

    // A done transaction of the current sale, charged before the test looks (confirmed or not).
    void efetuada(const QString &numeroControle, bool confirmada)
    {
        auto t = std::make_unique<TTransacaoEfetuada>();
        t->NumeroControle = numeroControle;
        t->ImpressoCCD = confirmada;
        fTransacoesEfetuadas.Add(std::move(t));
        cobrar(numeroControle);
        if (confirmada) m_confirmadas << numeroControle;
    }
    // Control numbers of the charges neither confirmed nor undone.
    QStringList pendentes() const
    {
        QStringList out;
        for (const QString &n : m_cobradas)
            if (!m_confirmadas.contains(n) && !desfeitas.contains(n)) out << n;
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
        for (const QString &n : pendentes()) {
            desfeitas << n;
            diario << QStringLiteral("desfeita ") + n;
        }
        return true;
    }

    void SetValor(Currency v) override { valores << v; }
    bool EfetuaTransacao(const TTransacao &t) override
    {
        transacoes << t;
        m_ultima = respostas.isEmpty() ? Resposta{} : respostas.takeFirst();
        if (!m_ultima.aprovada) return false;
        m_controle = QStringLiteral("%1").arg(++m_numero, 6, 10, QLatin1Char('0'));
        cobrar(m_controle);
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
    static QString nomeTipo(TTipoTransacao t)
    {
        switch (t) {
        case TTipoTransacao::ttCredito: return QStringLiteral("ttCredito");
        case TTipoTransacao::ttDebito: return QStringLiteral("ttDebito");
        case TTipoTransacao::ttVoucher: return QStringLiteral("ttVoucher");
        case TTipoTransacao::ttPrivateLabel: break;
        }
        return QStringLiteral("ttPrivateLabel");
    }
    bool Confirmacao(TTipoTransacao tipo, const QString &numero) override
    {
        if (!m_cobradas.contains(numero) || desfeitas.contains(numero) || recusarConfirmacao.contains(numero)) {
            diario << QStringLiteral("confirmacao recusada %1 %2").arg(nomeTipo(tipo), numero);
            return false;
        }
        diario << QStringLiteral("confirmacao %1 %2").arg(nomeTipo(tipo), numero);
        m_confirmadas << numero;
        return true;
    }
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
    void cobrar(const QString &numero)
    {
        m_cobradas << numero;
        diario << QStringLiteral("cobranca ") + numero;
    }
    QStringList m_cobradas, m_confirmadas;
    Resposta m_ultima;
    QString m_controle;
    int m_numero = 0;
};
