#pragma once
#include "nfe/NFeWebService.h"
#include <QStringList>
#include <memory>

class TRetDistDFeInt;
class TdocZipCollectionItem;

// The national document distribution service: the documents in which the party takes part after a
// given NSU, one NSU, or one note by its key. Each returned document is named and listed; with the
// archive switch on it is written to the download folders (events only with SalvarEvento). Executar
// is true for 137 (nothing found) and 138 (documents found). The inputs keep their values.
class TDistribuicaoDFe : public TNFeWebService {
public:
    explicit TDistribuicaoDFe(TFxNFe &owner);
    ~TDistribuicaoDFe() override;

    int cUFAutor = 0;
    QString CNPJCPF;
    QString ultNSU;
    QString NSU;
    QString chNFe;
    QString NomeArq;
    QStringList ListaArqs;   // file names of the last reply's documents, without folder
    TRetDistDFeInt &retDistDFeInt() { return *m_retorno; }

    void Clear() override;
    void DefinirURL() override;
    void DefinirServicoEAction() override;
    void DefinirDadosMsg() override;
    void DefinirParametrosIntegrador() override;
    bool TratarResposta() override;
    QString MontarMsgLog() override;
    QString MontarMsgErro(std::exception_ptr erro) override;

protected:
    QStringList ElementosResposta() const override;

private:
    QString nomeDoDocumento(const TdocZipCollectionItem &item) const;
    QString pastaDownload(const TdocZipCollectionItem &item);
    std::unique_ptr<TRetDistDFeInt> m_retorno;
};
