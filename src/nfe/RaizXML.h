#pragma once
// Builds the NF-e or NFC-e of one stock movement (a sale's or another document's) in the NF-e
// component and writes it as "<key>-nfe.xml", for the emitter to load, check, sign and send.
//
// Reads the movement, its items, its financial postings and its referenced documents with bound
// values on the given connection and never commits; the issuer is DadosEmpresa. The file goes to
// a folder of this user's own under the system's temporary folder (mode 0700), replaced whole, so
// no other user can plant or read it. Every failure of Salvar raises EMavoError
// "TRaizXML.Salvar" CR + the cause, with the component's note list emptied, so no half-built note
// is left for a later print or send.
#include "core/ReturnRecords.h"

#include <QString>
#include <memory>

class TConexao;
class TFxNFe;

class TRaizXML {
public:
    // What the product itself writes into every note: the software maker's contact as technical
    // responsible and the program's version (verProc). Build-time values; tests may replace them.
    struct TProduto {
        QString CNPJ, xContato, email, fone;
        QString verProc;
    };
    static TProduto ProdutoPadrao();

    // With the emitter's component, it is used as configured; without one, an own component is
    // made and configured from the settings and the company (freed with this object).
    explicit TRaizXML(TConexao &conector, TFxNFe *fxNFe = nullptr);
    ~TRaizXML();
    TRaizXML(const TRaizXML &) = delete;
    TRaizXML &operator=(const TRaizXML &) = delete;

    qint64 Movimentacao = 0;   // id of the movement to build; set before Salvar
    TProduto Produto = ProdutoPadrao();

    // The 44 digits of the built note; empty when the component holds no note.
    QString ChaveNfe() const;
    QString FileName() const { return fFileName; }
    qint64 nIdServidor() const { return m_idServidor; }   // setting MYSQL/IDSERV, 1 when no number
    TFxNFe &FxNFe() { return *fFxNFe; }
    bool bDestruirFx() const { return m_proprio != nullptr; }

    // True when the file was written; raises otherwise (see above).
    bool Salvar();
    // The business rules of the built note: HasError false when it passes, else the rejections in Value.
    TReturnString Validar();

    // This user's private folder for the notes being built; made (0700) or checked on each call.
    // Raises EMavoError when it cannot be made private.
    static QString PastaTemporaria();

private:
    void configurarProprio();
    void montar();

    TConexao &FConector;
    std::unique_ptr<TFxNFe> m_proprio;
    TFxNFe *fFxNFe = nullptr;
    qint64 m_idServidor = 1;
    QString fFileName;
};
