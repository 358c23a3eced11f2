#pragma once
#include "topup/JanelaRecarga.h"
#include "topup/RecargaOnline.h"

#include <QStringList>
#include <array>
#include <memory>

class QLineEdit;
class QPushButton;
class AMiniImpressora;

namespace topup {

// Sells one top-up of a plan: the phone typed on the keypad (online) or nothing (PIN), the sale
// sent, followed until the provider holds it pending, confirmed, posted to the cash book and
// printed. While a sale runs the window takes no input. Plan, operator and model are set
// before Execute.
class TfrmVendaRecarga : public TJanelaRecarga {
    Q_OBJECT
public:
    explicit TfrmVendaRecarga(QWidget *parent = nullptr);
    ~TfrmVendaRecarga() override;

    void SetProduto(const TRVProduto &produto);
    void SetOperadora(const QString &operadora) { m_operadora = operadora; }
    void SetModeloRecarga(TModeloRecarga modelo) { m_modelo = modelo; }
    // Raises EMavoError "Informe o produto" without a plan.
    void Execute();

    void btnConfirmarClick();
    void btnCancelarClick();
    void btnNumClick(int digito);
    void btnBackspaceClick();

    const QString &Telefone() const { return m_telefone; }
    // The receipt's lines for a confirmed sale, as they go to the printer.
    struct TLinha {
        enum Fonte { Nenhuma, Titulo, NegritoCentro, Centro, Simples };
        QString texto;
        Fonte fonte = Nenhuma;
    };
    QList<TLinha> Comprovante(const TRVRetornoVenda &venda, const Currency &valor) const;

protected:
    bool FormKeyDown(QKeyEvent *e) override;

private:
    void AtualizarTelefone();
    void vender();
    bool aguardarPendente(const TRVRetornoVenda &venda);
    void imprimir(const TRVRetornoVenda &venda, const Currency &valor);
    void liberarListaProdutos();

    TRVRecargaOnline m_recarga;
    std::unique_ptr<TRVVendaPIN> m_vendaPIN;
    std::unique_ptr<TRVVendaOnline> m_vendaOnline;
    std::unique_ptr<TRVProduto> m_produto;
    TModeloRecarga m_modelo = TModeloRecarga::mrOnline;
    QString m_telefone;   // digits typed so far, at most 11
    QString m_operadora;
    bool m_vendendo = false;

    QLineEdit *editPlano, *editValor, *editTelefone;
    QPushButton *btnBackspace, *btnCancelar, *btnConfirmar;
    std::array<QPushButton *, 10> btnDigitos;
};

}
