/*
 * Defines the process-wide values and fills the company record from a column reader supplied by
 * the caller, which keeps this code free of any query. Until PreencherDadosEmpresa runs, the
 * record holds empty texts and zeros.
 */
#include "core/Globais.h"
#include "core/StringUtils.h"

TEmpresa DadosEmpresa;
bool bAberturaAtiva = false;
int IdCaixaEstacao = 0;
bool bEmOperacao = false;
bool bMultiEstoque = false;

void PreencherDadosEmpresa(const std::function<QVariant(const QString &coluna)> &valor)
{
    // Both readers go through QVariant's conversions: a null column gives an empty text, and a
    // null or non-numeric one gives 0 where a number is wanted.
    const auto t = [&valor](const char *c) { return valor(QString::fromLatin1(c)).toString(); };
    const auto n = [&valor](const char *c) { return valor(QString::fromLatin1(c)).toInt(); };
    // Fields are written straight into the global record, so an error raised by the reader halfway
    // leaves the earlier fields already replaced.
    TEmpresa &e = DadosEmpresa;
    e.RazaoSocial = t("razaoSocial");
    e.NomeFantasia = t("nomeFantasia");
    e.CNPJ = RemoverCaracteresEspeciais(t("cnpj").trimmed(), false);
    e.CPF = t("cpf");
    e.IE = t("ie");
    e.IM = t("im");
    e.CNAE = t("cnae");
    e.Suframa = t("Suframa");
    e.Perfil = t("perfil");
    e.TpAtividade = t("tpAtividade");
    e.DiaPagamentoICMS = n("diaPagamentoICMS");
    e.CodigoReceita = t("codigoReceita");
    e.CRT = n("crt");
    e.Lucro = t("lucro");
    e.CodCidade = t("codCidade");
    e.UF = t("uf");
    e.Cidade = t("cidade");
    e.Bairro = t("bairro");
    e.Logradouro = t("logradouro");
    e.Numero = t("numero");
    e.Complemento = t("complemento");
    e.CEP = t("cep");
    e.Tel = t("tel");
    e.Email = t("email");
    e.HomePage = t("homePage");
    e.Ambiente = n("ambiente");
    e.Aguardando = t("aguardando");
    e.Enviar = t("enviar");
    e.Enviadas = t("enviadas");
    e.Retorno = t("retorno");
    e.Recusadas = t("recusadas");
    e.TributacaoIss = n("tributacaoIss");
    e.PastaISS = t("pastaISS");
    e.CnaeSecundarios = t("cnaeSecundarios");
    // Filled by position: these values must follow the order in which TContador declares its
    // members. All are QString, so a swapped pair would still compile.
    e.Contador = {t("contadorNome"), t("contadorCpf"), t("contadorCrc"), t("contadorCnpj"), t("contadorCodCidade"),
                  t("contadoruf"), t("contadorcidade"), t("contadorBairro"), t("contadorLogradouro"), t("contadorNumero"),
                  t("contadorComplemento"), t("contadorCep"), t("contadorTel"), t("contadorFax"), t("contadorEMail")};
    e.IdToken = t("idToken");
    e.CSC = t("csc");
}
