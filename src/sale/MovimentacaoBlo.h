#pragma once
#include "core/ReturnRecords.h"
#include "sale/MovimentacaoDto.h"

#include <QHash>
#include <QString>
#include <functional>
#include <memory>

class QSqlQuery;
class TConexao;
class TVendaDto;

// The company data the fiscal numbering needs (filled by the application at start-up).
struct TEmpresaFiscal {
    QString CodCidade;  // municipality code; its first two digits are the state code
    QString CNPJ;
    int Ambiente = 2;   // 1 production, 2 homologation
    int CRT = 0;        // tax regime; 1 = simples nacional
};

// The business object of a stock and fiscal movement: builds it from a sale, saves it with
// its numbering range, number and access key, reads it back, marks it issued and cancels it.
// Nothing here commits: the caller commits or rolls back.
//
// Numbering is serialised per range: the range row is read with a locking read (or, with the
// numbering at the end, moved on by ConfirmarNumeracao) in the caller's transaction and stays
// locked until the caller commits or rolls back. The stations waiting for it queue in the
// server and get it in turn; one still waiting after 10 s gets "Numeração de <código> em uso
// por outro caixa. Tente novamente." and must roll back.
class TMovimentacaoBlo {
public:
    explicit TMovimentacaoBlo(TConexao *conector);
    TMovimentacaoBlo(TConexao *conector, TVendaDto *dtoVenda, TTipoNota Tipo);
    ~TMovimentacaoBlo();

    static void SetEmpresa(const TEmpresaFiscal &empresa);
    static TEmpresaFiscal Empresa();
    // The logged-in operator's id as the application core holds it (text).
    static void SetOperadorLogado(const QString &idOperador);

    TMovimentacao &Registro() const { return *dtoMovi; }
    int Tipo() const { return IndiceTipoNota(dtoMovi->TpNota); }
    void SetTipo(TTipoNota t) { dtoMovi->TpNota = CodigoTipoNota(t); }
    int Modo() const { return IndiceModoMov(dtoMovi->ModoMov); }
    void SetModo(TModoMov m) { dtoMovi->ModoMov = LetraModoMov(m); }

    void Clear() { dtoMovi->Clear(); }
    TReturnBoolean SetVenda(TVendaDto *dtoVenda, TTipoNota Tipo);
    TReturnInteger AddItem(std::unique_ptr<TItemMovimentacaoDto> item);
    void CalcularTotais();
    void SetFinNFe(int v) { dtoMovi->FinNfe = v; }

    TReturnBoolean Gravar();
    // For a caller that writes more after the movement: Gravar then only reads an NF-e's or
    // NFC-e's number (the header carries it) and ConfirmarNumeracao takes it, as the caller's
    // last statement before its commit, so the range row is locked from there to the commit
    // only. When another station took that number meanwhile, the movement gets the next free
    // one and its key anew. Raises as Gravar's numbering does (EMavoError).
    void SetNumeracaoAoFim(bool aoFim) { fNumeracaoAoFim = aoFim; }
    // For the next Gravar only: its sale was written under a fresh key in this transaction, so
    // no movement names it yet (none to look up for a document, none to strip).
    void SetVendaSemMovimento(bool sem) { fVendaSemMovimento = sem; }
    void ConfirmarNumeracao();
    // Benchmarks and tests: called on the finishing's thread, with its connection, right before
    // ConfirmarNumeracao sends the range row's locking statement (so the server's counters can be
    // read from the lock to the commit). Set it only while no station runs; empty = nothing.
    static void SetAoTravarNumeracao(std::function<void(TConexao &)> aoTravar);
    // What Gravar refuses before it writes, for a caller that must know first (a CF-e before
    // the device issues it): a fiscal document of the sale (a movement not cancelled that
    // carries an access key, whatever its type and status) raises EMavoError; a kind without a
    // usable numbering range raises EPropertyError "Cadastre a AIDF " and the code.
    void ExigirSemDocumentoEmitido(qint64 idVenda) const;
    void ExigirNumeracao(TTipoNota tipo) const;

    void Finalizar(qint64 IdMovimentacao);
    void Cancelar();
    TReturnInt64 Cancelar(const QString &Chave, int COO);
    void SalvarXML(qint64 IdMovimentacao, const QString &XML);
    TReturnBoolean CanInsertInvoice();
    TMovimentacao &Select(qint64 id);
    void SetRegistro(std::unique_ptr<TMovimentacao> Value);

private:
    void gerarNumeracao();
    // Runs a statement on the range row; a wait for another station's that ran out raises
    // "Numeração de … em uso".
    // The range's statement: the prepared one in q, or `texto` sent as text on q.
    void executarNumeracao(QSqlQuery &q, const QString &texto = QString()) const;
    // The first usable range of the movement's kind (locked when asked), its number and the
    // check that no movement has it: the statement (one value, the kind), its row into the
    // movement (raising when there is none or the number is used), and both.
    static QString sqlFaixa(bool travar);
    void aplicarFaixa(QSqlQuery &q);
    void lerFaixa(bool travar);
    // InfoGeral/ObrigadoSPEDA (the IPI CST is then required on every line).
    bool obrigadoSped() const;
    // The tax rows of the sale's products that SetVenda will add, into fImpostos.
    void lerImpostos(const TVendaDto &venda);
    QString gerarChave(int modelo, int idServ) const;
    int idServ() const;

    TConexao *fConector;
    std::unique_ptr<TMovimentacao> dtoMovi;
    // While SetVenda adds the sale's lines the setting is read once for all of them
    // (-1: AddItem reads it itself).
    int fObrigadoSped = -1;
    // Likewise the products' tax rows, read in one statement: the row of each product id
    // (null: AddItem reads its product itself).
    std::unique_ptr<QSqlQuery> fImpostos;
    QHash<qint64, int> fLinhaImposto;
    bool fNumeracaoAoFim = false;
    bool fVendaSemMovimento = false;
    bool fNumeroPendente = false;   // Gravar read a number that ConfirmarNumeracao has yet to take
    int fServidor = 0;              // MySQL/IDSERV as the numbering read it
};
