/*
 * Holds the provider's answers as plain data, one class per kind of reply, with open fields for
 * whoever fills them. The constructor of a concrete reply sets CodigoTransacao to its own number,
 * while TRVRetornoErro keeps the inherited 0, so code holding a TRVRetorno can tell an error from
 * a result before it casts. Lists are vectors of unique_ptr, some of them nested, such as
 * Operadoras with Produtos inside each. Destroying the reply therefore frees the whole tree, a
 * reply with such a list cannot be copied, and raw pointers into it must not outlive it.
 */
#pragma once
#include "core/Currency.h"
#include "topup/RecargaUtil.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

// Replies of the top-up provider. Every operation returns one the caller owns; lists own their items.
namespace topup {

enum class TRVStatusTransacao { Confirmada, Inexistente, Pendente, Estornada, Desfeita };

// The virtual destructor lets a reply be deleted through a base pointer, as happens with the
// unique_ptr<TRVRetorno> that TRVVenda::Finalizar returns.
class TRetorno {
public:
    virtual ~TRetorno() = default;
};

// The numbers set by the derived classes have gaps (2, 4 and 14), so use them to compare, not as
// an index.
class TRVRetorno : public TRetorno {
public:
    int CodigoTransacao = 0;   // 0: the error object
};

class TRVRetornoErro : public TRVRetorno {
public:
    // Goes with Mensagem. TRVRetornoVenda has a Codigo of its own that holds the purchase number,
    // so cast to the right class before reading it.
    int Codigo = 0;
    QString Mensagem;
    QString ErroOperadora;   // the mobile operator's own text, empty when none
};

class TRVProduto {
public:
    QString Codigo;
    Currency ValorIncremento;
    QStringList DDDsProdutoOnline;
    // Starts as mrOnline, not mrNenhum, so a product whose model is not set counts as an online
    // one.
    TModeloRecarga ModeloRecarga = TModeloRecarga::mrOnline;
    QStringList EstadosProdutoPIN;
    QDateTime UltimaAtualizacao;
    QString Nome;
    int Validade = 0;
    Currency PrecoCompra, PrecoVenda;
    bool PrecoVariavel = false;
    Currency ValorMaximo, ValorMinimo;
};

class TRVOperadora {
public:
    QString Codigo;
    QStringList Estados;
    QDateTime UltimaAtualizacao;
    std::vector<std::unique_ptr<TRVProduto>> Produtos;
    QString Nome;
};

class TRVRetornoProdutos : public TRVRetorno {
public:
    TRVRetornoProdutos() { CodigoTransacao = 1; }
    std::vector<std::unique_ptr<TRVOperadora>> Operadoras;
};

// The part shared by PIN and online sales. It sets no CodigoTransacao, so a bare object would
// still carry the 0 of an error; create one of the derived classes.
class TRVRetornoVenda : public TRVRetorno {
public:
    int Produto = 0;
    Currency Preco, Face;
    int Codigo = 0;            // the shop's purchase number, echoed
    bool PossuiBoleto = false;
    QDateTime Vencimento, DataRV;
    bool Pago = false;
    qint64 CodOnline = 0;      // the provider's code of the sale
    QString Mensagem;
    bool Reenvio = false;
};

class TRVRetornoVendaPIN : public TRVRetornoVenda {
public:
    TRVRetornoVendaPIN() { CodigoTransacao = 3; }
    QString Serie, Lote, PIN;
};

class TRVRetornoVendaOnline : public TRVRetornoVenda {
public:
    TRVRetornoVendaOnline() { CodigoTransacao = 5; }
    QString Fone, DDD;
    int NSU = 0;
};

class TRVRetornoStatus : public TRVRetorno {
public:
    TRVRetornoStatus() { CodigoTransacao = 6; }
    int Codigo = 0;
    // Reads Confirmada even before anything is filled in, so it proves nothing alone. StatusLido
    // starts at -1 and shows whether a status really arrived.
    TRVStatusTransacao Status = TRVStatusTransacao::Confirmada;
    int StatusLido = -1;   // "status" as the provider sent it: only 0 is a confirmation
    qint64 CodOnline = 0;
};

class TRVResultadoTransacao : public TRVRetorno {
public:
    TRVResultadoTransacao() { CodigoTransacao = 7; }
    TRVStatusTransacao Resultado = TRVStatusTransacao::Confirmada;
    qint64 CodigoRV = 0;   // the provider's code, kept whole
    int CodigoCliente = 0; // the purchase number
};

class TRVTransacaoPendente {
public:
    QString Fone;
    Currency Valor;
    QString DDD;
    Currency Face;
    int Compra = 0;
    QString Loja;
    qint64 CodOnline = 0;
    int NSU = 0;
    int Operadora = 0;
    QDateTime Data;
};

class TRVRetornoPendentes : public TRVRetorno {
public:
    TRVRetornoPendentes() { CodigoTransacao = 8; }
    std::vector<std::unique_ptr<TRVTransacaoPendente>> Pendentes;
};

class TRVRetornoLimiteCredito : public TRVRetorno {
public:
    TRVRetornoLimiteCredito() { CodigoTransacao = 9; }
    Currency LimiteDisponivel, Antecipado, LimiteCredito, ValorAberto;
};

// Account and reports.
struct TAgencia {
    // Kept as text, so leading zeros survive.
    QString Numero, Digito;
};
struct TContaCorrente {
    QString Numero, Digito;
};

class TBoleto {
public:
    virtual ~TBoleto() = default;
    Currency Valor;
    QString CodigoDeBarras, LinhaDigitavel, CodigoBanco;
    QDateTime Vencimento, Emissao;
    bool StatusImpressao = false;
    QString Carteira, Instrucoes2, Instrucoes1, NomeBanco;
    TContaCorrente ContaCorrente;
    TAgencia Agencia;
};

class TRVBoleto : public TBoleto {
public:
    int CodigoRV = 0;
    QString NossoNumero;
};

class TRVRetornoListaBoletos : public TRVRetorno {
public:
    TRVRetornoListaBoletos() { CodigoTransacao = 10; }
    std::vector<std::unique_ptr<TRVBoleto>> Boletos;
};

class TRVRetornoConsultaBoleto : public TRVRetorno {
public:
    TRVRetornoConsultaBoleto() { CodigoTransacao = 11; }
    // Null until a boleto is assigned; test it before use.
    std::unique_ptr<TRVBoleto> Boleto;
    // Static, so a boleto can be built from a node without a reply object to hold it; the caller
    // owns the result.
    static std::unique_ptr<TRVBoleto> ExtrairBoletoInfo(const TNoXml &cellcard);
};

class TRVRetornoBoletoAntecipado : public TRVRetornoConsultaBoleto {
public:
    // The base constructor runs first and stores 11; this body then replaces it with 12.
    TRVRetornoBoletoAntecipado() { CodigoTransacao = 12; }
};

class TRVRetornoTotaisPorDia : public TRVRetorno {
public:
    TRVRetornoTotaisPorDia() { CodigoTransacao = 13; }
    Currency ValorVendas;
    int QtdeVendas = 0;
};

class TRVDetalheVenda {
public:
    QString Fone;
    Currency Valor;
    QString DDD;
    int Codigo = 0, NSU = 0;
    QString Operadora;
    Currency Custo;
};

class TRVRetornoDetalheDeVendas : public TRVRetorno {
public:
    TRVRetornoDetalheDeVendas() { CodigoTransacao = 15; }
    std::vector<std::unique_ptr<TRVDetalheVenda>> DetalhesVendas;
    QDateTime Data;
};

class TRVResumoVendasOperadora {
public:
    Currency Face;
    QString Nome;
    Currency Custo;
};

class TRVRetornoResumoVendas : public TRVRetorno {
public:
    TRVRetornoResumoVendas() { CodigoTransacao = 16; }
    std::vector<std::unique_ptr<TRVResumoVendasOperadora>> Vendas;
    QDateTime Data;
};

class TRVRelatorioVendasItemProduto {
public:
    Currency Face;
    QString Codigo;
    int Qtde = 0;
    QString Nome;
    Currency Custo;
};

class TRVRelatorioVendasItemOperadora {
public:
    std::vector<std::unique_ptr<TRVRelatorioVendasItemProduto>> Produtos;
    QString Nome;
};

class TRVRetornoRelatorioVendas : public TRVRetorno {
public:
    TRVRetornoRelatorioVendas() { CodigoTransacao = 17; }
    std::vector<std::unique_ptr<TRVRelatorioVendasItemOperadora>> Operadoras;
    QDateTime Data;
};

class TRVRetornoUltimasVendas : public TRVRetorno {
public:
    TRVRetornoUltimasVendas() { CodigoTransacao = 18; }
    // Held by value, unlike the other lists, because QDateTime needs no owner.
    QList<QDateTime> Datas;
};

}
