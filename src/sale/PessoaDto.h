#pragma once
#include "core/Currency.h"
#include "core/ReturnRecords.h"

#include <QDate>
#include <QString>

class TConexao;
class QSqlQuery;

// One person of the shared table `pessoas` (customer, seller, any person looked up by id),
// with the name and state of its city, its accountant's name and its delivery route.
// It only reads: writing the id loads the whole person through the borrowed connection.
class TPessoaDto {
public:
    explicit TPessoaDto(TConexao *conector);

    void Clear();

    int Idpessoa() const { return fIdpessoa; }
    // Value > 0 loads that person (no row: an empty record, id 0); Value <= 0 only clears.
    void SetIdpessoa(int Value);
    // Sets the id without loading anything.
    void ForceId(int Value) { fIdpessoa = Value; }

    // Looks the person up by CPF/CNPJ; an e-mail already typed is kept.
    TReturnBoolean ConsultaCNPJ(const QString &Value);
    // Street, then ", " + each of number, district and city that is not empty.
    QString GetEndereco() const;

    TConexao *Conector() const { return fConector; }

    QString Adicional;
    QString Bairro;
    QString Cel;
    QString Cep;
    QString Codcidade;
    QString Codpais;
    Currency Comissaoservico;
    Currency Comissaovenda;
    QString Complemento;
    QDate Contratodata;
    QString Contratonumero;
    Currency Contratovalor;
    QString Coordenadas;
    QString Cpfcnpj;
    int Diavencimento = 0;
    QDate Dtadmissao;
    QDate Dtnascimento;
    QDate Dtsaida;
    QString Email;
    QString Estadocivil;
    int Idclassificacao = 0;
    int Idcontador = 0;
    QString NomeContador;
    Currency VRepasse;
    int Idfaixapreco = 0;
    int Idrota = 0;
    QString Im;
    Currency Limitecredito;
    QString Logradouro;
    QString Mensalista;
    QString Nomefantasia;
    QString Nomemae;
    QString Numero;
    QString Obs;
    int Ordem = 0;
    QString Placaveiculo;
    QString Profissao;
    Currency Prt;
    QString Razaosocial;
    QString Rgie;
    QString Rntc;
    Currency Salariofixo;
    QString Status;
    QString Suframa;
    QString Tel;
    QString Tipo;
    QString Tipomensalidade;
    QString Tpbeneficiario;
    QString Tpcliente;
    QString Tpcredenciada;
    QString Tpfinanceira;
    QString Tpfornecedor;
    QString Tpfuncionario;
    QString Tptransportador;
    QString Tpvendedor;
    QString Ufveiculo;
    int IdPlanoVenda = 0;
    int IdTabelaPreco = 0;
    QString Uf;
    QString Cidade;
    QString Nomerota;
    Currency Taxarota;

    // The person query with the given condition line (shared by both look-ups).
    static QString SqlPessoa(const QString &condicao);

private:
    // Sets every value from the query's current row; an invalid row gives the empty values.
    void FromRow(const QSqlQuery &q, bool valid, bool keepEmail);

    TConexao *fConector = nullptr;
    int fIdpessoa = 0;
};
