/*
 * Serves a fixed table of component rights. all() hands out one shared list, which the rights
 * screen walks to build its groups, and ofForm() filters it by window name. A row only names a
 * right; who holds it is kept elsewhere.
 */
#include "access/ExtraRights.h"

namespace ExtraRights {

const QList<TDireitoExtra> &all()
{
    // Built on the first call and shared afterwards. nomeForm and componente together are the key
    // a right is granted under, so a changed spelling no longer matches rights stored under the
    // old one.
    static const QList<TDireitoExtra> list = {
        {"Operadores por Setor", "fchOperadores", "BtnOk", "Salvar"},
        {"Operadores por Setor", "lstOperadores", "BtnAdd", "Adicionar"},
        {"Operadores por Setor", "lstOperadores", "BtnEdit", "Editar"},
        {"Operadores por Setor", "lstOperadores", "BtnDelete", "Apagar"},
        {"Venda Balcão", "frmFinalizaVendaBalcao", "btnVendedor", "Vendedor"},
        {"Venda Balcão", "frmFinalizaVendaBalcao", "edtpAcrescimo", "Percentual de Acréscimo"},
        {"Venda Balcão", "frmFinalizaVendaBalcao", "edtvAcrescimo", "Valor de Acréscimo"},
        {"Venda Balcão", "frmFinalizaVendaBalcao", "edtpDesconto", "Percentual de Desconto"},
        {"Venda Balcão", "frmFinalizaVendaBalcao", "edtvDesconto", "Valor de Desconto"},
        {"Venda Balcão", "frmVendaBalcao", "btnTabelaPreco", "Tabela de Preço"},
        {"Venda Balcão", "frmVendaBalcao", "btnVendas", "Pesquisar Venda"},
        {"Venda Balcão", "frmVendaBalcao", "BtnCacelaItem", "Cancelar Item"},
        {"Venda Balcão", "frmVendaBalcao", "BtnCancel", "Cancelar Venda"},
        {"Venda Balcão", "frmVendaBalcao", "AberturadeCaixa1", "Abertura de Caixa"},
        {"Venda Balcão", "frmVendaBalcao", "FechamentodeCaixa1", "Fechamento de Caixa"},
        {"Venda Balcão", "frmVendaBalcao", "VisualizarCaixa1", "Visualizar Caixa"},
        {"Venda Balcão", "frmVendaBalcao", "Suprimento1", "Suprimento"},
        {"Venda Balcão", "frmVendaBalcao", "Sangria1", "Sangria"},
        {"Venda Balcão", "frmVendaBalcao", "Despesa1", "Despesa"},
        {"Venda Balcão", "frmVendaBalcao", "CancelarUltimaTransao1", "Cancelar Transação TEF"},
        {"Venda Balcão", "frmVendaBalcao", "btnGravar", "Gravar Venda"},
    };
    return list;
}

// Compares the name exactly, case included, and returns copies in table order: "lstOperadores"
// gives three rows, an unlisted name an empty list.
QList<TDireitoExtra> ofForm(const QString &nomeForm)
{
    QList<TDireitoExtra> out;
    for (const TDireitoExtra &d : all())
        if (d.nomeForm == nomeForm) out << d;
    return out;
}

}
