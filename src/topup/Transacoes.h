#pragma once
#include "core/Currency.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <memory>

class TConexao;

// Requests of the top-up provider. Apart from the card payments' TTransacao of tef/TEF.h.
namespace topup {

using TCampos = QList<QPair<QString, QString>>;   // form pairs in wire order, values not yet encoded

class TTransacao {
public:
    virtual ~TTransacao() = default;
};

// The head every request starts with, read from group "Regarga" when the request is made: the
// three credentials deciphered (raises the cipher's error for a text it cannot decipher) and the
// protocol version. The connection is borrowed.
class TRVTransacao : public TTransacao {
public:
    explicit TRVTransacao(TConexao &conector);
    int CodigoTransacao = 1;
    Currency Versao;
    QString LojaPrimaria, SenhaPrimaria, NomePrimario;
    // codigo_transacao, loja_primaria, nome_primario, senha_primaria, versao.
    TCampos Cabecalho() const;
    TConexao &Conector() const { return m_con; }

private:
    TConexao &m_con;
};

class TRVConsultaProdutos : public TRVTransacao {
public:
    using TRVTransacao::TRVTransacao;
};

class TRVRetorno;
enum class TRVAcaoFinalizar { ConfirmarVenda, CancelarVenda };

// A sale: registered by the sale request, then settled with Finalizar.
class TRVVenda : public TRVTransacao {
public:
    using TRVTransacao::TRVTransacao;
    QString Produto;
    bool BitBoleto = false;
    QString IdTerminal;
    int Compra = 0;
    QString UsuarioLocal;
    // Takes the next purchase number of the shop in one statement and commits it at once, so two
    // stations never take the same number and the number is stored before the sale is sent.
    void CalcIdCompra();
    // Confirms or undoes the sale `Compra`: a TRVResultadoTransacao, a TRVRetornoErro, or none
    // when the exchange failed (after its "Erro: " message).
    std::unique_ptr<TRVRetorno> Finalizar(TRVAcaoFinalizar acao);
};

class TRVVendaPIN : public TRVVenda {
public:
    explicit TRVVendaPIN(TConexao &conector) : TRVVenda(conector) { CodigoTransacao = 3; }
    QString UFTerminal;
};

class TRVVendaOnline : public TRVVenda {
public:
    explicit TRVVendaOnline(TConexao &conector) : TRVVenda(conector) { CodigoTransacao = 5; }
    QString Fone;
    Currency Valor;
    QString DDD;
};

class TRVConsultaStatus : public TRVTransacao {
public:
    explicit TRVConsultaStatus(TConexao &conector) : TRVTransacao(conector) { CodigoTransacao = 6; }
    int Compra = -1;        // -1: not given
    qint64 CodOnline = -1;  // -1: not given
};

class TRVConsultaPendentes : public TRVTransacao {
public:
    explicit TRVConsultaPendentes(TConexao &conector) : TRVTransacao(conector) { CodigoTransacao = 8; }
    QDateTime Data;
};

class TRVConsultaLimiteCredito : public TRVTransacao {
public:
    explicit TRVConsultaLimiteCredito(TConexao &conector) : TRVTransacao(conector) { CodigoTransacao = 9; }
};

// The account and report operations take the head and, after it, the fields they name.
class TRVRequisicao : public TRVTransacao {
public:
    using TRVTransacao::TRVTransacao;
    TCampos Campos;
};

}
