#pragma once
#include "printers/FxPosPrinterContext.h"

#include <QPoint>
#include <QStringList>
#include <memory>

// The fixed command strings of one printer family.
class TFxPosComandos {
public:
    TFxPosComandos() { Clear(); }
    // Leaves only the line feed (0A) and the form feed (0C).
    void Clear();

    QByteArray Zera, EspacoEntreLinhas, EspacoEntreLinhasPadrao, LigaNegrito, DesligaNegrito, LigaExpandido,
        DesligaExpandido, LigaAlturaDupla, DesligaAlturaDupla, LigaSublinhado, DesligaSublinhado, LigaItalico,
        DesligaItalico, LigaCondensado, DesligaCondensado, LigaInvertido, DesligaInvertido, FonteNormal, FonteA,
        FonteB, AlinhadoEsquerda, AlinhadoDireita, AlinhadoCentro, Beep, CorteTotal, CorteParcial, PuloDeLinha,
        PuloDePagina, LigaModoPagina, DesligaModoPagina, ImprimePagina;
};

// How many normal columns one condensed or expanded column takes.
struct TFxPosRazaoColunaFonte {
    double Condensada = 0.75;
    double Expandida = 2.0;
};

// The base command set ("Texto"): plain text, every feature without bytes.
class TFxPosPrinterClass {
public:
    explicit TFxPosPrinterClass(IFxPosPrinterContext *owner);
    virtual ~TFxPosPrinterClass() = default;
    TFxPosPrinterClass(const TFxPosPrinterClass &) = delete;
    TFxPosPrinterClass &operator=(const TFxPosPrinterClass &) = delete;

    TFxPosComandos Cmd;
    TFxPosRazaoColunaFonte RazaoColunaFonte;
    QStringList TagsNaoSuportadas;
    QString ModeloStr = QStringLiteral("Texto");

    virtual void AntesDecodificar(QByteArray &s);
    virtual void AdicionarBlocoResposta(const QByteArray &conteudoBloco);
    virtual void DepoisDecodificar(QByteArray &s);
    virtual bool TraduzirTag(const QString &tag, QByteArray &traduzida);
    virtual bool TraduzirTagBloco(const QString &tag, const QByteArray &conteudo, QByteArray &traduzido);
    virtual QByteArray ComandoCodBarras(const QString &tag, const QByteArray &codigo);
    virtual QByteArray ComandoQrCode(const QByteArray &codigo);
    virtual QByteArray ComandoEspacoEntreLinhas(quint8 espacos);
    virtual QByteArray ComandoPaginaCodigo(TFxPosPaginaCodigo pagina);
    virtual QByteArray ComandoGaveta(int numGaveta = 1);
    virtual QByteArray ComandoInicializa();
    virtual QByteArray ComandoPuloLinhas(int nLinhas);
    virtual QByteArray ComandoFonte(TFxPosTipoFonte tipo, bool ligar);
    virtual QByteArray ComandoConfiguraModoPagina();
    virtual QByteArray ComandoPosicionaModoPagina(QPoint p);
    // Cheque, MICR and logo recording are never used by the program: they keep the base behaviour.
    virtual QByteArray ComandoCarregaCheque() { return {}; }
    virtual QByteArray ComandoEjetarCheque() { return {}; }
    virtual void Configurar();
    virtual void LerStatus(TFxPosPrinterStatus &status);
    virtual QString LerInfo();
    virtual QByteArray ComandoLerCMC7() { return {}; }
    virtual QString LeituraCheque() { return {}; }
    virtual QByteArray ComandoImprimirImagemRasterStr(const QByteArray &raster, int width, int height);
    virtual QByteArray ComandoLogo();
    virtual QByteArray ComandoGravarLogoRasterStr(const QByteArray &, int, int) { return {}; }
    virtual QByteArray ComandoApagarLogo() { return {}; }

protected:
    IFxPosPrinterContext *fpPosPrinter;
    // "Name=Value" + CR LF.
    static QString linhaInfo(const QString &nome, const QString &valor);
    // The ESC/POS barcode sequence (1D 77 w 1D 68 h 1D 48 hri 1D 6B m len code); semPrefixo128 treats
    // every Code 128 as plain Code 128 without subset marker. Unknown tags give the code as text.
    QByteArray codBarrasEscPos(const QString &tag, const QByteArray &codigo, bool semPrefixo128);
    // A raster (rows of (width+7)/8 bytes, high bit first) cut into 24-dot bands (1B 2A 21), each
    // followed by a line feed when comLF; the line spacing is set to 16 first and restored after.
    QByteArray imagemEmBandas(const QByteArray &raster, int width, int height, bool comLF);
};

// Builds the command set of a model (not ppExterno, which the component supplies).
std::unique_ptr<TFxPosPrinterClass> CriarComandosPosPrinter(TFxPosPrinterModelo modelo, IFxPosPrinterContext *owner);
