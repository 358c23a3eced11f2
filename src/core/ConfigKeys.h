#pragma once
#include <QString>
#include <QVariant>

class TConexao;

// The keys of the settings table that the application core and the sale processing read, with
// the default each reader uses. Defaults that belong to the installation (addresses, the support
// number, the placeholder sender) come from the installation settings.
struct TChaveConfig {
    const char *grupo;
    const char *chave;
    const char *padrao;          // used when `instalacao` is empty
    const char *instalacao = nullptr;   // installation-settings key giving the default
    QVariant Padrao() const;
    QVariant Ler(TConexao &conexao) const;   // GetConfig with this default
};

namespace ConfigChaves {
inline constexpr TChaveConfig QtdeServ{"MYSQL", "QTDESERV", "1"};
inline constexpr TChaveConfig IdServ{"MYSQL", "IDSERV", "1"};
inline constexpr TChaveConfig VersaoBD{"MYSQL", "VERSAO_BD", "0"};
inline constexpr TChaveConfig UrlAtualizacao{"InfoGeral", "url", "", "URLAtualizacao"};
inline constexpr TChaveConfig IBPTaxSemestre{"infoGeral", "IBPTaxSemestre", "-1"};
inline constexpr TChaveConfig IBPTaxURL{"infoGeral", "IBPTaxURL", "", "URLIBPTax"};
inline constexpr TChaveConfig WhatsApp{"InfoGeral", "WhatsApp", "0"};
inline constexpr TChaveConfig TipoComissao{"InfoGeral", "TipoComissao", "0"};
inline constexpr TChaveConfig AtivarDeliveryWeb{"DeliveryWeb", "AtivarDeliveryWeb", "False"};
inline constexpr TChaveConfig NFCeAtivado{"NFCe", "ativado", "False"};
inline constexpr TChaveConfig NomeRemetente{"Email", "NomeRemetente", "Digite o Remetente"};
inline constexpr TChaveConfig EmailRemetente{"Email", "EmailRemetente", "", "EmailRemetente"};
inline constexpr TChaveConfig UsuarioEmail{"Email", "UsuarioEmail", ""};
inline constexpr TChaveConfig SenhaEmail{"Email", "SenhaEmail", ""};
inline constexpr TChaveConfig ServidorSMTP{"Email", "ServidorSMTP", ""};
inline constexpr TChaveConfig PortaEmail{"Email", "PortaEmail", "587"};
inline constexpr TChaveConfig BackupData{"Backup", "data", ""};
inline constexpr TChaveConfig SenhaCliente{"InfoGeral", "SenhaCliente", ""};
inline constexpr TChaveConfig SenhaDesconto{"InfoGeral", "SenhaDesconto", ""};
inline constexpr TChaveConfig CodContaCaixaEstorno{"InfoGeral", "codContaCaixaEstorno", ""};
inline constexpr TChaveConfig CodContasCaixaVenda{"InfoGeral", "codContasCaixaVenda", ""};
inline constexpr TChaveConfig CodContasCaixaTaxaCartao{"InfoGeral", "codContasCaixaTaxaCartao", ""};
inline constexpr TChaveConfig CodContaCaixaComissaoTerceiros{"InfoGeral", "codContaCaixaComissaoTerceiros", ""};
inline constexpr TChaveConfig CodContasCaixaRT{"InfoGeral", "codContasCaixaRT", ""};
inline constexpr TChaveConfig BloquearEstoqueNegativo{"InfoGeral", "BloquearEstoqueNegativo", "True"};
inline constexpr TChaveConfig CalcularProducaoPropria{"Estoque", "CALCULAR_PRODUCAO_PROPRIA", "N"};
inline constexpr TChaveConfig FidelidadeAtivado{"CartaoFidelidade", "Ativado", "False"};
inline constexpr TChaveConfig PontosPorValorPago{"CartaoFidelidade", "PontosPorValorPago", "1"};
inline constexpr TChaveConfig ValidadePontos{"CartaoFidelidade", "ValidadePontos", "1"};
inline constexpr TChaveConfig ObrigadoSPEDA{"InfoGeral", "ObrigadoSPEDA", "True"};
inline constexpr TChaveConfig NFCeNatOp{"NFCe", "natOp", "0"};
inline constexpr TChaveConfig NFCeCfop{"NFCe", "cfop", "5102"};
// The program version the database records: group = the product code.
TChaveConfig VersaoAtual();
}
