#pragma once
#include <QString>
#include <QVariant>
#include <functional>

// Values of the run, held once per process and read by many folders.

// The company's accountant (part of the company record).
struct TContador {
    QString Nome, CPF, CRC, CNPJ, CodCidade, UF, Cidade, Bairro, Logradouro, Numero, Complemento, CEP, Tel, Fax, EMail;
};

// The company record, filled from table `empresa` when the main window is created.
struct TEmpresa {
    QString RazaoSocial, NomeFantasia, CNPJ, CPF, IE, IM, CNAE, Suframa, Perfil, TpAtividade;
    int DiaPagamentoICMS = 0;
    QString CodigoReceita;
    int CRT = 0;
    QString Lucro, CodCidade, UF, Cidade, Bairro, Logradouro, Numero, Complemento, CEP, Tel, Email, HomePage;
    int Ambiente = 0;
    QString Aguardando, Enviar, Enviadas, Retorno, Recusadas;
    int TributacaoIss = 0;
    QString PastaISS, CnaeSecundarios;
    TContador Contador;
    QString IdToken, CSC;
    QString Hash, Hash2, NomeResponsavel;   // not filled from the table
};

extern TEmpresa DadosEmpresa;
// Copies the table's columns into DadosEmpresa field by field, each read through `valor` by its
// column name (the CNPJ kept as digits); the fields not filled from the table stay as they are.
void PreencherDadosEmpresa(const std::function<QVariant(const QString &coluna)> &valor);
// True from the start until the splash animation has played once.
extern bool bAberturaAtiva;
// The station's cash register (the configuration file's InfoGeral / idCaixa).
extern int IdCaixaEstacao;
// A sale is open at the counter: the periodic SAT/MF-e check waits.
extern bool bEmOperacao;
// More than one stock place (table `estoque` has more than one row).
extern bool bMultiEstoque;
// The database structure version this build expects.
inline constexpr int VersaoBDPrograma = 0;
