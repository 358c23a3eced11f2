#pragma once
#include "fiscal_xml/FisVariant.h"
#include "fiscal_xml/TipoCampo.h"
#include <QString>
#include <QStringList>

// Options of the fiscal XML writer.
class TGeradorOpcoes {
public:
    bool SomenteValidar = false;            // check and alert, but write no field element
    bool RetirarEspacos = true;             // runs of blanks in field text collapse to one
    bool RetirarAcentos = true;             // accented letters lose their accents
    bool IdentarXML = false;                // one element per line, indented, CR LF
    int TamanhoIdentacao = 3;               // blanks per level
    bool SuprimirDecimais = false;          // whole decimal values written without decimals
    bool TagVaziaNoFormatoResumido = true;  // empty required field as "<tag/>"
    QString FormatoAlerta = QStringLiteral("TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%.");
    QChar DecimalChar = QLatin1Char('.');
    QString QuebraLinha;                    // replaces line breaks in field text (empty: removed)
    int NivelIdentacao = 0;                 // kept by the writer
};

// Writes a fiscal XML text one element at a time and checks every field as it goes.
// Decimal fields are formatted from the value's exact digits (money from its scaled integer, a
// real number from its shortest round-trip text), rounded half away from zero, never through a
// locale. A whole value written without decimals (SuprimirDecimais) raises no decimals alert.
// Content problems never raise: each becomes one line of ListaDeAlertas.
// The writer never clears its outputs itself; a document writer clears ArquivoFormatoXML,
// ArquivoFormatoTXT and ListaDeAlertas before each document.
class TGerador {
public:
    TGerador() = default;
    virtual ~TGerador() = default;

    QString ArquivoFormatoXML;    // the XML written so far
    QString ArquivoFormatoTXT;    // line-oriented output; no template lines here, so it stays empty
    QStringList ListaDeAlertas;   // one alert per line, in the order raised
    QString TagNivel;             // path of open groups as "<tag>" items, used in alerts
    TGeradorOpcoes Opcoes;
    QString Prefixo;              // put before every tag name (namespace prefix)
    QString IgnorarTagNivel;      // item list "|a|b|" of tag beginnings kept out of TagNivel
    QString IgnorarTagIdentacao;  // item list of tag beginnings that lower the indentation by one

    // Start tag of a group (TAG is the whole start-tag text with attributes), its end tag when
    // TAG begins with "/", a self-closed element when TAG ends with "/".
    // Identar false leaves the indentation level alone (the XML declaration).
    void wGrupo(const QString &TAG, const QString &ID = QString(), bool Identar = true);

    // Formats, checks and writes one field. ocorrencias: < 0 skip, 1 required, otherwise optional.
    // A date or time value that cannot be converted raises EFxDFeException (a caller's error).
    void wCampo(TfisTipoCampo Tipo, const QString &ID, const QString &TAG, int min, int max, int ocorrencias,
                const TFisVariant &valor, const QString &Descricao = QString(), bool ParseTextoXML = true,
                const QString &Atributo = QString());

    // Writes the number as CNPJ (ID1) or CPF (ID2) by its number of digits.
    void wCampoCNPJCPF(const QString &ID1, const QString &ID2, const QString &CNPJCPF, bool obrigatorio = true,
                       bool PreencheZeros = true);
    // CNPJ / CPF of a party: checked for Brazil (1058), an empty element for other countries.
    void wCampoCNPJ(const QString &ID, const QString &CNPJ, int cPais, bool obrigatorio);
    void wCampoCPF(const QString &ID, const QString &CPF, int cPais, bool obrigatorio);

    // Adds one alert line when Alerta is not blank.
    void wAlerta(const QString &ID, const QString &TAG, const QString &Descricao, const QString &Alerta);
    // Appends text unchanged (a declaration or an already signed fragment).
    void wTexto(const QString &Texto);

    // Hooks of the line-oriented output; no template lines are supplied, so they change nothing.
    void gtNivel(const QString &ID);
    void gtCampo(const QString &Tag, const QString &ConteudoProcessado);
    void gtAjustarRegistros(const QString &ID);

    // Writes the chosen output as UTF-8 without BOM, followed by CR LF. Raises EFxDFeException
    // when the file cannot be written; true otherwise.
    bool SalvarArquivo(const QString &CaminhoArquivo, TfisFormatoGravacao FormatoGravacao = fgXML);

private:
    QString indent() const;
};
