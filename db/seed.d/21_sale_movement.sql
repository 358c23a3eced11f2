-- Demo shop: the numbering ranges of its NFC-e, NF-e and CF-e (series 1, from number 1), the CFOPs
-- its products use and the operation natures.
INSERT IGNORE INTO aidfs (idAidf, AIDF, especie, serie, ultimoNumero, numFinal) VALUES
  (1, 'NFCE-1', 'NFCe', 1, 0, 999999999),
  (2, 'NFE-1', 'NFe', 1, 0, 999999999),
  (3, 'CFE-1', 'CFe', 1, 0, 999999);
INSERT IGNORE INTO nat_op (idNatOp, descricao, tipo) VALUES
  (1, 'VENDA AO CONSUMIDOR', 'S'),
  (2, 'VENDA DE MERCADORIA', 'S'),
  (3, 'DEVOLUCAO DE VENDA', 'E'),
  (4, 'COMPRA PARA COMERCIALIZACAO', 'E');
INSERT IGNORE INTO cfops (codCfop, descricao, estoque, idNatOp) VALUES
  ('5101', 'VENDA DE PRODUCAO DO ESTABELECIMENTO', 0, 1),
  ('5102', 'VENDA DE MERCADORIA ADQUIRIDA DE TERCEIROS', 0, 1),
  ('5405', 'VENDA DE MERCADORIA COM ICMS RETIDO POR SUBSTITUICAO TRIBUTARIA', 0, 1),
  ('5933', 'PRESTACAO DE SERVICO TRIBUTADO PELO ISSQN', 1, 1),
  ('1102', 'COMPRA PARA COMERCIALIZACAO', 0, 4),
  ('1202', 'DEVOLUCAO DE VENDA DE MERCADORIA ADQUIRIDA DE TERCEIROS', 0, 3);
