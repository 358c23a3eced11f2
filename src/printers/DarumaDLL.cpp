/*
 * Drives a Daruma receipt printer through a vendor library loaded at run time. The constructor
 * loads it and looks for the port; AddTexto and AddCodigoBarras then collect tagged text in
 * lTexto, and nothing prints until Imprimir sends it in blocks. VerificarRetorno turns the
 * library's numeric answers into exceptions. SetIp works apart from the library, editing its XML
 * configuration file.
 */
#include "printers/DarumaDLL.h"

#include "core/AppPaths.h"
#include "core/PlatformSettings.h"
#include "core/ClassErrors.h"
#include "core/Mensagens.h"
#include "printers/CodePageText.h"

#include <QFileInfo>
#include <QImage>
#include <libxml/parser.h>
#include <libxml/tree.h>

namespace {
QString g_arquivoBiblioteca;

// Looks only at direct children and returns the first match. A null parent gives null, so calls
// can be nested without a test between them.
xmlNodePtr filho(xmlNodePtr pai, const char *nome)
{
    for (xmlNodePtr n = pai ? pai->children : nullptr; n; n = n->next)
        if (n->type == XML_ELEMENT_NODE && xmlStrcmp(n->name, reinterpret_cast<const xmlChar *>(nome)) == 0) return n;
    return nullptr;
}
}

QString TDarumaDLL::ArquivoConfiguracao() { return AppPaths::file(QStringLiteral("DarumaFrameWork.xml")); }

QString TDarumaDLL::ArquivoBiblioteca()
{
    return g_arquivoBiblioteca.isEmpty() ? PlatformSettings::libraryFile(QStringLiteral("BibliotecaDaruma"), QStringLiteral("libDarumaFrameWork.so")) : g_arquivoBiblioteca;
}
// Read when an object is constructed, so objects that already exist keep their library. An empty
// name goes back to the platform setting.
void TDarumaDLL::setArquivoBiblioteca(const QString &arquivo) { g_arquivoBiblioteca = arquivo; }

TDarumaDLL::TDarumaDLL()
{
    carregar();
    try {
        VerificarRetorno(qint16(fBuscarPorta()));
    } catch (...) {
        // A destructor does not run for an object whose constructor threw, so the library is
        // released here.
        descarregar();
        throw;
    }
}

TDarumaDLL::~TDarumaDLL()
{
    lTexto.clear();
    descarregar();
}

// Loads the library and resolves each function by name; the casts must match the library's real
// signatures, which nothing checks. Either everything needed is found or the library is let go and
// an exception raised.
void TDarumaDLL::carregar()
{
    const QString arquivo = ArquivoBiblioteca();
    m_lib.setFileName(arquivo);
    if (!m_lib.load()) throw EMavoError(QStringLiteral("Erro ao carregar a biblioteca %1").arg(arquivo));
    fBuscarPorta = reinterpret_cast<int (*)()>(m_lib.resolve("eBuscarPortaVelocidade_DUAL_DarumaFramework"));
    fImprimirTexto = reinterpret_cast<int (*)(const char *, int)>(m_lib.resolve("iImprimirTexto_DUAL_DarumaFramework"));
    fEnviarBMP = reinterpret_cast<int (*)(const char *)>(m_lib.resolve("iEnviarBMP_DUAL_DarumaFramework"));
    fAcionarGaveta = reinterpret_cast<int (*)()>(m_lib.resolve("iAcionarGaveta_DUAL_DarumaFramework"));
    // A library without the functions this driver calls is as incomplete as one without the X reading.
    if (!m_lib.resolve("iLeituraX_ECF_Daruma") || !fBuscarPorta || !fImprimirTexto || !fEnviarBMP || !fAcionarGaveta) {
        descarregar();
        throw EMavoError(QStringLiteral("Erro ao carregar as funções da biblioteca %1").arg(arquivo));
    }
}

// The pointers lead into the library's code and are cleared before it is unloaded. The isLoaded
// test lets this run again when nothing is loaded.
void TDarumaDLL::descarregar()
{
    fBuscarPorta = nullptr;
    fImprimirTexto = nullptr;
    fEnviarBMP = nullptr;
    fAcionarGaveta = nullptr;
    if (m_lib.isLoaded()) m_lib.unload();
}

// Raises only for the codes listed; any other value, 1 for instance, returns quietly.
void TDarumaDLL::VerificarRetorno(qint16 Retorno)
{
    QString msg;
    switch (Retorno) {
    case 0: msg = "Erro de comunicação, não foi possível enviar o método."; break;
    case -1: msg = "Erro de atualização de Chave."; break;
    case -2: msg = "Linhas e Colunas inválidas."; break;
    case -3: msg = "BMP não é monocromatico."; break;
    case -4: msg = "A chave ou Valor no Arquivo do Registro(Registry) não foi encontada."; break;
    case -8: msg = "Não foi possível localizar o arquivo."; break;
    case -9: msg = "Não foi possível criar arquivo temporário"; break;
    case -10: msg = "Impressora não possui modo gráfico, não permite este tipo de impressão"; break;
    case -11: msg = "Impressora matricial, não permite este tipo de impressão"; break;
    case -27: msg = "Erro Genérico."; break;
    case -50: msg = "Impressora OFF-LINE."; break;
    case -51: msg = "Impressora sem papel."; break;
    case -52: msg = "Impressora inicializando."; break;
    case -99: msg = "Método não executado, parâmetro inválido."; break;
    default: return;
    }
    throw EMavoError(QStringLiteral("Mini-impressora Daruma:\r") + msg);
}

// Queues one entry and prints nothing. Without a Fonte the text goes in as it stands.
void TDarumaDLL::AddTexto(const QString &Texto, const TFonteMiniImpressora *Fonte)
{
    if (!Fonte) {
        lTexto << Texto;
        return;
    }
    QString t = Texto;
    // Each call wraps what is already there, so the first tag ends up innermost: "X" in bold and
    // centred becomes <ce><b>X</b></ce>. The tag is filled in before t is joined, so a "%1" in the
    // text is left alone.
    auto envolver = [&t](const char *tag) { t = QStringLiteral("<%1>").arg(QLatin1String(tag)) + t + QStringLiteral("</%1>").arg(QLatin1String(tag)); };
    if (Fonte->Negrito) envolver("b");
    if (Fonte->Italico) envolver("i");
    if (Fonte->Sublinhado) envolver("s");
    if (Fonte->Alinhamento == Centralizado) envolver("ce");
    else if (Fonte->Alinhamento == ADireita) envolver("ad");
    if (Fonte->Densidade == Condensado) envolver("c");
    else if (Fonte->Densidade == Expandido) envolver("e");
    if (Fonte->DuplaAltura) envolver("da");
    if (Fonte->FonteElite) envolver("fe");
    lTexto << t;
}

void TDarumaDLL::AddCodigoBarras(const QString &CodigoBarras, TCodigoBarras Tipo)
{
    // Indexed by the enum's integer value, so the order here has to follow TCodigoBarras.
    static const char *const tags[] = {"ean13", "ean8", "upc-a", "code93", "code39", "codabar", "msi",
                                       "code11", "pdf", "code128", "i2of5", "s2of5"};
    // qrCode has no tag in the table; returning here keeps it from being used as an index, and
    // nothing is queued.
    if (Tipo == qrCode) return;
    const QString tag = QLatin1String(tags[int(Tipo)]);
    lTexto << QStringLiteral("<n><%1><txt><h80>").arg(tag) + CodigoBarras + QStringLiteral("</h80></txt></%1></n>").arg(tag);
}

// Returns false when there is nothing to print. Without LimparBuffer the text stays in lTexto, and
// the next call prints it again.
bool TDarumaDLL::Imprimir(bool LimparBuffer)
{
    if (lTexto.isEmpty()) {
        if (LimparBuffer) lTexto.clear();
        return false;
    }
    QStringList linhas;
    // Entries may hold several lines. Both line endings are reduced to "\n" for the split, and
    // blocks are joined again with "\r\n". An empty entry still gives one empty line.
    for (const QString &e : lTexto) linhas << QString(e).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split('\n');
    if (LimparBuffer) lTexto.clear();   // emptied also when a block fails
    for (int i = 0; i < 4; ++i) linhas << QStringLiteral(" ");
    linhas << QStringLiteral("<gui></gui>");
    QStringList bloco;
    auto enviar = [&] {
        // Held in a named variable so that the pointer passed to the library stays valid during
        // the call. If the check throws, the blocks already sent have been handed over and the
        // rest are not sent.
        const QByteArray texto = CodePageText::encode(bloco.join(QStringLiteral("\r\n")), "CP1252");
        VerificarRetorno(qint16(fImprimirTexto(texto.constData(), 0)));
        bloco.clear();
    };
    for (int i = 0; i < linhas.size(); ++i) {
        bloco << linhas[i];
        // Index 0 goes out alone, then 1 to 15, 16 to 30 and so on. A one-line text makes six
        // lines with the five added above: the first is sent here, the other five after the loop.
        if (i % 15 == 0) enviar();
    }
    if (!bloco.isEmpty()) enviar();
    return true;
}

// Loads the image only to check that it is readable and to learn its size; the library receives
// the path, not the pixels.
void TDarumaDLL::CarregarImagem(const QString &Arquivo)
{
    QImage img;
    if (!img.load(Arquivo)) throw EMavoError(QStringLiteral("Não foi possível carregar a imagem %1").arg(Arquivo));
    if (!(img.width() <= 200 || (img.width() == 576 && img.height() == 200)))
        throw EMavoError(QStringLiteral("A imagem deve ter tamanho igual a 200x200 ou 576x200 pixels."));
    const int r = fEnviarBMP(CodePageText::encode(Arquivo, "CP1252").constData());
    // An answer of 1 is confirmed to the user in a message box; the others go to VerificarRetorno.
    if (r == 1) MsgBox(QStringLiteral("Logomarca adicionada com sucesso."), QStringLiteral("LOGOTIPO (.BIN, .BMP)"), 64);
    else VerificarRetorno(qint16(r));
}

// Both handlers rethrow with the same heading, so even the exception raised inside the try comes
// out as "Daruma: Erro em AbrirGaveta", then its own text.
void TDarumaDLL::AbrirGaveta()
{
    try {
        if (!fAcionarGaveta) throw EMavoError(QStringLiteral("Biblioteca não carregada"));
        fAcionarGaveta();
    } catch (const EMavoError &e) {
        throw EMavoError(QStringLiteral("Daruma: Erro em AbrirGaveta\r") + e.message());
    } catch (const std::exception &e) {
        throw EMavoError(QStringLiteral("Daruma: Erro em AbrirGaveta\r") + QString::fromUtf8(e.what()));
    }
}

// Replaces the content of DUAL/PortaComunicacao and writes the whole document back over the same
// file. A missing file, unreadable XML or a missing element raises before anything is written.
void TDarumaDLL::SetIp(const QString &ip)
{
    const QString arquivo = ArquivoConfiguracao();
    if (!QFileInfo::exists(arquivo))
        throw EMavoError(QStringLiteral("Arquivo de configuração da Daruma não encontrado: %1").arg(arquivo));
    // No network access and no entity expansion while reading the library's file.
    xmlDocPtr doc = xmlReadFile(QFile::encodeName(arquivo).constData(), nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!doc) throw EMavoError(QStringLiteral("Arquivo de configuração da Daruma inválido: %1").arg(arquivo));
    xmlNodePtr porta = filho(filho(xmlDocGetRootElement(doc), "DUAL"), "PortaComunicacao");
    if (!porta) {
        xmlFreeDoc(doc);
        throw EMavoError(QStringLiteral("Elemento DUAL/PortaComunicacao não encontrado no arquivo %1").arg(arquivo));
    }
    // Emptied first, then filled with xmlNodeAddContent, which takes the text literally;
    // xmlNodeSetContent would read "&" as the start of an entity.
    xmlNodeSetContent(porta, nullptr);
    xmlNodeAddContent(porta, reinterpret_cast<const xmlChar *>(ip.toUtf8().constData()));
    const int gravou = xmlSaveFile(QFile::encodeName(arquivo).constData(), doc);
    // Freed before the result is tested, so a failed save does not leak the document.
    xmlFreeDoc(doc);
    if (gravou < 0) throw EMavoError(QStringLiteral("Não foi possível gravar o arquivo %1").arg(arquivo));
}
