#pragma once
#include "fiscal_xml/NFe.h"
#include "fiscal_xml/NFeReader.h"
#include "fiscal_xml/NFeWriter.h"
#include <QByteArray>
#include <QStringList>
#include <memory>
#include <vector>

class QIODevice;
class TFxNFe;
class TNotasFiscais;
class TConfiguracoesNFe;

// One note of the NF-e component's list: its model with writer and reader, the XML generated
// (XMLOriginal, always declared UTF-8) and signed, and the results of the last schema and
// business-rule checks. Every operation reads the owning component's configuration. XML is UTF-8
// bytes. Failures raise EFxNFeException (or the facade's and the writer's own).
class NotaFiscal {
public:
    explicit NotaFiscal(TNotasFiscais &lista);
    NotaFiscal(const NotaFiscal &) = delete;
    NotaFiscal &operator=(const NotaFiscal &) = delete;

    fis::TNFe &NFe() { return m_nfe; }
    QString NomeArq;   // the file last written or loaded; "" for a note built in memory
    QString ArquivoLido;   // the file it was loaded from (LoadFromFile); signing never writes over it

    QByteArray XMLOriginal() const { return m_xmlOriginal; }
    // Declared UTF-8 (added when missing); a signed text is also XMLAssinado, another empties it.
    void setXMLOriginal(const QByteArray &xml);
    // Signs the note first while it is empty.
    QByteArray XMLAssinado();
    bool Confirmada() const;
    bool Processada() const { return Confirmada(); }
    int cStat() const { return m_nfe.procNFe.cStat; }
    QString Msg() const { return m_nfe.procNFe.xMotivo; }
    QString NumID() const;   // the digits of infNFe's Id
    QString Alertas;
    QString ErroValidacao;
    QString ErroValidacaoCompleto;
    QString ErroRegrasdeNegocios;

    QByteArray GerarXML();
    // Loads the text into the model; a text that is no well-formed XML raises.
    bool LerXML(const QByteArray &xml);
    // Certificate check, signature, the NFC-e QR code and query address, filing when configured.
    // A processed note (with its protocol) and a note read under a key with a wrong check digit are
    // refused before anything changes.
    void Assinar();
    // Against the authorisation (or reception) schema of the note's layout; raises on failure.
    void Validar();
    bool ValidarRegrasdeNegocios();
    bool GravarXML(const QString &nomeArquivo = QString(), const QString &pathArquivo = QString());
    bool GravarStream(QIODevice &stream);
    void EnviarEmail(const QString &sPara, const QString &sAssunto, const QString &sMensagem, bool enviaPDF = true,
                     const QStringList &sCC = {}, const QStringList &anexos = {}, const QStringList &sReplyTo = {});
    void Imprimir();
    QString CalcularNomeArquivoCompleto(QString nomeArquivo = QString(), QString pathArquivo = QString());

private:
    TFxNFe &fxNFe();
    TConfiguracoesNFe &conf();

    TNotasFiscais &m_lista;
    fis::TNFe m_nfe;
    fis::TNFeW m_writer{&m_nfe};
    fis::TNFeR m_reader{&m_nfe};
    QByteArray m_xmlOriginal, m_xmlAssinado;
};

// The notes the NF-e component works on, owned and addressed from 0. The owner must be a TFxNFe.
class TNotasFiscais {
public:
    // Raises EFxNFeException "AOwner deve ser do tipo TFxNFe" for another owner.
    explicit TNotasFiscais(QObject *owner);

    TFxNFe &FxNFe() const { return *m_fxNFe; }
    // A new note with the configured model, layout, environment and emission form.
    NotaFiscal &Add();
    NotaFiscal &GetItem(int index) { return *m_notas.at(size_t(index)); }
    NotaFiscal &operator[](int index) { return GetItem(index); }
    int Count() const { return int(m_notas.size()); }
    void Clear() { m_notas.clear(); }

    void GerarNFe();
    // Each note in turn; the first failure raises and stops.
    void Assinar();
    void Validar();
    // Every failing note's text and a line break into `erros`; true when all pass.
    bool ValidarRegrasdeNegocios(QString &erros);
    // Bytes: declared UTF-8, else UTF-8 when valid, else Windows-1252. NomeArq only on the notes added.
    bool LoadFromFile(const QString &caminhoArquivo, bool aGerarNFe = false);
    // One note per document (nfeProc, procNFe or NFe) found one after the other.
    bool LoadFromString(const QString &xml, bool aGerarNFe = false);
    bool GravarXML(const QString &pathNomeArquivo = QString());
    void Imprimir();
    void ImprimirCancelado();

private:
    TFxNFe *m_fxNFe = nullptr;
    std::vector<std::unique_ptr<NotaFiscal>> m_notas;
};
