/*
 * Speaks the Daruma command set: the constructor fills the Cmd table, the Comando methods build
 * byte sequences from the current settings, and LerStatus and LerInfo query the device. On a
 * serial, TCP or hook port, Configurar reads the LerInfo text, takes the column count and model
 * out of it and sends a matching configuration. FConfigurado then tells ComandoInicializa whether
 * that configuration still has to go in front of the initialisation bytes, so Configurar has to
 * run first.
 */
#include "printers/FxEscDaruma.h"

#include <algorithm>

using PosBytes::b;
using PosBytes::le16;

namespace {
bool bit(const QByteArray &a, int idx, int n) { return a.size() > idx && (quint8(a.at(idx)) >> n) & 1; }
int clampInt(int v, int lo, int hi) { return std::max(lo, std::min(hi, v)); }

// Value of "Name=" in the identification lines; found tells whether the line exists.
QString valorInfo(const QString &info, const QString &nome, bool *found)
{
    for (const QString &l : info.split(QStringLiteral("\r\n"))) {
        if (l.startsWith(nome + QLatin1Char('='))) {
            *found = true;
            return l.mid(nome.size() + 1);
        }
    }
    *found = false;
    return {};
}
}

TFxEscDaruma::TFxEscDaruma(IFxPosPrinterContext *owner) : TFxPosPrinterClass(owner)
{
    ModeloStr = QStringLiteral("EscDaruma");
    RazaoColunaFonte.Condensada = 0.8421;
    RazaoColunaFonte.Expandida = 2.0;
    Cmd.Zera = b({0x1B, 0x40});
    Cmd.PuloDeLinha = b({0x0A});
    Cmd.EspacoEntreLinhasPadrao = b({0x1B, 0x32});
    Cmd.EspacoEntreLinhas = b({0x1B, 0x33});
    Cmd.LigaNegrito = b({0x1B, 0x45});
    Cmd.DesligaNegrito = b({0x1B, 0x46});
    Cmd.LigaExpandido = b({0x1B, 0x57, 0x01});
    Cmd.DesligaExpandido = b({0x1B, 0x57, 0x00});
    Cmd.LigaAlturaDupla = b({0x1B, 0x77, 0x01});
    Cmd.DesligaAlturaDupla = b({0x1B, 0x77, 0x00});
    Cmd.LigaSublinhado = b({0x1B, 0x2D, 0x01});
    Cmd.DesligaSublinhado = b({0x1B, 0x2D, 0x00});
    Cmd.LigaItalico = b({0x1B, 0x34, 0x01});
    Cmd.DesligaItalico = b({0x1B, 0x34, 0x00});
    Cmd.LigaCondensado = b({0x1B, 0x0F});
    Cmd.DesligaCondensado = b({0x12});
    // 0x12 is also DesligaCondensado, so going back to the normal font leaves condensed mode too.
    Cmd.FonteNormal = b({0x1B, 0x21, 0x00, 0x12});
    Cmd.FonteA = b({0x14});
    Cmd.FonteB = b({0x1B, 0x0F});
    Cmd.AlinhadoEsquerda = b({0x1B, 0x6A, 0x00});
    Cmd.AlinhadoCentro = b({0x1B, 0x6A, 0x01});
    Cmd.AlinhadoDireita = b({0x1B, 0x6A, 0x02});
    Cmd.CorteTotal = b({0x1B, 0x6D});
    Cmd.CorteParcial = b({0x1B, 0x6D});
    Cmd.Beep = b({0x07});
    TagsNaoSuportadas = {"<code128c>", "<mp>"};
}

// The command is 42 bytes long and c is the 31st of the 40 after the prefix; changing the first
// filler count would move it.
QByteArray TFxEscDaruma::ComandoConfiguracao(char c)
{
    return b({0x1B, 0xC6}) + QByteArray(30, 'X') + QByteArray(1, c) + QByteArray(9, 'X');
}

void TFxEscDaruma::Configurar()
{
    TFxPosPrinterClass::Configurar();
    // Cleared first, so a port that returns below or a LerInfo that throws leaves the
    // configuration to ComandoInicializa.
    FConfigurado = false;
    const TFxPortaTipo t = fpPosPrinter->TipoPorta();
    if (t != ptSerial && t != ptTCP && t != ptHook) return;
    const QString info = LerInfo();   // device errors propagate out of the activation
    bool found = false;
    const QString colunas = valorInfo(info, "Colunas", &found);
    bool ok = false;
    const int c = colunas.toInt(&ok);
    if (found && ok) fpPosPrinter->setColunasFonteNormal(c);
    int modelo = valorInfo(info, "Modelo", &found).trimmed().toInt(&ok);
    // An unreadable model counts as 0 and so takes the branch with '1', the same code
    // ComandoInicializa falls back on.
    if (!found || !ok) modelo = 0;
    char codigo;
    if (modelo > 20000) {
        RazaoColunaFonte.Condensada = 0.75;
        codigo = '0';
    } else {
        RazaoColunaFonte.Condensada = 0.8421;
        codigo = '1';
    }
    fpPosPrinter->EnviarStringDevice(ComandoConfiguracao(codigo));
    FConfigurado = true;
}

QByteArray TFxEscDaruma::ComandoInicializa()
{
    QByteArray r = TFxPosPrinterClass::ComandoInicializa();
    if (!FConfigurado) r.prepend(ComandoConfiguracao('1'));
    return r;
}

// Returns the bare code for a tag it does not know. The four Code 128 tags share type 5, and
// lower-casing makes the match ignore case.
QByteArray TFxEscDaruma::ComandoCodBarras(const QString &tagIn, const QByteArray &codigo)
{
    const QString tag = tagIn.toLower();
    int t = 0;
    if (tag == "<ean13>") t = 1;
    else if (tag == "<ean8>") t = 2;
    else if (tag == "<std>") t = 3;
    else if (tag == "<inter>") t = 4;
    else if (tag == "<code128>" || tag == "<code128a>" || tag == "<code128b>" || tag == "<code128c>") t = 5;
    else if (tag == "<code39>") t = 6;
    else if (tag == "<code93>") t = 7;
    else if (tag == "<upca>") t = 8;
    else if (tag == "<codabar>") t = 9;
    else if (tag == "<msi>") t = 10;
    else if (tag == "<code11>") t = 11;
    else return codigo;
    const TFxConfigBarras &cb = fpPosPrinter->ConfigBarras();
    // Zero selects the default of 2; other values are clamped, so 1 gives 2 and 9 gives 5. The
    // height works alike with 50 and 200.
    const int w = cb.LarguraLinha == 0 ? 2 : clampInt(cb.LarguraLinha, 2, 5);
    const int h = cb.Altura == 0 ? 50 : clampInt(cb.Altura, 50, 200);
    return b({0x1B, 0x62, t, w, h, cb.MostrarCodigo ? 1 : 0}) + codigo + b({0x00});
}

QByteArray TFxEscDaruma::ComandoQrCode(const QByteArray &codigo)
{
    TFxConfigQRCode &q = fpPosPrinter->ConfigQRCode();
    const int s = q.LarguraModulo() == 0 ? 5 : clampInt(q.LarguraModulo(), 3, 7);
    // Indexed by ErrorLevel, which must lie in 0 to 3; level 0 goes out as a zero byte, not a
    // letter.
    static const char niveis[] = {0x00, 'M', 'Q', 'H'};
    char nivel = niveis[q.ErrorLevel()];
    if (codigo.size() > 256) {
        // Long codes need a larger module and some correction: the setting is raised for the next codes.
        if (q.LarguraModulo() < 4) q.setLarguraModulo(4);
        if (nivel == 0x00) nivel = 'M';
    }
    // The length also counts the module and level bytes: 300 bytes of code give 302, sent as 2E
    // 01.
    return b({0x1B, 0x81}) + le16(codigo.size() + 2) + b({s, nivel}) + codigo;
}

QByteArray TFxEscDaruma::ComandoLogo() { return b({0x16, 0x08, 0x16, 0x09}); }

QByteArray TFxEscDaruma::ComandoGaveta(int) { return b({0x1B, 0x70}); }

// Adds flags from two one-byte queries. An exception ends as stErroLeitura, and flags added before
// it stay in status.
void TFxEscDaruma::LerStatus(TFxPosPrinterStatus &status)
{
    try {
        fpPosPrinter->Ativar();
        QByteArray a = fpPosPrinter->TxRx(b({0x05}), 1, 500, false);
        // Without this return an empty reply would pass the negated test on bit 4 and report the
        // printer as offline.
        if (a.isEmpty()) { status.add(stErroLeitura); return; }
        if (bit(a, 0, 0)) status.add(stImprimindo);
        if (bit(a, 0, 3)) status.add(stErro);
        if (!bit(a, 0, 4)) status.add(stOffLine);
        if (bit(a, 0, 5)) status.add(stSemPapel);
        if (bit(a, 0, 7)) status.add(stTampaAberta);
        a = fpPosPrinter->TxRx(b({0x1D, 0x05}), 1, 500, false);
        if (a.isEmpty()) { status.add(stErroLeitura); return; }
        if (bit(a, 0, 0)) status.add(stPoucoPapel);
        if (bit(a, 0, 1)) status.add(stSemPapel);
        if (bit(a, 0, 3)) status.add(stOffLine);
        if (!bit(a, 0, 4)) status.add(stTampaAberta);
        if (bit(a, 0, 6)) status.add(stErro);
        if (bit(a, 0, 7)) status.add(stGavetaAberta);
    } catch (...) {
        status.add(stErroLeitura);
    }
}

QString TFxEscDaruma::LerInfo()
{
    auto texto = [&](const QByteArray &cmd) {
        // Keeps at most 12 characters: the first 13 bytes of the reply without the leading one.
        QByteArray a = fpPosPrinter->TxRx(cmd, 0, 500, true).left(13);
        return QString::fromLatin1(a.mid(1));
    };
    QString info = linhaInfo("Fabricante", "Daruma");
    info += linhaInfo("Firmware", texto(b({0x1B, 0xC7})));
    info += linhaInfo("Modelo", texto(b({0x1B, 0xC3})));
    const QByteArray cfg = fpPosPrinter->TxRx(b({0x1B, 0xE5}), 0, 500, false);
    // pos counts from 1, so car(12) reads index 11; a reply that is too short gives an empty
    // string.
    auto car = [&](int pos) { return cfg.size() >= pos ? QString(QChar(quint8(cfg.at(pos - 1)))) : QString(); };
    info += linhaInfo("Guilhotina", car(9));
    const QString c = car(12);
    // Any other answer, an empty one included, counts as 48 columns.
    info += linhaInfo("Colunas", c == "1" ? "52" : (c == "2" ? "34" : "48"));
    info += linhaInfo("CodPage", car(40));
    return info;
}
