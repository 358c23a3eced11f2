#pragma once
// The device's fiscal work: checks the sale data (or cancellation request) it receives, computes
// the values the device fills (item and total values, apportioned discount and surcharge, taxes,
// change), and writes and signs the authorised CF-e (or cancellation CF-e). The sale data is read
// with libxml2, network and entity loading off; the CF-e is written by this file's own writer.
#include "SatSimAssinatura.h"
#include "SatSimUtil.h"

#include <map>
#include <string>

namespace satsim {

// What the device knows when it issues a document.
struct TContexto {
    std::string nserieSAT;       // 9 digits
    int cUF = 35;
    std::string cnpjEmitente;    // of the activation
    std::string cnpjSH;          // of the association
    std::string signAC;          // of the association
    long nCFe = 1;               // number of the document about to be issued
    std::string tpAmb = "2";
    std::string versaoSB = "010000";
    std::map<std::string, std::string> loja;   // shop name and address (loja.conf)
    TMomento momento;
    bool indentado = false;      // documents written indented, attributes on lines of their own
};

// A refused document: the reply code (06010, 07007, ...), the error code of field 2, the message.
struct TRejeicao {
    std::string retorno;
    std::string codigoErro = "0000";
    std::string mensagem;
};

struct TDocumentoEmitido {
    std::string xml;            // signed, without XML declaration
    std::string chave;          // 44 digits
    std::string vCFe;           // total, two decimals
    std::string docDestinatario;
    std::string assinaturaQRCODE;
    std::string timeStamp;      // yyyymmddhhnnss
};

// 44-digit key of the given 43 digits' parts, check digit included.
std::string montarChave(int cUF, const TMomento &m, const std::string &cnpj, const std::string &serie, long nCFe,
                        int cNF);
// Modulo 11 check digit of the first 43 digits.
int digitoVerificador(const std::string &digitos43);

// A sale: true and the document, or false and the rejection (always 06010 here: content).
bool emitirVenda(const std::string &dados, const TContexto &ctx, TAssinador &assinador, TDocumentoEmitido &doc,
                 TRejeicao &rej, bool teste = false);
// A cancellation of `cfeOriginal` (the stored authorised XML): checks the request against the key.
bool emitirCancelamento(const std::string &dados, const std::string &chave, const std::string &cfeOriginal,
                        const TContexto &ctx, TAssinador &assinador, TDocumentoEmitido &doc, TRejeicao &rej);

// The libxml2 reading rules of the device (no network, no DTD): false when not well formed.
bool xmlBemFormado(const std::string &texto, std::string *raiz = nullptr);

} // namespace satsim
