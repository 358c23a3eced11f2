/*
 * Carries a print component's settings over to the report engine and prepares logos and texts to
 * fit the space they get. The methods are static and keep no state: they change the report,
 * filter, image or memo they are handed, or return a new text. Widths are measured on the engine's
 * measuring device, both for shrinking a font and for spreading a line.
 */
#include "fiscal_print/FxDFeReportFortes.h"

#include "core/AppPaths.h"
#include "core/ClassErrors.h"
#include "fiscal_print/TextoImpressao.h"
#include "fiscal_print/report/Medida.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QImageReader>
#include <algorithm>

namespace fimp {

void TDFeReportFortes::AjustarReport(rel::TRelatorio &relatorio, const TFxDFeReport &config)
{
    rel::TOpcoesImpressao &o = relatorio.Impressao;
    o.MostrarProgresso = config.MostraStatus;
    o.MostrarDialogo = config.MostraSetup && !config.MostraPreview;
    // An empty printer name or a count of zero leaves what the report already has.
    if (!config.Impressora.isEmpty() && config.Impressora != o.Impressora)
        o.Impressora = config.Impressora;
    if (config.NumCopias() > 0 && config.NumCopias() != o.Copias)
        o.Copias = config.NumCopias();
}

void TDFeReportFortes::AjustarMargem(rel::TRelatorio &relatorio, const TFxDFeReport &config)
{
    relatorio.MargemSuperiorMm = config.MargemSuperior;
    relatorio.MargemInferiorMm = config.MargemInferior;
    relatorio.MargemEsquerdaMm = config.MargemEsquerda;
    relatorio.MargemDireitaMm = config.MargemDireita;
}

void TDFeReportFortes::AjustarFiltroPDF(rel::TFiltroPDF &filtro, const TFxDFeReport &config, const QString &arquivo)
{
    QString nome = arquivo.trimmed();
    if (nome.isEmpty())
        throw EMavoError(QStringLiteral("Erro ao gerar PDF. Arquivo não informado"));
    // Only a name with "/" gets its folder created. The filter is changed after these checks, so a
    // failure leaves it as it was.
    if (!nome.contains(QLatin1Char('/'))) {
        nome = QDir(AppPaths::dataDir()).filePath(nome);
    } else {
        const QString pasta = QFileInfo(nome).path();
        // mkpath also succeeds for a folder that already exists; isDir then confirms that a folder
        // is really there.
        if (!QDir().mkpath(pasta) || !QFileInfo(pasta).isDir())
            throw EMavoError(QStringLiteral("Erro ao gerar PDF. Diretório: %1 não pode ser criado").arg(pasta));
    }
    filtro.MostrarProgresso = config.MostraStatus;
    filtro.NomeArquivo = nome;
}

bool TDFeReportFortes::CarregarLogo(rel::TImagem &imagem, const QString &logo)
{
    // Cleared first, so a failed load does not keep an earlier picture.
    imagem.Imagem = QImage();
    if (logo.trimmed().isEmpty())
        return false;
    if (QFileInfo(logo).isFile()) {
        // A file that is not a picture leaves no logo rather than an empty one reported as loaded.
        QImageReader leitor(logo);
        leitor.setAutoTransform(true);
        imagem.Imagem = leitor.read();
        return !imagem.Imagem.isNull();
    }
    // The setting may hold the bitmap itself, one byte a character.
    QByteArray bytes = logo.toLatin1();
    QBuffer b(&bytes);
    b.open(QIODevice::ReadOnly);
    QImageReader leitor(&b, "BMP");
    imagem.Imagem = leitor.read();
    return !imagem.Imagem.isNull();
}

void TDFeReportFortes::DiminuirFonteSeNecessario(rel::TMemo &memo, int tamanhoMinimo)
{
    const int piso = std::max(tamanhoMinimo, 1);
    QString texto = memo.Texto;
    texto.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    QFont f = memo.Fonte;
    int tamanho = f.pointSize();
    if (tamanho <= 0)
        return;   // sized in pixels: nothing to lower in points
    // From 12 points with a floor of 8, sizes 12 to 9 are measured and the first that fits is
    // kept; 8 is taken unmeasured, so the text may still be wider than the memo there.
    while (tamanho > piso) {
        f.setPointSize(tamanho);
        if (QFontMetricsF(f, &rel::dispositivoDeMedida()).horizontalAdvance(texto) <= memo.Area.width())
            break;
        --tamanho;
    }
    memo.Fonte.setPointSize(tamanho);
}

QString TDFeReportFortes::EspacejarTextoGrafico(const QString &texto, int largura, const QFont &fonte)
{
    const int n = int(texto.size());
    if (largura <= 0)
        return Justificar(texto, n - 1);
    const QFontMetricsF fm(fonte, &rel::dispositivoDeMedida());
    int colunas = n + 1;
    double anterior = -1;
    for (;;) {
        const double w = fm.horizontalAdvance(Justificar(texto, colunas));
        // A font whose blanks take no room would never reach the width.
        if (w >= largura || w <= anterior)
            break;
        anterior = w;
        ++colunas;
    }
    // The loop ends on the first count that reached the width or stopped growing, so the one
    // before it is used: if 15 columns reach it, 14 are returned.
    return Justificar(texto, colunas - 1);
}

void TDFeReportFortes::AjustarLogo(rel::TImagem &imagem, const TExpandeLogoMarcaConfig &config)
{
    imagem.Dimensionar = config.Dimensionar;
    imagem.Esticar = config.Esticar;
    // One positive value is enough to replace the rectangle with the four settings together, zeros
    // included; with none the layout's own area stays.
    if (config.Altura > 0 || config.Esquerda > 0 || config.Topo > 0 || config.Largura > 0)
        imagem.Area = QRectF(config.Esquerda, config.Topo, config.Largura, config.Altura);
}

} // namespace fimp
