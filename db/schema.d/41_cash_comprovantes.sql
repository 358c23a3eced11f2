-- The vouchers of the register that are owed: a withdrawal, supply, expense, opening or closing
-- writes its row here in its own transaction and removes it once its voucher has printed. A
-- program ended in between finds it at its next start and prints it then, from the committed rows.
CREATE TABLE IF NOT EXISTS caixa_comprovantes_devidos (
  marca CHAR(32) CHARACTER SET ascii NOT NULL PRIMARY KEY,   -- the operation's mark (mavopdv_gravacoes)
  idCaixa INT NOT NULL,                                      -- the station's register
  tipo CHAR(1) NOT NULL,                                     -- S sangria, U suprimento, D despesa, A abertura, F fechamento
  referencias VARCHAR(255) NOT NULL,                         -- idLivroCaixa of the origin's rows, or the shift's idEntradaOperador
  caixaDestino INT NOT NULL DEFAULT 0,
  login VARCHAR(100) NOT NULL DEFAULT '',
  descricaoPG VARCHAR(100) NOT NULL DEFAULT '',
  criado TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP,
  KEY idx_comprovantes_devidos_caixa (idCaixa)
) ENGINE=InnoDB;
