#pragma once
#include "cash/ControleCaixa.h"

class QWidget;

// The count, the closing-mode withdrawal and the vouchers the shift control asks for.
// Install once at start-up: TControleCaixa::GetInstance(...)->SetServicos(&TCaixaServicos::instance()).
class TCaixaServicos : public ICaixaServicos {
public:
    static TCaixaServicos &instance();
    // The windows' owner (the main window); none is fine.
    void SetJanelaPrincipal(QWidget *w) { fJanela = w; }

    bool BatimentoCaixa(int caixa, int operador, const QDateTime &inicio, const QDateTime &fim,
                        TLinhasBatimento &contagem) override;
    int SangriaFechamento(const Currency &valorTotal, const TLinhasBatimento &contagem) override;
    void ImprimirAbertura(int idEntrada) override;
    void ImprimirFechamento(int idEntrada) override;
    void ImprimirSuprimentoSangria(TSuprimentoSangria tipo, const QDateTime &dataHora, const Currency &valor,
                                   int caixaOrigem, int caixaDestino, int operador, const QString &login,
                                   const QString &descricaoPG) override;
    void ImprimirDespesa(const QString &descricao, int caixaOrigem, const QString &descricaoPG, const QString &login,
                         int operador, const Currency &valor, const QDateTime &dataHora) override;

private:
    TControleCaixa &controle();
    QWidget *fJanela = nullptr;
};
