#pragma once
#include "topup/JanelaRecarga.h"
#include "topup/Retornos.h"

#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace topup {

// "Planos por Operadora": the plans of one operator with their validity and, for variable
// prices, their limits; "Vender" opens the sale dialog for the chosen plan and model. Keeps its
// own copy of the operator's plans, so it outlives the chooser's catalogue.
class TfrmListaProdutos : public TJanelaRecarga {
    Q_OBJECT
public:
    explicit TfrmListaProdutos(QWidget *parent = nullptr);

    void SetOperadora(const TRVOperadora &operadora);
    const QString &Operadora() const { return m_operadora; }
    const TRVProduto *ProdutoSelecionado() const;

    void listBoxProdutosClick();
    void listBoxProdutosDblClick();
    void btnVenderClick();
    void btnCancelarClick();

protected:
    bool FormKeyDown(QKeyEvent *e) override;

private:
    void SelecionarProduto(int indice);

    QString m_operadora;
    std::vector<TRVProduto> m_produtos;
    int m_selecionado = -1;
    QLabel *lblOperadora;
    QListWidget *listBoxProdutos;
    QWidget *panelValidade, *panelValorMinimo, *panelValorMaximo, *panelValorInc, *panelModeloRecarga;
    QLineEdit *editValidade, *editValorMin, *editValorMax, *editValorInc;
    QComboBox *cbModeloRecarga;
    QPushButton *btnCancelar, *btnVender;
};

}
