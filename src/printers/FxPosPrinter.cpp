/*
 * Turns buffered and direct text into printer bytes and sends them. Imprimir joins the buffer with
 * the new text, encodes it, unifies the line ends, has m_cmd and m_tags replace the tags, and
 * hands the result to enviar, which adds the initialisation command when it is due. ImprimirCmd
 * sends raw commands by the same last step, after printing what is buffered. With ControlePorta
 * the port is opened on demand and closed after each send; without it, Ativar must come first.
 */
#include "printers/FxPosPrinter.h"

#include "core/DeviceWait.h"
#include "printers/CodePageText.h"

#include <charconv>
#include <cstring>

TFxPosPrinter::TFxPosPrinter()
{
    // A plain text model is set from the start, so m_cmd is usable before any model is chosen.
    m_proprio = CriarComandosPosPrinter(ppTexto, this);
    m_cmd = m_proprio.get();
}

TFxPosPrinter::~TFxPosPrinter()
{
    try {
        Desativar();
    } catch (...) {
    }
    // The device holds a bare pointer to the hook, so it must let go before the hook is destroyed.
    Device.setHook(nullptr);
    m_hook.reset();
}

void TFxPosPrinter::setModelo(TFxPosPrinterModelo m)
{
    // Setting the same model keeps the current command object. While ppExterno is set, a new
    // ModeloExterno is therefore taken up only after a change to another model and back.
    if (m == m_modelo && m_cmd) return;
    if (m_ativo) Desativar();
    if (m == ppExterno) {
        if (!ModeloExterno) throw EPosPrinterException(QStringLiteral("Nenhum Modelo Externo atribuído"));
        m_proprio.reset();
        m_cmd = ModeloExterno;
    } else {
        m_proprio = CriarComandosPosPrinter(m, this);
        m_cmd = m_proprio.get();
    }
    m_modelo = m;
}

void TFxPosPrinter::BufferAdd(const QString &linha)
{
    m_buffer << linha;
    // Printing starts when the limit is exceeded: with LinhasBuffer 3 the fourth line prints all
    // four. With 0 the buffer grows until something prints or clears it.
    if (LinhasBuffer > 0 && m_buffer.size() > LinhasBuffer) Imprimir();
}

void TFxPosPrinter::BufferAdd(QString &&linha)
{
    m_buffer << std::move(linha);
    if (LinhasBuffer > 0 && m_buffer.size() > LinhasBuffer) Imprimir();
}

void TFxPosPrinter::BufferAdd(const QStringList &linhas)
{
    m_buffer << linhas;
    if (LinhasBuffer > 0 && m_buffer.size() > LinhasBuffer) Imprimir();
}

// The fraction is dropped, so 48 columns at a ratio of 0.7 give 68, not 69, and a line never
// exceeds the paper width.
int TFxPosPrinter::ColunasFonteCondensada() const { return int(m_colunas / m_cmd->RazaoColunaFonte.Condensada); }
int TFxPosPrinter::ColunasFonteExpandida() const { return int(m_colunas / m_cmd->RazaoColunaFonte.Expandida); }

int TFxPosPrinter::Colunas() const
{
    // Condensed is tested first and decides when both styles are set.
    if (m_fonte.has(ftCondensado)) return ColunasFonteCondensada();
    if (m_fonte.has(ftExpandido)) return ColunasFonteExpandida();
    return m_colunas;
}

void TFxPosPrinter::Ativar()
{
    if (m_ativo) return;
    if (Device.TipoPorta() == ptHook) {
        m_hook = EscolherPrinterHook(Device.Porta(), std::move(m_hook));
        // The hook dictates the model and replaces the one the caller chose.
        setModelo(m_hook->PosPrinterModel);
        Device.setHook(m_hook.get());
    } else {
        Device.setHook(nullptr);
        m_hook.reset();
    }
    const TFxPortaTipo t = Device.TipoPorta();
    if (t == ptSerial || t == ptUSB) {
        // The device is identified before it is opened: label and fiscal printers are refused, and
        // a recognised model replaces the configured one.
        const TFxUSBInfo info = Device.IdentificarUSB();
        if (info.tipo == TFxUSBInfo::ImpressoraEtiqueta || info.tipo == TFxUSBInfo::ImpressoraFiscal)
            throw EPosPrinterException(QStringLiteral("Porta: %1 não está conectada a uma Impressora").arg(Device.Porta()));
        if (info.temModelo) setModelo(info.modelo);
    }
    Device.Ativar();
    // Set before Configurar, because Desativar returns at once while it is false and would leave
    // the port open after a failure.
    m_ativo = true;
    m_guilhotina = m_cheque = m_autenticacao = m_micr = -2;
    try {
        m_cmd->Configurar();
    } catch (...) {
        Desativar();
        throw;
    }
    m_inicializada = false;
}

void TFxPosPrinter::Desativar()
{
    if (!m_ativo) return;
    // Cleared before the device is closed, so the component counts as inactive even if closing
    // raises.
    m_ativo = false;
    m_inicializada = false;
    m_guilhotina = m_cheque = m_autenticacao = m_micr = -2;
    Device.Desativar();
}

void TFxPosPrinter::Imprimir(const QString &texto, bool PulaLinha, bool DecodificarTags, bool CodificarPagina, int Copias)
{
    if (!m_ativo) {
        if (!ControlePorta) {
            // Each failure before printing empties the buffer, so lines of a failed receipt do not
            // appear on the next one.
            m_buffer.clear();
            throw EPosPrinterException(QStringLiteral("Não está Ativo"));
        }
        try {
            Ativar();
        } catch (...) {
            m_buffer.clear();
            throw;
        }
    }
    if (VerificarImpressora) {
        TFxPosPrinterStatus st;
        try {
            st = LerStatusImpressora(1);
        } catch (...) {
            m_buffer.clear();
            throw;
        }
        QString estado;
        // Only the first matching state is reported, so an open cover hides missing paper. A
        // write-only port sets none of these and printing goes on.
        if (st.has(stTampaAberta)) estado = QStringLiteral("com Tampa Aberta");
        else if (st.has(stSemPapel)) estado = QStringLiteral("Sem Papel");
        else if (st.has(stOffLine)) estado = QStringLiteral("Desligada");
        else if (st.has(stErro)) estado = QStringLiteral("em Erro");
        if (!estado.isEmpty()) {
            m_buffer.clear();
            throw EPosPrinterException(QStringLiteral("Impressora ") + estado);
        }
    }
    const QByteArray lf = m_cmd->Cmd.PuloDeLinha;
    QString bruto;
    for (const QString &l : m_buffer) bruto += l + QString::fromLatin1(lf);
    bruto += texto;
    // Emptied before sending: when a later step raises, the lines are lost rather than printed
    // twice.
    m_buffer.clear();

    QByteArray s;
    if (CodificarPagina) {
        switch (m_pagina) {
        case pcNone: s = CodePageText::semAcentos(bruto); break;
        case pc437: s = CodePageText::encode(bruto, "CP437"); break;
        case pc850: s = CodePageText::encode(bruto, "CP850"); break;
        case pc852: s = CodePageText::encode(bruto, "CP852"); break;
        case pc860: s = CodePageText::encode(bruto, "CP860"); break;
        case pcUTF8: s = bruto.toUtf8(); break;
        case pc1252: s = CodePageText::encode(bruto, "CP1252"); break;
        }
    } else {
        // Without page encoding the text is still converted, to CP1252 whatever m_pagina says.
        s = CodePageText::encode(bruto, "CP1252");
    }
    // The pair is replaced before the single characters. With LF as the printer's line end,
    // "a\r\nb" becomes "a\nb"; starting with the lone CR would turn the pair into two line breaks.
    if (lf != "\r\n") s.replace("\r\n", lf);
    if (lf != "\r") s.replace("\r", lf);
    if (lf != "\n") s.replace("\n", lf);
    if (PulaLinha) s += lf;
    if (DecodificarTags) {
        m_cmd->AntesDecodificar(s);
        s = m_tags.Decodificar(s);
        m_cmd->DepoisDecodificar(s);
    }
    // Zero or negative Copias still print once. enviar works on its own copy, so an initialisation
    // command put in front of the first copy is not repeated in the next.
    for (int i = 0; i < std::max(1, Copias); ++i) enviar(s);
}

void TFxPosPrinter::enviar(QByteArray s)
{
    if (s.isEmpty()) return;
    // With ControlePorta the previous send closed the device while the component stayed active.
    if (!Device.Ativo()) Device.Ativar();
    if (!m_inicializada) {
        const QByteArray ini = m_cmd->ComandoInicializa();
        // Nothing is put in front when the model has no such command or the text already carries
        // it.
        if (ini.isEmpty() || s.contains(ini)) {
            // A string that is only Cmd.Zera goes out alone and leaves the flag false, so the next
            // string gets the initialisation.
            m_inicializada = true;
        } else if (s != m_cmd->Cmd.Zera) {
            s.prepend(ini);
            m_inicializada = true;
        }
    }
    bool tratado = false;
    // The handler sees the final bytes, initialisation included, and the device is skipped when it
    // sets tratado.
    if (OnEnviarStringDevice) OnEnviarStringDevice(s, tratado);
    if (!tratado) Device.EnviaString(s);
    if (ControlePorta) {
        Device.Desativar();
        // On ports other than serial, the next send after reopening starts with the initialisation
        // again; a serial port keeps the flag.
        if (Device.TipoPorta() != ptSerial) m_inicializada = false;
    }
}

void TFxPosPrinter::ImprimirCmd(const QByteArray &cmd)
{
    // Buffered lines go first, so a cut or a drawer command does not overtake the text added
    // before it.
    if (!m_buffer.isEmpty()) Imprimir();
    if (!m_ativo) {
        if (!ControlePorta) throw EPosPrinterException(QStringLiteral("Não está Ativo"));
        Ativar();
    }
    enviar(cmd);
}

void TFxPosPrinter::CortarPapel(bool Parcial)
{
    ImprimirCmd(Parcial ? m_cmd->Cmd.CorteParcial : m_cmd->Cmd.CorteTotal);
    // The caller is held for half a second, so its next bytes do not follow the cut at once.
    DeviceWait::sleep(500);
}

void TFxPosPrinter::AbrirGaveta(int NumGaveta)
{
    ImprimirCmd(m_cmd->ComandoGaveta(NumGaveta));
    DeviceWait::sleep(500);
}

TFxPosPrinterStatus TFxPosPrinter::LerStatusImpressora(int Tentativas)
{
    // A port that cannot be read is answered without being opened.
    if (!Device.PodeLer()) return TFxPosPrinterStatus{stApenasEscrita};
    const bool estava = m_ativo;
    Ativar();
    if (!Device.Ativo()) Device.Ativar();
    TFxPosPrinterStatus st;
    for (int i = 0; i < std::max(1, Tentativas); ++i) {
        // Each attempt starts empty, so flags of a failed read do not mix with those of the next.
        st = TFxPosPrinterStatus();
        m_cmd->LerStatus(st);
        if (!st.has(stErroLeitura)) break;
    }
    if (m_gaveta.SinalInvertido) st.toggle(stGavetaAberta);
    // The earlier state is restored: an inactive component is deactivated again, and an active one
    // with ControlePorta only has its port closed.
    if (!estava) Desativar();
    else if (ControlePorta) Device.Desativar();
    return st;
}

QByteArray TFxPosPrinter::TxRx(const QByteArray &cmd, quint8 bytesToRead, int timeOutMs, bool waitForTerminator)
{
    if (!Device.Ativo()) Device.Ativar();
    // Bytes left from an earlier answer would otherwise be taken as the reply to this command.
    Device.LimpaBufferEntrada();
    Device.EnviaString(cmd);
    DeviceWait::sleep(10);
    // bytesToRead changes meaning here: it is the character that ends the answer, not a count.
    if (waitForTerminator) return Device.LeAte(char(bytesToRead), timeOutMs);
    return Device.LeString(timeOutMs, bytesToRead);
}

void TFxPosPrinter::EnviarStringDevice(const QByteArray &data)
{
    if (!Device.Ativo()) Device.Ativar();
    Device.EnviaString(data);
}

int TFxPosPrinter::capacidade(int &campo, const char *nome)
{
    // The value -2 means not asked yet, -1 unknown, 0 absent and 1 present.
    if (campo != -2) return campo;
    if (!Device.PodeLer() || !m_ativo) {
        // Only this one answer is stored, and it stays -1 until Ativar or Desativar resets it.
        campo = -1;
        return campo;
    }
    const QString info = m_cmd->LerInfo();
    auto valor = [&](const QString &n) {
        for (const QString &l : info.split(QStringLiteral("\r\n")))
            if (l.startsWith(n + '=')) return l.mid(n.size() + 1) == "1" ? 1 : 0;
        return -1;
    };
    // One identification fills all four answers, so later questions do not reach the printer.
    // campo refers to one of these members and returns its new value.
    m_guilhotina = valor("Guilhotina");
    m_cheque = valor("Cheque");
    // The leading space is part of the name, because the start of the line is compared exactly.
    m_micr = valor(" MICR");
    m_autenticacao = valor("Autenticacao");
    Q_UNUSED(nome);
    return campo;
}

int TFxPosPrinter::TemGuilhotina() { return capacidade(m_guilhotina, "Guilhotina"); }
int TFxPosPrinter::TemCheque() { return capacidade(m_cheque, "Cheque"); }
int TFxPosPrinter::TemAutenticacao() { return capacidade(m_autenticacao, "Autenticacao"); }
int TFxPosPrinter::TemMICR() { return capacidade(m_micr, " MICR"); }

// A spacing of 0 counts as 60: three lines take 3 * 62 = 186, and with a spacing of 30 they take
// 96.
int TFxPosPrinter::CalcularAlturaTexto(int linhas) const { return linhas * ((m_espaco == 0 ? 60 : m_espaco) + 2); }

int TFxPosPrinter::CalcularAlturaQRCodeAlfaNumM(const QString &dados)
{
    // The limits are exclusive: 19 characters give (21 + 0 + 10) * 8 = 248, 20 give the next size,
    // 280, and 600 or more raise.
    static const int limites[] = {20, 38, 61, 90, 122, 154, 178, 221, 262, 311, 366, 419, 483, 528, 600};
    const int n = int(dados.size());
    for (int v = 0; v < 15; ++v)
        if (n < limites[v]) return (21 + 4 * v + 10) * 8;
    throw EPosPrinterException(QStringLiteral("QRCode muito grande"));
}

namespace {

// One "<nome>valor</nome>" of a page-mode region at `p`; the name's length is known here, so its
// copies are plain moves.
template <std::size_t N>
char *tagRegiao(char *p, const char (&nome)[N], int valor)
{
    *p++ = '<';
    // N counts the terminating zero of the literal, so N - 1 bytes are the name alone.
    std::memcpy(p, nome, N - 1);
    p += N - 1;
    *p++ = '>';
    // Eleven characters hold any 32-bit int, including -2147483648. to_chars writes no terminator
    // and returns the end of the digits.
    p = std::to_chars(p, p + 11, valor).ptr;
    *p++ = '<';
    *p++ = '/';
    std::memcpy(p, nome, N - 1);
    p += N - 1;
    *p++ = '>';
    return p;
}

} // namespace

QString TFxPosPrinter::ConfigurarRegiaoModoPagina(int esquerda, int topo, int altura, int largura) const
{
    // Receipts ask for two regions per block: the tags are plain ASCII, written as bytes in place
    // and made text in one step.
    char r[256];
    // Five tags with 11-character numbers and the closing tag need 188 bytes, so the array of 256
    // is enough; new tags must be added to that sum.
    char *p = tagRegiao(r, "mp_esquerda", esquerda);
    p = tagRegiao(p, "mp_topo", topo);
    p = tagRegiao(p, "mp_altura", altura);
    p = tagRegiao(p, "mp_largura", largura);
    p = tagRegiao(p, "mp_espaco", m_espaco);
    // Only the closing tag is written, so the opening one has to come from the caller.
    static constexpr char kFim[] = "</mp_configurar>";
    std::memcpy(p, kFim, sizeof kFim - 1);
    return QString::fromLatin1(r, p + sizeof kFim - 1 - r);
}
