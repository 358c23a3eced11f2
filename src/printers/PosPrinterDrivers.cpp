/*
 * Turns voucher lines into tag markup, gathers them in lTexto and hands them to the ESC/POS
 * component. Each model's constructor calls configurar, which passes on the settings and activates
 * the component, so a constructed driver is ready for AddTexto and the other Add methods. Imprimir
 * then splits the buffer into lines, sends them singly or in batches and cuts the paper. The
 * destructor deactivates the component.
 */
#include "printers/PosPrinterDrivers.h"

#include "core/ConfigIni.h"
#include "core/DeviceWait.h"
#include "printers/FxPosPrinter.h"

TPosPrinter::TPosPrinter() : m_pos(std::make_unique<TFxPosPrinter>())
{
    m_pos->VerificarImpressora = true;
    // The base class holds a plain pointer to the component; m_pos keeps ownership, so the pointer
    // is good for as long as the driver lives.
    FxPosPrinter = m_pos.get();
}

TPosPrinter::~TPosPrinter()
{
    lTexto.clear();
    // An exception leaving a destructor would end the program, so a failure to deactivate is
    // swallowed.
    try {
        m_pos->Desativar();
    } catch (...) {
    }
}

void TPosPrinter::configurar(int modelo, const QString &params, int timeSleep, bool pularLinha, int kc1, int kc2, int pagina)
{
    TMiniImpressora &cfg = TConfigIni::GetInstance().MiniImpressora();
    TimeSleep = timeSleep;
    PularLinha = pularLinha;
    m_pos->setModelo(TFxPosPrinterModelo(modelo));
    m_pos->setPorta(cfg.Porta());
    // The default of -1 skips this call and leaves the component's own code page in place.
    if (pagina >= 0) m_pos->setPaginaDeCodigo(TFxPosPaginaCodigo(pagina));
    m_pos->Device.ParamsString = params;
    // KeyCode1 alone decides: when it is negative the model's pair is used and the station's
    // KeyCode2 is ignored. Otherwise the low byte of each is kept, so 288 becomes 32.
    if (cfg.KeyCode1() < 0) {
        m_pos->ConfigLogo().KeyCode1 = quint8(kc1);
        m_pos->ConfigLogo().KeyCode2 = quint8(kc2);
    } else {
        m_pos->ConfigLogo().KeyCode1 = quint8(cfg.KeyCode1() & 0xFF);
        m_pos->ConfigLogo().KeyCode2 = quint8(cfg.KeyCode2() & 0xFF);
    }
    m_pos->setEspacoEntreLinhas(40);
    // Activation comes last, when the model, port, serial parameters and logo keys are already in
    // place.
    m_pos->Ativar();
}

TBematechPos::TBematechPos()
{
    configurar(ppEscBematech, QStringLiteral("BAUD=%1").arg(TConfigIni::GetInstance().MiniImpressora().BaudRate()), 50, false, 32, 32);
}
TEpsonPos::TEpsonPos() { configurar(ppEscPosEpson, QStringLiteral("BAUD=38400 HANDSHAKE=DTR/DSR"), 150, true, 32, 32); }
TDarumaPos::TDarumaPos()
{
    configurar(ppEscDaruma, QStringLiteral("BAUD=%1").arg(TConfigIni::GetInstance().MiniImpressora().BaudRate()), 0, true, 1, 0,
               pc1252);
}
TElginPos::TElginPos() { configurar(ppEscPosEpson, QStringLiteral("BAUD=38400 HANDSHAKE=DTR/DSR"), 150, true, 48, 48); }
TTancaPos::TTancaPos() { configurar(ppEscPosEpson, QStringLiteral("BAUD=115200 HANDSHAKE=DTR/DSR"), 150, true, 1, 0); }

QString TPosPrinter::TextoLiteral(const QString &texto)
{
    QString r = texto;
    // A text "<n>" becomes "<ignorar_tags><</ignorar_tags>n>". The replacement does not scan its
    // own output again, so the inserted tags stay whole.
    r.replace(QLatin1Char('<'), QStringLiteral("<ignorar_tags><</ignorar_tags>"));
    return r;
}

void TPosPrinter::AddTexto(const QString &Texto, const TFonteMiniImpressora *Fonte)
{
    QString t = TextoLiteral(Texto);
    if (!Fonte) {
        lTexto << QStringLiteral("<ae>") + t + QStringLiteral("</ae>");
        return;
    }
    // Each call wraps what is already there, so alignment ends up innermost: a bold, centred
    // "Total" gives "<n><ce>Total</ce></n>".
    auto envolver = [&t](const QString &abre, const QString &fecha) { t = abre + t + fecha; };
    switch (Fonte->Alinhamento) {
    case AEsquerda: envolver("<ae>", "</ae>"); break;
    case Centralizado: envolver("<ce>", "</ce>"); break;
    case ADireita: envolver("<ad>", "</ad>"); break;
    }
    if (Fonte->Negrito) envolver("<n>", "</n>");
    if (Fonte->Italico) envolver("<i>", "</i>");
    if (Fonte->Sublinhado) envolver("<s>", "</s>");
    if (Fonte->Densidade == Condensado) envolver("<c>", "</c>");
    else if (Fonte->Densidade == Expandido) envolver("<e>", "</e>");
    // The printer's alternative font: font B on, back to font A after the line.
    if (Fonte->FonteElite) envolver("</fb>", "</fa>");
    lTexto << t;
}

void TPosPrinter::AddCodigoBarras(const QString &CodigoBarras, TCodigoBarras Tipo)
{
    static const char *const tags[] = {"ean13", "ean8", "upca", "code93", "code39", "codabar", "msi",
                                       "code11", "pdf", "code128", "inter", "std"};
    if (!CodigoBarras.isEmpty())
        lTexto << QStringLiteral("<barra_mostrar>1</barra_mostrar><barra_altura>80</barra_altura>");
    // The return must stay ahead of the lookup: qrCode is 12, while tags has entries 0 to 11.
    if (Tipo == qrCode) return;
    const QString tag = QLatin1String(tags[int(Tipo)]);
    lTexto << QStringLiteral("<n><%1>").arg(tag) + CodigoBarras + QStringLiteral("</%1></n>").arg(tag);
}

bool TPosPrinter::Imprimir(bool LimparBuffer)
{
    if (lTexto.isEmpty()) {
        if (LimparBuffer) lTexto.clear();
        return false;
    }
    QStringList linhas;
    // One entry may hold several lines: "A\r\nB" becomes "A" and "B", so batches are counted in
    // printed lines and not in entries.
    for (const QString &e : lTexto) linhas << QString(e).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split('\n');
    if (LimparBuffer) lTexto.clear();   // emptied also when printing fails
    if (PularLinha)
        for (int i = 0; i < 5; ++i) linhas << QStringLiteral(" ");
    if (fLinhaALinha) {
        for (const QString &l : linhas) m_pos->ImprimirLinha(l);
    } else {
        QStringList bloco;
        auto enviar = [&] {
            m_pos->Imprimir(bloco.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"), false, true, true, 1);
            bloco.clear();
        };
        for (int i = 0; i < linhas.size(); ++i) {
            bloco << linhas[i];
            // Index 0 goes out alone and each later batch ends at a multiple of 15. With 20 lines
            // the batches hold 1, 15 and 4 lines; the pause comes before the first two, and the
            // rest is sent after the loop without one.
            if (i % 15 == 0) {
                DeviceWait::sleep(TimeSleep);
                enviar();
            }
        }
        if (!bloco.isEmpty()) enviar();
    }
    m_pos->CortarPapel(false);
    return true;
}

void TPosPrinter::AbrirGaveta()
{
    try {
        m_pos->AbrirGaveta(1);
    } catch (const EMavoError &e) {
        throw EMavoError(QStringLiteral("PosPrinter: Erro em AbrirGaveta\r") + e.message());
    } catch (const std::exception &e) {
        throw EMavoError(QStringLiteral("PosPrinter: Erro em AbrirGaveta\r") + QString::fromUtf8(e.what()));
    }
}
